// The listing read from a real database file: the rows' text, their order,
// the report criteria as the engine applies them, and hostile texts in the
// address boxes.
#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "listing_fixture.h"
#include "platform/db_error.h"
#include "platform/flex_grid_store.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::test;

namespace {

const std::array<QString, 10> kGroupNames = {QStringLiteral("Unknown"), QStringLiteral("Harmless"), QStringLiteral("Attack"),
                                             QStringLiteral("DoS"),     QStringLiteral("Scan"),     QStringLiteral("Trojan"),
                                             QStringLiteral("Outgoing"), QStringLiteral("Outgoing"), QStringLiteral("Outgoing"),
                                             QString()};

class ListingReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("Kestrel.kdb")), true);
        CreateListingTables(m_db);
        AddSampleReferenceData(m_db);
        AddEntries(m_db, SampleEntries());
    }

    // The grid rows of a listing: the C locale keeps the date and time
    // forms fixed ("2 Jan 2003", "10:00:00").
    std::vector<std::string> rows(const QString& condition, int sortColumn = 0, bool descending = false, bool severity = false,
                                  const QString& savedZone = QStringLiteral(" EST"))
    {
        const QString sql = ListingQuery(QStringLiteral("Kestrel"), condition, SortClause(QStringLiteral("Kestrel"), sortColumn, descending));
        ListingReader reader(m_db, sql, QStringLiteral("Kestrel"));
        ListingRowBuilder builder(ListingColumns{.severity = severity}, savedZone, kGroupNames, QLocale::c());
        std::vector<std::string> out;
        while (reader.next())
            out.emplace_back(builder.build(reader.values()));
        EXPECT_EQ(qint64(out.size()), CountListingRows(m_db, CountQuery(QStringLiteral("Kestrel"), condition)));
        return out;
    }

    // The source column of each row.
    std::vector<std::string> sources(const QString& condition, int sortColumn = 0, bool descending = false)
    {
        std::vector<std::string> out;
        for (const std::string& row : rows(condition, sortColumn, descending))
            out.emplace_back(FlexGridStore::field(row, 5));
        return out;
    }

    std::size_t reportCount(const ReportCriteria& criteria)
    {
        const ReportCondition condition = BuildReportCondition(criteria, QStringLiteral("Kestrel"));
        EXPECT_TRUE(condition.error.isEmpty());
        return rows(condition.condition).size();
    }

    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(ListingReaderTest, RowTextOfEveryColumn)
{
    const auto all = rows(QString(), 0, false, true);
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all[0], "1\t1\tFWIN\t2 Jan 2003\t10:00:00 GMT\t1.2.3.4\thost.example.com\t1025\t5.6.7.8\tme.local\t80\tTCP\tHarmless");
    // No zone text of its own: the one of the entry before it.
    EXPECT_EQ(all[1], "2\t2\tFWIN\t2 Jan 2003\t10:05:00 GMT\t9.9.9.9\tN/A\t3000\t5.6.7.8\tme.local\t137\tUDP\tAttack");
    // Outgoing and local program entries: no Severity cell, Nulls empty.
    EXPECT_EQ(all[3], "4\t1\tFWOUT\t3 Jan 2003\t09:00:00 GMT\t5.6.7.8\tme.local\t1030\t1.2.3.4\thost.example.com\t80\tTCP");
    EXPECT_EQ(all[5], "6\t\tACCESS\t4 Jan 2003\t12:00:00 GMT\tC:\\app2.exe\t\t\t\t\t\t");
    // A port without a class row: empty hidden group, Unknown severity.
    EXPECT_EQ(all[7], "8\t\tFWIN\t5 Jan 2003\t23:30:00 +0100\t192.168.1.5\t\t5000\t5.6.7.8\tme.local\t31337\tTCP\tUnknown");
}

TEST_F(ListingReaderTest, FirstEntryWithoutZoneTakesTheSavedOne)
{
    const auto only = rows(QStringLiteral("Kestrel.ID = 2"), 0, false, false, QStringLiteral(" EST"));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(std::string(FlexGridStore::field(only[0], 4)), "10:05:00 EST");
}

