// The activity summary's figures and scale rules, and the graph as a picture.
#include "analysis/activity_graph.h"
#include "analysis/activity_summary.h"

#include "browser/listing_fixture.h"
#include "support/test_env.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(ActivityScale, YAxisGridStepsAndBars)
{
    const std::vector<std::tuple<qint64, qint64, qint64>> axes = {
        // busiest day, Y limit, grid step
        {0, 10, 5}, {3, 10, 5}, {50, 50, 5}, {51, 51, 10}, {100, 100, 10}, {120, 120, 15}, {150, 150, 15},
        {200, 200, 20}, {201, 201, 40}, {400, 400, 40}, {1000, 1000, 100}, {1001, 1001, 500},
    };
    for (const auto& [busiest, y, step] : axes) {
        EXPECT_EQ(YAxisLimit(busiest), y) << busiest;
        EXPECT_EQ(GridStep(YAxisLimit(busiest)), step) << busiest;
    }
    // Days D to bar width: 10/D rounded, a half to the even neighbour.
    const std::vector<std::pair<int, int>> widths = {{0, 10}, {1, 10}, {2, 5}, {3, 3}, {4, 2}, {6, 2}, {7, 1}, {10, 1}, {11, 1}, {400, 1}};
    for (const auto& [days, width] : widths)
        EXPECT_EQ(BarWidthPixels(days), width) << days;
    EXPECT_EQ(BarColour(0), 0x000080u);
    EXPECT_EQ(BarColour(10), 0x28006Cu);
    EXPECT_EQ(BarColour(63), 0xFC0002u);
    EXPECT_EQ(BarColour(64), 0xFF0000u);
    EXPECT_EQ(BarColour(5000), 0xFF0000u);
    EXPECT_EQ(DayIndexAt(1), 0);
    EXPECT_EQ(DayIndexAt(3), 1);
    EXPECT_EQ(DayIndexAt(4.1), 2);
}

TEST(ActivityScale, Zoom)
{
    const QDate start(2003, 3, 1);
    EXPECT_FALSE(ZoomRange(start, start.addDays(3), 1));   // three days or fewer: nothing
    // 20 days: H = 10, centre on day 10, 5 days either side.
    auto zoom = ZoomRange(start, start.addDays(20), 10);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->from, start.addDays(5));
    EXPECT_EQ(zoom->to, start.addDays(15));
    // At the edges the range is cut to the graph's own, also for a pointer
    // beyond its last day.
    zoom = ZoomRange(start, start.addDays(20), 0);
    EXPECT_EQ(zoom->from, start);
    EXPECT_EQ(zoom->to, start.addDays(5));
    zoom = ZoomRange(start, start.addDays(20), 25);
    EXPECT_EQ(zoom->from, start.addDays(15));
    EXPECT_EQ(zoom->to, start.addDays(20));
    zoom = ZoomRange(start, start.addDays(20), -3);
    EXPECT_EQ(zoom->from, start);
}

class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db.open(m_home.file(QStringLiteral("s.kdb")), true);
        test::CreateListingTables(m_db);
        test::AddPort(m_db, 80, QStringLiteral("HTTP"), 1);
        test::AddHost(m_db, QStringLiteral("1.1.1.1"), QStringLiteral("one.example"));
    }

    void addHits(const char* date, int count, const char* type = "FWIN", const char* source = "1.1.1.1", int port = 80)
    {
        std::vector<test::LogEntry> entries(size_t(count), test::LogEntry{type, date, "10:00:00", "", source, 1, "5.5.5.5", port, "TCP"});
        test::AddEntries(m_db, entries);
    }

    ActivitySummary summary(QDate from = {}, QDate to = {}, SummaryTypes types = SummaryTypes::IncomingOnly)
    {
        SummaryRequest r;
        r.from = from;
        r.to = to;
        r.types = types;
        return ComputeActivitySummary(m_db, r);
    }

    test::TestHome m_home;
    SqliteDb m_db;
};

