/*
 * Turns the user's choices of table, date range, sort column and report criteria into Jet SQL
 * text, and parses and describes those criteria; nothing here runs a query or keeps state between
 * calls. A condition comes from DateRangeCondition or BuildReportCondition, and ListingQuery sets
 * it between the joined SELECT of BaseQuery and the text of SortClause. GridFieldsQuery and
 * LogFieldsQuery then rewrite the start of that finished text, which they recognise by its exact
 * wording, so the opening of a listing query has to stay identical wherever it is built.
 */
#include "browser/listing_query.h"

#include "core/ip_address.h"
#include "platform/jet_sql.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace kestrel {

// Month comes first whatever the system's locale: 5 March 2024 gives "#03 05 2024#". The date must
// be valid, since an invalid one formats as empty text and leaves just "##".
QString JetDateLiteral(const QDate& date)
{
    return QLatin1Char('#') + date.toString(QStringLiteral("MM dd yyyy")) + QLatin1Char('#');
}

// Gives a 12-hour time with a one-letter half-day mark: 00:05:09 becomes "#12:05:09 A#" and
// 13:00:00 becomes "#01:00:00 P#".
QString JetTimeLiteral(const QTime& time)
{
    // Hours 0 and 12 both leave remainder 0 and have to be written as 12; the A or P alone tells
    // midnight from noon.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("#%1:%2:%3 %4#")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QLatin1Char('A') : QLatin1Char('P'));
}

// LEFT JOINs keep a log entry whose port or addresses have no row in the joined tables; its joined
// fields are then Null, which conditions on them must allow for. The text ends without a space, so
// whatever is appended brings its own.
QString BaseQuery(const QString& table)
{
    const QString& t = table;
    return QStringLiteral("SELECT * FROM ((") + t + QStringLiteral(" LEFT JOIN Ports ON ") + t
        + QStringLiteral(".DestPort = Ports.Port) LEFT JOIN IPLookup ON ") + t
        + QStringLiteral(".Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON ") + t
        + QStringLiteral(".Destination = IPLookup2.IPAddress");
}

// The clause starts with a space so that it can be appended directly. For table "Log", column 5
// descending gives " ORDER BY SourceDouble DESC, Source DESC, Date, Time, Log.ID".
QString SortClause(const QString& table, int sortColumn, bool descending)
{
    const QString type = table + QStringLiteral(".Type");
    const QString id = table + QStringLiteral(".ID");
    // In descending order only the keys of the type, date, time and
    // transport orders descend together; an address, host or port order
    // keeps its entries in date order within each value. The entry's ID
    // comes last, in the direction of the date, so that no two entries tie:
    // the order is the same whoever sorts (the engine, or the listing
    // re-arranging the rows it holds) and from one run to the next.
    const QString dateUp = QStringLiteral("Date, Time, ") + id;
    const QString dateDown = QStringLiteral("Date DESC, Time DESC, ") + id + QStringLiteral(" DESC");
    const QString orderBy = QStringLiteral(" ORDER BY ");
    switch (sortColumn) {
    case 2:
        return descending ? orderBy + type + QStringLiteral(" DESC, ") + dateDown : orderBy + type + QStringLiteral(", ") + dateUp;
    case 3:
        return orderBy + (descending ? dateDown : dateUp);
    // Time leads and the date only breaks ties, so entries of the same time of day on different
    // days stand together.
    case 4:
        return descending ? orderBy + QStringLiteral("Time DESC, Date DESC, ") + id + QStringLiteral(" DESC")
                          : orderBy + QStringLiteral("Time, Date, ") + id;
    case 5:
        return orderBy + (descending ? QStringLiteral("SourceDouble DESC, Source DESC, ") : QStringLiteral("SourceDouble, Source, ")) + dateUp;
    case 6:
        return orderBy + (descending ? QStringLiteral("IPLookup.DomainName DESC, ") : QStringLiteral("IPLookup.DomainName, ")) + dateUp;
    case 7:
        return orderBy + (descending ? QStringLiteral("SourcePort DESC, ") : QStringLiteral("SourcePort, ")) + dateUp;
    case 8:
        return orderBy + (descending ? QStringLiteral("DestDouble DESC, ") : QStringLiteral("DestDouble, ")) + dateUp;
    case 9:
        return orderBy + (descending ? QStringLiteral("IPLookup2.DomainName DESC, ") : QStringLiteral("IPLookup2.DomainName, ")) + dateUp;
    case 10:
        return orderBy + (descending ? QStringLiteral("DestPort DESC, ") : QStringLiteral("DestPort, ")) + dateUp;
    case 11:
        return descending ? orderBy + QStringLiteral("Transport DESC, ") + dateDown : orderBy + QStringLiteral("Transport, ") + dateUp;
    case 12:
        return descending ? orderBy + type + QStringLiteral(", Ports.Colour DESC, ") + dateDown
                          : orderBy + type + QStringLiteral(", Ports.Colour, ") + dateUp;
    // `descending` has no effect on the text for these two columns.
    case 13:
    case 14:
        // The far side's country and network come from the location data,
        // not from a table the engine could sort by: the query gives the
        // date order, which each value's rows keep, and the listing puts
        // the rows in the column's order itself (ListingSortOrder).
        return orderBy + dateUp;
    // An unknown column gives no clause at all, which leaves the order of the rows to the engine.
    default:
        return QString();
    }
}

