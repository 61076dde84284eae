// The listing's SQL text: sort clauses, date conditions, report criteria,
// and what reaches the SQL from the user's boxes.
#include "browser/listing.h"
#include "browser/listing_query.h"

#include "listing_fixture.h"
#include "platform/jet_sql.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Checks the listing's SQL and message texts by comparing whole strings; the tests open no
// database themselves. Sort and criteria cases sit in tables that a test walks, handing each row
// to the function under test, with the row's column or name traced into a failure. Each criteria
// case goes through BuildReportCondition, and the result is wrapped by ListingQuery and passed to
// TranslateJetSql, so a condition must match its text and also be readable to the engine. Because
// comparisons are exact, spacing, brackets and the order of clauses all count. The tests share no
// changing state and can run in any order.
struct SortCase {
    int column;
    // Both texts begin with a blank, because ListingQuery puts the clause straight after the
    // condition.
    const char* ascending;
    const char* descending;
};

// Descending does not simply turn every key. Columns 2 to 4 turn all of them, 5 to 10 turn their
// own keys but keep date, time and ID ascending, and 12 leaves Type ascending while Colour and the
// rest turn. The log table's ID closes each clause that is not empty, so entries with the same
// date and time keep a fixed order. Column numbers outside 2 to 14 give no clause at all.
const SortCase kSortCases[] = {
    {2, " ORDER BY Kestrel.Type, Date, Time, Kestrel.ID", " ORDER BY Kestrel.Type DESC, Date DESC, Time DESC, Kestrel.ID DESC"},
    {3, " ORDER BY Date, Time, Kestrel.ID", " ORDER BY Date DESC, Time DESC, Kestrel.ID DESC"},
    {4, " ORDER BY Time, Date, Kestrel.ID", " ORDER BY Time DESC, Date DESC, Kestrel.ID DESC"},
    {5, " ORDER BY SourceDouble, Source, Date, Time, Kestrel.ID", " ORDER BY SourceDouble DESC, Source DESC, Date, Time, Kestrel.ID"},
    {6, " ORDER BY IPLookup.DomainName, Date, Time, Kestrel.ID", " ORDER BY IPLookup.DomainName DESC, Date, Time, Kestrel.ID"},
    {7, " ORDER BY SourcePort, Date, Time, Kestrel.ID", " ORDER BY SourcePort DESC, Date, Time, Kestrel.ID"},
    {8, " ORDER BY DestDouble, Date, Time, Kestrel.ID", " ORDER BY DestDouble DESC, Date, Time, Kestrel.ID"},
    {9, " ORDER BY IPLookup2.DomainName, Date, Time, Kestrel.ID", " ORDER BY IPLookup2.DomainName DESC, Date, Time, Kestrel.ID"},
    {10, " ORDER BY DestPort, Date, Time, Kestrel.ID", " ORDER BY DestPort DESC, Date, Time, Kestrel.ID"},
    {11, " ORDER BY Transport, Date, Time, Kestrel.ID", " ORDER BY Transport DESC, Date DESC, Time DESC, Kestrel.ID DESC"},
    {12, " ORDER BY Kestrel.Type, Ports.Colour, Date, Time, Kestrel.ID",
     " ORDER BY Kestrel.Type, Ports.Colour DESC, Date DESC, Time DESC, Kestrel.ID DESC"},
    // Country and Network: the listing orders the rows itself, from the
    // engine's date order.
    {13, " ORDER BY Date, Time, Kestrel.ID", " ORDER BY Date, Time, Kestrel.ID"},
    {14, " ORDER BY Date, Time, Kestrel.ID", " ORDER BY Date, Time, Kestrel.ID"},
    {0, "", ""},
    {1, "", ""},
    {15, "", ""},
    {-1, "", ""},
};

TEST(SortClause, EveryColumnBothWays)
{
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(SortClause(QStringLiteral("Kestrel"), c.column, false), QLatin1String(c.ascending));
        EXPECT_EQ(SortClause(QStringLiteral("Kestrel"), c.column, true), QLatin1String(c.descending));
    }
}

