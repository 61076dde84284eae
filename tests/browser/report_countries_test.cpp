// The report's country criterion on a real database file and libloc's real
// location database: which entries it keeps, what it refuses, and that no
// typed text or stored address can change its SQL.
#include "address/address_location.h"
#include "browser/listing_query.h"
#include "browser/report_countries.h"
#include "core/settings.h"
#include "listing_fixture.h"
#include "platform/jet_sql.h"
#include "support/test_env.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace kestrel::test {
namespace {

// Far addresses from several countries, on both sides of outgoing and
// incoming entries, and addresses the data does not place. The country of
// each far address is libloc's (as `location lookup` gives it).
std::vector<LogEntry> worldEntries()
{
    return {
        {"FWIN", "2026-01-02", "10:00:00", "", "185.220.101.34", 40000, "192.168.1.10", 22, "TCP"},   // 1 DE
        {"FWIN", "2026-01-02", "10:01:00", "", "81.2.69.142", 40001, "192.168.1.10", 443, "TCP"},     // 2 GB
        {"FWOUT", "2026-01-02", "10:02:00", "", "192.168.1.10", 50000, "46.4.0.1", 443, "TCP"},       // 3 DE (far: destination)
        {"FWOUT", "2026-01-02", "10:03:00", "", "192.168.1.10", 50001, "8.8.8.8", 53, "UDP"},         // 4 US
        {"FWIN", "2026-01-02", "10:04:00", "", "10.0.0.5", 40002, "46.4.0.1", 22, "TCP"},             // 5 private (its DE side is near)
        {"ALLOWOUT", "2026-01-02", "10:05:00", "", "2001:db8::10", 50002, "2a00:1450:4001:80e::200e", 443, "TCP"},  // 6 IE
        {"ALLOWIN", "2026-01-02", "10:06:00", "", "31.13.64.1", 40003, "192.168.1.10", 443, "TCP"},   // 7 IE
        {"FWIN", "2026-01-02", "10:07:00", "", "8.8.4.4", 40004, "185.220.101.34", 22, "TCP"},        // 8 US (its DE side is near)
        {"FWIN", "2026-01-02", "10:08:00", "", "185.220.101.34", 40005, "192.168.1.10", 443, "TCP"},  // 9 DE
        {"FWIN", "2026-01-02", "10:09:00", "", "x'); DROP TABLE Kestrel;--", 1, "192.168.1.10", 1, "TCP"},  // 10 no address
    };
}

class ReportCountries : public ::testing::Test {
protected:
    void SetUp() override
    {
        Locations().reset();
        if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
            GTEST_SKIP() << "libloc-database is not installed";
        m_db.open(m_home.file(QStringLiteral("report.db")), true);
        CreateListingTables(m_db);
        AddEntries(m_db, worldEntries());
    }
    void TearDown() override { Locations().reset(); }

    // The IDs the report lists, or the error it gives as an "error" member.
    std::set<qint64> listed(const ReportCriteria& criteria, QString* error = nullptr)
    {
        const ReportCondition condition = PrepareReportCondition(m_db, criteria, QStringLiteral("Kestrel"));
        if (error)
            *error = condition.error;
        std::set<qint64> ids;
        if (!condition.error.isEmpty())
            return ids;
        Statement select = m_db.prepare(TranslateJetSql(
            GridFieldsQuery(ListingQuery(QStringLiteral("Kestrel"), condition.condition, QString()), QStringLiteral("Kestrel"), true)));
        while (select.step())
            ids.insert(select.columnInt(0));
        return ids;
    }

    static ReportCriteria countries(const char* text)
    {
        ReportCriteria c;
        c.country = true;
        c.countryText = QString::fromUtf8(text);
        return c;
    }

    int entryCount()
    {
        Statement count = m_db.prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel"));
        count.step();
        return int(count.columnInt(0));
    }

