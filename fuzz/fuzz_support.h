#pragma once

// What every fuzz target shares: a Qt application for the code that needs
// one, and a failed invariant that stops the run with its reason.

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace kestrel::fuzz {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A broken invariant is a finding: print it and abort, so libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void Broken(const QString& what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what.toUtf8().constData());
    std::abort();
}

inline void Check(bool ok, const QString& what)
{
    if (!ok)
        Broken(what);
}

} // namespace kestrel::fuzz