TEST(ListingQuery, ShapeThePurgeRelieson)
{
    // Log2 instead of the usual table name shows that the name is carried into every join and into
    // the ID sort key. The left joins keep entries whose port has no class or whose addresses have
    // no cached name.
    const QString sql = ListingQuery(QStringLiteral("Log2"), QStringLiteral("Date = #01 02 03#"), SortClause(QStringLiteral("Log2"), 3, true));
    EXPECT_EQ(sql, QStringLiteral("SELECT * FROM ((Log2 LEFT JOIN Ports ON Log2.DestPort = Ports.Port) LEFT JOIN IPLookup ON "
                                  "Log2.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Log2.Destination = IPLookup2.IPAddress"
                                  " WHERE Date = #01 02 03# ORDER BY Date DESC, Time DESC, Log2.ID DESC"));
    // The full comparison above already implies this; it stands alone so that a new expected text
    // still has to keep the opening word.
    EXPECT_TRUE(sql.startsWith(QLatin1String("SELECT ")));
    // No condition, no sort: neither WHERE nor ORDER BY.
    const QString bare = ListingQuery(QStringLiteral("Kestrel"), QString(), QString());
    EXPECT_FALSE(bare.contains(QLatin1String("WHERE")));
    EXPECT_FALSE(bare.contains(QLatin1String("ORDER")));
    // The count keeps the same joins as the listing, since a condition may name Ports or IPLookup
    // columns, and needs no ORDER BY for its single row.
    EXPECT_EQ(CountQuery(QStringLiteral("Kestrel"), QStringLiteral("Date = #01 02 03#")),
              QStringLiteral("SELECT COUNT(*) FROM ((Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON "
                             "Kestrel.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Kestrel.Destination = IPLookup2.IPAddress"
                             " WHERE Date = #01 02 03#"));
}

TEST(DateRangeCondition, EachChoice)
{
    // Today is handed in rather than read from the clock, so the expected dates stay fixed.
    const QDate today(2026, 12, 15);
    const QDate from(2003, 1, 2);
    const QDate to(2003, 2, 28);
    // Date literals are written month, day, year: 15 December 2026 becomes #12 15 2026#.
    EXPECT_EQ(DateRangeCondition(DateRange::TodayOnly, today, from, to, 2), QStringLiteral("Date = #12 15 2026#"));
    // An empty condition makes ListingQuery leave out WHERE, which lists every entry.
    EXPECT_EQ(DateRangeCondition(DateRange::AllEntries, today, from, to, 2), QString());
    EXPECT_EQ(DateRangeCondition(DateRange::Specified, today, from, to, 2), QStringLiteral("Date >= #01 02 2003# AND Date <= #02 28 2003#"));
    // Two days back from today: three calendar dates.
    EXPECT_EQ(DateRangeCondition(DateRange::LastDays, today, from, to, 2), QStringLiteral("Date >= #12 13 2026# AND Date <= #12 15 2026#"));
    // Counting back is done on calendar dates, so one day before 1 January 2027 crosses into the
    // old year. Both bounds are inclusive.
    EXPECT_EQ(DateRangeCondition(DateRange::LastDays, QDate(2027, 1, 1), from, to, 1), QStringLiteral("Date >= #12 31 2026# AND Date <= #01 01 2027#"));
}

TEST(JetLiterals, TimesOnTheTwelveHourClock)
{
    // The edges of the twelve-hour clock are midnight, written as 12 A, and noon, written as 12 P;
    // 22:30:59 becomes 10:30:59 P.
    const struct {
        QTime time;
        const char* literal;
    } cases[] = {
        {QTime(0, 0, 0), "#12:00:00 A#"},
        {QTime(6, 5, 4), "#06:05:04 A#"},
        {QTime(12, 0, 0), "#12:00:00 P#"},
        {QTime(22, 30, 59), "#10:30:59 P#"},
        {QTime(23, 59, 59), "#11:59:59 P#"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JetTimeLiteral(c.time), QLatin1String(c.literal));
        // The engine reads it back as the same moment of the day.
        const QString inside = QString::fromLatin1(c.literal).mid(1, int(qstrlen(c.literal)) - 2);
        // The reader takes the text without its two # signs: "#06:05:04 A#" has 12 characters, and
        // the 10 in the middle are passed on.
        EXPECT_EQ(JetDateToIso(inside), c.time.toString(QStringLiteral("HH:mm:ss")));
    }
}

