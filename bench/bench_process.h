#pragma once

// What the benchmarks that time whole programs share: running one to its
// end with its time and its own peak memory, and the median of rounds.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace kestrel::bench {

[[noreturn]] inline void Die(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

// A program built beside this one.
inline QString BesideThisProgram(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
}

struct ProcessRun {
    double seconds = 0;
    long maxRssKb = 0;
};

// Runs a program to its end with its output (standard output and error) to
// `output`; ends this program with what it said when it fails. Through
// /usr/bin/time, whose own small process starts the program: the peak
// memory a process reports counts what its parent had when it was forked,
// so this process cannot measure it itself. Spawned, not forked, for the
// same reason.
inline ProcessRun RunToEnd(const QString& program, const QStringList& arguments, const QString& output)
{
    const QString peakFile = output + QStringLiteral(".peak");
    std::vector<QByteArray> storage{QByteArrayLiteral("/usr/bin/time"), QByteArrayLiteral("-f"), QByteArrayLiteral("%M"),
                                    QByteArrayLiteral("-o"), QFile::encodeName(peakFile), QFile::encodeName(program)};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray outPath = QFile::encodeName(output);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Die(QStringLiteral("cannot start %1").arg(program));
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ProcessRun run{timer.nsecsElapsed() / 1e9, 0};
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly))
        run.maxRssKb = QString::fromLatin1(peak.readAll()).trimmed().split(u'\n').last().toLong();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        QFile said(output);
        said.open(QIODevice::ReadOnly);
        Die(QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(u' '), QString::fromLocal8Bit(said.readAll())));
    }
    return run;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace kestrel::bench