// The saved zone text belongs to the firewall's text log: an entry of
// another format without a zone of its own (a classic syslog stamp, a
// Windows Firewall local time) shows none rather than a false one, and
// does not lend its zone to the text-log entries after it.
TEST_F(ListingReaderTest, SavedZoneOnlyForTextLogEntries)
{
    m_db.exec(QStringLiteral("DELETE FROM Kestrel"));
    // Rule/Detail: Null, Null is a text-log row as older imports stored it;
    // '' and '' as the importer binds empty texts today.
    struct Case {
        const char* gmt;
        const char* rule;     // nullptr: Null
        const char* detail;
        const char* shown;    // the Time cell
    };
    const Case cases[] = {
        {"", nullptr, nullptr, "10:00:00 EST"},                     // first text-log entry: the saved zone
        {"", "[UFW BLOCK]", "IN=eth0 OUT=", "10:00:00"},            // ufw, classic stamp: no zone known
        {"", "DROP", "", "10:00:00"},                               // Windows Firewall, local time
        {"", "", "IN=eth0 OUT=", "10:00:00"},                       // kernel line without a prefix
        {" +01:00", "[UFW BLOCK]", "IN=eth0 OUT=", "10:00:00 +01:00"}, // its own zone
        {"", "", "", "10:00:00 EST"},                               // text log: not the kernel entry's zone
        {" -5:00 GMT", nullptr, nullptr, "10:00:00 -5:00 GMT"},     // text log with its own zone...
        {"", "DROP", "path=C:\\app.exe", "10:00:00"},                // ...not lent to a Windows Firewall entry
        {"", nullptr, nullptr, "10:00:00 -5:00 GMT"},               // ...but to the next text-log entry
    };
    Statement insert = m_db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, GMT, Source, Destination, Transport, Rule, "
                                                   "Detail) VALUES ('FWIN', '2003-01-02', '10:00:00', ?, '1.2.3.4', '5.6.7.8', "
                                                   "'TCP', ?, ?)"));
    for (const Case& c : cases) {
        insert.bind(1, QString::fromLatin1(c.gmt));
        for (int i : {2, 3}) {
            const char* text = i == 2 ? c.rule : c.detail;
            if (text)
                insert.bind(i, QString::fromLatin1(text));
            else
                insert.bindNull(i);
        }
        insert.step();
        insert.reset();
    }
    const QString sql = ListingQuery(QStringLiteral("Kestrel"), QString(), SortClause(QStringLiteral("Kestrel"), 0, false));
    // Every way the listing is read: all fields, the grid's fields, the log
    // table alone.
    const QString queries[] = {sql, GridFieldsQuery(sql, QStringLiteral("Kestrel"), true),
                               *LogFieldsQuery(sql, QStringLiteral("Kestrel"), true)};
    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        auto names = std::make_shared<const ListingNames>();
        ListingReader reader = query == queries[2] ? ListingReader(m_db, query, QStringLiteral("Kestrel"), names)
                                                   : ListingReader(m_db, query, QStringLiteral("Kestrel"));
        ListingRowBuilder builder(ListingColumns{}, QStringLiteral(" EST"), kGroupNames, QLocale::c());
        std::size_t i = 0;
        while (reader.next()) {
            ASSERT_LT(i, std::size(cases));
            EXPECT_EQ(std::string(FlexGridStore::field(builder.build(reader.values()), 4)), cases[i].shown) << "entry " << i + 1;
            ++i;
        }
        EXPECT_EQ(i, std::size(cases));
    }
}

TEST_F(ListingReaderTest, OrdersOfTheTitleClicks)
{
    using V = std::vector<std::string>;
    // Addresses by number: 9.x before 10.x; texts that are no address first.
    EXPECT_EQ(sources(QStringLiteral("Kestrel.Type = 'FWIN'"), 5), (V{"1.2.3.4", "1.2.3.4", "2.2.2.2", "9.9.9.9", "10.0.0.1", "192.168.1.5", "192.168.7.9"}));
    EXPECT_EQ(sources(QStringLiteral("Kestrel.Type = 'FWIN'"), 5, true),
              (V{"192.168.7.9", "192.168.1.5", "10.0.0.1", "9.9.9.9", "2.2.2.2", "1.2.3.4", "1.2.3.4"}));
    // Descending date: the newest first, and within a date the latest time.
    const auto byDate = rows(QString(), 3, true);
    EXPECT_EQ(std::string(FlexGridStore::field(byDate.front(), 0)), "11");
    EXPECT_EQ(std::string(FlexGridStore::field(byDate[1], 0)), "10");
    EXPECT_EQ(std::string(FlexGridStore::field(byDate[2], 0)), "8");   // 5 Jan 23:30 before 5 Jan 02:00
    // Host names sort without regard to case; Nulls first.
    const auto byHost = rows(QStringLiteral("Kestrel.Type = 'FWIN'"), 6);
    EXPECT_EQ(std::string(FlexGridStore::field(byHost.back(), 6)), "zeta.example.net");
    EXPECT_EQ(std::string(FlexGridStore::field(byHost.front(), 6)), "");
}