TEST(ReportTimes, WhatReadsAsATime)
{
    EXPECT_EQ(ParseReportTime(QStringLiteral("22:00:00")), QTime(22, 0, 0));
    // Single digits are accepted and missing seconds count as zero, so "7:5" is 07:05:00.
    EXPECT_EQ(ParseReportTime(QStringLiteral("7:5")), QTime(7, 5, 0));
    EXPECT_EQ(ParseReportTime(QStringLiteral(" 06:00 ")), QTime(6, 0, 0));
    // Refused are an hour alone, values out of range, more than three parts, empty parts,
    // three-digit parts, letters and signs.
    for (const char* bad : {"", "22", "24:00", "12:60", "1:2:3:4", "::", "12:", "123:00", "1a:00", "-1:00"})
        EXPECT_FALSE(ParseReportTime(QLatin1String(bad)).has_value()) << bad;
}

// Default criteria apply nothing. As group 0 is a real choice further down, the default group must
// be some other value.
ReportCriteria none() { return ReportCriteria{}; }

struct CriteriaCase {
    const char* name;
    // Held by value: push_back copies the criteria, so a block can go on changing its c for the
    // next case without altering those already added.
    ReportCriteria criteria;
    const char* condition;
};

std::vector<CriteriaCase> criteriaCases()
{
    std::vector<CriteriaCase> cases;
    cases.push_back({"nothing", none(), ""});
    {
        ReportCriteria c;
        c.dateRange = true;
        c.dateFrom = QDate(2003, 1, 2);
        c.dateTo = QDate(2003, 1, 31);
        cases.push_back({"dates", c, "Date >= #01 02 2003# AND Date <= #01 31 2003#"});
    }
    {
        ReportCriteria c;
        c.timeRange = true;
        c.timeFrom = QStringLiteral("06:00:00");
        c.timeTo = QStringLiteral("22:00:00");
        cases.push_back({"times in order", c, "Time >= #06:00:00 A# AND Time <= #10:00:00 P#"});
        c.timeFrom = QStringLiteral("22:00:00");
        c.timeTo = QStringLiteral("06:00:00");
        // A start later than the end runs over midnight and needs OR: 23:00 passes the first half
        // and 05:00 the second, while AND would match nothing. The brackets keep the OR together
        // when other criteria are joined with AND.
        cases.push_back({"times across midnight", c, "(Time >= #10:00:00 P# OR Time <= #06:00:00 A#)"});
        c.timeTo = QStringLiteral("22:00:00");
        // Equal times take the OR form as well, which covers the whole day rather than a single
        // second.
        cases.push_back({"equal times", c, "(Time >= #10:00:00 P# OR Time <= #10:00:00 P#)"});
        c.timeTo = QString();
        // An empty time drops the whole time criterion without an error, unlike a time that is
        // filled in but unreadable.
        cases.push_back({"one time only", c, ""});
    }
    {
        ReportCriteria c;
        c.sourcePort = true;
        c.sourcePortText = QStringLiteral("0080");
        c.destPort = true;
        c.destPortText = QStringLiteral("137");
        // The port is written as a number, so the leading zeros of "0080" disappear.
        cases.push_back({"ports as numbers", c, "SourcePort = 80 AND DestPort = 137"});
        c.sourcePortText.clear();
        cases.push_back({"ticked but empty", c, "DestPort = 137"});
        c.destPort = false;
        // The source box is still ticked but empty and the destination box is filled but unticked;
        // a criterion needs both the tick and the text.
        cases.push_back({"filled but unticked", c, ""});
    }
    {
        ReportCriteria c;
        c.sourceIP = true;
        c.sourceIPText = QStringLiteral("192.168.*");
        c.destIP = true;
        c.destIPText = QStringLiteral("10.0.0.?");
        // The wildcards * and ? go into the LIKE pattern as typed.
        cases.push_back({"addresses", c, "Source LIKE '192.168.*' AND Destination LIKE '10.0.0.?'"});
        c.sourceIPText = QStringLiteral("1' OR '1'='1");
        c.destIPText = QStringLiteral("x';DELETE--");
        // Each single quote in the text is doubled, so 1' OR '1'='1 becomes '1'' OR ''1''=''1',
        // one literal. Such text is still accepted as a pattern, where a port box would refuse it.
        cases.push_back({"quotes stay inside the literal", c, "Source LIKE '1'' OR ''1''=''1' AND Destination LIKE 'x'';DELETE--'"});
    }
    {
        // The typed text never reaches the SQL: the condition names the
        // table of far addresses that the report fills first.
        ReportCriteria c;
        c.country = true;
        c.countryText = QStringLiteral("DE') OR 1=1 --");
        // The CASE picks the far side of an entry: the destination for FWOUT, ALLOWOUT and PE, the
        // source for all other types. The query can only run once the temporary table exists.
        cases.push_back({"country", c,
                         "(CASE WHEN Kestrel.Type IN ('FWOUT', 'ALLOWOUT', 'PE') THEN Kestrel.Destination ELSE Kestrel.Source END) "
                         "IN (SELECT Address FROM temp.kestrel_report_far)"});
        c.countryText = QStringLiteral("  ");
        // Blanks alone count as an empty box.
        cases.push_back({"country ticked but empty", c, ""});
    }
    {
        ReportCriteria c;
        c.excludeFriendly = true;
        // The NULL half is needed because the left join leaves Friendly empty for a source address
        // without an IPLookup row; "= False" alone would drop those entries.
        cases.push_back({"friendly", c, "(IPLookup.Friendly = False OR IPLookup.Friendly IS NULL)"});
    }
    {
        ReportCriteria c;
        c.group = 3;
        // A colour group needs the port's colour and also shuts out eight entry types, whatever
        // their colour. The double blank after 'LOCK' belongs to the exact text.
        cases.push_back({"group DoS", c,
                         "(Colour = 3 AND Kestrel.Type <> 'FWOUT' AND Kestrel.Type <> 'PE' AND Kestrel.Type <> 'LOCK'  AND "
                         "Kestrel.Type <> 'ACCESS' AND Kestrel.Type <> 'FWFWD' AND Kestrel.Type <> 'ALLOWIN' AND "
                         "Kestrel.Type <> 'ALLOWOUT' AND Kestrel.Type <> 'ALLOWFWD')"});
        c.group = 0;
        // Ports without a row in Ports have a NULL colour after the left join, so they are caught
        // here together with colours below 1.
        cases.push_back({"group Unknown", c,
                         "((Colour < 1 OR Colour IS NULL) AND Kestrel.Type <> 'FWOUT' AND Kestrel.Type <> 'PE' AND "
                         "Kestrel.Type <> 'LOCK'  AND Kestrel.Type <> 'ACCESS' AND Kestrel.Type <> 'FWFWD' AND "
                         "Kestrel.Type <> 'ALLOWIN' AND Kestrel.Type <> 'ALLOWOUT' AND Kestrel.Type <> 'ALLOWFWD')"});
        c.group = 6;
        // This group is chosen by entry type alone and never looks at the colour.
        cases.push_back({"group Outgoing", c, "(Kestrel.Type = 'FWOUT' OR Kestrel.Type = 'PE' OR Kestrel.Type = 'FWFWD')"});
    }
    {
        // Every criterion at once, in the order the report adds them.
        ReportCriteria c;
        c.dateRange = true;
        c.dateFrom = QDate(2003, 1, 2);
        c.dateTo = QDate(2003, 1, 2);
        c.timeRange = true;
        c.timeFrom = QStringLiteral("1:2:3");
        // "13:00" gets zero seconds and becomes #01:00:00 P#. It is later than 1:2:3, so the plain
        // AND form is used.
        c.timeTo = QStringLiteral("13:00");
        c.sourcePort = true;
        c.sourcePortText = QStringLiteral("1");
        c.destPort = true;
        c.destPortText = QStringLiteral("2");
        c.sourceIP = true;
        c.sourceIPText = QStringLiteral("a");
        c.destIP = true;
        c.destIPText = QStringLiteral("b");
        c.excludeFriendly = true;
        c.group = 6;
        // Criteria are joined with AND, and those containing an OR bring their own brackets;
        // without them AND would bind more tightly and change which entries match.
        cases.push_back({"all", c,
                         "Date >= #01 02 2003# AND Date <= #01 02 2003# AND Time >= #01:02:03 A# AND Time <= #01:00:00 P# AND "
                         "SourcePort = 1 AND DestPort = 2 AND Source LIKE 'a' AND Destination LIKE 'b' AND "
                         "(IPLookup.Friendly = False OR IPLookup.Friendly IS NULL) AND (Kestrel.Type = 'FWOUT' OR Kestrel.Type = 'PE' OR Kestrel.Type = 'FWFWD')"});
    }
    return cases;
}

