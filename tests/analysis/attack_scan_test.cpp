// The block scan alone (a table of hit sequences), and the run over a real
// database file: the one-pass reading must find exactly what reading every
// (source, day) group with a query of its own finds.
#include "analysis/attack_scan.h"

#include "browser/listing_fixture.h"
#include "core/ip_address.h"
#include "platform/jet_sql.h"
#include "platform/schema.h"
#include "platform/statement_text.h"
#include "support/test_env.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// One row of the table test: the hits of a single source on a single day, in time order, the rules
// to scan them with, and the blocks expected in the order the scan reports them.
struct ScanCase {
    const char* name;
    std::vector<std::pair<const char*, int>> hits;   // time, port class
    int minHits;
    int gap;
    // Indexed by port class, so a hit of class 4 is passed over when excluded[4] is set. A class
    // of 6 or more has no entry here and must still count, which the row with class 9 checks.
    std::array<bool, 6> excluded;
    // Each block found: hits, first time, last time.
    std::vector<std::tuple<int, const char*, const char*>> blocks;
};

// Turns "HH:mm:ss" into the second of the day: "10:00:59" gives 36059. A text in another form
// makes an invalid QTime, which reads as 0, the same as midnight.
int seconds(const char* time)
{
    const QTime t = QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss"));
    return t.msecsSinceStartOfDay() / 1000;
}