TEST_F(ListingReaderTest, ReportCriteriaAsTheEngineAppliesThem)
{
    ReportCriteria c;
    EXPECT_EQ(reportCount(c), 11u);   // no criterion: every entry

    c = {};
    c.group = 0;   // FWIN to a port of class 0 or without a class row
    EXPECT_EQ(reportCount(c), 2u);
    c.group = 6;   // FWOUT and PE, whatever their port
    EXPECT_EQ(reportCount(c), 2u);
    c.group = 1;   // port 80's FWOUT entry is Outgoing, not Harmless
    EXPECT_EQ(reportCount(c), 1u);

    c = {};
    c.excludeFriendly = true;   // sources never looked up stay in
    EXPECT_EQ(reportCount(c), 9u);

    c = {};
    c.timeRange = true;
    c.timeFrom = QStringLiteral("22:00:00");
    c.timeTo = QStringLiteral("06:00:00");   // 23:30, 02:00 and 06:00
    EXPECT_EQ(reportCount(c), 3u);
    c.timeTo = QStringLiteral("22:00:00");
    EXPECT_EQ(reportCount(c), 11u);
    c.timeFrom = QStringLiteral("10:00");
    c.timeTo = QStringLiteral("12:00");
    EXPECT_EQ(reportCount(c), 5u);   // 10:00, 10:05, 11:00, 12:00 and 12:00

    c = {};
    c.dateRange = true;
    c.dateFrom = QDate(2003, 1, 3);
    c.dateTo = QDate(2003, 1, 4);
    EXPECT_EQ(reportCount(c), 4u);

    c = {};
    c.destPort = true;
    c.destPortText = QStringLiteral("80");
    EXPECT_EQ(reportCount(c), 2u);
    c.sourcePort = true;
    c.sourcePortText = QStringLiteral("1030");
    EXPECT_EQ(reportCount(c), 1u);

    c = {};
    c.sourceIP = true;
    c.sourceIPText = QStringLiteral("192.168.*");
    EXPECT_EQ(reportCount(c), 2u);
    c.sourceIPText = QStringLiteral("1.2.3.4");   // an address selects exactly itself
    EXPECT_EQ(reportCount(c), 2u);
}

TEST_F(ListingReaderTest, HostileAddressTextsMatchLiterally)
{
    AddEntries(m_db, {
                         {"FWIN", "2004-01-01", "00:00:00", "", "1%2", 1, "x", 1, "TCP"},
                         {"FWIN", "2004-01-01", "00:00:00", "", "1_2", 1, "x", 1, "TCP"},
                         {"FWIN", "2004-01-01", "00:00:00", "", "1x2", 1, "x", 1, "TCP"},
                         {"FWIN", "2004-01-01", "00:00:00", "", "it's", 1, "x", 1, "TCP"},
                         {"FWIN", "2004-01-01", "00:00:00", "", "a;b", 1, "x", 1, "TCP"},
                         {"FWIN", "2004-01-01", "00:00:00", "", "a*b", 1, "x", 1, "TCP"},
                     });
    const struct {
        const char* pattern;
        std::vector<std::string> matches;
    } cases[] = {
        {"1%2", {"1%2"}},
        {"1_2", {"1_2"}},
        {"1?2", {"1%2", "1_2", "1x2"}},
        {"it's", {"it's"}},
        {"a;b", {"a;b"}},
        {"a*b", {"a;b", "a*b"}},
        {"' OR ''='", {}},
        {"x'; DELETE *", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        ReportCriteria criteria;
        criteria.sourceIP = true;
        criteria.sourceIPText = QString::fromUtf8(c.pattern);
        criteria.dateRange = true;
        criteria.dateFrom = criteria.dateTo = QDate(2004, 1, 1);
        const ReportCondition condition = BuildReportCondition(criteria, QStringLiteral("Kestrel"));
        ASSERT_TRUE(condition.error.isEmpty());
        std::vector<std::string> found;
        for (const std::string& row : rows(condition.condition, 0))
            found.emplace_back(FlexGridStore::field(row, 5));
        EXPECT_EQ(found, c.matches);
    }
    // Nothing was deleted or changed by any of them.
    Statement count = m_db.prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 17);
}