    TestHome m_home;
    SqliteDb m_db;
};

TEST_F(ReportCountries, KeepsTheEntriesWhoseFarAddressIsInTheCountries)
{
    struct Case {
        const char* text;
        std::set<qint64> ids;
    };
    const Case cases[] = {
        {"DE", {1, 3, 9}},
        {"de", {1, 3, 9}},
        {"DE, GB", {1, 2, 3, 9}},
        {"gb de", {1, 2, 3, 9}},
        {" DE ,, NL ", {1, 3, 9}},   // NL is known and has no entry
        {"Germany", {1, 3, 9}},
        {"united kingdom of great britain and northern ireland, US", {2, 4, 8}},
        {"IE", {6, 7}},                // IPv6 and IPv4
        {"unknown", {5, 10}},          // a private far side, and no address at all
        {"US (unknown)", {4, 5, 8, 10}},
        {"DE,DE,de", {1, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_EQ(listed(countries(c.text), &error), c.ids);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // An unticked box, or a ticked empty one, filters nothing.
    ReportCriteria unticked = countries("DE");
    unticked.country = false;
    EXPECT_EQ(listed(unticked).size(), worldEntries().size());
    EXPECT_EQ(listed(countries("  ")).size(), worldEntries().size());
}

TEST(FarAddressSql, PicksTheSideTheCountryColumnShows)
{
    // The filter in SQL and the listing's Country column in C++ must name
    // the same side of every entry, or a report by country would list rows
    // whose Country cell says another country.
    TestHome home;
    SqliteDb db;
    db.open(home.file(QStringLiteral("far.db")), true);
    CreateListingTables(db);
    // The types as the readers store them (always upper case: the log
    // table compares them without case, the column's rule with it).
    const char* types[] = {"FWIN", "FWOUT", "FWFWD", "PE", "LOCK", "ACCESS", "ALLOWIN", "ALLOWOUT", "ALLOWFWD", ""};
    std::vector<LogEntry> entries;
    for (const char* type : types)
        entries.push_back({type, "2026-01-02", "10:00:00", "", "source", 1, "destination", 2, "TCP"});
    AddEntries(db, entries);
    Statement select = db.prepare(QStringLiteral("SELECT Type, Source, Destination, %1 FROM Kestrel ORDER BY ID")
                                      .arg(FarAddressSql(QStringLiteral("Kestrel"))));
    int rows = 0;
    while (select.step()) {
        ++rows;
        const QByteArray type = select.columnText(0).toUtf8();
        const QByteArray source = select.columnText(1).toUtf8();
        const QByteArray destination = select.columnText(2).toUtf8();
        const std::string_view far = FarAddress(std::string_view(type.constData(), std::size_t(type.size())),
                                                std::string_view(source.constData(), std::size_t(source.size())),
                                                std::string_view(destination.constData(), std::size_t(destination.size())));
        EXPECT_EQ(select.columnText(3).toStdString(), std::string(far)) << type.constData();
    }
    EXPECT_EQ(rows, int(std::size(types)));
}

TEST_F(ReportCountries, CombinesWithTheOtherCriteria)
{
    ReportCriteria c = countries("DE");
    c.destPort = true;
    c.destPortText = QStringLiteral("443");
    EXPECT_EQ(listed(c), (std::set<qint64>{3, 9}));
    c.sourceIP = true;
    c.sourceIPText = QStringLiteral("185.*");
    EXPECT_EQ(listed(c), (std::set<qint64>{9}));
    c.destPort = false;
    c.group = 6;  // outgoing
    c.sourceIP = false;
    EXPECT_EQ(listed(c), (std::set<qint64>{3}));
}

TEST_F(ReportCountries, NewEntriesAreLookedUpWhenTheReportRunsAgain)
{
    EXPECT_EQ(listed(countries("DE")), (std::set<qint64>{1, 3, 9}));
    AddEntries(m_db, {{"FWIN", "2026-01-03", "10:00:00", "", "46.4.0.1", 1, "192.168.1.10", 22, "TCP"},
                      {"FWOUT", "2026-01-03", "10:01:00", "", "192.168.1.10", 1, "81.2.69.142", 22, "TCP"}});
    EXPECT_EQ(listed(countries("DE")), (std::set<qint64>{1, 3, 9, 11}));
    // Other countries: the kept table is filled afresh, not added to.
    EXPECT_EQ(listed(countries("GB")), (std::set<qint64>{2, 12}));
    // A log emptied and filled again under the same name.
    m_db.exec(QStringLiteral("DELETE FROM Kestrel"));
    AddEntries(m_db, {{"FWIN", "2026-01-04", "10:00:00", "", "8.8.8.8", 1, "192.168.1.10", 22, "TCP"}});
    EXPECT_EQ(listed(countries("GB")), std::set<qint64>{});
    EXPECT_EQ(listed(countries("US")).size(), 1u);
    // Another connection to the file (the program opened it again) has no
    // kept table and fills its own.
    m_db.close();
    m_db.open(m_home.file(QStringLiteral("report.db")), false);
    EXPECT_EQ(listed(countries("US")).size(), 1u);
}

TEST_F(ReportCountries, AnUnknownCountryIsRefusedWithAMessage)
{
    for (const char* text : {"XQ", "D", "DEU", "Germny", "DE, Atlantis", "1.2.3.4", "DE'; DROP TABLE Kestrel;--",
                             "' OR 1=1 --", "%", ",", "*"}) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_TRUE(listed(countries(text), &error).empty());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    listed(countries("DE, Atlantis"), &error);
    EXPECT_TRUE(error.contains(QLatin1String("\"Atlantis\""))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("two-letter codes"))) << error.toStdString();
    EXPECT_EQ(entryCount(), int(worldEntries().size()));
}

TEST_F(ReportCountries, WithoutALocationDatabaseItSaysWhereItLooked)
{
    const QString missing = m_home.file(QStringLiteral("nowhere/location.db"));
    WriteSetting(keys::LocationDatabase, missing);
    Locations().reset();
    QString error;
    EXPECT_TRUE(listed(countries("DE"), &error).empty());
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("country filter"))) << error.toStdString();
    // The other criteria go on as before.
    ReportCriteria port;
    port.destPort = true;
    port.destPortText = QStringLiteral("443");
    EXPECT_EQ(listed(port, &error).size(), 5u);
    EXPECT_TRUE(error.isEmpty());
}

} // namespace
} // namespace kestrel::test