TEST_F(SummaryTest, FiguresOfARange)
{
    addHits("2003-03-05", 4);
    addHits("2003-03-10", 6, "FWIN", "2.2.2.2", 4444);
    addHits("2003-03-20", 6);
    addHits("2003-03-12", 50, "FWOUT", "9.9.9.9", 21);
    addHits("2003-04-02", 9);

    // 1 to 31 March is drawn from the 5th to the 20th.
    ActivitySummary s = summary(QDate(2003, 3, 1), QDate(2003, 3, 31));
    ASSERT_TRUE(s.hasData);
    EXPECT_EQ(s.rangeStart, QDate(2003, 3, 5));
    EXPECT_EQ(s.rangeEnd, QDate(2003, 3, 20));
    EXPECT_EQ(s.days(), 15);
    EXPECT_EQ(s.hitsOn(0), 4);
    EXPECT_EQ(s.hitsOn(5), 6);
    EXPECT_EQ(s.hitsOn(6), 0);   // outgoing entries count nowhere
    EXPECT_EQ(s.total, 16);
    EXPECT_EQ(s.averageDay, 1);    // 16 / 16
    EXPECT_EQ(s.averageWeek, 7);
    EXPECT_EQ(s.busiestDay, QDate(2003, 3, 20));   // 6 hits twice: the later day
    EXPECT_EQ(s.busiestHits, 6);
    EXPECT_EQ(s.topSource, QStringLiteral("1.1.1.1"));
    EXPECT_EQ(s.topSourceHost, QStringLiteral("one.example"));
    EXPECT_EQ(s.topPort, 80);
    EXPECT_EQ(s.topPortType, QStringLiteral("HTTP"));

    // Every type counted: the outgoing day is busiest, its port on top.
    s = summary(QDate(2003, 3, 1), QDate(2003, 3, 31), SummaryTypes::AllTypes);
    EXPECT_EQ(s.busiestDay, QDate(2003, 3, 12));
    EXPECT_EQ(s.total, 66);
    EXPECT_EQ(s.topSource, QStringLiteral("9.9.9.9"));
    EXPECT_EQ(s.topSourceHost, QString());
    EXPECT_EQ(s.topPort, 21);
    EXPECT_EQ(s.topPortType, QString());

    // All data; one day alone: averages equal that day, weekly seven times.
    EXPECT_EQ(summary().rangeEnd, QDate(2003, 4, 2));
    s = summary(QDate(2003, 4, 1), QDate(2003, 4, 30));
    EXPECT_EQ(s.days(), 0);
    EXPECT_EQ(s.averageDay, 9);
    EXPECT_EQ(s.averageWeek, 63);
    // Years past 2029 stay themselves.
    addHits("2031-01-01", 2);
    s = summary(QDate(2030, 12, 1), QDate(2031, 1, 31));
    ASSERT_TRUE(s.hasData);
    EXPECT_EQ(s.rangeStart, QDate(2031, 1, 1));
    EXPECT_FALSE(summary(QDate(2003, 6, 1), QDate(2003, 6, 30)).hasData);
}

TEST_F(SummaryTest, NullDatesAndTimesAreLeftOut)
{
    // A log table of an older file, without the rule that keeps Null dates out.
    m_db.exec(QStringLiteral("DROP TABLE Kestrel"));
    m_db.exec(QStringLiteral("CREATE TABLE Kestrel (ID INTEGER PRIMARY KEY, Type TEXT, Date DATETIME, Time DATETIME, Source TEXT, "
                             "Destination TEXT, Transport TEXT, SourcePort INTEGER, DestPort INTEGER, GMT TEXT, "
                             "SourceDouble DOUBLE, DestDouble DOUBLE)"));
    m_db.exec(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, Source, DestPort) VALUES "
                             "('FWIN', NULL, '10:00:00', '1.1.1.1', 80), ('FWIN', NULL, NULL, '1.1.1.1', 80), "
                             "('FWIN', '2003-01-02', NULL, '1.1.1.1', 80), ('FWIN', 'garbage', '10:00:00', '1.1.1.1', 80)"));
    const ActivitySummary s = summary();
    ASSERT_TRUE(s.hasData);
    EXPECT_EQ(s.rangeStart, QDate(2003, 1, 2));
    EXPECT_EQ(s.rangeEnd, QDate(2003, 1, 2));
    EXPECT_EQ(s.total, 1);
    EXPECT_TRUE(s.failures.isEmpty());
}