// Both ends of a range are included. An empty result means no restriction, and ListingQuery and
// the count queries then leave out WHERE.
QString DateRangeCondition(DateRange range, const QDate& today, const QDate& from, const QDate& to, int days)
{
    switch (range) {
    case DateRange::TodayOnly:
        return QStringLiteral("Date = ") + JetDateLiteral(today);
    case DateRange::AllEntries:
        return QString();
    case DateRange::Specified:
        return QStringLiteral("Date >= ") + JetDateLiteral(from) + QStringLiteral(" AND Date <= ") + JetDateLiteral(to);
    // Counts back from today and includes it: with `days` 2 on 10 March the range runs from 8 to
    // 10 March, three dates.
    case DateRange::LastDays:
        return QStringLiteral("Date >= ") + JetDateLiteral(today.addDays(-days)) + QStringLiteral(" AND Date <= ")
            + JetDateLiteral(today);
    }
    // Reached only by a value that matches none of the cases; it acts like AllEntries.
    return QString();
}

QString ListingQuery(const QString& table, const QString& condition, const QString& sortClause)
{
    QString sql = BaseQuery(table);
    // A bare WHERE with nothing after it would be a syntax error.
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql + sortClause;
}

// Names the fields in place of the star and keeps the joins, condition and order untouched. Both
// lookup tables supply a field called DomainName, so the position in this list is what tells the
// source's name from the destination's.
QString GridFieldsQuery(const QString& listingSql, const QString& table, bool ruleFields)
{
    const QLatin1String star("SELECT * ");
    // Text that doesn't start this way is handed back unchanged, so applying the function twice
    // does no harm.
    if (!listingSql.startsWith(star))
        return listingSql;
    const QString& t = table;
    // The optional rule fields go in just before SourceDouble and bring their own comma and space,
    // so the list stays well formed without them. They shift the two address numbers by two
    // positions.
    const QString fields = QStringLiteral("SELECT %1.ID, Ports.Colour, %1.Type, %1.Date, %1.Time, %1.Source, IPLookup.DomainName, "
                                          "%1.SourcePort, %1.Destination, IPLookup2.DomainName, %1.DestPort, %1.Transport, %1.GMT, "
                                          "%2%1.SourceDouble, %1.DestDouble ")
                               .arg(t, ruleFields ? QStringLiteral("%1.Rule, %1.Detail, ").arg(t) : QString());
    return fields + listingSql.mid(star.size());
}

