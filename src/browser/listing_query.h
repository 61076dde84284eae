#pragma once

// The SQL of the listing, as text in the program's Jet dialect. Nothing here
// touches a window or the database, so tests and the benchmark build the
// same text the main window runs.
//
// The shape of a listing query is fixed because the purge turns it into a
// delete of the entries on display: it starts with "SELECT " and, when it
// is sorted, ends with exactly one clause " ORDER BY ...".

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

namespace kestrel {

// A date between the Jet delimiters in the "mm dd yyyy" form: #12 05 2026#.
// Always four digits: a two-digit year is read in a window (00-29 as 20xx),
// so 2030 and later would fall a century back.
QString JetDateLiteral(const QDate& date);
// A time between the Jet delimiters in the "hh:mm:ss A/P" form (12-hour
// clock, A or P): #10:30:00 P#.
QString JetTimeLiteral(const QTime& time);

// The current log table joined to the port classes and both address caches;
// outer joins, so an entry without a port or host name row is still listed.
QString BaseQuery(const QString& table);

// The ORDER BY clause for a grid column (2-14), with its leading blank; empty
// for any other column. It ends with the entry's ID, so no two entries tie.
// The Country and Network columns (13, 14) get the date order: the listing
// sorts those rows itself.
QString SortClause(const QString& table, int sortColumn, bool descending);

// The raw listing's date choice, by the index of its option button.
enum class DateRange { TodayOnly = 0, AllEntries = 1, Specified = 2, LastDays = 3 };
// The condition of a date choice; empty for "All Entries". `days` counts back
// from today, so 2 days cover three calendar dates.
QString DateRangeCondition(DateRange range, const QDate& today, const QDate& from, const QDate& to, int days);

// base + " WHERE " + condition (when there is one) + sort clause.
QString ListingQuery(const QString& table, const QString& condition, const QString& sortClause);

// The listing query reading only the fields the grid shows (and the two
// address numbers its sort keys need): the same rows in the same order,
// without carrying the port notes and the other unused columns through the
// engine's sort. `listingSql` must start "SELECT * ". `ruleFields`: the
// table has the Rule and Detail fields (ListingValue::Kept is read from
// them); a table made before them holds only text-log entries.
QString GridFieldsQuery(const QString& listingSql, const QString& table, bool ruleFields);

// GridFieldsQuery's fields from the log table alone, without the port class
// and host names (which ListingNames then supplies) and without the address
// numbers (which only the window's sort keys need): `listingSql` must be
// a ListingQuery of `table`, or the answer is empty. When its condition or
// order names a field of a joined table the engine refuses the result (no
// such column), and the listing needs its joins after all.
std::optional<QString> LogFieldsQuery(const QString& listingSql, const QString& table, bool ruleFields);

// The same query counting its rows instead of returning them: the answer to
// "how many would this list" without reading them.
QString CountQuery(const QString& table, const QString& condition);
// The count of the log table's own rows under `condition`, which must name
// only the log table's fields. It equals CountQuery's answer when no joined
// table holds a key twice (see JoinsCannotRepeatRows), and needs no join.
QString LogCountQuery(const QString& table, const QString& condition);

// Everything the report panel can ask for. A text criterion counts only when
// its box is ticked and its text is not empty.
struct ReportCriteria {
    bool dateRange = false;
    QDate dateFrom;
    QDate dateTo;
    bool timeRange = false;
    QString timeFrom;
    QString timeTo;
    bool sourcePort = false;
    QString sourcePortText;
    bool destPort = false;
    QString destPortText;
    bool sourceIP = false;
    QString sourceIPText;   // Jet LIKE pattern: * any run, ? one character
    bool destIP = false;
    QString destIPText;
    bool country = false;
    QString countryText;    // codes or names; see ReadCountryChoice (report_countries.h)
    bool excludeFriendly = false;
    int group = -1;          // -1: all groups; 0-5 a port class; 6 Outgoing; 7 Allowed
};

// The report's conditions joined by " AND " (no leading WHERE), or an error
// text when a criterion cannot be put into SQL: a time that does not read as
// a time, a port that is not a whole number. Ports reach the SQL only as
// numbers and addresses only as quoted literals.
struct ReportCondition {
    QString condition;
    QString error;
};
// The country criterion becomes CountryConditionSql, over a table that
// PrepareReportCondition (report_countries.h) fills first: run a report
// with a country through that, not through this alone.
ReportCondition BuildReportCondition(const ReportCriteria& criteria, const QString& table);

// An entry's far address in `table`: the Destination of an outgoing entry
// (FWOUT, ALLOWOUT, PE), the Source of every other one — the rule of
// FarAddress (address/address_location.h) that the listing's Country column
// follows, so the filter and the column agree. SQLite's dialect, which the
// Jet translation leaves as it is.
QString FarAddressSql(const QString& table);
// The temporary table of the far addresses in the report's countries.
inline constexpr char kReportCountryTable[] = "temp.kestrel_report_far";
// The country criterion's condition: the far address is in that table.
QString CountryConditionSql(const QString& table);
// A country criterion as the status line names it: two-letter codes in
// upper case, names as typed, joined by ", ".
QString CountryCriterionText(const QString& text);
// What a report applies, for the status line: "Report: dates 2 Jan 2003 –
// 31 Jan 2003; source address 212.*; colour group Trojan", or "Report:
// every entry". `groupName` names criteria.group.
QString ReportCriteriaText(const ReportCriteria& criteria, const QString& groupName);
// An address box's text as the log table holds it: a whole IPv6 address
// typed in any spelling ("2001:0DB8::0001") becomes its short form, which
// is how every address is stored; a pattern (*, ?, #, [) and IPv4 stay as
// typed (LIKE ignores case, so "FE80:*" finds fe80::1).
QString AddressPatternAsStored(const QString& pattern);

// A time typed into a report time box: H:M or H:M:S, 24-hour clock.
std::optional<QTime> ParseReportTime(const QString& text);
// A port typed into a report port box: digits only (surrounding blanks
// allowed), at most 10 of them.
std::optional<qint64> ParseWholeNumber(const QString& text);

} // namespace kestrel
