// IPv6 through the commands that take or show an address, on a database
// whose entries are stored as the import stores them (short form, key).
#include "cli/cli_child.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

// Everything below is file-local: the unity build compiles this file inside
// another, where a test of a fixture in an anonymous namespace is a fault.
namespace {

class CliIPv6Test : public ::testing::Test {
protected:
    test::TestHome home;

    void SetUp() override
    {
        Db().CreateLog(home.file(s("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement entry = db.prepare(s("INSERT INTO Kestrel (Type, Date, Time, Source, SourcePort, Destination, DestPort, "
                                       "Transport, SourceDouble, DestDouble) VALUES ('FWIN', '2027-01-02', ?, ?, 5353, ?, 80, 'TCP', ?, ?)"));
        const char* const rows[][3] = {
            {"10:00:00", "fe80::213:46ff:fe3a:4136", "ff02::fb"},
            {"10:00:01", "2001:db8::10", "2001:db8::1"},
            {"10:00:02", "2001:db8::9", "2001:db8::1"},
            {"10:00:03", "10.0.0.1", "192.168.0.1"},
            {"10:00:04", "9.9.9.9", "192.168.0.1"},
            {"10:00:05", "fe80::1", "ff02::fb"},
            {"10:00:06", "2001:db8::10", "2001:db8::1"},
        };
        for (const auto& r : rows) {
            entry.bind(1, QString::fromLatin1(r[0]));
            entry.bind(2, QString::fromLatin1(r[1]));
            entry.bind(3, QString::fromLatin1(r[2]));
            BindAddressKey(entry, 4, QString::fromLatin1(r[1]));
            BindAddressKey(entry, 5, QString::fromLatin1(r[2]));
            entry.run();
        }
        t.commit();
        Db().CloseLog();
    }

    // The sources `list` prints for these arguments, in its order.
    QStringList sources(QStringList args)
    {
        args.prepend(s("list"));
        args << s("--format") << s("tsv");
        const CliResult r = RunKestrelCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList out;
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        const int column = lines.isEmpty() ? -1 : int(lines.front().split(u'\t').indexOf(s("Source")));
        for (qsizetype i = 1; i < lines.size(); ++i)
            out << lines[i].split(u'\t').value(column);
        return out;
    }
};


TEST_F(CliIPv6Test, ListFindsAnIPv6SourceByAddressAndByPattern)
{
    struct Case {
        const char* src;
        QStringList found;
    };
    const Case cases[] = {
        {"fe80::213:46ff:fe3a:4136", {s("fe80::213:46ff:fe3a:4136")}},
        // Typed in another spelling, it is still the stored short form.
        {"FE80:0:0:0:213:46FF:FE3A:4136", {s("fe80::213:46ff:fe3a:4136")}},
        {"fe80:*", {s("fe80::213:46ff:fe3a:4136"), s("fe80::1")}},
        {"FE80:*", {s("fe80::213:46ff:fe3a:4136"), s("fe80::1")}},
        {"2001:db8::?", {s("2001:db8::9")}},
        {"2001:db8::1?", {s("2001:db8::10"), s("2001:db8::10")}},
        {"10.0.0.*", {s("10.0.0.1")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sources({s("--src"), QString::fromLatin1(c.src)}), c.found) << c.src;
    // Destinations the same way.
    EXPECT_EQ(sources({s("--dst"), s("ff02::fb")}), (QStringList{s("fe80::213:46ff:fe3a:4136"), s("fe80::1")}));
}

TEST_F(CliIPv6Test, TagsAbuseReportsAndTheAnalysisTakeIPv6)
{
    CliResult r = RunKestrelCli({s("tag"), s("2001:0DB8::0010"), s("unfriendly")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunKestrelCli({s("tagged")});
    EXPECT_TRUE(r.out.contains(s("2001:db8::10"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(s("0DB8"))) << r.out.toStdString();

    r = RunKestrelCli({s("abuse"), s("2001:DB8::10")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(s("From: 2001:db8::10\r\nTo: 2001:db8::1\r\n"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(s("\r\nFWIN,")), 2) << r.out.toStdString();

    r = RunKestrelCli({s("analyse"), s("sources"), s("--all")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Most hits first, then IPv4 before IPv6, each by value.
    EXPECT_EQ(r.out, s("address,hits,host\n2001:db8::10,2,\n9.9.9.9,1,\n10.0.0.1,1,\n2001:db8::9,1,\nfe80::1,1,\n"
                       "fe80::213:46ff:fe3a:4136,1,\n"));
}


// A ufw log of a dual-stack host, the addresses written in their long form.
const QByteArray kUfwLog =
    "Jan  3 08:00:01 host kernel: [ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=33:33:00:00:00:01:00:13:46:3a:41:36:86:dd "
    "SRC=fe80:0000:0000:0000:0213:46ff:fe3a:4136 DST=ff02:0000:0000:0000:0000:0000:0000:0001 LEN=72 TC=0 HOPLIMIT=255 "
    "FLOWLBL=0 PROTO=ICMPv6 TYPE=134 CODE=0\n"
    "Jan  3 08:00:02 host kernel: [ 1235.000000] [UFW BLOCK] IN=eth0 OUT= MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:86:dd "
    "SRC=2001:0db8:0000:0000:0000:0000:0000:0010 DST=2001:0db8:0000:0001:0000:0000:0000:0002 LEN=80 TC=0 HOPLIMIT=58 "
    "FLOWLBL=123 PROTO=TCP SPT=51234 DPT=22 WINDOW=64800 RES=0x00 SYN URGP=0\n"
    "Jan  3 08:00:03 host kernel: [ 1236.000000] [UFW BLOCK] IN=eth0 OUT= MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:08:00 "
    "SRC=203.0.113.9 DST=192.168.1.5 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=1 DF PROTO=TCP SPT=40000 DPT=23 WINDOW=1024 "
    "RES=0x00 SYN URGP=0\n";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// A real kernel firewall log: the addresses stored short, found by --src,
// and written back (export, purge archive) with IPv6 between brackets so
// that the firewall log's reader takes them in again whole.
TEST(CliIPv6Import, AKernelLogsIPv6ListsExportsAndArchivesInItsShortForm)
{
    test::TestHome home;
    const QString log = home.writeFile(s("ufw.log"), kUfwLog);
    CliResult r = RunKestrelCli({s("import"), log});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunKestrelCli({s("list"), s("--format"), s("tsv"), s("--src"), s("fe80:*"), s("--from"), s("2000-01-01")});
    EXPECT_TRUE(r.out.contains(s("\tfe80::213:46ff:fe3a:4136\t\t\tff02::1\t"))) << r.out.toStdString();
    EXPECT_EQ(r.out.count(u'\n'), 2) << r.out.toStdString();

    const QString exported = home.file(s("out.txt"));
    r = RunKestrelCli({s("export"), exported, s("--from"), s("2000-01-01")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray text = readAll(exported);
    EXPECT_TRUE(text.contains(",[fe80::213:46ff:fe3a:4136],[ff02::1]:,ICMPv6")) << text.toStdString();
    EXPECT_TRUE(text.contains(",[2001:db8::10]:51234,[2001:db8:0:1::2]:22,TCP")) << text.toStdString();
    EXPECT_TRUE(text.contains(",203.0.113.9:40000,192.168.1.5:23,TCP")) << text.toStdString();

    const QString archive = home.file(s("archive.txt"));
    r = RunKestrelCli({s("purge"), s("--through"), s("2099-12-31"), s("--archive"), archive});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray archived = readAll(archive);
    EXPECT_TRUE(archived.contains(",[2001:db8::10]:51234,[2001:db8:0:1::2]:22,TCP")) << archived.toStdString();

    // The export read back by the firewall log's reader: the same entries.
    r = RunKestrelCli({s("import"), exported});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunKestrelCli({s("list"), s("--format"), s("tsv"), s("--src"), s("2001:DB8::10"), s("--from"), s("2000-01-01")});
    EXPECT_TRUE(r.out.contains(s("\t2001:db8::10\t\t51234\t2001:db8:0:1::2\t\t22\tTCP SYN"))) << r.out.toStdString();
}

} // namespace