// Dates on both sides of the old two-digit window (00-29 read as 20xx,
// 30-99 as 19xx): a range reaching 2031 or starting in 1999 must find its
// entries, in the raw listing and in the report alike.
TEST_F(ListingReaderTest, DateRangesBeyondTheTwoDigitYearWindow)
{
    AddEntries(m_db, {{"FWIN", "1999-12-31", "23:00:00", "", "7.7.7.1", 1, "192.168.0.1", 80, "TCP"},
                      {"FWIN", "2031-03-04", "08:00:00", "", "7.7.7.2", 1, "192.168.0.1", 80, "TCP"}});
    const auto sourcesIn = [&](const QDate& from, const QDate& to) {
        std::vector<std::string> raw = sources(DateRangeCondition(DateRange::Specified, to, from, to, 0), 3);
        ReportCriteria criteria;
        criteria.dateRange = true;
        criteria.dateFrom = from;
        criteria.dateTo = to;
        const ReportCondition report = BuildReportCondition(criteria, QStringLiteral("Kestrel"));
        EXPECT_EQ(sources(report.condition, 3), raw);
        return raw;
    };
    using Rows = std::vector<std::string>;
    EXPECT_EQ(sourcesIn(QDate(2031, 1, 1), QDate(2031, 12, 31)), Rows{"7.7.7.2"});
    EXPECT_EQ(sourcesIn(QDate(2030, 1, 1), QDate(2031, 3, 4)), Rows{"7.7.7.2"});
    EXPECT_EQ(sourcesIn(QDate(1999, 12, 31), QDate(1999, 12, 31)), Rows{"7.7.7.1"});
    const Rows both = sourcesIn(QDate(1999, 1, 1), QDate(2031, 12, 31));
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both.front(), "7.7.7.1");
    EXPECT_EQ(both.back(), "7.7.7.2");
    EXPECT_EQ(JetDateLiteral(QDate(2031, 3, 4)), QStringLiteral("#03 04 2031#"));
}

TEST_F(ListingReaderTest, MissingTableIsAnEngineError)
{
    EXPECT_THROW(ListingReader(m_db, BaseQuery(QStringLiteral("NoSuchLog")), QStringLiteral("NoSuchLog")), DbError);
}

