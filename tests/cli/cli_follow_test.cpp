// kestrel-cli import --follow: a log followed as it is written, through a
// rotation of its file, and a journal folder that gets a new file; each
// entry stored once, and an interrupt ends it cleanly.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "support/journal_files.h"
#include "support/test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrel;
using test::RunKestrelCli;

namespace {

QByteArray followedLine(int n)
{
    return "2027-01-03T08:57:18.123456+01:00 gateway kernel: [UFW BLOCK] IN=eth0 OUT= "
           "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113."
        + QByteArray::number(n) + " DST=192.168.1.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID=" + QByteArray::number(n)
        + " DF PROTO=TCP SPT=" + QByteArray::number(40000 + n) + " DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0\n";
}

// Only the source address varies with n. There is no time or newline in the text, as the journal
// record around it carries the time.
QString journalMessage(int n)
{
    return QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=198.51.100.%1 DST=10.0.0.2 LEN=60 PROTO=TCP SPT=40000 DPT=22 SYN URGP=0")
        .arg(n);
}

// The child following the log; interrupted and waited for at the end.
class Follower {
public:
    // Returns once the process has started, which may be before it has read anything; waitForLines
    // is what waits for its work.
    Follower()
    {
        m_process.start(QStringLiteral(KESTREL_CLI_PATH), {QStringLiteral("import"), QStringLiteral("--follow")});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    // Reached with the child still running when a test ends early, before interrupt().
    ~Follower()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits, with a deadline far beyond the 2 s a user waits, for the
    // printed lines to reach `count`; the lines so far.
    QStringList waitForLines(int count)
    {
        // The count covers all lines since the child started, so a test asks for 1, then 2, then
        // 3. On a time-out or when the child ends, the list is shorter than asked for.
        const QDeadlineTimer deadline(30000);
        while (m_lines.size() < count && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            // The time may run out between the loop's check and this call, hence at least 1 ms.
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_out += m_process.readAllStandardOutput();
            // A read can end in the middle of a line, so the whole output is split anew each time
            // rather than piece by piece.
            m_lines = QString::fromUtf8(m_out).split(u'\n', Qt::SkipEmptyParts);
        }
        return m_lines;
    }
    int interrupt()
    {
        ::kill(pid_t(m_process.processId()), SIGINT);
        EXPECT_TRUE(m_process.waitForFinished(30000));
        // A child ended by the signal itself gives -1, so a 0 shows that it caught the interrupt
        // and left in its own way.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_out;
    QStringList m_lines;
};

class CliFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        Db().CloseLog();
        ASSERT_TRUE(QDir(home.folder()).mkpath(QStringLiteral("log")));
    }
    QString path(const QString& name) const { return home.file(QStringLiteral("log/") + name); }
    // Makes the file if it is not there, and closes it on return, so the bytes are out of this
    // process's buffer by then.
    void append(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    test::TestHome home;
};

TEST_F(CliFollow, ALineAppendedAndARotatedFileAreStoredOnceEach)
{
    append(QStringLiteral("ufw.log"), followedLine(1));
    // The location is stored in the log by a run of its own, because the follower is started
    // without a file name.
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), path(QStringLiteral("ufw.log"))}).exitCode, 0);
    Follower follower;
    // value() gives an empty string for a line that never came, so a time-out fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(follower.waitForLines(1).value(0), QStringLiteral("1 entries imported, 0 problem lines"));

    append(QStringLiteral("ufw.log"), followedLine(2));
    // Still 1, not 2: only the appended line is read, not the file from its start.
    EXPECT_EQ(follower.waitForLines(2).value(1), QStringLiteral("1 entries imported, 0 problem lines"));

    // logrotate: the log renamed away, a new one begun under its name.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("ufw.log")), path(QStringLiteral("ufw.log.1"))));
    append(QStringLiteral("ufw.log"), followedLine(3) + followedLine(4));
    EXPECT_EQ(follower.waitForLines(3).value(2), QStringLiteral("2 entries imported, 0 problem lines"));

    EXPECT_EQ(follower.interrupt(), 0) << follower.errors().toStdString();
    const test::CliResult listed = RunKestrelCli({QStringLiteral("import")});
    // A plain import afterwards finds nothing left over and nothing to store twice, in spite of
    // the rotation.
    EXPECT_TRUE(listed.out.startsWith(QStringLiteral("0 entries imported"))) << listed.out.toStdString();
}

TEST_F(CliFollow, AJournalFileAddedToAWatchedFolderIsRead)
{
    if (test::JournalRemoteTool().isEmpty())
        GTEST_SKIP() << "systemd-journal-remote is not installed";
    constexpr qint64 kStart = 1704110462000000;
    test::WriteJournalFile(path(QStringLiteral("a.journal")), {{kStart, QStringLiteral("kernel"), journalMessage(1)}});
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), QStringLiteral("journal:") + home.file(QStringLiteral("log"))})
                  .exitCode,
              0);
    Follower follower;
    EXPECT_EQ(follower.waitForLines(1).value(0), QStringLiteral("1 entries imported, 0 problem lines"));

    // Two records but one entry: the record under "syslog" has the same kind of text as the
    // "kernel" one, yet it is neither imported nor counted as a problem.
    test::WriteJournalFile(path(QStringLiteral("b.journal")), {{kStart + 1000000, QStringLiteral("kernel"), journalMessage(2)},
                                                               {kStart + 2000000, QStringLiteral("syslog"), journalMessage(3)}});
    EXPECT_EQ(follower.waitForLines(2).value(1), QStringLiteral("1 entries imported, 0 problem lines"));
    EXPECT_EQ(follower.interrupt(), 0) << follower.errors().toStdString();
}

} // namespace
