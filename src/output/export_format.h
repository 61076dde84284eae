#pragma once

// The listing written as delimited text: the three layouts, their header
// lines and the clipboard text. No window here: the Export window, the
// command line and the benchmark share it.

#include "browser/listing_rows.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

class SqliteDb;
struct UserFileTarget;

// The list positions of the window's layout box.
enum class ExportLayout { ZALog = 0, Extended1 = 1, Extended2 = 2 };

// The entries stored without a zone text. The grid shows such an entry of
// the firewall's text log with the zone of the text-log entry before it (or
// the saved one); the ZALog layout writes it without one, so that it reads
// back as it was stored. One bit per entry number.
class ZonelessEntries {
public:
    // Reads the log table. Throws DbError.
    static ZonelessEntries load(SqliteDb& db, const QString& table);
    void add(qint64 id);
    bool contains(qint64 id) const { return id >= 0 && std::size_t(id) < m_bits.size() && m_bits[std::size_t(id)]; }

private:
    std::vector<bool> m_bits;
};

struct ExportOptions {
    ExportLayout layout = ExportLayout::ZALog;
    QString delimiter = QStringLiteral(",");   // one character
    bool header = true;
    // The log's stored "Logging Client" and Windows lines, written above
    // the column header of the ZALog layout when not empty.
    QString clientLine;
    QString winVerLine;
    // ZALog layout: entries whose zone the grid carried over (may be null).
    std::shared_ptr<const ZonelessEntries> zoneless;
};

// Why a delimiter cannot be used; empty when it can. A line break would cut
// every line in two, so nothing could read the file back.
QString ExportDelimiterProblem(const QString& delimiter);

// The rows to write, as the grid keeps them: the titles, then each data
// row's cells joined by TAB (columns numbered as col:: does).
class ExportRows {
public:
    virtual ~ExportRows() = default;
    // 12, or up to the last optional column the rows carry (ListingColumns).
    virtual int columnCount() const = 0;
    // The optional columns shown, whose cells are written; a column the
    // rows carry but the user does not see (switched off, before a shown
    // one) is left out. By default: every column the rows carry.
    virtual ListingColumns columns() const { return ListingColumns::allOf(columnCount()); }
    virtual QString title(int column) const = 0;
    // The next data row; false after the last.
    virtual bool next(std::string_view& row) = 0;
};

// The service type of each port of the Ports table, as the Extended2
// layout writes it: "," becomes "/" and then "/ " becomes "/". Read once
// per export, so a million rows cost a hash look-up each, not a query.
class PortTypes {
public:
    PortTypes() = default;
    // Reads the Ports table (the first row of a port wins). Throws DbError.
    static PortTypes load(SqliteDb& db);
    void add(qint64 port, const QString& type);
    // The cleaned type, or null when the port has no row.
    const std::string* find(std::string_view portCell) const;

private:
    std::unordered_map<qint64, std::string> m_types;
};

// The ZALog layout's dates and times in the firewall's own form
// ("2003/01/02", "10:11:12" and the zone text), read back from the grid's
// display text. The grid writes them as the system does ("2 Jan 2003",
// "1:02:03 PM"), which the import would not read as the same entry; the
// firewall's form it always reads. A text that does not read as a date or
// a time is written as shown.
class FirewallDateTime {
public:
    explicit FirewallDateTime(const QLocale& locale = QLocale::system());
    void appendDate(std::string& out, std::string_view shown);
    // `withZone` false: the time alone, without the zone text after it.
    void appendTime(std::string& out, std::string_view shown, bool withZone = true);

private:
    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    bool m_twoDigitYear = false;
    bool m_timeAsIs = false;
    std::unordered_map<std::string, std::string> m_dates;
    std::unordered_map<std::string, std::string> m_times;
};

// Builds the lines of one export, each ended by CR LF, as UTF-8. The
// extended layouts write every column shown; the firewall's own layout
// (ZALog) stays the firewall's, with only the Severity column after it as
// it always had, so the import reads the file back.
class ExportLineBuilder {
public:
    // `ports` is read only by the Extended2 layout and may be null
    // otherwise.
    ExportLineBuilder(const ExportOptions& options, const ListingColumns& columns, const PortTypes* ports,
                      const QLocale& locale = QLocale::system());
    // Rows of `columnCount` columns, each of them shown (12, or 13 with the
    // Severity column).
    ExportLineBuilder(const ExportOptions& options, int columnCount, const PortTypes* ports,
                      const QLocale& locale = QLocale::system());
    // The header lines (none when the options say so).
    void appendHeader(std::string& out, const ExportRows& rows) const;
    void appendRow(std::string& out, std::string_view row);

private:
    void appendPortCell(std::string& out, std::string_view cell) const;

    ExportOptions m_options;
    std::string m_delimiter;
    ListingColumns m_columns;
    int m_lastColumn;
    const PortTypes* m_ports;
    FirewallDateTime m_dateTime;
    std::vector<std::string_view> m_cells;
};

struct ExportResult {
    bool ok = false;
    qint64 rows = 0;
    // Some character could not be written in Windows-1252 and became "?".
    bool inexact = false;
    QString error;              // set when !ok
    // The system refused the file (EACCES), not a full or read-only disk.
    bool permissionDenied = false;
};

// Writes the rows to the target in Windows-1252 with CR LF. The text goes
// to a new file beside the target, which replaces it only when everything
// was written and is on disk (platform/user_file.h): a failure (folder
// gone, disk full, no permission) leaves the old file, or none, never a
// half one, and its message says why ("No space left on device").
ExportResult ExportToFile(const UserFileTarget& target, ExportRows& rows, const ExportOptions& options,
                          const PortTypes* ports);
// The same for a path, resolved here.
ExportResult ExportToFile(const QString& path, ExportRows& rows, const ExportOptions& options, const PortTypes* ports);

// The clipboard text: the title row and every data row, columns Type to
// the last joined by TAB, each line ended by CR LF.
QString ExportClipboardText(ExportRows& rows);

} // namespace kestrel
