// kestrel-cli analyse, attacks and summary run as processes on a real
// program folder: their CSV, their refusals, and the graph file.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/test_env.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

class CliAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        db.exec(QStringLiteral("DELETE FROM Ports; INSERT INTO Ports (Port, Type, Colour) VALUES (80, 'HTTP', 1), (137, 'NetBIOS, name', 2);"
                               "INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES "
                               "('1.1.1.1', 'one.example', 0, 0), ('6.6.6.6', 'friend.example', 1, 1)"));
        // The gaps decide the attacks: 2:00 and 2:59 on 1 February, then 25:01, and one minute
        // each on 2 February. An empty port stands for none.
        const char* rows[][5] = {
            // type, date, time, source, port
            {"FWIN", "2003-02-01", "10:00:00", "1.1.1.1", "80"}, {"FWIN", "2003-02-01", "10:02:00", "1.1.1.1", "80"},
            {"FWIN", "2003-02-01", "10:04:59", "1.1.1.1", "137"}, {"FWIN", "2003-02-01", "10:30:00", "1.1.1.1", "80"},
            {"FWIN", "2003-02-02", "08:00:00", "6.6.6.6", "137"}, {"FWIN", "2003-02-02", "08:01:00", "6.6.6.6", "137"},
            {"FWIN", "2003-02-02", "08:02:00", "6.6.6.6", "137"}, {"FWOUT", "2003-02-04", "09:00:00", "192.168.0.1", "25"},
            {"PE", "2003-02-04", "09:00:00", "C:\\a.exe", ""}, {"FWIN", "2031-05-06", "09:00:00", "0.0.0.0", "80"},
        };
        Statement insert = db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, Source, Destination, DestPort) "
                                                     "VALUES (?, ?, ?, ?, '192.168.0.1', ?)"));
        for (const auto& r : rows) {
            for (int i = 0; i < 4; ++i)
                insert.bind(i + 1, QString::fromLatin1(r[i]));
            // An entry without a port gets NULL rather than 0. The fifth value is bound in both
            // cases, so the port of the row before cannot linger.
            if (*r[4])
                insert.bind(5, qint64(QByteArray(r[4]).toInt()));
            else
                insert.bindNull(5);
            insert.run();
        }
        Db().CloseLog();
    }

    test::TestHome home;
};

TEST_F(CliAnalysisTest, Analyse)
{
    CliResult r = RunKestrelCli({"analyse", "sources"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "address,hits,host\n1.1.1.1,4,one.example\n6.6.6.6,3,friend.example\n");
    r = RunKestrelCli({"analyse", "sources", "--all"});
    EXPECT_EQ(r.out, "address,hits,host\n1.1.1.1,4,one.example\n6.6.6.6,3,friend.example\n192.168.0.1,1,\n");
    r = RunKestrelCli({"analyse", "ports"});
    EXPECT_EQ(r.out, "port,hits,type\n80,4,HTTP\n137,4,\"NetBIOS, name\"\n");   // equal counts in port order
    r = RunKestrelCli({"analyse", "destinations"});
    EXPECT_EQ(r.out, "address,hits,host\n192.168.0.1,10,\n");
}

TEST_F(CliAnalysisTest, Attacks)
{
    CliResult r = RunKestrelCli({"attacks"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The hit at 10:30:00 comes 25 minutes after the others and is alone, so it neither joins the
    // first attack nor makes one.
    EXPECT_EQ(r.out, "hits,date,source,host,start,end\n"
                     "3,2003-02-01,1.1.1.1,one.example,10:00:00,10:04:59\n"
                     "3,2003-02-02,6.6.6.6,friend.example,08:00:00,08:02:00\n");
    r = RunKestrelCli({"attacks", "--no-friendly", "--exclude-groups", "2", "--min-hits", "2"});
    EXPECT_EQ(r.out, "hits,date,source,host,start,end\n2,2003-02-01,1.1.1.1,one.example,10:00:00,10:02:00\n");
    // Hits exactly one minute apart still belong together with a gap of 1.
    r = RunKestrelCli({"attacks", "--from", "2003-02-02", "--to", "2003-02-03", "--gap", "1"});
    EXPECT_EQ(r.out, "hits,date,source,host,start,end\n3,2003-02-02,6.6.6.6,friend.example,08:00:00,08:02:00\n");
    r = RunKestrelCli({"attacks", "--today"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "hits,date,source,host,start,end\n");
    EXPECT_TRUE(r.err.contains("No results"));

    // Exit code 2 is a mistake in the arguments, unlike the empty result above, which ends with 0.
    // Nothing goes to the standard output, so a script cannot take a refusal for data.
    for (const QStringList& args : {QStringList{"attacks", "--from", "2003-02-02"}, QStringList{"attacks", "--today", "--last-import"},
                                    QStringList{"attacks", "--min-hits", "1"}, QStringList{"attacks", "--gap", "100"},
                                    QStringList{"attacks", "--exclude-groups", "6"}, QStringList{"attacks", "--exclude-groups", "1,x"},
                                    QStringList{"attacks", "--from", "2003-02-03", "--to", "2003-02-01"},
                                    QStringList{"analyse"}, QStringList{"analyse", "hosts"},
                                    QStringList{"summary", "--to", "2003-01-01"}}) {
        r = RunKestrelCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(CliAnalysisTest, SummaryAndItsGraph)
{
    const QString png = home.file(QStringLiteral("graph.png"));
    CliResult r = RunKestrelCli({"summary", "--png", png});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // FWIN only, the whole table: 1 February 2003 to 6 May 2031.
    const qint64 days = QDate(2003, 2, 1).daysTo(QDate(2031, 5, 6)) + 1;
    // Eight hits over 10322 days are less than one a week, so both averages are cut to 0. Ports 80
    // and 137 have four hits each, and the lower one is named.
    EXPECT_EQ(r.out, QStringLiteral("key,value\ntotal,8\naverage_week,%1\naverage_day,0\nbusiest_day,2003-02-01\nbusiest_day_hits,4\n"
                                    "top_source,1.1.1.1\ntop_source_host,one.example\ntop_port,80\ntop_port_type,HTTP\n")
                         .arg(qint64(8.0 / double(days) * 7)))
        << r.out.toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));

    r = RunKestrelCli({"summary", "--from", "2003-02-01", "--to", "2003-02-28", "--all-types"});
    // The averages run over the days from the first entry to the last, 1 to 4 February, not the 28
    // asked for: 9 / 4 is 2.25, cut to 2, and times 7 is 15.75, cut to 15.
    EXPECT_TRUE(r.out.contains("total,9\naverage_week,15\naverage_day,2\n")) << r.out.toStdString();
    r = RunKestrelCli({"summary", "--from", "2010-01-01", "--to", "2010-12-31"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "key,value\n");
    EXPECT_TRUE(r.err.contains("No data in selected range"));
}

} // namespace
