// kestrel-cli export, print, abuse and stats run as processes on a real
// program folder.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

// Everything below is file-local: the unity build compiles this file inside
// another, where a test of a fixture in an anonymous namespace is a fault.
namespace {

const QByteArray kOutputLog = "\r\nZoneAlarm Logging Client v2.6.362\r\n\r\n"
                        "type,date,time,source,destination,transport\r\n"
                        "FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n"
                        "FWIN,2003/01/02,10:00:05 -5:00 GMT,10.0.0.1:1026,192.168.0.1:135,TCP\r\n"
                        "FWIN,2003/01/03,23:30:00 -5:00 GMT,10.0.0.2:3000,192.168.0.1:137,UDP\r\n"
                        "PE,2003/01/04,12:00:00 -5:00 GMT,C:\\Program Files\\caf\xe9.exe,24.1.2.3:6667,N/A\r\n";

// Googletest builds a new fixture object for each test, so each starts from its own TestHome with
// the four entries imported by a separate process. What one command leaves for the next is on
// disk, not in this object.
class CliOutputTest : public ::testing::Test {
protected:
    test::TestHome home;

    void SetUp() override
    {
        const QString log = home.writeFile(s("ZALog.txt"), kOutputLog);
        // A fatal failure in SetUp keeps the test body from running, so a broken import is
        // reported once here and not as a string of wrong counts.
        ASSERT_EQ(RunKestrelCli({s("import"), log}).exitCode, 0);
    }
    // Gives the raw bytes, as no text mode is asked for and \r\n stays visible to the comparisons.
    // A file that can't be opened gives an empty array, which then fails the caller's startsWith
    // or contains.
    QByteArray read(const char* name)
    {
        QFile f(home.file(s(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};


TEST_F(CliOutputTest, ExportWritesTheFirewallsLayoutThatImportsBack)
{
    const QString file = home.file(s("out.txt"));
    // The start date lies before the first entry and no end date is given, so all four entries are
    // taken.
    CliResult r = RunKestrelCli({s("export"), file, s("--from"), s("2003-01-01")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, s("4 entries exported to %1\n").arg(QDir::toNativeSeparators(file)));
    const QByteArray bytes = read("out.txt");
    // The imported log has blank lines around its banner; the exported one starts with the banner
    // and goes straight on to the titles.
    EXPECT_TRUE(bytes.startsWith("ZoneAlarm Logging Client v2.6.362\r\ntype,date,time,source,destination,transport\r\n"));
    EXPECT_TRUE(bytes.contains("FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n"));
    // As UTF-8 the letter would be the two bytes c3 a9 and this search would fail.
    EXPECT_TRUE(bytes.contains("C:\\Program Files\\caf\xe9.exe"));

    // An existing file is kept unless asked.
    r = RunKestrelCli({s("export"), file, s("--from"), s("2003-01-01"), s("--format"), s("ext1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(s("--overwrite")));
    // The refused run asked for another format, so even a complete rewrite would differ from the
    // bytes saved before.
    EXPECT_EQ(read("out.txt"), bytes);

    r = RunKestrelCli({s("export"), file, s("--overwrite"), s("--from"), s("2003-01-01"), s("--format"), s("ext2"), s("--delimiter"),
             s("tab"), s("--no-header")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QByteArray> lines = read("out.txt").split('\n');
    // Four lines that each end in \n split into five pieces, the last one empty. A title line
    // would make it six, so this also checks --no-header.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].contains("\t80 (")) << lines[0].toStdString();
}

// The listing shows an entry stored without a zone with the zone of the
// entry before it; the firewall's layout writes it as it was stored, so
// that the file imports back the same, while the entries around it keep
// their own.
TEST(CliExportZones, AnEntryWithoutAZoneIsWrittenWithout)
{
    test::TestHome home;
    // The zones before and after the bare entry differ, so one borrowed from either neighbour
    // would show in the exported line.
    const QString log = home.writeFile(s("ZALog.txt"), "type,date,time,source,destination,transport\r\n"
                                                      "FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n"
                                                      "FWIN,2003/01/02,10:00:05,10.0.0.1:1026,192.168.0.1:135,TCP\r\n"
                                                      "FWIN,2003/01/02,10:00:09 +1:00 GMT,10.0.0.2:3000,192.168.0.1:137,UDP\r\n");
    ASSERT_EQ(RunKestrelCli({s("import"), log}).exitCode, 0);
    const QString file = home.file(s("out.txt"));
    const CliResult r = RunKestrelCli({s("export"), file, s("--from"), s("2003-01-01")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n")) << bytes.toStdString();
    // The comma directly after the seconds is the point: any zone written there breaks the match.
    EXPECT_TRUE(bytes.contains("FWIN,2003/01/02,10:00:05,10.0.0.1:1026,192.168.0.1:135,TCP\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("FWIN,2003/01/02,10:00:09 +1:00 GMT,10.0.0.2:3000,192.168.0.1:137,UDP\r\n")) << bytes.toStdString();
}

TEST_F(CliOutputTest, BadExportArgumentsAreRefusedBeforeAnythingIsWritten)
{
    // Each row holds a command line, a piece of the expected error text and the exit code: 2 where
    // the arguments themselves are refused, 1 where they are well formed but the target folder is
    // missing.
    const struct {
        QStringList args;
        const char* says;
        int code;
    } cases[] = {
        {{s("export"), s("x.csv"), s("--format"), s("xml")}, "zalog, ext1 or ext2", 2},
        {{s("export"), s("x.csv"), s("--delimiter"), s(";;")}, "one character", 2},
        {{s("export"), s("x.csv"), s("--delimiter"), s("\r")}, "line break", 2},
        {{s("export"), home.file(s("gone/x.csv")), s("--from"), s("2003-01-01")}, "does not exist", 1},
        {{s("print")}, "--pdf FILE", 2},
        {{s("abuse"), s("10.0.0.*")}, "not a pattern", 2},
    };
    // The checks in the loop are not fatal, so one failing row doesn't hide the rows after it; the
    // joined arguments tell which row failed.
    for (const auto& c : cases) {
        const CliResult r = RunKestrelCli(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(s(c.says))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(home.file(s("x.csv"))));
}

TEST_F(CliOutputTest, AbuseReportsShortAndLong)
{
    CliResult r = RunKestrelCli({s("abuse"), s("10.0.0.1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(s("To whomever it may concern,\r\n")));
    EXPECT_TRUE(r.out.contains(s("From: 10.0.0.1\r\nTo: 192.168.0.1\r\n\r\nFirewall log entries:\r\n")));
    // The line break in front counts only lines that begin with FWIN, one for each of the two
    // entries from this address.
    EXPECT_EQ(r.out.count(s("\r\nFWIN,")), 2);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const QString header = home.writeFile(s("header.txt"), "Dear abuse team,\r\n");
    // This address has one entry, so the heading turns singular and a note goes to the error
    // stream, while the report is still written and the exit code stays 0.
    r = RunKestrelCli({s("abuse"), s("10.0.0.2"), s("--header"), header});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The date follows the header file's text at once, so the standard greeting is replaced and
    // not merely preceded.
    EXPECT_TRUE(r.out.startsWith(s("Dear abuse team,\r\nDate: ")));
    EXPECT_TRUE(r.out.contains(s("Firewall log entry:")));
    EXPECT_TRUE(r.err.contains(s("only selected a single hit")));

    r = RunKestrelCli({s("abuse"), s("10.9.9.9")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(s("No entries from 10.9.9.9")));
}

TEST_F(CliOutputTest, PrintAndStats)
{
    const QString pdf = home.file(s("listing.pdf"));
    CliResult r = RunKestrelCli({s("print"), s("--pdf"), pdf, s("--from"), s("2003-01-01")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(s("4 entries on 1 page ("))) << r.out.toStdString();
    EXPECT_TRUE(read("listing.pdf").startsWith("%PDF"));
    r = RunKestrelCli({s("print"), s("--pdf"), home.file(s("one.pdf")), s("--from"), s("2003-01-01"), s("--src"), s("10.0.0.2")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(s("1 entry on 1 page ("))) << r.out.toStdString();
    EXPECT_TRUE(QDir(home.folder()).entryList({s("*.part")}).isEmpty());

    // The range starts after the last entry, so nothing is selected; the run must fail without
    // leaving an empty PDF behind.
    r = RunKestrelCli({s("print"), s("--pdf"), home.file(s("empty.pdf")), s("--from"), s("2020-01-01")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(s("nothing to print")));
    EXPECT_FALSE(QFileInfo::exists(home.file(s("empty.pdf"))));

    r = RunKestrelCli({s("stats")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(s("No. of Log Entries: 4\nNo. of DNS Entries: 0\nNo. of known Ports: ")));
    EXPECT_TRUE(r.out.contains(QRegularExpression(s("Port Data Version: \\S"))));
    // Removed only now, because the stats run above needs the file to report a version.
    QFile::remove(home.file(s("DefPorts.dat")));
    r = RunKestrelCli({s("stats")});
    EXPECT_TRUE(r.out.contains(s("Port Data Version: File missing!")));
}

} // namespace