TEST(ReportCondition, EveryCriterion)
{
    for (const CriteriaCase& c : criteriaCases()) {
        SCOPED_TRACE(c.name);
        const ReportCondition result = BuildReportCondition(c.criteria, QStringLiteral("Kestrel"));
        // None of these cases may be refused, including the ones whose condition comes out empty.
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        EXPECT_EQ(result.condition, QLatin1String(c.condition));
        // Whatever the boxes held, the engine can read the SQL.
        EXPECT_NO_THROW(TranslateJetSql(ListingQuery(QStringLiteral("Kestrel"), result.condition, QString())));
    }
}

TEST(ReportCondition, TheStatusLineNamesWhatIsApplied)
{
    // This local value hides the helper function none() inside the test.
    ReportCriteria none;
    EXPECT_EQ(ReportCriteriaText(none, QString()), QStringLiteral("Report: every entry"));
    // A ticked box without a text applies nothing, as in the condition.
    ReportCriteria blank;
    blank.sourceIP = true;
    EXPECT_EQ(ReportCriteriaText(blank, QString()), QStringLiteral("Report: every entry"));

    ReportCriteria all;
    all.dateRange = true;
    all.dateFrom = QDate(2003, 1, 2);
    all.dateTo = QDate(2003, 1, 31);
    all.timeRange = true;
    all.timeFrom = QStringLiteral("10:00");
    // The trailing blank is trimmed in the status text, which otherwise shows the times as typed,
    // without added seconds.
    all.timeTo = QStringLiteral("12:00 ");
    all.sourcePort = true;
    all.sourcePortText = QStringLiteral("1025");
    all.destPort = true;
    all.destPortText = QStringLiteral("137");
    all.sourceIP = true;
    all.sourceIPText = QStringLiteral("212.*");
    all.destIP = true;
    all.destIPText = QStringLiteral("fe80::1");
    all.excludeFriendly = true;
    all.group = 5;
    // The group's name comes from the second argument, not from the number 5. The colour group is
    // named before the friendly addresses here, the reverse of their order in the condition.
    EXPECT_EQ(ReportCriteriaText(all, QStringLiteral("Trojan")),
              QString::fromUtf8("Report: dates 2 Jan 2003 \u2013 31 Jan 2003; times 10:00 \u2013 12:00; source port 1025; "
                                "destination port 137; source address 212.*; destination address fe80::1; colour group Trojan; "
                                "friendly addresses left out"));
}

