// The formats from the command line: a log forced to one, a file named to
// import read in its own, one entry per packet listed with its type, date,
// time, addresses, ports and transport, and the lines passed over and the
// events lost told.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "core/settings.h"
#include "import/db_settings.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// Runs the command-line program through RunKestrelCli on a database made in a test home, and
// judges it by exit code, output, error text and what it stored. A test writes a log with write,
// has a command import it by name, and reads the entries back through listed, which goes through
// the list command. storedFormat instead opens the database directly, so it sees what a command
// saved and not what it printed. The database is closed again after each direct use, before the
// next command is run.
class CliFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is made here and closed at once, so that the commands find a ready one to
        // open. A failed ASSERT in SetUp keeps the test's body from running.
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        Db().CloseLog();
    }

    // Puts the bytes on disk unchanged, so line ends such as \r\n reach the reader as written. The
    // checks are EXPECT because ASSERT returns no value and can't stand in a function that returns
    // a QString; after a failure the path is still returned. The file closes on return, before a
    // command reads it.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = home.file(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QString storedFormat() const
    {
        Db().OpenLog(home.file(QStringLiteral("Kestrel.kdb")));
        // A setting that is missing reads as an empty string, which equals none of the format
        // names the test compares with.
        const QString value = GetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("LogFormat"), QString()).toString();
        Db().CloseLog();
        return value;
    }

    // The listing's rows without the titles, as TSV.
    QStringList listed()
    {
        // The dates are given outright, so that the rows don't depend on the range the command
        // would choose by itself. Entries outside 2020 to 2030 would not be listed.
        const CliResult r = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--from"), QStringLiteral("2020-01-01"),
                                           QStringLiteral("--to"), QStringLiteral("2030-12-31"), QStringLiteral("--format"),
                                           QStringLiteral("tsv")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Skipping empty parts drops the piece after the last line end. Empty columns within a row
        // stay, as the split is by line and not by tab.
        QStringList rows = r.out.split(u'\n', Qt::SkipEmptyParts);
        if (!rows.isEmpty())
            rows.removeFirst();
        return rows;
    }

    mutable test::TestHome home;
};

TEST_F(CliFormats, ALogsFormatIsSetByNameAndAnUnknownOneRefused)
{
    // The order matters: "auto" comes last, and the check after the refused name relies on it
    // being the value left behind.
    for (const char* name : {"netfilter", "pfirewall", "zalog", "auto"}) {
        const CliResult r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--format"), QLatin1String(name)});
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err.toStdString();
        EXPECT_EQ(storedFormat(), QLatin1String(name));
    }
    const CliResult r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--format"), QStringLiteral("syslog")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--format takes auto, zalog, netfilter or pfirewall."))) << r.err.toStdString();
    // The refused name must leave the setting as the last accepted command left it.
    EXPECT_EQ(storedFormat(), QStringLiteral("auto"));
}

TEST_F(CliFormats, AWindowsFirewallLogNamedToImportListsOneEntryPerRow)
{
    // Forcing the log's own format does not change how a named file is read.
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--format"), QStringLiteral("zalog")}).exitCode, 0);
    // Four rows, each read differently: a blocked packet coming in, an allowed one going out, a
    // row that carries 7 in the info column instead of a packet, and one cut off after its source
    // address.
    const QString log = write("pfirewall.log",
                              "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n"
                              "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack "
                              "tcpwin icmptype icmpcode info path pid\r\n\r\n"
                              "2026-12-30 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 51515 3389 52 S 1234 0 8192 - - - RECEIVE 4\r\n"
                              "2026-12-30 10:11:13 ALLOW UDP 2001:DB8::0:1 2001:db8::53 55000 53 0 - - - - - - - SEND 1888\r\n"
                              "2026-12-30 10:11:14 INFO-EVENTS-LOST - - - - - - - - - - - - 7 - -\r\n"
                              "2026-12-30 10:11:15 DROP TCP 203.0.113.9\r\n");
    const CliResult r = RunKestrelCli({QStringLiteral("import"), log});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The first two rows are the entries and the cut one is the problem line. The row of lost
    // events counts as neither.
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 entries imported, 1 problem lines"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("The firewall reported 7 events it could not log."))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("normal firewall log entry"))) << r.err.toStdString();
    QFile problems(log + QStringLiteral(".err"));
    ASSERT_TRUE(problems.open(QIODevice::ReadOnly));
    // The problem file is named after the log with .err added. It holds the cut row byte for byte,
    // \r\n included, and nothing of the other rows.
    EXPECT_EQ(problems.readAll(), QByteArray("2026-12-30 10:11:15 DROP TCP 203.0.113.9\r\n"));

    // DROP with RECEIVE becomes FWIN, and ALLOW with SEND becomes ALLOWOUT. The flag S is shown as
    // SYN, and 2001:DB8::0:1 is stored in its short form, 2001:db8::1.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("FWIN\t2026-12-30\t10:11:12\t203.0.113.9\t\t51515\t192.168.1.20\t\t3389\tTCP SYN"),
                                     QStringLiteral("ALLOWOUT\t2026-12-30\t10:11:13\t2001:db8::1\t\t55000\t2001:db8::53\t\t53\tUDP")}));
    // An abuse report names the firewall that logged the entries.
    const CliResult abuse = RunKestrelCli({QStringLiteral("abuse"), QStringLiteral("203.0.113.9")});
    EXPECT_TRUE(abuse.out.contains(QStringLiteral("The above information supplied by Windows Firewall."))) << abuse.out.toStdString();
}