TEST(AttackScan, FindsTheBlocksOfOneGroup)
{
    // The empty braces set every entry to false, so this array excludes no class and the other one
    // only class 4.
    const std::array<bool, 6> none{};
    std::array<bool, 6> scans{};
    scans[4] = true;
    // Gaps count in whole minutes of the clock. 10:00:59 is minute 600 and 10:06:00 is minute 606,
    // so the gap is 6 and breaks the block at a limit of 5, though barely five minutes have
    // passed; 10:05:00 is minute 605, a gap of exactly 5, and continues it. A run with fewer than
    // minHits hits is dropped and does not join the next one.
    const std::vector<ScanCase> cases = {
        {"three close hits, then two that are too few",
         {{"10:00:00", 2}, {"10:02:00", 2}, {"10:04:00", 2}, {"10:30:00", 2}, {"10:31:00", 2}}, 3, 5, none,
         {{3, "10:00:00", "10:04:00"}}},
        {"seconds are ignored: 10:00:59 to 10:06:00 is six minutes",
         {{"10:00:59", 0}, {"10:06:00", 0}}, 2, 5, none, {}},
        {"a gap of exactly G minutes continues the block",
         {{"10:00:59", 0}, {"10:05:00", 0}}, 2, 5, none, {{2, "10:00:59", "10:05:00"}}},
        {"a block of two, a gap, then three close hits",
         {{"09:00:00", 0}, {"09:01:00", 0}, {"09:30:00", 0}, {"09:31:00", 0}, {"09:33:00", 0}}, 3, 5, none,
         {{3, "09:30:00", "09:33:00"}}},
        {"every hit but the first excluded: no block",
         {{"10:00:00", 4}, {"10:01:00", 4}, {"10:02:00", 4}}, 3, 5, scans, {}},
        {"the first hit counts whatever its class",
         {{"10:00:00", 4}, {"10:01:00", 0}, {"10:02:00", 0}}, 3, 5, scans, {{3, "10:00:00", "10:02:00"}}},
        {"an excluded hit does not move the last time",
         {{"10:00:00", 0}, {"10:04:00", 0}, {"10:08:00", 4}, {"10:10:00", 0}, {"10:12:00", 0}}, 3, 5, scans,
         {{2 + 0, "", ""}}},
        {"two blocks in one day, each long enough",
         {{"01:00:00", 1}, {"01:01:00", 1}, {"01:02:00", 1}, {"05:00:00", 1}, {"05:05:00", 1}, {"05:09:00", 1}}, 3, 5, none,
         {{3, "01:00:00", "01:02:00"}, {3, "05:00:00", "05:09:00"}}},
        {"a single hit is no block", {{"10:00:00", 0}}, 2, 5, none, {}},
        {"a class beyond the six boxes is never excluded",
         {{"10:00:00", 0}, {"10:01:00", 9}}, 2, 5, scans, {{2, "10:00:00", "10:01:00"}}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AttackHit> hits;
        // All hits get the same day number, 1, so only the time gaps and the classes can split
        // them. The vector must stay unchanged while spans are in use, because a span refers to
        // its hits by position.
        for (const auto& [time, portClass] : c.hits)
            hits.push_back(AttackHit{1, seconds(time), portClass});
        AttackRules rules;
        rules.minHits = c.minHits;
        rules.maxGapMinutes = c.gap;
        rules.excludedClasses = c.excluded;
        std::vector<std::tuple<int, QString, QString>> found;
        // The callback runs once for each block. The span's first and last are positions in hits,
        // turned back here into clock texts so that they compare directly with the table.
        ScanAttackHits(hits, rules, [&](const HitSpan& span) {
            found.emplace_back(span.hits, QTime(0, 0).addSecs(hits[size_t(span.first)].secondOfDay).toString(QStringLiteral("HH:mm:ss")),
                               QTime(0, 0).addSecs(hits[size_t(span.last)].secondOfDay).toString(QStringLiteral("HH:mm:ss")));
        });
        // This text must stay the same as the name in the table. The row's own blocks entry is
        // only a placeholder and is never compared; if the names differed, the row would fall
        // through to the general check, which expects one block where the scan finds none.
        if (std::string(c.name) == "an excluded hit does not move the last time") {
            // 10:08 is passed over, so 10:10 is six minutes after 10:04 and
            // starts a new block: 10:00-10:04 (2) and 10:10-10:12 (2), both
            // too small for N = 3.
            EXPECT_TRUE(found.empty());
            // With a minimum of 2 the same hits give both small blocks. Found now holds positions
            // instead of times: 0 to 1 and 3 to 4, so the excluded hit at position 2 belongs to
            // neither.
            rules.minHits = 2;
            found.clear();
            ScanAttackHits(hits, rules, [&](const HitSpan& span) {
                found.emplace_back(span.hits, QString::number(span.first), QString::number(span.last));
            });
            ASSERT_EQ(found.size(), 2u);
            EXPECT_EQ(found[0], std::make_tuple(2, QStringLiteral("0"), QStringLiteral("1")));
            EXPECT_EQ(found[1], std::make_tuple(2, QStringLiteral("3"), QStringLiteral("4")));
            continue;
        }
        // ASSERT rather than EXPECT, because the loop below uses the same index for both vectors
        // and would read past the end of the shorter one.
        ASSERT_EQ(found.size(), c.blocks.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(std::get<0>(found[i]), std::get<0>(c.blocks[i]));
            EXPECT_EQ(std::get<1>(found[i]), QLatin1String(std::get<1>(c.blocks[i])));
            EXPECT_EQ(std::get<2>(found[i]), QLatin1String(std::get<2>(c.blocks[i])));
        }
    }
}

TEST(AttackScan, PeriodsOfTheScopes)
{
    // Today is handed in as a value, so the results do not depend on the clock. The four dates
    // differ, which shows which one each scope picks: the first new day, today, the chosen range,
    // or the fixed start of 1980 for the whole database.
    const QDate today(2026, 12, 15), firstNew(2026, 12, 1);
    const AttackPeriod range{QDate(2026, 1, 2), QDate(2026, 1, 3)};
    EXPECT_EQ(PeriodOfScope(AttackScope::LastImported, today, firstNew, range).from, firstNew);
    EXPECT_EQ(PeriodOfScope(AttackScope::LastImported, today, firstNew, range).to, today);
    EXPECT_EQ(PeriodOfScope(AttackScope::TodayOnly, today, firstNew, range).from, today);
    EXPECT_EQ(PeriodOfScope(AttackScope::EntireDatabase, today, firstNew, range).from, QDate(1980, 1, 1));
    EXPECT_EQ(PeriodOfScope(AttackScope::SelectRange, today, firstNew, range).to, range.to);
}

// Gives each test its own database file with the listing's tables and three known ports. Port 5555
// of the random test is not among them, so the left join in perGroupBlocks finds no colour for it
// and the hit counts as class 0.
class AttackRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db.open(m_home.file(QStringLiteral("a.kdb")), true);
        test::CreateListingTables(m_db);
        test::AddPort(m_db, 80, QStringLiteral("HTTP"), 1);
        test::AddPort(m_db, 137, QStringLiteral("NetBIOS"), 2);
        test::AddPort(m_db, 1433, QStringLiteral("MS SQL"), 4);
    }

    AttackRequest request(int minHits = 3, int gap = 5) const
    {
        AttackRequest r;
        r.from = QDate(2003, 1, 1);
        r.to = QDate(2003, 12, 31);
        r.rules.minHits = minHits;
        r.rules.maxGapMinutes = gap;
        return r;
    }

    // Declared before the database so that it is destroyed after it: the file under this home is
    // let go before the home itself.
    test::TestHome m_home;
    SqliteDb m_db;
};