// Swaps the joined SELECT for one on the log table alone, and gives nullopt when the text isn't a
// listing of `table`. The condition and sort clause are carried over as they stand, so they may
// name only fields of the log table: a sort by IPLookup.DomainName would have nothing to refer to.
// Without the joins, each entry comes back once even if its address has two lookup rows.
std::optional<QString> LogFieldsQuery(const QString& listingSql, const QString& table, bool ruleFields)
{
    const QString base = BaseQuery(table);
    if (!listingSql.startsWith(base))
        return std::nullopt;
    // No address numbers: only the window's own sort keys need them, and
    // the engine's sort carries every field it returns.
    const QString fields = QStringLiteral("SELECT %1.ID, %1.Type, %1.Date, %1.Time, %1.Source, %1.SourcePort, %1.Destination, "
                                          "%1.DestPort, %1.Transport, %1.GMT%2 FROM ")
                               .arg(table, ruleFields ? QStringLiteral(", %1.Rule, %1.Detail").arg(table) : QString());
    return fields + table + listingSql.mid(base.size());
}

// Counts entries of the log table without the joins, so the condition must not use a field of
// Ports or the lookup tables; CountQuery serves those.
QString LogCountQuery(const QString& table, const QString& condition)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + table;
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql;
}

QString CountQuery(const QString& table, const QString& condition)
{
    QString sql = ListingQuery(table, condition, QString());
    // "SELECT * FROM ..." -> "SELECT COUNT(*) FROM ...": the joins stay, so
    // an address with two cache rows counts twice, as it lists twice.
    const QLatin1String star("SELECT * ");
    // Cutting a fixed length is right because ListingQuery's text begins with exactly these
    // characters.
    sql.replace(0, star.size(), QStringLiteral("SELECT COUNT(*) "));
    return sql;
}

// Accepts hh:mm or hh:mm:ss with one or two digits a part: "7:05" gives 07:05:00, while "7", "7:"
// and "24:00" give nullopt.
std::optional<QTime> ParseReportTime(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // Seconds that were not typed stay 0.
    int values[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p.isEmpty() || p.size() > 2)
            return std::nullopt;
        // Checked by hand because toInt would also take a sign, letting "+5" through as 5.
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        values[i] = p.toInt();
    }
    const QTime time(values[0], values[1], values[2]);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Accepts digits only, with blanks around them ignored; a sign, a decimal point or empty text
// gives nullopt.
std::optional<qint64> ParseWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    // Ten digits reach at most 9999999999, which overflows 32 bits but fits a qint64, so the
    // conversion below can't fail.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return t.toLongLong();
}

// LIKE compares text, so an IPv6 address typed in a longer spelling would miss the same address
// written short. Only a complete address can be respelled: text without a colon, or with one of
// Jet's wildcard characters, is returned as typed.
QString AddressPatternAsStored(const QString& pattern)
{
    if (!pattern.contains(QLatin1Char(':')) || pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))
        || pattern.contains(QLatin1Char('#')) || pattern.contains(QLatin1Char('[')))
        return pattern;
    const QString shortForm = ShortIPAddress(pattern);
    // Text with a colon that ShortIPAddress can't convert is kept as typed and simply used as the
    // pattern.
    return shortForm.isNull() ? pattern : shortForm;
}