TEST_F(CliFormats, AKernelLogNamedToImportPassesOverTheKernelsOtherLines)
{
    const QString log = write("kern.log",
                              "Dec 30 10:00:00 host kernel: [    0.000000] Linux version 6.1.0-18-amd64\n"
                              "Dec 30 10:00:01 host kernel: [  12.5] [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 "
                              "LEN=60 PROTO=TCP SPT=40000 DPT=22 SYN URGP=0\n"
                              "Dec 30 10:00:02 host kernel: [UFW AUDIT] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2\n"
                              "Dec 30 10:00:03 host kernel: message repeated 2 times: [ [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.6 "
                              "DST=192.168.1.10 PROTO=ICMP TYPE=8 CODE=0]\n");
    // The stamps have no year: the file's last change gives it.
    {
        // Done after write has closed the file, since writing later would move the time again. A
        // stamp of Dec 30 in 2027 would lie after a last change on 2027-01-02, so the year must
        // come out as 2026.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2027, 1, 2), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    const CliResult r = RunKestrelCli({QStringLiteral("import"), log});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The UFW BLOCK line gives one entry and the line repeated 2 times gives two, which makes 3.
    // The Linux version and UFW AUDIT lines are the 2 passed over, not problems.
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 entries imported, 0 problem lines"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 lines of the log are not firewall entries and were passed over.")))
        << r.err.toStdString();
    // ICMP has no ports, so both port columns are empty and the type and code stand in the last
    // one. The row is expected twice, once for each repeat.
    const QString icmp = QStringLiteral("FWIN\t2026-12-30\t10:00:03\t203.0.113.6\t\t\t192.168.1.10\t\t\tICMP type 8 code 0");
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("FWIN\t2026-12-30\t10:00:01\t203.0.113.5\t\t40000\t192.168.1.10\t\t22\tTCP SYN"),
                                     icmp, icmp}));
    // A zone saved by an earlier import of the firewall's text log is not
    // lent to these entries: their stamps name none, and a report must not
    // tell a provider a false one.
    WriteSetting(keys::GMT, QStringLiteral(" -5:00 GMT"));
    // Flushed before the next command, so that the zone is stored when it starts; otherwise the
    // checks that no zone appears could pass for want of one.
    FlushSettings();
    const CliResult abuse = RunKestrelCli({QStringLiteral("abuse"), QStringLiteral("203.0.113.5")});
    EXPECT_TRUE(abuse.out.contains(QStringLiteral("The above information supplied by ufw, the Linux kernel firewall.")))
        << abuse.out.toStdString();
    // Absence alone would also hold for empty output; the check for the firewall's name above
    // shows that a report was written.
    EXPECT_FALSE(abuse.out.contains(QStringLiteral("GMT"))) << abuse.out.toStdString();
    EXPECT_FALSE(abuse.out.contains(QStringLiteral("Time in UTC"))) << abuse.out.toStdString();
    for (const char* layout : {"ext1", "ext2"}) {
        const QString file = home.file(QStringLiteral("out-%1.txt").arg(QLatin1String(layout)));
        const CliResult exported = RunKestrelCli({QStringLiteral("export"), file, QStringLiteral("--format"), QLatin1String(layout),
                                                  QStringLiteral("--from"), QStringLiteral("2020-01-01")});
        ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        // Finding the address first proves that the entry was exported, so the missing zone below
        // means something.
        EXPECT_TRUE(text.contains("203.0.113.5")) << text.toStdString();
        EXPECT_FALSE(text.contains("GMT")) << layout << ": " << text.toStdString();
    }
}

} // namespace