TEST_F(AttackRunTest, OnlyTheGroupsOfTheRulesFormBlocks)
{
    test::AddHost(m_db, QStringLiteral("6.6.6.6"), QStringLiteral("friend.example"), false, true);   // untagged, still friendly
    test::AddHost(m_db, QStringLiteral("1.1.1.1"), QStringLiteral("one.example"));
    test::AddEntries(m_db, {
        {"FWIN", "2003-02-01", "10:00:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:02:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        {"FWOUT", "2003-02-01", "10:04:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},   // other types take part
        {"FWIN", "2003-02-01", "10:30:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-02", "10:00:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},   // another day
        {"FWIN", "2003-02-02", "10:01:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        // PE entries never take part, even from an address.
        {"PE", "2003-03-01", "08:00:00", "", "2.2.2.2", 1, "9.9.9.9", 80, "TCP"},
        {"PE", "2003-03-01", "08:01:00", "", "2.2.2.2", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-03-01", "08:02:00", "", "2.2.2.2", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-03-01", "08:03:00", "", "2.2.2.2", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-04-01", "08:00:00", "", "6.6.6.6", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-04-01", "08:01:00", "", "6.6.6.6", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-04-01", "08:02:00", "", "6.6.6.6", 1, "9.9.9.9", 80, "TCP"},
        // Outside the period.
        {"FWIN", "2004-01-01", "08:00:00", "", "3.3.3.3", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2004-01-01", "08:01:00", "", "3.3.3.3", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2004-01-01", "08:02:00", "", "3.3.3.3", 1, "9.9.9.9", 80, "TCP"},
    });

    std::vector<AttackBlock> blocks = FindAttackBlocks(m_db, request());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].source, QStringLiteral("1.1.1.1"));
    EXPECT_EQ(blocks[0].host, QStringLiteral("one.example"));
    EXPECT_EQ(blocks[0].date, QDate(2003, 2, 1));
    EXPECT_EQ(blocks[0].hits, 3);
    EXPECT_EQ(blocks[0].start, QTime(10, 0));
    EXPECT_EQ(blocks[0].end, QTime(10, 4));
    // The address as one number: 1 * 16777216 + 1 * 65536 + 1 * 256 + 1.
    EXPECT_EQ(blocks[0].sourceNumber, 16843009.0);
    EXPECT_EQ(blocks[1].source, QStringLiteral("6.6.6.6"));

    AttackRequest noFriends = request();
    noFriends.friendly = FriendlyAddresses::LeaveOut;
    blocks = FindAttackBlocks(m_db, noFriends);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].source, QStringLiteral("1.1.1.1"));

    AttackRequest empty = request();
    empty.from = empty.to = QDate(2003, 6, 6);
    EXPECT_TRUE(FindAttackBlocks(m_db, empty).empty());
}

// IPv6 sources form blocks as IPv4 ones do; blocks of equal hits on one day
// come IPv4 first, then IPv6, each by address (their keys are blobs, which
// read as no number).
TEST_F(AttackRunTest, IPv6SourcesAreOrderedByAddress)
{
    std::vector<test::LogEntry> entries;
    for (const char* source : {"fe80::10", "9.9.9.9", "fe80::9", "2001:db8::1"})
        for (const char* time : {"10:00:00", "10:01:00", "10:02:00"})
            entries.push_back({"FWIN", "2003-02-01", time, "", source, 1, "2001:db8::2", 80, "TCP"});
    test::AddEntries(m_db, entries);
    std::vector<QString> order;
    for (const AttackBlock& b : FindAttackBlocks(m_db, request()))
        order.push_back(b.source);
    EXPECT_EQ(order, (std::vector<QString>{"9.9.9.9", "2001:db8::1", "fe80::9", "fe80::10"}));
}