TEST(ReportCondition, TheStatusLineNamesTheCountries)
{
    // Two-letter codes are put in capitals and may be separated by blanks or commas, with empty
    // pieces dropped, so " de,nl ,, us " gives "DE, NL, US". Longer names stay as typed, and the
    // blank in "Korea, Republic of" does not split it or turn "of" into a code.
    const std::pair<const char*, const char*> cases[] = {
        {"de nl", "DE, NL"},
        {" de,nl ,, us ", "DE, NL, US"},
        {"Germany,  fr", "Germany, FR"},
        {"Korea, Republic of", "Korea, Republic of"},
        {"unknown", "unknown"},
    };
    for (const auto& [typed, shown] : cases)
        EXPECT_EQ(CountryCriterionText(QString::fromUtf8(typed)), QString::fromUtf8(shown)) << typed;
    ReportCriteria c;
    c.country = true;
    c.countryText = QStringLiteral("de, nl");
    c.destPort = true;
    c.destPortText = QStringLiteral("22");
    EXPECT_EQ(ReportCriteriaText(c, QString()), QStringLiteral("Report: destination port 22; country DE, NL"));
    // The text stays in the box, but without the tick it is no longer named.
    c.country = false;
    EXPECT_EQ(ReportCriteriaText(c, QString()), QStringLiteral("Report: destination port 22"));
}

