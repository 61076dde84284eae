// The held rows re-arranged for a title click against the engine's own
// order of the same query, on entries made to tie: equal dates and times,
// texts equal but for case, Nulls beside empty texts, missing ports.
#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_sort.h"
#include "listing_fixture.h"
#include "platform/flex_grid_store.h"

#include <QTemporaryDir>

#include <deque>
#include <string>

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

class ListingSortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("Kestrel.kdb")), true);
        CreateListingTables(m_db);
        AddSampleReferenceData(m_db);
        AddEntries(m_db, SampleEntries());
        // Ties on every key but the ID, and texts that differ in case only.
        const LogEntry tie{"FWIN", "2003-01-02", "10:00:00", " GMT", "1.2.3.4", 1025, "5.6.7.8", 80, "TCP"};
        AddEntries(m_db, {tie, tie, {"fwin", "2003-01-02", "10:00:00", "", "1.2.3.4", 1025, "5.6.7.8", 80, "tcp"},
                          {"FWIN", "2003-01-02", "10:00:00", "", "7.7.7.7", -1, "5.6.7.8", -1, "Tcp"},
                          {"FWIN", "2002-12-31", "23:59:59", "", "7.7.7.8", 0, "5.6.7.8", 0, "UDP"}});
        // IPv6 addresses (their keys blobs, after every IPv4 number), equal
        // ones among them, and IPv6 destinations.
        AddEntries(m_db, {{"FWIN", "2003-01-02", "10:00:00", "", "fe80::10", 5353, "ff02::fb", 5353, "UDP"},
                          {"FWIN", "2003-01-02", "10:00:00", "", "2001:db8::9", 22, "2001:db8::1", 22, "TCP"},
                          {"FWIN", "2003-01-01", "09:00:00", "", "fe80::10", 5353, "ff02::fb", 5353, "UDP"},
                          {"FWIN", "2003-01-03", "08:00:00", "", "2001:db8::10", 22, "5.6.7.8", 22, "TCP"},
                          {"FWIN", "2003-01-03", "08:00:00", "", "fe80::9", 22, "2001:db8::1", 22, "TCP"}});
        // A cached address with an empty name beside addresses with none.
        AddHost(m_db, QStringLiteral("7.7.7.8"), QString(""));
    }

    // Reads the listing as the fill does: grid row texts and their keys.
    void read(int sortColumn, bool descending)
    {
        m_texts.clear();
        m_keys.clear();
        const QString sql = GridFieldsQuery(
            ListingQuery(QStringLiteral("Kestrel"), QString(), SortClause(QStringLiteral("Kestrel"), sortColumn, descending)),
            QStringLiteral("Kestrel"), true);
        ListingReader reader(m_db, sql, QStringLiteral("Kestrel"));
        ListingRowBuilder builder(ListingColumns{.severity = true}, QStringLiteral(" GMT"), DefaultGroupNames(), QLocale::c());
        while (reader.next()) {
            const ListingValues& values = reader.values();
            m_texts.emplace_back(builder.build(values));
            m_keys.add(values, reader.kinds(), reader.number(ListingValue::SourceDouble), reader.number(ListingValue::DestDouble));
        }
    }

    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const std::string& text : m_texts)
            out.emplace_back(FlexGridStore::field(text, col::ID));
        return out;
    }

    std::vector<ListingSortRow> held() const
    {
        std::vector<ListingSortRow> rows;
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            rows.push_back({m_texts[i], &m_keys[i]});
        return rows;
    }

    // Every title both ways, from the rows held in date order, against the
    // engine's own order of the query sorted by that title.
    void expectEngineOrderForEveryTitle(std::size_t shortRun)
    {
        for (int column = col::Type; column <= col::Severity; ++column) {
            for (const bool descending : {false, true}) {
                SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : " ascending")
                                                << ", short runs " << shortRun);
                read(col::Date, false);
                ASSERT_TRUE(m_keys.exact());
                const std::vector<std::string> heldIds = ids();
                const auto order = ListingSortOrder(held(), column, descending, shortRun);
                ASSERT_TRUE(order.has_value());
                std::vector<std::string> arranged;
                for (const std::uint32_t from : *order)
                    arranged.push_back(heldIds[from]);
                read(column, descending);
                EXPECT_EQ(arranged, ids());
            }
        }
    }

    QTemporaryDir m_dir;
    SqliteDb m_db;
    std::vector<std::string> m_texts;
    ListingSortKeys m_keys;
};

TEST_F(ListingSortTest, EveryColumnBothWaysAsTheEngineOrders)
{
    // Held in the date order of a fresh listing, re-arranged for every
    // title: the IDs come out as the engine lists them, ties included.
    for (int column = col::Type; column <= col::Severity; ++column) {
        for (const bool descending : {false, true}) {
            SCOPED_TRACE(testing::Message() << "column " << column << (descending ? " descending" : " ascending"));
            read(col::Date, false);
            ASSERT_TRUE(m_keys.exact());
            const std::vector<std::string> heldIds = ids();
            const auto order = ListingSortOrder(held(), column, descending);
            ASSERT_TRUE(order.has_value());
            std::vector<std::string> arranged;
            for (const std::uint32_t from : *order)
                arranged.push_back(heldIds[from]);
            read(column, descending);
            EXPECT_EQ(arranged, ids());
        }
    }
}