TEST_F(AttackRunTest, NullTimesAndOddRowsAreSkippedNotFatal)
{
    test::AddEntries(m_db, {
        {"FWIN", "2003-02-01", "10:00:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:01:00", "", "1.1.1.1", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:02:00", "", "1.1.1.1", 1, "9.9.9.9", 99999, "TCP"},   // port out of range
        {"FWIN", "2003-02-01", "10:03:00", "", "", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:04:00", "", "", 1, "9.9.9.9", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:05:00", "", "", 1, "9.9.9.9", 80, "TCP"},
    });
    // Takes the time from the 10:01 hit. This counts on the entries getting their IDs from 1 in
    // list order, so rows added before it in the list would move the target.
    m_db.exec(QStringLiteral("UPDATE Kestrel SET Time = NULL WHERE ID = 2"));
    // The empty source forms no group; the hit without a time has no place.
    const std::vector<AttackBlock> blocks = FindAttackBlocks(m_db, request(2));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].source, QStringLiteral("1.1.1.1"));
    // The hits at 10:00 and 10:02 remain, two minutes apart. The second has the port that is out
    // of range, and still counts and sets the block's end.
    EXPECT_EQ(blocks[0].hits, 2);
    EXPECT_EQ(blocks[0].end, QTime(10, 2));
}

TEST_F(AttackRunTest, StopKeepsWhatWasFound)
{
    std::vector<test::LogEntry> entries;
    static const char* days[] = {"2003-05-01", "2003-05-02", "2003-05-03"};
    for (const char* day : days)
        for (const char* time : {"01:00:00", "01:01:00", "01:02:00"})
            entries.push_back({"FWIN", day, time, "", "4.4.4.4", 1, "9.9.9.9", 80, "TCP"});
    test::AddEntries(m_db, entries);
    int calls = 0;
    // Each of the three days holds one full block, so a complete run would return three. The
    // second call returns false after the first day is scanned, and the block already found must
    // still be returned.
    const std::vector<AttackBlock> blocks = FindAttackBlocks(m_db, request(), [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        return ++calls < 2;   // told before the first day, then once it is scanned: stop there
    });
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].date, QDate(2003, 5, 1));
}

// The per-group method written out: the groups query, then every group's
// hits in time order with a query of its own.
std::vector<AttackBlock> perGroupBlocks(SqliteDb& db, const AttackRequest& request)
{
    std::vector<AttackBlock> blocks;
    // Period and friendly addresses are settled by this query alone; the hits query below filters
    // only by day, source and type. Columns read from it are 0 the source, 1 its number, 2 the
    // date and 4 the host name.
    Statement groups = db.prepare(TranslateJetSql(AttackGroupsQuery(request)));
    // The left join keeps hits on ports that have no row in Ports. Sorting by ID after Time gives
    // hits of the same second a fixed order.
    Statement hits = db.prepare(QStringLiteral("SELECT Kestrel.Date, Kestrel.Time, Ports.Colour FROM Kestrel LEFT JOIN Ports "
                                               "ON Kestrel.DestPort = Ports.Port WHERE Kestrel.Date = ? AND Kestrel.Source = ? "
                                               "AND Kestrel.Type <> 'PE' ORDER BY Kestrel.Time, Kestrel.ID"));
    while (groups.step()) {
        const QString source = groups.columnText(0);
        if (source.isEmpty())
            continue;
        const QDate date = QDate::fromString(groups.columnText(2), Qt::ISODate);
        // The date goes back as the very text the groups query returned, so it matches the stored
        // value without any reformatting.
        hits.bind(1, groups.columnText(2));
        hits.bind(2, source);
        std::vector<AttackHit> sequence;
        while (hits.step())
            sequence.push_back(AttackHit{date.toJulianDay(), seconds(hits.columnText(1).toLatin1().constData()),
                                         hits.isNull(2) ? 0 : int(hits.columnInt(2))});
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so
        // without this the next group could not be bound.
        hits.reset();
        ScanAttackHits(sequence, request.rules, [&](const HitSpan& span) {
            // The values are matched to AttackBlock's fields by position, so a change in the order
            // of those fields must be followed here.
            blocks.push_back(AttackBlock{date, QTime(0, 0).addSecs(sequence[size_t(span.first)].secondOfDay),
                                         QTime(0, 0).addSecs(sequence[size_t(span.last)].secondOfDay), source,
                                         groups.columnDouble(1), groups.columnText(4), span.hits, SortKeyOf(source)});
        });
    }
    // Groups arrive in the query's order, not the result's. Sorting lets the caller compare the
    // two lists position by position.
    SortAttackBlocks(blocks);
    return blocks;
}