// Each criterion in use adds one part, and the parts are joined with AND. On unusable input the
// function returns at once with `error` set and `condition` still empty, so callers must look at
// `error` first: an empty condition otherwise means every entry.
ReportCondition BuildReportCondition(const ReportCriteria& c, const QString& table)
{
    ReportCondition result;
    QStringList parts;
    const QString type = table + QStringLiteral(".Type");

    if (c.dateRange)
        parts << QStringLiteral("Date >= ") + JetDateLiteral(c.dateFrom) + QStringLiteral(" AND Date <= ") + JetDateLiteral(c.dateTo);

    // A range from 22:00 to 06:00 crosses midnight and becomes (Time >= #10:00:00 P# OR Time <=
    // #06:00:00 A#). The brackets are needed because AND binds tighter than OR once the parts are
    // joined.
    if (c.timeRange && !c.timeFrom.isEmpty() && !c.timeTo.isEmpty()) {
        const auto from = ParseReportTime(c.timeFrom);
        const auto to = ParseReportTime(c.timeTo);
        if (!from || !to) {
            result.error = QStringLiteral("The time range needs two times of day in the form hh:mm:ss, not \"%1\" and \"%2\".")
                               .arg(c.timeFrom, c.timeTo);
            return result;
        }
        // Equal bounds take the across-midnight form, which lets every
        // entry through.
        if (*from < *to)
            parts << QStringLiteral("Time >= ") + JetTimeLiteral(*from) + QStringLiteral(" AND Time <= ") + JetTimeLiteral(*to);
        else
            parts << QStringLiteral("(Time >= ") + JetTimeLiteral(*from) + QStringLiteral(" OR Time <= ") + JetTimeLiteral(*to)
                    + QLatin1Char(')');
    }

    // Returns false only for text that isn't a number, after setting the error; a port that is
    // unticked or left empty adds nothing and counts as success.
    const auto portCondition = [&](bool ticked, const QString& text, const char* field, const char* name) {
        if (!ticked || text.isEmpty())
            return true;
        const auto port = ParseWholeNumber(text);
        if (!port) {
            result.error = QStringLiteral("The %1 must be a whole number, not \"%2\".").arg(QLatin1String(name), text);
            return false;
        }
        // The parsed number is written, not the typed text, so "0080" becomes 80.
        parts << QLatin1String(field) + QStringLiteral(" = ") + QString::number(*port);
        return true;
    };
    // Stops at the first bad port, so a wrong source port is reported even if the destination port
    // is wrong too.
    if (!portCondition(c.sourcePort, c.sourcePortText, "SourcePort", "source port")
        || !portCondition(c.destPort, c.destPortText, "DestPort", "destination port"))
        return result;

    if (c.sourceIP && !c.sourceIPText.isEmpty())
        parts << QStringLiteral("Source LIKE ") + SqlQuote(AddressPatternAsStored(c.sourceIPText));
    if (c.destIP && !c.destIPText.isEmpty())
        parts << QStringLiteral("Destination LIKE ") + SqlQuote(AddressPatternAsStored(c.destIPText));

    // The typed countries don't appear in the condition: it only refers to kReportCountryTable,
    // which has to hold the matching addresses before the query runs.
    if (c.country && !c.countryText.trimmed().isEmpty())
        parts << CountryConditionSql(table);

    // A source without a lookup row has a Null here, and Null = False is not true, so without the
    // second test every such entry would vanish from the report. Only the source address is
    // tested, as IPLookup is joined on it.
    if (c.excludeFriendly)
        parts << QStringLiteral("(IPLookup.Friendly = False OR IPLookup.Friendly IS NULL)");

    if (c.group >= 0 && c.group <= 5) {
        // Group 0 also takes in ports that have no row in Ports, whose Colour is Null after the
        // join.
        const QString colour = c.group == 0 ? QStringLiteral("(Colour < 1 OR Colour IS NULL)")
                                            : QStringLiteral("Colour = ") + QString::number(c.group);
        // The port's groups are those of the blocked hits the listing colours
        // by their port: a packet passing through or let through has a
        // colour of its own (Outgoing, Allowed), and so is not counted here.
        parts << QLatin1Char('(') + colour + QStringLiteral(" AND ") + type + QStringLiteral(" <> 'FWOUT' AND ") + type
                + QStringLiteral(" <> 'PE' AND ") + type + QStringLiteral(" <> 'LOCK'  AND ") + type
                + QStringLiteral(" <> 'ACCESS' AND ") + type + QStringLiteral(" <> 'FWFWD' AND ") + type
                + QStringLiteral(" <> 'ALLOWIN' AND ") + type + QStringLiteral(" <> 'ALLOWOUT' AND ") + type
                + QStringLiteral(" <> 'ALLOWFWD')");
    } else if (c.group == 6) {
        // The outer brackets keep these alternatives together when other criteria are joined with
        // AND.
        parts << QLatin1Char('(') + type + QStringLiteral(" = 'FWOUT' OR ") + type + QStringLiteral(" = 'PE' OR ") + type
                + QStringLiteral(" = 'FWFWD')");
    } else if (c.group == 7) {
        // The packets the firewall let through, as the listing colours them.
        parts << QLatin1Char('(') + type + QStringLiteral(" = 'ALLOWIN' OR ") + type + QStringLiteral(" = 'ALLOWOUT' OR ") + type
                + QStringLiteral(" = 'ALLOWFWD')");
    }

    result.condition = parts.join(QStringLiteral(" AND "));
    return result;
}

