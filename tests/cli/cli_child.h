#pragma once

// kestrel-cli run as a child process, as a user or a script runs it, for the
// command tests.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
// process's (a test::TestHome's KESTREL_HOME, say). `program`, when given,
// is a copy of kestrel-cli elsewhere (a folder without its modules, say).
inline CliResult RunKestrelCli(const QStringList& args, const CliLimits& limits = {}, const QString& program = {})
{
    QProcess process;
    if (limits.fileBytes > 0)
        process.setChildProcessModifier([bytes = limits.fileBytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    process.start(program.isEmpty() ? QStringLiteral(KESTREL_CLI_PATH) : program, args);
    CliResult r;
    EXPECT_TRUE(process.waitForFinished(120000)) << args.join(u' ').toStdString();
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// kestrel-cli with standard output a pipe of one page that nobody reads
// until the test says so: a pager waiting for its user.
class StalledReader {
public:
    explicit StalledReader(const QStringList& args)
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            return;
        ::fcntl(m_fds[1], F_SETPIPE_SZ, 4096);
        m_size = ::fcntl(m_fds[1], F_GETPIPE_SZ);
        const int writeEnd = m_fds[1];
        m_process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        m_process.start(QStringLiteral(KESTREL_CLI_PATH), args);
        m_process.waitForStarted();
        ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    ~StalledReader()
    {
        closeReader();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    StalledReader(const StalledReader&) = delete;
    StalledReader& operator=(const StalledReader&) = delete;

    int pipeSize() const { return m_size; }
    // Whether the child filled the pipe (looked at every 10 ms, for at
    // most a minute, while the child runs).
    bool waitUntilFull()
    {
        int queued = 0;
        for (int wait = 0; wait < 6000 && m_process.state() == QProcess::Running; ++wait) {
            ::ioctl(m_fds[0], FIONREAD, &queued);
            if (queued >= m_size)
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // One pipe-full of what the child wrote.
    QByteArray readSome()
    {
        QByteArray bytes(m_size, '\0');
        const ssize_t got = ::read(m_fds[0], bytes.data(), std::size_t(m_size));
        bytes.truncate(got > 0 ? qsizetype(got) : 0);
        return bytes;
    }
    // Everything until the child closes its output.
    QByteArray readToEnd()
    {
        QByteArray all;
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            all.append(buffer, qsizetype(got));
        }
        return all;
    }
    void closeReader()
    {
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
        m_fds[0] = -1;
    }
    QProcess& process() { return m_process; }

private:
    int m_fds[2] = {-1, -1};
    int m_size = 0;
    QProcess m_process;
};

} // namespace kestrel::test
