// kestrel-cli scans run as a process on a program folder whose log has
// scans planted among single hits and a home network's noise.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/scan_log.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// Each test gets a new fixture, so it starts with its own folder and an empty expected log. The
// order inside a test matters: writeLog() fills the database and keeps what it planted, the
// program then runs as a child process on that folder, and planted() and foundLines() bring both
// sides to the same form for comparison.
class CliScansTest : public ::testing::Test {
protected:
    // Writes the log for one test. The ASSERT here leaves only this helper, not the test that
    // called it, so a log that can't be created is reported here and the test body still goes on.
    void writeLog(const ScanRules& rules, unsigned seed)
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        // Both tables are emptied first, so that every log row and port name in the file is one
        // the test put there. Rows left over would add hits or scans that planted() doesn't know
        // of.
        db.exec(QStringLiteral("DELETE FROM Ports; DELETE FROM Kestrel"));
        Statement port = db.prepare(QStringLiteral("INSERT INTO Ports (Port, Type, Colour) VALUES (?, ?, ?)"));
        for (const test::ScanTestPort& p : test::ScanTestPorts()) {
            port.bind(1, qint64(p.port));
            port.bind(2, QLatin1String(p.name));
            port.bind(3, qint64(p.group));
            port.run();
        }
        // Kept in the fixture because the expected scans and the noise figures are read from it
        // after the program has run.
        log = test::PlantedScanLog(rules, seed);
        test::WriteScanLog(db, log.rows);
        // Closed before any test starts the program, which opens the same file from its own
        // process.
        Db().CloseLog();
    }

    // The planted scans as the first seven columns of the output.
    std::multiset<std::string> planted() const
    {
        // A multiset leaves the order of the lines free but still counts duplicates: a scan
        // reported twice fails the comparison. The first arg() call fills %1 to %4 in one go, so
        // text in a source or date can't be taken for a later place marker.
        std::multiset<std::string> lines;
        for (const test::PlantedScan& p : log.planted)
            lines.insert(QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                             .arg(ScanKindWord(p.kind), p.source, p.first, p.last)
                             .arg(p.hits)
                             .arg(p.ports)
                             .arg(p.addresses)
                             .toStdString());
        return lines;
    }

    // Reduces the program's output to the form of planted(). Joining with commas whatever the
    // separator was lets csv and tsv runs share the same expected lines.
    static std::multiset<std::string> foundLines(const QString& out, QChar separator = QLatin1Char(','))
    {
        std::multiset<std::string> lines;
        QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Drops the titles without looking at them, so the output must have at least one line:
        // removeFirst() may not be called on an empty list.
        rows.removeFirst();
        // A plain split is enough although the explanation may hold quoted commas, because that is
        // the tenth column and only the first seven are kept.
        for (const QString& row : rows)
            lines.insert(row.split(separator).mid(0, 7).join(QLatin1Char(',')).toStdString());
        return lines;
    }

    test::TestHome home;
    test::ScanLog log;
};