TEST_F(AttackRunTest, OnePassFindsWhatThePerGroupQueriesFind)
{
    // The fixed seed repeats the same sequence of numbers on each run, so a failure can be
    // reproduced.
    QRandomGenerator rng(7);
    std::vector<std::string> texts;
    // Room for the three texts of each entry is taken at once. The pointers date and time are used
    // after further push_back calls, and a reallocation would move the strings and leave those
    // pointers dangling.
    texts.reserve(4000 * 3);
    std::vector<test::LogEntry> entries;
    static const char* types[] = {"FWIN", "FWIN", "FWIN", "FWOUT", "PE"};
    static const int ports[] = {80, 137, 1433, 5555};
    for (int i = 0; i < 4000; ++i) {
        // Four days and forty sources make 160 groups of about 25 entries each, some 20 of them
        // not PE. Spread over two hours, they lie about six minutes apart on average, so gap
        // limits of 1 and 5 minutes both join some hits and split others.
        texts.push_back(QStringLiteral("2003-07-%1").arg(1 + rng.bounded(4), 2, 10, QLatin1Char('0')).toStdString());
        const char* date = texts.back().c_str();
        texts.push_back(QTime(rng.bounded(2), rng.bounded(60), rng.bounded(60)).toString(QStringLiteral("HH:mm:ss")).toStdString());
        const char* time = texts.back().c_str();
        texts.push_back(QStringLiteral("7.7.7.%1").arg(rng.bounded(40)).toStdString());
        entries.push_back({types[rng.bounded(5)], date, time, "", texts.back().c_str(), 1, "9.9.9.9", ports[rng.bounded(4)], "TCP"});
    }
    test::AddEntries(m_db, entries);
    // One friendly host and one that is not: the first makes the two friend settings differ, and
    // both put names into the host comparison.
    test::AddHost(m_db, QStringLiteral("7.7.7.3"), QStringLiteral("three"), true, true);
    test::AddHost(m_db, QStringLiteral("7.7.7.4"), QStringLiteral("four"));

    for (const int minHits : {2, 3, 6}) {
        for (const int gap : {1, 5}) {
            for (const bool leaveOutFriends : {false, true}) {
                AttackRequest r = request(minHits, gap);
                r.friendly = leaveOutFriends ? FriendlyAddresses::LeaveOut : FriendlyAddresses::Include;
                // Class 2 is excluded only in the runs with a gap of 5, so the twelve combinations
                // cover scans with and without an excluded class.
                r.rules.excludedClasses[2] = gap == 5;
                SCOPED_TRACE(testing::Message() << "N " << minHits << " G " << gap << " friends out " << leaveOutFriends);
                const std::vector<AttackBlock> expected = perGroupBlocks(m_db, r);
                const std::vector<AttackBlock> found = FindAttackBlocks(m_db, r);
                // Two empty lists would agree and prove nothing, so every combination must have
                // blocks to compare.
                ASSERT_FALSE(expected.empty());
                ASSERT_EQ(found.size(), expected.size());
                for (size_t i = 0; i < found.size(); ++i) {
                    EXPECT_EQ(found[i].source, expected[i].source);
                    EXPECT_EQ(found[i].date, expected[i].date);
                    EXPECT_EQ(found[i].start, expected[i].start);
                    EXPECT_EQ(found[i].end, expected[i].end);
                    EXPECT_EQ(found[i].hits, expected[i].hits);
                    EXPECT_EQ(found[i].host, expected[i].host);
                }
            }
        }
    }
}

} // namespace
} // namespace kestrel