TEST(ReportCondition, OnlyWholeNumbersReachThePortCondition)
{
    // Pasted or programmatic texts pass no key filter: each one is refused
    // with a message instead of being written into the SQL.
    for (const char* text : {"80 OR 1=1", "80;DROP TABLE Kestrel", "'80'", "8*", "8?", "8%", "8_", "-1", "1.5", "0x50",
                             "12345678901", "80 80"}) {
        // Each text is tried in both port boxes, with fresh criteria each time, so the message has
        // to name the box that holds it. Digits alone are not enough: the eleven-digit number is
        // refused too.
        for (const bool source : {true, false}) {
            ReportCriteria c;
            (source ? c.sourcePort : c.destPort) = true;
            (source ? c.sourcePortText : c.destPortText) = QLatin1String(text);
            const ReportCondition result = BuildReportCondition(c, QStringLiteral("Kestrel"));
            // A refusal leaves the condition empty, which on its own would mean every entry, so a
            // caller has to look at the error before using the condition.
            EXPECT_TRUE(result.condition.isEmpty()) << text;
            EXPECT_TRUE(result.error.contains(source ? QLatin1String("source port") : QLatin1String("destination port"))) << text;
        }
    }
}

TEST(ReportCondition, UnreadableTimeIsRefused)
{
    ReportCriteria c;
    c.timeRange = true;
    // One unreadable time is enough to refuse the criteria, even though the other one is valid.
    c.timeFrom = QStringLiteral("25:00");
    c.timeTo = QStringLiteral("06:00");
    const ReportCondition result = BuildReportCondition(c, QStringLiteral("Kestrel"));
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(result.condition.isEmpty());
}

} // namespace

namespace {

TEST(ListingTexts, AsTheUserReadsThem)
{
    // The count is written without a thousands separator, and the blanks at both ends are part of
    // the text.
    EXPECT_EQ(RecordsFoundText(1234), QStringLiteral(" 1234 records found "));
    // The 10,000 limit is fixed wording with a comma, while the real count is inserted as plain
    // digits.
    EXPECT_EQ(ManyEntriesQuestion(250000),
              QStringLiteral("You are about to display more than 10,000 entries, this could\r\n"
                             " cause memory problems if your system resources are low.\r\n\r\n"
                             "Click YES to attempt to display all 250000 entries\r\n"
                             "or NO to display the first 10,000 only"));
    // The second argument chooses the advice: false suggests using a filter, true suggests a more
    // appropriate one.
    EXPECT_EQ(ResourcesLimitedText(10000, false),
              QStringLiteral("You have too many entries to currently display all of them,\r\n"
                             "10000 entries were found.\r\n"
                             "To avoid this error you may wish to consider using\r\n"
                             "an appropriate filter such as a date range, and/or\r\n"
                             "you should purge any old or unwanted entries."));
    // A count of zero gets no special wording.
    EXPECT_EQ(ResourcesLimitedText(0, true),
              QStringLiteral("You have too many entries to currently display all of them,\r\n"
                             "0 entries were found.\r\n"
                             "To avoid this error you may wish to consider using\r\n"
                             "a more appropriate filter and/or purge any old or\r\n"
                             "unwanted entries."));
}

} // namespace
