/*
 * Turns filter options into SQL and the SQL into grid rows for the commands that list or export.
 * ReadListingFilters parses the options into a CliListArgs, CliListingQuery joins their condition
 * with the saved sort order, and CliListingRows runs the query on the shared connection and hands
 * out one tab-joined row per next(). An order by country or network is made by reading all rows
 * first and sorting them in memory. The saved listing and the current log are read anew at several
 * of these steps, so they must not change between building a query and reading its rows.
 */
#include "cli/cli_listing.h"

#include "address/address_location.h"
#include "browser/listing_check.h"
#include "browser/listing_query.h"
#include "browser/report_countries.h"
#include "browser/listing_settings.h"
#include "browser/listing_sort.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/schema.h"
#include "platform/db_error.h"

namespace kestrel {

namespace {

// Pairs a value with a flag that says whether it counts; the flag comes from the value being
// given, so an empty text leaves its criterion off.
ReportCriteria reportCriteriaOf(const CliListArgs& list, const QDate& from, const QDate& to)
{
    ReportCriteria c;
    // from and to are filled in even when no date was given; this flag tells whether they apply.
    c.dateRange = list.datesGiven();
    c.dateFrom = from;
    c.dateTo = to;
    // The start alone decides, because ReadListingFilters refuses one time without the other.
    c.timeRange = !list.timeFrom.isEmpty();
    c.timeFrom = list.timeFrom;
    c.timeTo = list.timeTo;
    c.sourcePort = !list.sourcePort.isEmpty();
    c.sourcePortText = list.sourcePort;
    c.destPort = !list.destPort.isEmpty();
    c.destPortText = list.destPort;
    c.sourceIP = !list.sourcePattern.isEmpty();
    c.sourceIPText = list.sourcePattern;
    c.destIP = !list.destPattern.isEmpty();
    c.destIPText = list.destPattern;
    c.country = !list.countries.isEmpty();
    c.countryText = list.countries;
    c.excludeFriendly = list.excludeFriendly;
    // -1 stands for no group, since 0 is itself a group (Unknown).
    c.group = list.group.value_or(-1);
    return c;
}

// The WHERE condition of the listing the options ask for: the report's
// criteria, the dates given, or the window's saved range. Empty optional
// when a criterion cannot be put into SQL (already reported).
std::optional<QString> listingCondition(const CliListArgs& list, const SavedListing& saved, const QString& table)
{
    const QDate today = QDate::currentDate();
    // One bound alone leaves the other end open: the widest dates there are.
    const QDate from = list.from.value_or(QDate(1, 1, 1));
    const QDate to = list.to.value_or(QDate(9999, 12, 31));
    // The report is tested first because it carries any dates given in its own criteria. Dates
    // alone come next, and the saved range is used when neither applies; it is not passed on to a
    // report.
    if (list.isReport()) {
        ReportCondition report;
        try {
            // A thrown DbError is put into report.error, so both ways of failing are reported at
            // one place below. The caller gets an empty optional and need not report again.
            report = PrepareReportCondition(Db().connection(), reportCriteriaOf(list, from, to), table);
        } catch (const DbError& e) {
            report.error = e.description();
        }
        if (!report.error.isEmpty()) {
            ReportError(QStringLiteral("ReportFill"), report.error);
            return std::nullopt;
        }
        return report.condition;
    }
    if (list.datesGiven())
        return DateRangeCondition(DateRange::Specified, today, from, to, 0);
    return saved.dateCondition(today);
}

} // namespace

// Dates are left out on purpose of the test, as dates alone ask for the raw listing. timeTo needs
// no test since it comes with timeFrom, and group is tested for being set because group 0 is a
// valid choice.
bool CliListArgs::isReport() const
{
    return !sourcePort.isEmpty() || !destPort.isEmpty() || !sourcePattern.isEmpty() || !destPattern.isEmpty()
        || !timeFrom.isEmpty() || group.has_value() || excludeFriendly || !countries.isEmpty();
}

// The names have to match those compared in ReadListingFilters: an option declared here but not
// handled there would be accepted and have no effect.
QList<CliOption> ListingFilterOptions()
{
    return {
        {QStringLiteral("--from"), QStringLiteral("DATE"), QStringLiteral("Entries from this date on.")},
        {QStringLiteral("--to"), QStringLiteral("DATE"), QStringLiteral("Entries up to this date.")},
        {QStringLiteral("--sport"), QStringLiteral("N"), QStringLiteral("Source port.")},
        {QStringLiteral("--dport"), QStringLiteral("N"), QStringLiteral("Destination port.")},
        {QStringLiteral("--src"), QStringLiteral("PATTERN"), QStringLiteral("Source address; * matches any run of characters, ? one.")},
        {QStringLiteral("--dst"), QStringLiteral("PATTERN"), QStringLiteral("Destination address, the same way.")},
        {QStringLiteral("--time-from"), QStringLiteral("HH:MM:SS"), QStringLiteral("Time of day from (with --time-to; may run past midnight).")},
        {QStringLiteral("--time-to"), QStringLiteral("HH:MM:SS"), QStringLiteral("Time of day to.")},
        {QStringLiteral("--group"), QStringLiteral("0-6"),
         QStringLiteral("Colour group: 0 Unknown, 1 Harmless, 2 Attack, 3 DoS, 4 Scan, 5 Trojan, 6 Outgoing.")},
        {QStringLiteral("--country"), QStringLiteral("CODES"),
         QStringLiteral("Countries of the far address (the destination of outgoing entries, the source of the others): "
                        "two-letter codes separated by commas or blanks, or a name in full; \"unknown\" for addresses the "
                        "location data does not place. The data is libloc's (package libloc-database); \"location update\" "
                        "(as root) fetches newer data.")},
        {QStringLiteral("--no-friendly"), QString(), QStringLiteral("Leave out sources tagged friendly.")},
    };
}

QString ListingFilterHelp()
{
    return QStringLiteral("Dates alone give the raw listing of that range (no dates: the window's saved range); any other "
                          "filter gives the report, as the window's report panel makes it.");
}

// Takes exactly ten characters, so blanks around the date or a month written with one digit are
// refused. A well-formed text for a day that does not exist, such as 30 February, fails the
// validity test.
std::optional<QDate> ReadCliDate(const QString& text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Stops at the first mistake, sets error and returns nullopt; on success error is left as it was,
// so callers test the result. The options come in the map's key order, not as typed: with both
// --to and --dport wrong, --dport is the one reported.
std::optional<CliListArgs> ReadListingFilters(const CliInvocation& invocation, QString& error)
{
    CliListArgs list;
    // Returns nullopt itself, so a failing branch can set the message and leave in one statement.
    auto fail = [&error](const QString& text) {
        error = text;
        return std::nullopt;
    };
    // Names not handled here pass without a message, because the invocation also holds the
    // command's own options, such as --format.
    for (auto it = invocation.options.cbegin(); it != invocation.options.cend(); ++it) {
        const QString& name = it.key();
        const QString& text = it.value();
        if (name == QLatin1String("--from") || name == QLatin1String("--to")) {
            const auto date = ReadCliDate(text);
            if (!date)
                return fail(QStringLiteral("%1 needs a date written YYYY-MM-DD, not \"%2\".").arg(name, text));
            (name == QLatin1String("--from") ? list.from : list.to) = date;
        } else if (name == QLatin1String("--sport") || name == QLatin1String("--dport")) {
            // Parsed as a test and then kept as text, which is the form the report's criteria
            // take.
            if (!ParseWholeNumber(text))
                return fail(QStringLiteral("%1 needs a port number, not \"%2\".").arg(name, text));
            (name == QLatin1String("--sport") ? list.sourcePort : list.destPort) = text.trimmed();
        } else if (name == QLatin1String("--src") || name == QLatin1String("--dst")) {
            // The pattern is stored as typed, blanks included, unlike the ports and times, which
            // are trimmed.
            if (text.isEmpty())
                return fail(QStringLiteral("%1 needs an address pattern.").arg(name));
            (name == QLatin1String("--src") ? list.sourcePattern : list.destPattern) = text;
        } else if (name == QLatin1String("--time-from") || name == QLatin1String("--time-to")) {
            if (!ParseReportTime(text))
                return fail(QStringLiteral("%1 needs a time of day written HH:MM:SS, not \"%2\".").arg(name, text));
            (name == QLatin1String("--time-from") ? list.timeFrom : list.timeTo) = text.trimmed();
        } else if (name == QLatin1String("--group")) {
            const auto group = ParseWholeNumber(text);
            // 0 to 6 pass; 7 is the first number refused.
            if (!group || *group > 6)
                return fail(QStringLiteral("--group needs a colour group from 0 to 6, not \"%1\".").arg(text));
            list.group = int(*group);
        } else if (name == QLatin1String("--country")) {
            // Refuses a text of blanks alone; whether the codes mean anything is not tested here.
            if (text.trimmed().isEmpty())
                return fail(QStringLiteral("--country needs one or more country codes, such as DE or \"DE,NL\"."));
            list.countries = text;
        } else if (name == QLatin1String("--no-friendly")) {
            list.excludeFriendly = true;
        }
    }
    // True when exactly one of the two is given. A start later than the end is let through, since
    // a time range may run past midnight.
    if (list.timeFrom.isEmpty() != list.timeTo.isEmpty())
        return fail(QStringLiteral("--time-from and --time-to go together."));
    // Equal dates pass and give a range of one day.
    if (list.from && list.to && *list.to < *list.from)
        return fail(QStringLiteral("--to is before --from."));
    return list;
}

// Returns the complete query, or nothing when the condition failed and has been reported. One
// reading of the saved listing supplies both the date range and the order.
std::optional<QString> CliListingQuery(const CliListArgs& filters)
{
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    const QString& table = App().CurrentLog;
    const std::optional<QString> condition = listingCondition(filters, saved, table);
    if (!condition)
        return std::nullopt;
    return ListingQuery(table, *condition, SortClause(table, saved.sortColumn, saved.sortDescending));
}

namespace {

// The saved order is one the engine cannot give (by country or network).
bool sortedByPlaces(const SavedListing& saved)
{
    // A hidden column does not count even when it is the saved sort column. Where this returns
    // true the sort column is among those shown, so its cells are there to sort by.
    return (saved.sortColumn == col::Country || saved.sortColumn == col::Network) && saved.columns.shows(saved.sortColumn);
}

// The columns the rows carry. A layout that writes no names writes no
// country or network either: their look-ups are spared unless the order
// needs them.
ListingColumns carriedColumns(bool namesShown)
{
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    ListingColumns columns = saved.columns;
    // Sorted by date, a layout without names drops both columns; sorted by a visible country
    // column it keeps them, because the sort reads the built cells.
    if (!namesShown && !sortedByPlaces(saved))
        columns.country = columns.network = false;
    return columns;
}

} // namespace

// m_builder is made from m_columns, so m_columns has to be declared before it in the class. When
// the order is by country or network, the whole listing is read here, and a query error then comes
// out of the constructor.
CliListingRows::CliListingRows(const QString& sql, const QLocale& locale, ListingTextStyle style, bool namesShown)
    : m_columns(carriedColumns(namesShown))
    , m_builder(m_columns, ReadSetting(keys::GMT), DefaultGroupNames(), locale, style)
{
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    const bool ownOrder = sortedByPlaces(saved);
    open(sql, namesShown);
    if (ownOrder)
        readInOwnOrder(saved.sortColumn, saved.sortDescending);
}

void CliListingRows::open(const QString& sql, bool namesShown)
{
    // Kept for the check that readNext makes once the last row has been read.
    m_sql = sql;
    SqliteDb& db = Db().connection();
    const QString& table = App().CurrentLog;
    // The log table read alone, the names looked up in memory, spares
    // three index look-ups per entry; it gives the same rows while no
    // joined table holds a key twice and the filters and order need none.
    const bool ruleFields = FieldExists(db, table, QStringLiteral("Rule"));
    const std::optional<QString> logOnly = LogFieldsQuery(sql, table, ruleFields);
    // Both conditions guard the short way: there has to be a log-only form of the query, and a
    // join must not be able to repeat an entry, which reading the log table alone would not show.
    if (logOnly && !JoinsCanRepeatRows(db)) {
        try {
            // Without names an empty ListingNames is passed, which spares loading them.
            auto names = std::make_shared<const ListingNames>(namesShown ? ListingNames::load(db) : ListingNames());
            m_reader.emplace(db, *logOnly, table, std::move(names));
            return;
        } catch (const DbError&) {
            // A filter or the order names a field of a joined table.
        }
    }
    // The joined query, used when the short way does not apply or has thrown. A DbError from this
    // one goes to the caller.
    m_reader.emplace(db, GridFieldsQuery(sql, table, ruleFields), table);
}

bool CliListingRows::next(std::string_view& row)
{
    // Until readInOwnOrder has finished, rows come straight from the query; afterwards they come
    // from memory.
    if (!m_held)
        return readNext(row);
    if (m_nextHeld >= m_order.size())
        return false;
    // m_order holds positions in m_rows: an order of 2, 0, 1 hands out the third row first.
    const std::uint32_t i = m_order[m_nextHeld++];
    row = m_rows[i];
    // Restored along with the row. Otherwise zoneless() would go on answering for the row read
    // last from the query.
    m_zoneless = m_rowZoneless[i];
    return true;
}

// Copies the rows, and beside each its zoneless mark, so memory use grows with the length of the
// listing.
void CliListingRows::readInOwnOrder(int column, bool descending)
{
    std::string_view row;
    while (readNext(row)) {
        m_rows.emplace_back(row);
        m_rowZoneless.push_back(m_zoneless);
    }
    // The query gave the date order, which each value's rows keep.
    std::vector<ListingSortRow> rows;
    // Filled once m_rows is complete: growth moves the strings, and a view taken before would not
    // survive that.
    rows.reserve(m_rows.size());
    for (const std::string& text : m_rows)
        rows.push_back({text, nullptr});
    std::optional<std::vector<std::uint32_t>> order = ListingSortOrder(rows, column, descending);
    // Without an order from the sort, the positions 0, 1, 2 and so on keep the rows as the query
    // gave them.
    if (!order) {
        order.emplace(m_rows.size());
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            (*order)[i] = std::uint32_t(i);
    }
    m_order = std::move(*order);
    // Set last, since it switches next() over to the stored rows.
    m_held = true;
}

// Says why place columns cannot be filled, and stays silent when neither is shown or the data is
// there. The listing goes on either way.
void SayWherePlacesAre(const ListingColumns& columns, std::FILE* err)
{
    if (columns.placesShown() && !Locations().available())
        Say(err, Locations().problem());
}

bool CliListingRows::readNext(std::string_view& row)
{
    if (!m_reader->next()) {
        // The checks run once, when the end is reached, even if the caller asks for another row
        // after it. A caller that stops early does not get them.
        if (!m_checked) {
            m_checked = true;
            ListingReadWasWhole(Db().connection(), QStringLiteral("GridFill"), m_sql, App().CurrentLog);
            // A report's tags come through the address indexes, which a
            // damaged key misleads without an error.
            try {
                RequireAddressCachesInOrder(Db().connection());
            } catch (const DbError& e) {
                // Told and not thrown, because the rows have already been handed out by now.
                TellReadCheckFailure(QStringLiteral("GridFill"), e);
            }
        }
        return false;
    }
    const ListingValues& values = m_reader->values();
    // Taken from the stored value, not from the built row, and set before next() returns so that
    // zoneless() fits the row delivered.
    m_zoneless = values[static_cast<std::size_t>(ListingValue::GMT)].empty();
    row = m_builder.build(values);
    return true;
}

} // namespace kestrel
