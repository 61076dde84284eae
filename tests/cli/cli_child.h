#pragma once

// kestrel-cli run as a child process, as a user or a script runs it, for the
// command tests.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace kestrel::test {

struct CliResult {
    int exitCode = -1;   // -1 when the child crashed or was killed
    QString out;
    QString err;
};

// What the child may not exceed; 0: no limit of ours.
struct CliLimits {
    // The largest file it may write (RLIMIT_FSIZE): a disk that fills.
    // A write past it fails with EFBIG instead of ending the child.
    rlim_t fileBytes = 0;
};

// Runs kestrel-cli with `args` to the end; the child's environment is this
// process's (a test::TestHome's KESTREL_HOME, say).
inline CliResult RunKestrelCli(const QStringList& args, const CliLimits& limits = {})
{
    QProcess process;
    if (limits.fileBytes > 0)
        process.setChildProcessModifier([bytes = limits.fileBytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(QStringLiteral(KESTREL_CLI_PATH), args);
    CliResult r;
    EXPECT_TRUE(process.waitForFinished(120000)) << args.join(u' ').toStdString();
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

} // namespace kestrel::test