// The figures come from one pass over entries stored in no particular
// order; they must be what grouping by day, source and port gives: a date
// text that only begins with a date counts on the graph but lies beyond the
// range's last day for the top source and port; sources group without
// regard to case; of counts alike the first source and the lowest port win.
TEST_F(SummaryTest, OnePassCountsAsTheGroupingsDo)
{
    m_db.exec(QStringLiteral("DROP TABLE Kestrel"));
    m_db.exec(QStringLiteral("CREATE TABLE Kestrel (ID INTEGER PRIMARY KEY, Type TEXT COLLATE NOCASE, Date DATETIME, Time DATETIME, "
                             "Source TEXT COLLATE NOCASE, Destination TEXT, Transport TEXT, SourcePort INTEGER, DestPort INTEGER, "
                             "GMT TEXT, SourceDouble DOUBLE, DestDouble DOUBLE)"));
    m_db.exec(QStringLiteral("CREATE INDEX Kestrel_DateIdx ON Kestrel (Date)"));
    const auto add = [this](const char* type, const char* date, const char* source, const char* port, int count) {
        for (int i = 0; i < count; ++i)
            m_db.exec(QStringLiteral("INSERT INTO Kestrel (Type, Date, Source, DestPort) VALUES ('%1', '%2', %3, %4)")
                          .arg(QLatin1String(type), QLatin1String(date), QLatin1String(source), QLatin1String(port)));
    };
    add("FWIN", "2003-01-05 10:00:00", "'z'", "9", 5);
    add("FWIN", "2003-01-03", "'b'", "80", 3);
    add("FWIN", "garbage", "'z'", "9", 5);
    add("FWIN", "2003-01-01", "'a'", "22", 3);
    add("FWOUT", "2003-01-02", "'y'", "7", 10);
    add("fwin", "2003-01-02", "NULL", "NULL", 4);
    add("FWIN", "2003-01-04", "'A'", "22", 1);
    add("FWIN", "2003-01-04", "'B'", "80", 1);

    ActivitySummary s = summary();
    ASSERT_TRUE(s.hasData);
    EXPECT_TRUE(s.failures.isEmpty());
    EXPECT_EQ(s.rangeStart, QDate(2003, 1, 1));
    EXPECT_EQ(s.rangeEnd, QDate(2003, 1, 5));
    EXPECT_EQ(s.dailyHits, (std::vector<qint64>{3, 4, 3, 2, 5}));
    EXPECT_EQ(s.total, 17);
    EXPECT_EQ(s.busiestDay, QDate(2003, 1, 5));
    EXPECT_EQ(s.topSource.toLower(), QStringLiteral("a"));   // 4 as a and b; z's lie beyond the 5th
    EXPECT_EQ(s.topPort, 22);                                // 4 as 22 and 80

    // A part of the table, found through the date index.
    s = summary(QDate(2003, 1, 2), QDate(2003, 1, 4));
    EXPECT_EQ(s.dailyHits, (std::vector<qint64>{4, 3, 2}));
    EXPECT_EQ(s.topSource.toLower(), QStringLiteral("b"));
    EXPECT_EQ(s.topPort, 80);

    s = summary(QDate(2003, 1, 2), QDate(2003, 1, 2), SummaryTypes::AllTypes);
    EXPECT_EQ(s.total, 14);
    EXPECT_EQ(s.topSource, QStringLiteral("y"));
    EXPECT_EQ(s.topPort, 7);
}

QRgb pixelAt(const QImage& image, double x, double y)
{
    return image.pixel(int(x), int(y));
}

TEST_F(SummaryTest, GraphPicture)
{
    addHits("2003-03-01", 3);
    addHits("2003-03-02", 70);
    const ActivitySummary s = summary();
    // 2 days: scale 4 wide, Y = 70 so 72 high; bars 10 pixels wide at x = 1 and 3.
    const QImage image = RenderActivityGraph(s, YAxisLimit(s.busiestHits), QSize(400, 720));
    EXPECT_EQ(pixelAt(image, 100, 700), qRgb(12, 0, 122));   // day 0, 3 hits, just above the base line
    EXPECT_EQ(pixelAt(image, 100, 600), qRgb(255, 255, 255));
    EXPECT_EQ(pixelAt(image, 300, 100), qRgb(255, 0, 0));    // day 1, 70 hits: pure red
    EXPECT_EQ(pixelAt(image, 200, 710), qRgb(0, 0, 0));      // the base line at scale height - 1
    EXPECT_EQ(pixelAt(image, 200, 610), qRgb(240, 240, 240)); // the grid line at 10 (step 10)
    // Twice the pixels at a device ratio of 2, the same picture.
    const QImage sharp = RenderActivityGraph(s, YAxisLimit(s.busiestHits), QSize(400, 720), 2);
    EXPECT_EQ(sharp.size(), QSize(800, 1440));
    EXPECT_EQ(sharp.pixel(600, 200), qRgb(255, 0, 0));

    // A Manual limit of 0 (drawn as given) or of ten digits draws without
    // harm; an empty summary is the white ground.
    for (const qint64 y : {qint64(0), qint64(9999999999)}) {
        const QImage odd = RenderActivityGraph(s, y, QSize(200, 100));
        EXPECT_FALSE(odd.isNull());
    }
    const QImage empty = RenderActivityGraph(ActivitySummary{}, 10, QSize(50, 50));
    EXPECT_EQ(empty.pixel(25, 25), qRgb(255, 255, 255));
}

} // namespace
} // namespace kestrel