// Yields the destination for the three outgoing types and the source for all others, forwarded
// packets (FWFWD, ALLOWFWD) included.
QString FarAddressSql(const QString& table)
{
    // CASE rather than two OR-ed halves: an entry without a type still has
    // a far side (its Source), and the address is worked out once per row.
    return QStringLiteral("(CASE WHEN %1.Type IN ('FWOUT', 'ALLOWOUT', 'PE') THEN %1.Destination ELSE %1.Source END)").arg(table);
}

// An empty address table makes this match no entry, rather than every one.
QString CountryConditionSql(const QString& table)
{
    return FarAddressSql(table) + QStringLiteral(" IN (SELECT Address FROM ") + QLatin1String(kReportCountryTable)
        + QLatin1Char(')');
}

// Tidies the typed list for display: "de fr, united  kingdom" becomes "DE, FR, united kingdom".
// Empty parts between commas are dropped.
QString CountryCriterionText(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression codes(QStringLiteral("^[A-Za-z]{2}(\\s+[A-Za-z]{2})*$"));
    QStringList shown;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString p = part.trimmed();
        if (p.isEmpty())
            continue;
        // A part made up solely of two-letter words is read as several codes and split; anything
        // else is one name, which keeps its capitals and loses only surplus blanks.
        if (codes.match(p).hasMatch())
            shown << p.toUpper().split(blanks);
        else
            shown << p.simplified();
    }
    return shown.join(QStringLiteral(", "));
}

// Describes the criteria without checking them, for example "Report: source port 80; friendly
// addresses left out".
QString ReportCriteriaText(const ReportCriteria& c, const QString& groupName)
{
    // The C locale keeps month names in English, to match the rest of the sentence.
    const auto day = [](const QDate& d) { return QLocale::c().toString(d, QStringLiteral("d MMM yyyy")); };
    const QString dash = QStringLiteral(" \u2013 ");
    QStringList parts;
    if (c.dateRange)
        parts << QStringLiteral("dates ") + day(c.dateFrom) + dash + day(c.dateTo);
    if (c.timeRange)
        parts << QStringLiteral("times ") + c.timeFrom.trimmed() + dash + c.timeTo.trimmed();
    const auto text = [&parts](bool on, const QString& value, const char* what) {
        if (on && !value.trimmed().isEmpty())
            parts << QLatin1String(what) + value.trimmed();
    };
    text(c.sourcePort, c.sourcePortText, "source port ");
    text(c.destPort, c.destPortText, "destination port ");
    text(c.sourceIP, c.sourceIPText, "source address ");
    text(c.destIP, c.destIPText, "destination address ");
    if (c.country && !c.countryText.trimmed().isEmpty())
        parts << QStringLiteral("country ") + CountryCriterionText(c.countryText);
    // A negative group means none was chosen; the number stands in when no name is given.
    if (c.group >= 0)
        parts << QStringLiteral("colour group ") + (groupName.isEmpty() ? QString::number(c.group) : groupName);
    if (c.excludeFriendly)
        parts << QStringLiteral("friendly addresses left out");
    return QStringLiteral("Report: ") + (parts.isEmpty() ? QStringLiteral("every entry") : parts.join(QStringLiteral("; ")));
}

} // namespace kestrel