TEST_F(CliScansTest, FindsThePlantedScansAndTellsTheNoiseApart)
{
    // The program is run without options below, so this passes only while its default settings
    // find the same scans as a default ScanRules.
    writeLog({}, 11);
    CliResult r = RunKestrelCli({"scans"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_TRUE(r.out.startsWith(QStringLiteral("kind,source,first,last,hits,ports,addresses,level,flags,explanation\n")));
    EXPECT_EQ(foundLines(r.out), planted());
    EXPECT_TRUE(r.err.contains(QStringLiteral("network noise: %1 hits from %2 machines of your own network")
                                   .arg(log.noise.hits)
                                   .arg(log.noise.machines)))
        << r.err.toStdString();
    // Nothing in this test names a firewall log in the settings, so the notice about sampled
    // counts must stay away. The test with friendly sources sets LogLoc and expects it.
    EXPECT_FALSE(r.err.contains(QStringLiteral("sample")));
    // A line in full: its level, flags and sentence, the sentence quoted
    // for its commas.
    const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A sentence without a comma is printed without quotes, hence two forms for each of the two
    // openings.
    for (const QString& row : rows.mid(1))
        EXPECT_TRUE(row.contains(QStringLiteral(",\"Tried ")) || row.contains(QStringLiteral(",\"Slowly tried "))
                    || row.contains(QStringLiteral(",Tried ")) || row.contains(QStringLiteral(",Slowly tried ")))
            << row.toStdString();

    // The period: nothing before the log's week.
    r = RunKestrelCli({"scans", "--to", "2026-02-28"});
    EXPECT_EQ(r.exitCode, 0);
    // A period without entries is a success with the titles alone, not a failure or an empty
    // output.
    EXPECT_EQ(r.out, QStringLiteral("kind,source,first,last,hits,ports,addresses,level,flags,explanation\n"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("network noise: 0 hits from 0 machines")));
}

TEST_F(CliScansTest, OtherSettingsFindTheirOwnPlantedScans)
{
    // Each of these five values is given again as an option to the program below: gap 20, ports 5,
    // hosts 3, slow gap 900, slow ports 4. Change them in pairs, or the planted scans no longer
    // fit what the program looks for.
    ScanRules rules;
    rules.gapSeconds = 20;
    rules.minPorts = 5;
    rules.minHosts = 3;
    rules.slowGapSeconds = 900;
    rules.slowMinPorts = 4;
    writeLog(rules, 12);
    const CliResult r = RunKestrelCli({"scans", "--gap", "20", "--ports", "5", "--hosts", "3", "--slow-gap", "900", "--slow-ports", "4",
                                       "--format", "tsv", "--from", "2026-03-01", "--to", "2026-03-31"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("kind\tsource\tfirst\tlast\thits\tports\taddresses\tlevel\tflags\texplanation\n")));
    EXPECT_EQ(foundLines(r.out, QLatin1Char('\t')), planted());
}

TEST_F(CliScansTest, FriendlySourcesAndSampledLogs)
{
    writeLog({}, 13);
    Db().OpenLog(home.file(QStringLiteral("Kestrel.kdb")));
    // The friend is the source of one of the planted port scans. The first run must still list it;
    // only --no-friendly takes it out.
    Db().connection().exec(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES ('203.0.113.10', 'friend', 1, 1);"
                                          "UPDATE Settings SET LogLoc = '/var/log/ufw.log'"));
    Db().CloseLog();
    CliResult r = RunKestrelCli({"scans"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("portscan,203.0.113.10,")));
    EXPECT_TRUE(r.err.contains(QStringLiteral("the counts are a sample"))) << r.err.toStdString();
    r = RunKestrelCli({"scans", "--no-friendly"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.out.contains(QStringLiteral("203.0.113.10")));
    // Another source must remain, which shows that the option removed the friend and didn't just
    // empty the output.
    EXPECT_TRUE(r.out.contains(QStringLiteral("203.0.113.11")));
}

// The planted log's blocked incoming entries as ufw writes them (with
// RFC 3339 stamps, so that no year is guessed): what the kernel firewall's
// reader makes of them must be what the finder was planted for.
QByteArray asUfwLog(const test::ScanLog& log)
{
    QByteArray text;
    int id = 0;
    for (const test::ScanLogRow& r : log.rows) {
        if (r.type != QLatin1String("FWIN"))
            continue;
        const bool v6 = r.source.contains(QLatin1Char(':'));
        QString proto, flags;
        const QString t = r.transport;
        // IGMP is written as its protocol number, 2, and the port test further down relies on that
        // value to leave out SPT and DPT.
        if (t == QLatin1String("IGMP"))
            proto = QStringLiteral("2");
        else if (t.startsWith(QLatin1String("TCP"))) {
            // A transport with flags:S becomes SYN. Otherwise the first four characters, TCP and
            // the one after it, are cut and the rest is used as the flag words.
            proto = QStringLiteral("TCP");
            flags = t.contains(QLatin1String("flags:S")) ? QStringLiteral("SYN") : t.mid(4);
        } else
            proto = QStringLiteral("UDP");
        // The address family decides the middle of the line: a colon in the source means IPv6,
        // which has no ID field. The counter is raised only when the IPv4 branch is taken, so the
        // IDs run 1, 2, 3 without gaps.
        QString line = r.date + QLatin1Char('T') + r.time + QStringLiteral(".123456+00:00 myhost kernel: [UFW BLOCK] IN=eth0 OUT= ")
            + QStringLiteral("MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=%1 DST=%2 ").arg(r.source, r.destination)
            + (v6 ? QStringLiteral("LEN=60 TC=0 HOPLIMIT=255 FLOWLBL=0 ") : QStringLiteral("LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=%1 ").arg(++id))
            + QStringLiteral("PROTO=") + proto;
        if (r.destPort >= 0 && proto != QLatin1String("2"))
            line += QStringLiteral(" SPT=40000 DPT=%1").arg(r.destPort);
        if (proto == QLatin1String("TCP"))
            line += QStringLiteral(" WINDOW=1024 RES=0x00 ") + flags + QStringLiteral(" URGP=0");
        text += line.toUtf8() + '\n';
    }
    return text;
}

TEST_F(CliScansTest, AUfwLogImportedByTheProgramGivesThePlantedScansAndSaysItIsASample)
{
    writeLog({}, 14);
    // The same log again, imported from the file as the firewall wrote it.
    Db().OpenLog(home.file(QStringLiteral("Kestrel.kdb")));
    // Only the entries go. The port names stay in the file and the fixture still holds the planted
    // log, so the expected scans are unchanged while every entry must now come through the import.
    Db().connection().exec(QStringLiteral("DELETE FROM Kestrel"));
    Db().CloseLog();
    QFile file(home.file(QStringLiteral("ufw.log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(asUfwLog(log));
    // Closing writes out what QFile still buffers, so the import in the other process sees the
    // whole file.
    file.close();
    CliResult r = RunKestrelCli({"import", home.file(QStringLiteral("ufw.log"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunKestrelCli({"scans"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(foundLines(r.out), planted());
    EXPECT_TRUE(r.err.contains(QStringLiteral("network noise: %1 hits from %2 machines of your own network")
                                   .arg(log.noise.hits)
                                   .arg(log.noise.machines)))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("the counts are a sample"))) << r.err.toStdString();
    // netfilter's flag words reach the flags column.
    const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Flags are column nine, index 8, ahead of the explanation and its commas. The comma after the
    // source makes it match whole, and "(none)" tells a missing row from a row whose flags are
    // empty, which the UDP case needs.
    const auto flagsOf = [&](const QString& source) {
        for (const QString& row : rows)
            if (row.startsWith(QStringLiteral("portscan,") + source + QLatin1Char(',')))
                return row.split(QLatin1Char(',')).value(8);
        return QStringLiteral("(none)");
    };
    EXPECT_EQ(flagsOf(QStringLiteral("203.0.113.10")), QStringLiteral("SYN"));
    EXPECT_EQ(flagsOf(QStringLiteral("203.0.113.11")), QStringLiteral("FIN"));
    EXPECT_EQ(flagsOf(QStringLiteral("203.0.113.14")), QStringLiteral("XMAS"));
    EXPECT_EQ(flagsOf(QStringLiteral("203.0.113.13")), QString());   // UDP gives none
}

TEST_F(CliScansTest, RefusesWrongSettingsBeforeOpeningAnything)
{
    // Covers values just under a limit, text that is no number, and pairs in which each value is
    // valid alone but not together, such as a gap of 60 with a slow gap of 30.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"scans", "--gap", "0"}, "--gap is a whole number of seconds from 1 to 604800."},
        {{"scans", "--gap", "five"}, "--gap is a whole number of seconds from 1 to 604800."},
        {{"scans", "--ports", "1"}, "--ports is a whole number of ports from 2 to 65536."},
        {{"scans", "--hosts", "-3"}, "--hosts is a whole number of addresses from 2 to 1000000."},
        {{"scans", "--slow-ports", "70000"}, "--slow-ports is a whole number of ports from 2 to 65536."},
        {{"scans", "--gap", "60", "--slow-gap", "30"}, "--slow-gap is shorter than --gap"},
        {{"scans", "--from", "2026-13-01"}, "Dates are written YYYY-MM-DD."},
        {{"scans", "--from", "2026-03-02", "--to", "2026-03-01"}, "--to is earlier than --from."},
        {{"scans", "--format", "xml"}, "--format is csv or tsv, not \"xml\"."},
    };
    // No log is written in this test, so the message about the setting has to come without one.
    // Exit code 2 marks a wrong command line, and not even the titles may be printed.
    for (const auto& c : cases) {
        const CliResult r = RunKestrelCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