TEST_F(ListingSortTest, ManyTiedRowsAndSharedTextPrefixesSortAsTheEngineSorts)
{
    // A big listing is sorted in 16-byte steps: a number of one key and 32
    // bits of the next, then only the runs those cannot tell apart, by the
    // next key or the next eight bytes of a text. Values made to fall on
    // every edge of that: texts of exactly eight bytes beside longer ones
    // with the same start, case differences past the eighth byte, empty
    // names beside none, few dates and times so that runs are long, the
    // IDs the last word. Short runs of 2 send every run through the steps;
    // a limit above the row count compares every row key by key.
    std::deque<std::string> texts;
    const auto keep = [&texts](std::string s) { return texts.emplace_back(std::move(s)).c_str(); };
    const char* types[] = {"FWIN", "fwin", "FWOUT", "ACCESS", "FWIN"};
    const char* dates[] = {"2003-01-02", "2003-01-01", "2004-02-29"};
    const char* times[] = {"10:00:00", "00:00:00", "23:59:59"};
    const char* transports[] = {"TCP", "tcp", "ICMP (ty", "ICMP (type:8/subtype:0)", "icmp (type:8/subtype:0)",
                                "ICMP (type:8/subtype:1)", "ICMP (type:3/subtype:3)", "UDP", "ICMP (type:8/subtype:0)x"};
    const char* sources[] = {"10.100.100.1", "10.100.100.10", "10.100.10.1", "2001:db8::1", "2001:db8::1:0", "9.9.8.9", "9.9.8.90"};
    const char* hosts[] = {"abcdefgh", "ABCDEFGH", "abcdefghi", "abcdefghij.example.net", "abcdefghij.example.NET", "", nullptr};
    std::vector<LogEntry> entries;
    std::uint32_t seed = 7;
    const auto pick = [&seed](std::size_t n) {
        seed = seed * 1103515245u + 12345u;
        return std::size_t(seed >> 16) % n;
    };
    for (int i = 0; i < 400; ++i) {
        const int sourcePort = int(pick(4)) == 0 ? -1 : 1024 + int(pick(3));
        entries.push_back({types[pick(std::size(types))], dates[pick(std::size(dates))], times[pick(std::size(times))], "",
                           keep(sources[pick(std::size(sources))]), sourcePort, "5.6.7.8", 80 + int(pick(3)) * 363,
                           transports[pick(std::size(transports))]});
    }
    AddEntries(m_db, entries);
    for (std::size_t k = 0; k < std::size(sources); ++k)
        if (hosts[k])
            AddHost(m_db, QString::fromLatin1(sources[k]), QString::fromLatin1(hosts[k]));
    for (const std::size_t shortRun : {std::size_t(2), kListingSortShortRun, std::size_t(1) << 30})
        expectEngineOrderForEveryTitle(shortRun);
}

TEST_F(ListingSortTest, ValuesTheKeysCannotOrderLeaveTheSortToTheEngine)
{
    // Each of these is listed as stored, but a key would not order it as
    // the engine does.
    const char* const odd[] = {
        "UPDATE Kestrel SET Time = '9:05:00' WHERE ID = 3",             // another time shape
        "UPDATE Kestrel SET Date = '2003-01-02 10:00:00' WHERE ID = 3",  // a date with a time
        "UPDATE Kestrel SET SourceDouble = 1.5 WHERE ID = 3",             // not a whole number
        "UPDATE Kestrel SET Source = 'a' || char(9) || 'b' WHERE ID = 3", // a TAB the grid shows as a blank
        "UPDATE Kestrel SET SourcePort = '1025x' WHERE ID = 3",           // a port that is text
    };
    for (const char* sql : odd) {
        SCOPED_TRACE(sql);
        m_db.exec(QStringLiteral("SAVEPOINT odd"));
        m_db.exec(QString::fromLatin1(sql));
        read(col::Date, false);
        EXPECT_FALSE(m_keys.exact());
        m_db.exec(QStringLiteral("ROLLBACK TO odd"));
        m_db.exec(QStringLiteral("RELEASE odd"));
    }
    read(col::Date, false);
    EXPECT_TRUE(m_keys.exact());
}

TEST_F(ListingSortTest, AnIPv6KeyItsCellDoesNotExplainIsLeftToTheEngine)
{
    // A blob key beside a text that is no IPv6 address (a file written by
    // hand): the engine's blob order cannot be read from the grid.
    m_db.exec(QStringLiteral("UPDATE Kestrel SET SourceDouble = x'0102' WHERE ID = 3"));
    read(col::Date, false);
    EXPECT_FALSE(ListingSortOrder(held(), col::Source, false).has_value());
    EXPECT_TRUE(ListingSortOrder(held(), col::Type, false).has_value());
}

TEST_F(ListingSortTest, AnEntryListedTwiceIsLeftToTheEngine)
{
    // An address cached twice lists its entries twice, tying on every key:
    // only the engine knows its order of the two.
    AddHost(m_db, QStringLiteral("1.2.3.4"), QStringLiteral("host.example.com"));
    read(col::Date, false);
    EXPECT_FALSE(ListingSortOrder(held(), col::Source, false).has_value());
}

} // namespace