TEST(ListingRows, ColourGroupOfARow)
{
    const struct {
        const char* type;
        const char* group;
        int expected;
    } cases[] = {
        {"FWIN", "3", 3}, {"FWIN", "", 0},   {"FWIN", "0", 0},   {"FWIN", "12", 12}, {"FWIN", "16", 0}, {"FWOUT", "3", 6},
        {"PE", "", 6},    {"ACCESS", "1", 6}, {"LOCK", "5", 6}, {"MS", "2", 6},     {"fwin", "2", 6},
        // The kernel's and Windows' firewalls: blocked elsewhere-bound as
        // Outgoing, let through as Allowed whatever the port's class.
        {"FWFWD", "4", 6}, {"ALLOWIN", "2", 7}, {"ALLOWOUT", "", 7}, {"ALLOWFWD", "5", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourGroupNumber(RowColourGroup(c.type, c.group)), c.expected) << c.type << " " << c.group;
}

TEST(ListingRows, SystemDateAndTimeForms)
{
    ListingTextFormat us(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.dateText("2003-01-02"), QStringLiteral("1/2/03"));
    EXPECT_EQ(us.timeText("22:05:09"), QStringLiteral("10:05:09 PM"));
    ListingTextFormat uk(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(uk.dateText("2003-01-02"), QStringLiteral("02/01/2003"));
    EXPECT_EQ(uk.timeText("22:05:09"), QStringLiteral("22:05:09"));
    // Texts of another shape are shown as stored.
    EXPECT_EQ(uk.dateText("garbage"), QStringLiteral("garbage"));
    EXPECT_EQ(uk.timeText("25:00:00"), QStringLiteral("25:00:00"));
    EXPECT_EQ(uk.timeText(""), QString());
}

TEST(ListingRows, TabInsideAValueDoesNotShiftColumns)
{
    ListingRowBuilder builder(ListingColumns{}, QString(), kGroupNames, QLocale::c());
    ListingValues v{};
    v[int(ListingValue::Type)] = "PE";
    v[int(ListingValue::Source)] = "C:\\a\tb.exe";
    v[int(ListingValue::Transport)] = "UDP";
    const std::string row(builder.build(v));
    EXPECT_EQ(std::string(FlexGridStore::field(row, 5)), "C:\\a b.exe");
    EXPECT_EQ(std::string(FlexGridStore::field(row, 11)), "UDP");
}

// The log table read alone, with the names looked up in memory, must give
// what the joined read gives, row for row: a port without a class row, a
// class beyond the table of names, a host row with a Null name, an address
// cached in another case. Where the filter or the order names a field of a
// joined table the log-only query is refused, never answered differently.
TEST_F(ListingReaderTest, NamesInMemoryGiveTheJoinedRows)
{
    AddPort(m_db, 3000, QStringLiteral("beyond the names"), 9);
    m_db.exec(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES ('192.168.7.9', Null, 0, 0)"));
    AddEntries(m_db, {{"FWIN", "2003-01-08", "08:00:00", " GMT", "FE80::1", 3000, "5.6.7.8", 3000, "UDP"}});
    AddHost(m_db, QStringLiteral("fe80::1"), QStringLiteral("link.local"));
    const QString t = QStringLiteral("Kestrel");
    const auto names = std::make_shared<const ListingNames>(ListingNames::load(m_db));
    const auto read = [&](ListingReader& reader) {
        ListingRowBuilder builder(ListingColumns{.severity = true}, QStringLiteral(" EST"), kGroupNames, QLocale::c());
        // The shown values' kinds: the log-only read has no address numbers.
        using ShownKinds = std::array<StorageClass, std::size_t(ListingValue::SourceDouble)>;
        std::vector<std::pair<std::string, ShownKinds>> out;
        while (reader.next()) {
            std::string row(builder.build(reader.values()));
            ShownKinds kinds;
            std::copy_n(reader.kinds().begin(), kinds.size(), kinds.begin());
            out.emplace_back(std::move(row), kinds);
        }
        return out;
    };
    ReportCriteria friendly;
    friendly.excludeFriendly = true;
    ReportCriteria group;
    group.group = 1;
    ReportCriteria ports;
    ports.destPort = true;
    ports.destPortText = QStringLiteral("80");
    const struct {
        QString condition;
        int sortColumn;
        bool needsJoins;
    } cases[] = {
        {QString(), 3, false},
        {QString(), 5, false},
        {QStringLiteral("Kestrel.Type = 'FWIN'"), 10, false},
        {BuildReportCondition(ports, t).condition, 3, false},
        {QString(), 6, true},    // by source host name
        {QString(), 9, true},    // by destination host name
        {QString(), 12, true},   // by severity: the port class
        {BuildReportCondition(friendly, t).condition, 3, true},
        {BuildReportCondition(group, t).condition, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition.toStdString() + " / column " + std::to_string(c.sortColumn));
        const QString sql = ListingQuery(t, c.condition, SortClause(t, c.sortColumn, false));
        const std::optional<QString> logOnly = LogFieldsQuery(sql, t, true);
        ASSERT_TRUE(logOnly);
        if (c.needsJoins) {
            EXPECT_THROW(ListingReader(m_db, *logOnly, t, names), DbError);
            continue;
        }
        ListingReader joined(m_db, GridFieldsQuery(sql, t, true), t);
        ListingReader alone(m_db, *logOnly, t, names);
        const auto expected = read(joined);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(read(alone), expected);
    }
    // Not a listing of this table: no log-only form.
    EXPECT_FALSE(LogFieldsQuery(QStringLiteral("SELECT * FROM Other"), t, true));
}

} // namespace
