/*
 * Turns listing rows, each a tab-joined text, into delimited lines and writes them to a file or
 * returns them as clipboard text. ExportToFile pulls rows one at a time from an ExportRows, has an
 * ExportLineBuilder append each to a UTF-8 buffer, and converts that buffer to Windows-1252 piece
 * by piece on its way to the UserFileWriter. The builder splits a row into cells, then either
 * rebuilds the firewall's own line with FirewallDateTime or copies the shown cells, adding port
 * types from PortTypes. PortTypes and ZonelessEntries must be filled before the rows are written.
 * The clipboard text uses neither the builder nor the Windows-1252 conversion.
 */
#include "output/export_format.h"

#include "browser/listing_rows.h"
#include "core/ip_address.h"
#include "import/win1252.h"
#include "platform/flex_grid_store.h"
#include "platform/sqlite_db.h"
#include "platform/user_file.h"

#include <QDate>
#include <QDir>
#include <QTime>

namespace kestrel {

namespace {

// An address cell in the firewall log's layout: IPv6 between brackets, so
// the colon before the port reads as the port's.
void AppendAddressForLog(std::string& out, std::string_view address)
{
    if (!IsStoredIPv6(address)) {
        out.append(address);
        return;
    }
    out += '[';
    out.append(address);
    out += ']';
}

} // namespace

namespace {

// Buffered text is handed to the file in pieces of this size: large enough
// that the write calls cost nothing, small enough that memory stays flat.
constexpr std::size_t kFlushBytes = 1 << 20;

// The size is passed along with the pointer, so a NUL inside the text does not cut it short.
std::string utf8Of(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A view need not end in a NUL, so its size has to go with it.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Gives -1 for anything but plain digits, a value ZonelessEntries::contains answers with false. At
// most 18 digits are read, which stays below 10^18 and so cannot overflow a qint64.
qint64 idOf(std::string_view cell)
{
    qint64 id = 0;
    if (cell.empty() || cell.size() > 18)
        return -1;
    for (const char c : cell) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

// The cells of a tab-joined row, replacing `cells`; missing cells are empty.
void splitRow(std::string_view row, int columns, std::vector<std::string_view>& cells)
{
    // The views put in here point into `row`, so they must be used before the text behind it
    // changes.
    cells.clear();
    std::size_t start = 0;
    for (int c = 0; c < columns; ++c) {
        // Once the last cell is taken, `start` lies past the end, where substr would throw. With
        // "a<TAB>b" and three columns, the cells end at 1 and 3, `start` becomes 4, and the third
        // cell is empty. After a trailing tab `start` equals the size, and the ordinary path gives
        // the empty cell.
        if (start > row.size()) {
            cells.emplace_back();
            continue;
        }
        const std::size_t tab = row.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? row.size() : tab;
        cells.push_back(row.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

QString ExportDelimiterProblem(const QString& delimiter)
{
    if (delimiter.isEmpty())
        return QStringLiteral("Please enter a delimiter character");
    if (delimiter.contains(QLatin1Char('\r')) || delimiter.contains(QLatin1Char('\n')))
        return QStringLiteral("A line break cannot separate the fields, every line would be cut in two."
                              "\r\nPlease enter another delimiter character.");
    return QString();
}

PortTypes PortTypes::load(SqliteDb& db)
{
    PortTypes types;
    // The fixed order decides which row wins when a port appears twice, since add() keeps the
    // first.
    Statement select = db.prepare(QStringLiteral("SELECT Port, Type FROM Ports ORDER BY rowid"));
    while (select.step()) {
        if (select.isNull(0))
            continue;
        types.add(select.columnInt(0), select.columnText(1));
    }
    return types;
}

void PortTypes::add(qint64 port, const QString& type)
{
    QString cleaned = type;
    // The order of the two replacements matters: "a, b" becomes "a/ b" and then "a/b". A comma
    // left in the type would split the field in a comma-delimited file.
    cleaned.replace(QLatin1Char(','), QLatin1Char('/'));
    cleaned.replace(QLatin1String("/ "), QLatin1String("/"));
    // try_emplace leaves an existing port untouched, so a later row for it is ignored.
    m_types.try_emplace(port, utf8Of(cleaned));
}

const std::string* PortTypes::find(std::string_view portCell) const
{
    // A whole number with blanks around it, as the port cells hold; read
    // here without a QString, since the layout asks twice per row.
    std::size_t i = 0;
    while (i < portCell.size() && portCell[i] == ' ')
        ++i;
    qint64 port = 0;
    int digits = 0;
    // Twelve digits stay far inside a qint64. A thirteenth stops the loop and then fails the end
    // check below, so a longer number finds nothing instead of a shortened one.
    while (i < portCell.size() && portCell[i] >= '0' && portCell[i] <= '9' && digits < 12) {
        port = port * 10 + (portCell[i++] - '0');
        ++digits;
    }
    while (i < portCell.size() && portCell[i] == ' ')
        ++i;
    // The whole cell must have been read: " 80 " looks up 80, while "80-90" stops at its third
    // character and gives null.
    if (digits == 0 || i != portCell.size())
        return nullptr;
    const auto it = m_types.find(port);
    return it == m_types.end() ? nullptr : &it->second;
}

FirewallDateTime::FirewallDateTime(const QLocale& locale)
    : m_locale(locale)
    , m_dateFormat(locale.dateFormat(QLocale::ShortFormat))
    , m_timeFormat(ListingTimeFormat(locale))
{
    // Without "yyyy" the short format has a two-digit year, whose century appendDate has to
    // settle.
    m_twoDigitYear = !m_dateFormat.contains(QLatin1String("yyyy"));
    // When the system already writes times the firewall's way, appendTime skips both parsing and
    // cache.
    m_timeAsIs = m_timeFormat == QLatin1String("HH:mm:ss");
}

void FirewallDateTime::appendDate(std::string& out, std::string_view shown)
{
    // Many entries share a date, so a text is parsed when first met and then found in the cache.
    auto it = m_dates.find(std::string(shown));
    if (it == m_dates.end()) {
        QDate date = m_locale.toDate(fromUtf8(shown), m_dateFormat);
        // Two-digit years are read as the import reads them: 1930-2029.
        if (date.isValid() && m_twoDigitYear) {
            // Only the last two digits of the parsed year count: 29 gives 2029 and 30 gives 1930.
            const int yy = date.year() % 100;
            date.setDate(yy < 30 ? 2000 + yy : 1900 + yy, date.month(), date.day());
        }
        std::string text = date.isValid() ? utf8Of(date.toString(QStringLiteral("yyyy/MM/dd"))) : std::string(shown);
        // Bounds the memory of a listing with very many different texts. It is cleared before the
        // insertion, because clearing afterwards would invalidate `it`, which is still read below.
        if (m_dates.size() > 100000)
            m_dates.clear();
        it = m_dates.emplace(std::string(shown), std::move(text)).first;
    }
    out.append(it->second);
}

namespace {

// "HH:mm:ss" at the start of a text.
bool startsWithTime(std::string_view text)
{
    if (text.size() < 8)
        return false;
    for (int i = 0; i < 8; ++i) {
        const char c = text[std::size_t(i)];
        // The whole test `i == 2 || i == 5` picks the branch: a colon at those two places, a digit
        // elsewhere. Only the shape is checked, so "99:99:99" passes too.
        if (i == 2 || i == 5 ? c != ':' : (c < '0' || c > '9'))
            return false;
    }
    return true;
}

// Without the zone, "10:11:12 -5:00 GMT" is cut to "10:11:12". A text that does not begin with
// such a time goes out whole, as there is no known place to cut it.
void appendTimeText(std::string& out, std::string_view text, bool withZone)
{
    if (!withZone && startsWithTime(text))
        text = text.substr(0, 8);
    out.append(text);
}

} // namespace

ZonelessEntries ZonelessEntries::load(SqliteDb& db, const QString& table)
{
    ZonelessEntries entries;
    // SQL takes no bound parameter for a table name, so the name is quoted into the statement. A
    // NULL and an empty GMT both count as no zone.
    Statement select = db.prepare(QStringLiteral("SELECT ID FROM ") + QuoteIdentifier(table)
                                  + QStringLiteral(" WHERE GMT IS NULL OR GMT = ''"));
    while (select.step())
        entries.add(select.columnInt(0));
    return entries;
}

void ZonelessEntries::add(qint64 id)
{
    // Entry numbers run from 1 without large gaps; a wild one is passed
    // over rather than costing its size in memory.
    if (id < 0 || id > (qint64(1) << 31))
        return;
    // The vector grows to the highest number seen, and new bits start as false. The limit above,
    // 2^31, amounts to about 256 MB of bits.
    if (std::size_t(id) >= m_bits.size())
        m_bits.resize(std::size_t(id) + 1);
    m_bits[std::size_t(id)] = true;
}

void FirewallDateTime::appendTime(std::string& out, std::string_view shown, bool withZone)
{
    if (m_timeAsIs) {
        appendTimeText(out, shown, withZone);
        return;
    }
    auto it = m_times.find(std::string(shown));
    if (it == m_times.end()) {
        // The cell is the time as the system writes it, then the entry's zone
        // text (" GMT", " -5:00 GMT"). The longest run of words that reads
        // as a time is the time.
        const QString text = fromUtf8(shown);
        std::string converted(shown);
        qsizetype end = text.size();
        // With a format such as "h:mm:ss AP", the text "1:02:03 PM -5:00 GMT" is tried whole, then
        // as "1:02:03 PM -5:00", then as "1:02:03 PM". That last one reads as a time and gives
        // "13:02:03" followed by the untouched rest " -5:00 GMT".
        while (end > 0) {
            const QTime time = m_locale.toTime(text.left(end), m_timeFormat);
            if (time.isValid()) {
                converted = utf8Of(time.toString(QStringLiteral("HH:mm:ss")) + text.mid(end));
                break;
            }
            // Each pass drops the last word, and -1 ends the loop when no blank is left, so the
            // text stays as shown. `end` is above zero here, which matters because a start
            // position of -1 would mean the last character.
            end = text.lastIndexOf(QLatin1Char(' '), end - 1);
        }
        if (m_times.size() > 200000)
            m_times.clear();
        it = m_times.emplace(std::string(shown), std::move(converted)).first;
    }
    // The cache keeps the time with its zone and the cut comes afterwards, so one cached text
    // serves entries written with and without a zone.
    appendTimeText(out, it->second, withZone);
}

// The delimiter is converted to UTF-8 once, not for each row. `ports` is kept as a plain pointer,
// so the caller's object must outlive the builder.
ExportLineBuilder::ExportLineBuilder(const ExportOptions& options, const ListingColumns& columns, const PortTypes* ports,
                                     const QLocale& locale)
    : m_options(options)
    , m_delimiter(utf8Of(options.delimiter))
    , m_columns(columns)
    , m_lastColumn(columns.count() - 1)
    , m_ports(ports)
    , m_dateTime(locale)
{
    m_cells.reserve(std::size_t(m_lastColumn + 1));
}

ExportLineBuilder::ExportLineBuilder(const ExportOptions& options, int columnCount, const PortTypes* ports,
                                     const QLocale& locale)
    : ExportLineBuilder(options, ListingColumns::allOf(columnCount), ports, locale)
{
}

void ExportLineBuilder::appendHeader(std::string& out, const ExportRows& rows) const
{
    if (!m_options.header)
        return;
    if (m_options.layout == ExportLayout::ZALog) {
        if (!m_options.clientLine.isEmpty())
            out += utf8Of(m_options.clientLine) + "\r\n";
        if (!m_options.winVerLine.isEmpty())
            out += utf8Of(m_options.winVerLine) + "\r\n";
        // None of the titles contains a comma, so the replacement touches the separators alone.
        QString titles = QStringLiteral("type,date,time,source,destination,transport");
        titles.replace(QLatin1Char(','), m_options.delimiter);
        out += utf8Of(titles) + "\r\n";
        return;
    }
    for (int c = col::Type; c <= m_lastColumn; ++c) {
        if (!m_columns.shows(c))
            continue;
        // The delimiter goes in front of every shown column after Type, so no line ends with one.
        // appendRow walks the columns by the same tests, which keeps each cell under its title.
        if (c > col::Type)
            out += m_delimiter;
        out += utf8Of(rows.title(c));
    }
    out += "\r\n";
}

void ExportLineBuilder::appendPortCell(std::string& out, std::string_view cell) const
{
    out.append(cell);
    if (m_options.layout != ExportLayout::Extended2 || cell.empty() || !m_ports)
        return;
    // A port 80 whose type is "http" comes out as "80 (http)"; a port without a row stays a bare
    // number.
    if (const std::string* type = m_ports->find(cell)) {
        out += " (";
        out += *type;
        out += ')';
    }
}

void ExportLineBuilder::appendRow(std::string& out, std::string_view row)
{
    // `m_cells` is a member so that its storage is reused from row to row.
    splitRow(row, m_lastColumn + 1, m_cells);
    const auto cell = [this](int c) { return m_cells[std::size_t(c)]; };
    if (m_options.layout == ExportLayout::ZALog) {
        out.append(cell(col::Type));
        out += m_delimiter;
        m_dateTime.appendDate(out, cell(col::Date));
        out += m_delimiter;
        // The zone is dropped just for entries in the zoneless set. Without a set, or with an ID
        // cell that is no number, it stays.
        m_dateTime.appendTime(out, cell(col::Time), !m_options.zoneless || !m_options.zoneless->contains(idOf(cell(col::ID))));
        out += m_delimiter;
        AppendAddressForLog(out, cell(col::Source));
        // Unlike the destination below, a source without a port gets no colon.
        if (!cell(col::SourcePort).empty()) {
            out += ':';
            out.append(cell(col::SourcePort));
        }
        out += m_delimiter;
        AppendAddressForLog(out, cell(col::Destination));
        // The destination is followed by a colon even without a port, as
        // the firewall writes it; but a program path ("C:\...") without a
        // port would read back with that colon as part of its name (an IPv6
        // address is bracketed, so its colons are no trouble).
        if (!cell(col::DestPort).empty() || cell(col::Destination).find(':') == std::string_view::npos
            || IsStoredIPv6(cell(col::Destination))) {
            out += ':';
            out.append(cell(col::DestPort));
        }
        out += m_delimiter;
        out.append(cell(col::Transport));
        if (m_columns.severity) {
            out += m_delimiter;
            out.append(cell(col::Severity));
        }
        out += "\r\n";
        return;
    }
    for (int c = col::Type; c <= m_lastColumn; ++c) {
        if (!m_columns.shows(c))
            continue;
        if (c > col::Type)
            out += m_delimiter;
        if (c == col::SourcePort || c == col::DestPort)
            appendPortCell(out, cell(c));
        else
            out.append(cell(c));
    }
    out += "\r\n";
}

ExportResult ExportToFile(const QString& path, ExportRows& rows, const ExportOptions& options, const PortTypes* ports)
{
    return ExportToFile(ResolveUserFile(path), rows, options, ports);
}

ExportResult ExportToFile(const UserFileTarget& target, ExportRows& rows, const ExportOptions& options,
                          const PortTypes* ports)
{
    ExportResult result;
    UserFileWriter file(target);
    // Reads the writer's state at the moment of the call, so it has to be called right after the
    // step that failed.
    const auto failed = [&]() {
        // What failed and why; a refusal of the name itself says both.
        result.error = file.errorNumber() == 0 ? file.failure()
                                               : QStringLiteral("%1 could not be written: %2")
                                                     .arg(QDir::toNativeSeparators(target.named), file.failure());
        result.permissionDenied = file.permissionDenied();
        return result;
    };
    if (!file.start())
        return failed();
    ExportLineBuilder builder(options, rows.columns(), ports);
    std::string text;
    std::string bytes;
    // The extra 4096 bytes leave room for the row that crosses the limit, usually without a new
    // allocation.
    text.reserve(kFlushBytes + 4096);
    bytes.reserve(kFlushBytes + 4096);
    bool exact = true;
    const auto flush = [&]() {
        bytes.clear();
        // The conversion stands to the left of && on purpose: the other way round, it would be
        // skipped once a character had been lost, and the later pieces would be written empty.
        exact = AppendUtf8AsWindows1252(bytes, text) && exact;
        text.clear();
        return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    };
    bool written = true;
    builder.appendHeader(text, rows);
    std::string_view row;
    // `written` is tested first, so no further row is fetched after a failed write.
    while (written && rows.next(row)) {
        builder.appendRow(text, row);
        ++result.rows;
        // The size is looked at between whole rows, so a piece never ends in the middle of a UTF-8
        // character.
        if (text.size() >= kFlushBytes)
            written = flush();
    }
    // Writes what is left, which for a small export is everything. The outcome is taken from
    // commit() below, not from this call.
    if (written)
        flush();
    if (!file.commit())
        return failed();
    result.ok = true;
    result.inexact = !exact;
    return result;
}

QString ExportClipboardText(ExportRows& rows)
{
    const ListingColumns shown = rows.columns();
    // The larger of the two counts gives splitRow a cell for every column the loops ask for; those
    // a row lacks come out empty.
    const int last = std::max(rows.columnCount(), shown.count()) - 1;
    QString text;
    for (int c = col::Type; c <= last; ++c) {
        if (!shown.shows(c))
            continue;
        if (c > col::Type)
            text += QLatin1Char('\t');
        text += rows.title(c);
    }
    text += QLatin1String("\r\n");
    // Collected as UTF-8 like the cells themselves and converted once at the end, which spares a
    // QString per cell.
    std::string body;
    std::vector<std::string_view> cells;
    std::string_view row;
    while (rows.next(row)) {
        // The views are copied into `body` before the next call of next() can replace the row.
        splitRow(row, last + 1, cells);
        for (int c = col::Type; c <= last; ++c) {
            if (!shown.shows(c))
                continue;
            if (c > col::Type)
                body += '\t';
            body.append(cells[std::size_t(c)]);
        }
        body += "\r\n";
    }
    return text + fromUtf8(body);
}

} // namespace kestrel
