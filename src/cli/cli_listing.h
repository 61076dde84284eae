#pragma once

// The listing filters that several commands share (list, and the commands
// that act on what a listing holds): the options, their reading, and the
// query of the window's listing or report they give.

#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "cli/cli_command.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kestrel {

// Dates alone give the raw listing of that range; any other filter makes it
// a report. Texts are checked when read: ports are whole numbers, times
// read as times of day.
struct CliListArgs {
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString sourcePort;        // empty: not filtered
    QString destPort;
    QString sourcePattern;     // LIKE pattern: * any run, ? one character
    QString destPattern;
    QString timeFrom;          // both or neither
    QString timeTo;
    std::optional<int> group;  // 0-6
    QString countries;         // as typed; read against the location data when the query is built
    bool excludeFriendly = false;

    bool datesGiven() const { return from || to; }
    bool isReport() const;
};

// The filter options, for a command's option list.
QList<CliOption> ListingFilterOptions();
// The usage paragraph that explains them.
QString ListingFilterHelp();

// A date as written on the command line: exactly YYYY-MM-DD.
std::optional<QDate> ReadCliDate(const QString& text);

// Reads the filter options of an invocation; the mistake in `error`.
std::optional<CliListArgs> ReadListingFilters(const CliInvocation& invocation, QString& error);

// The listing or report query the window would run for these filters on
// the current log (App().CurrentLog), in the saved sort order. Empty when a
// criterion cannot be put into SQL (already reported).
std::optional<QString> CliListingQuery(const CliListArgs& filters);

// The rows of a listing query one at a time, each as the window's grid
// would hold it: the cells of columns 0 .. 11 and of the optional columns
// the settings switch on, joined by TAB. `style` says how dates and times
// are written. In the window's saved order: sorted by the Country or
// Network column, which the engine cannot sort, the rows are read whole
// first and put in that order here.
class CliListingRows {
public:
    // Throws DbError. Without `namesShown` the host name and class cells
    // are left empty and the Severity cells say Unknown (for a layout that
    // writes none of them).
    CliListingRows(const QString& sql, const QLocale& locale, ListingTextStyle style, bool namesShown = true);
    // After the last row, the read is checked against the table's own
    // count (ListingReadWasWhole): a read an index cut short is told to the
    // damage listener, which makes the command fail.
    bool next(std::string_view& row);
    // The optional columns the rows carry.
    const ListingColumns& columns() const { return m_columns; }
    // Whether the entry next() gave last has no zone text of its own (its
    // row shows the one carried over from the entry before it).
    bool zoneless() const { return m_zoneless; }

private:
    void open(const QString& sql, bool namesShown);
    bool readNext(std::string_view& row);
    void readInOwnOrder(int column, bool descending);

    ListingColumns m_columns;
    QString m_sql;
    bool m_checked = false;
    std::optional<ListingReader> m_reader;
    ListingRowBuilder m_builder;
    bool m_zoneless = false;
    // Rows read whole for an order of the listing's own, and the next one.
    bool m_held = false;
    std::vector<std::string> m_rows;
    std::vector<bool> m_rowZoneless;
    std::vector<std::uint32_t> m_order;
    std::size_t m_nextHeld = 0;
};

// Without a location database the Country and Network cells stay empty:
// says so once, with where the program looked, when those columns are on.
void SayWherePlacesAre(const ListingColumns& columns, std::FILE* err);

} // namespace kestrel
