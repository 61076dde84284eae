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

} // namespace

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
