// Hits per address and per port over a real database file.
#include "analysis/hit_counts.h"

#include "browser/listing_fixture.h"
#include "platform/jet_sql.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace kestrel {
namespace {

// Checks CountHits, which groups log entries by source address, destination address or destination
// port and returns value, hits and a detail text for each group. The fixture fills a new database
// with a small log, one named host and one named port, and the expected counts follow from those
// rows, so a row added in SetUp shifts the numbers in the tests. Two further tests look at IPv6
// ordering and at the address filter. Another takes HitCountQuery, translated by TranslateJetSql,
// as the reference that CountHits has to match row for row.
class HitCountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db.open(m_home.file(QStringLiteral("h.kdb")), true);
        test::CreateListingTables(m_db);
        test::AddPort(m_db, 80, QStringLiteral("HTTP"), 1);
        test::AddHost(m_db, QStringLiteral("10.1.1.1"), QStringLiteral("ten.example"));
        test::AddEntries(m_db, {
            {"FWIN", "2003-01-01", "10:00:00", "", "10.1.1.1", 1, "5.5.5.5", 80, "TCP"},
            {"FWIN", "2003-01-01", "10:00:01", "", "10.1.1.1", 1, "5.5.5.5", 80, "TCP"},
            {"FWIN", "2003-01-01", "10:00:02", "", "10.1.1.1", 1, "5.5.5.5", 80, "TCP"},
            {"FWIN", "2003-01-01", "10:00:03", "", "9.1.1.1", 1, "5.5.5.5", 4444, "TCP"},
            {"FWIN", "2003-01-01", "10:00:04", "", "9.1.1.1", 1, "5.5.5.5", 4444, "TCP"},
            {"FWIN", "2003-01-01", "10:00:05", "", "8.8.8.8", 1, "5.5.5.5", 70000, "TCP"},   // seen once; port out of range
            {"FWIN", "2003-01-01", "10:00:06", "", "0.0.0.0", 1, "5.5.5.5", 80, "TCP"},
            {"FWIN", "2003-01-01", "10:00:07", "", "0.0.0.0", 1, "5.5.5.5", 80, "TCP"},
            {"ACCESS", "2003-01-01", "10:00:08", "", "C:\\app.exe", -1, "", -1, ""},
            {"ACCESS", "2003-01-01", "10:00:09", "", "C:\\app.exe", -1, "", -1, ""},
            {"LOCK", "2003-01-01", "10:00:10", "", "", -1, "", -1, ""},
            {"LOCK", "2003-01-01", "10:00:11", "", "", -1, "", -1, ""},
        });
    }

    // Keeps the rows in the order CountHits returned them, so comparing the result with a list
    // checks the sorting as well as the numbers.
    std::vector<std::pair<QString, qint64>> counts(HitCountKind kind, SingleHits singles)
    {
        std::vector<std::pair<QString, qint64>> out;
        for (const HitCountRow& row : CountHits(m_db, QStringLiteral("Kestrel"), kind, singles))
            out.emplace_back(row.value, row.hits);
        return out;
    }

    // Declared before m_db, so it is destroyed after it: the database object goes while the home
    // that holds its file still exists.
    test::TestHome m_home;
    SqliteDb m_db;
};

using Counts = std::vector<std::pair<QString, qint64>>;

TEST_F(HitCountsTest, CountsPerKindWithAndWithoutSingleHits)
{
    // 0.0.0.0, the program path and the empty source are never listed.
    EXPECT_EQ(counts(HitCountKind::SourceAddresses, SingleHits::LeaveOut),
              (Counts{{QStringLiteral("10.1.1.1"), 3}, {QStringLiteral("9.1.1.1"), 2}}));
    EXPECT_EQ(counts(HitCountKind::SourceAddresses, SingleHits::Include),
              (Counts{{QStringLiteral("10.1.1.1"), 3}, {QStringLiteral("9.1.1.1"), 2}, {QStringLiteral("8.8.8.8"), 1}}));
    EXPECT_EQ(counts(HitCountKind::DestinationAddresses, SingleHits::LeaveOut), (Counts{{QStringLiteral("5.5.5.5"), 8}}));
    // Entries without a destination port never form a port row.
    EXPECT_EQ(counts(HitCountKind::DestinationPorts, SingleHits::LeaveOut),
              (Counts{{QStringLiteral("80"), 5}, {QStringLiteral("4444"), 2}}));
    EXPECT_EQ(counts(HitCountKind::DestinationPorts, SingleHits::Include),
              (Counts{{QStringLiteral("80"), 5}, {QStringLiteral("4444"), 2}, {QStringLiteral("70000"), 1}}));

    const std::vector<HitCountRow> sources = CountHits(m_db, QStringLiteral("Kestrel"), HitCountKind::SourceAddresses, SingleHits::LeaveOut);
    EXPECT_EQ(sources[0].detail, QStringLiteral("ten.example"));
    // The address as one number, first octet highest: 10 * 16777216 + 1 * 65536 + 1 * 256 + 1 =
    // 167837953.
    EXPECT_EQ(sources[0].addressNumber, 167837953.0);
    EXPECT_EQ(sources[1].detail, QString());
    const std::vector<HitCountRow> ports = CountHits(m_db, QStringLiteral("Kestrel"), HitCountKind::DestinationPorts, SingleHits::LeaveOut);
    EXPECT_EQ(ports[0].detail, QStringLiteral("HTTP"));
    EXPECT_EQ(ports[1].detail, QString());
}

// IPv6 sources are counted and listed beside IPv4 ones; equal counts come
// IPv4 first, then IPv6, each in numeric order ("::" is no source).
TEST(HitCountsIPv6, AreListedAndOrderedByAddress)
{
    test::TestHome home;
    SqliteDb db;
    db.open(home.file(QStringLiteral("h6.kdb")), true);
    test::CreateListingTables(db);
    test::AddHost(db, QStringLiteral("2001:db8::10"), QStringLiteral("six.example"));
    std::vector<test::LogEntry> entries;
    for (const char* source : {"fe80::2", "2001:db8::10", "2001:db8::9", "200.1.1.1", "::", "fe80::1:0", "9.1.1.1"})
        for (int k = 0; k < 2; ++k)
            entries.push_back({"FWIN", "2027-01-02", "10:00:00", "", source, 1, "2001:db8::1", 80, "TCP"});
    test::AddEntries(db, entries);
    std::vector<QString> order;
    std::vector<HitCountRow> rows = CountHits(db, QStringLiteral("Kestrel"), HitCountKind::SourceAddresses, SingleHits::LeaveOut);
    for (const HitCountRow& row : rows)
        order.push_back(row.value);
    EXPECT_EQ(order, (std::vector<QString>{"9.1.1.1", "200.1.1.1", "2001:db8::9", "2001:db8::10", "fe80::2", "fe80::1:0"}));
    EXPECT_EQ(rows[3].detail, QStringLiteral("six.example"));
    const auto destinations = CountHits(db, QStringLiteral("Kestrel"), HitCountKind::DestinationAddresses, SingleHits::LeaveOut);
    ASSERT_EQ(destinations.size(), 1u);
    EXPECT_EQ(destinations[0].value, QStringLiteral("2001:db8::1"));
    // Seven sources with two entries each; those from "::" count here although the source list
    // leaves them out.
    EXPECT_EQ(destinations[0].hits, 14);
}

// The engine counts first and joins the cache or the port types after; its
// rows must be those of the query that joins every entry.
TEST_F(HitCountsTest, CountingFirstGivesTheRowsOfTheJoinedQuery)
{
    test::AddHost(m_db, QStringLiteral("5.5.5.5"), QStringLiteral("me"));
    test::AddPort(m_db, 80, QStringLiteral("World Wide Web"), 1);   // a port listed twice
    // A port that is text and not a number, entered twice so that it also passes when single hits
    // are left out. These rows give no destination either.
    m_db.exec(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, Source, DestPort) VALUES ('FWIN', '2003-01-02', '10:00:00', "
                             "'1.1.1.1', 'abc'), ('FWIN', '2003-01-02', '10:00:00', '1.1.1.1', 'abc')"));
    using Row = std::tuple<QString, QString, qint64>;
    for (const HitCountKind kind : {HitCountKind::SourceAddresses, HitCountKind::DestinationAddresses, HitCountKind::DestinationPorts}) {
        for (const SingleHits singles : {SingleHits::LeaveOut, SingleHits::Include}) {
            std::vector<Row> expected;
            Statement joined = m_db.prepare(TranslateJetSql(HitCountQuery(QStringLiteral("Kestrel"), kind, singles)));
            // The two queries differ in layout: detail and hits are columns 2 and 3 for ports, 3
            // and 4 for addresses. The address rows also need IsListedAddress applied here before
            // they can equal what CountHits returns.
            const bool ports = kind == HitCountKind::DestinationPorts;
            while (joined.step()) {
                const QString value = joined.columnText(0);
                if (ports || IsListedAddress(value))
                    expected.emplace_back(value, joined.columnText(ports ? 2 : 3), joined.columnInt(ports ? 3 : 4));
            }
            std::vector<Row> found;
            for (const HitCountRow& row : CountHits(m_db, QStringLiteral("Kestrel"), kind, singles))
                found.emplace_back(row.value, row.detail, row.hits);
            // Both sides are sorted because this test compares content only; the order of the rows
            // is held by the tests above.
            std::sort(expected.begin(), expected.end());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << int(kind) << " " << int(singles);
        }
    }
}

TEST(HitCounts, ListedAddresses)
{
    // The filter is looser than a full address check: "12." passes, while a leading minus sign, a
    // name, a path and an empty text do not.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1.2.3.4", true}, {"0.0.0.0", false}, {"", false}, {"localhost", false}, {"C:\\Program Files\\app.exe", false},
        {"255.255.255.255", true}, {"-1.2.3.4", false}, {"12.", true},
    };
    for (const auto& [text, listed] : cases)
        EXPECT_EQ(IsListedAddress(QString::fromLatin1(text)), listed) << text;
}

} // namespace
} // namespace kestrel
