/*
 * Builds the text of a grid row from an entry's stored values: tab-joined cells in a fixed column
 * order, with dates and times put into the chosen style. ListingRowBuilder::build() does the
 * assembly, passing date and time to ListingTextFormat and taking country and network from a cache
 * by address. The builder carries state from row to row, namely the last zone seen and its caches,
 * so entries have to be fed in listing order for the zone to come out right. The view it returns
 * is overwritten by the next call. The free functions supply titles, group names and the colour
 * group of a row.
 */
#include "browser/listing_rows.h"

#include "address/address_location.h"
#include "core/text.h"

#include <QDate>
#include <QTime>

#include <cstring>
#include <iterator>

namespace kestrel {

namespace {

// Does no bounds check: the caller must have made sure that from + count lies within the text.
bool digits(std::string_view s, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Expects digits() to have passed for the same range; callers ask for at most four digits, so the
// sum cannot overflow.
int number(std::string_view s, std::size_t from, std::size_t count)
{
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// "YYYY-MM-DD" as yyyymmdd, 0 when the text has another shape.
std::uint32_t storedDateKey(std::string_view s)
{
    // The length test comes first so that the indexed reads after it stay inside the text.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4) || !digits(s, 5, 2) || !digits(s, 8, 2))
        return 0;
    // A time may follow the date, but only after a blank: "2003-01-02 10:00:00" passes,
    // "2003-01-021" does not.
    if (s.size() > 10 && s[10] != ' ')
        return 0;
    // "2003-01-02" gives 2003 * 10000 + 1 * 100 + 2 = 20030102. Only the shape is checked, so
    // "2003-02-30" gets a key too and appendDate has to deal with it.
    return std::uint32_t(number(s, 0, 4) * 10000 + number(s, 5, 2) * 100 + number(s, 8, 2));
}

// Second of the day of "HH:MM:SS" (also at the end of "YYYY-MM-DD HH:MM:SS"),
// -1 for another shape.
int storedSecond(std::string_view s)
{
    // Ten characters of date, a blank and eight of time make 19; the date part is dropped
    // unchecked.
    if (s.size() == 19 && s[10] == ' ')
        s = s.substr(11);
    if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !digits(s, 0, 2) || !digits(s, 3, 2) || !digits(s, 6, 2))
        return -1;
    const int h = number(s, 0, 2), m = number(s, 3, 2), sec = number(s, 6, 2);
    if (h > 23 || m > 59 || sec > 59)
        return -1;
    // "22:30:05" gives 79200 + 1800 + 5 = 81005. The range check above keeps the result within
    // 0-86399, which appendTime uses as an index.
    return h * 3600 + m * 60 + sec;
}

// The system's time form with seconds, without the zone name that Qt's long
// form carries (the entry's own zone text follows the time instead).

void appendUtf8(std::string& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    out.append(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

QString GridTitle(int column)
{
    static const char* const titles[] = {"", "", "Type", "Date", "Time", "Source", "Host Name", "Port",
                                         "Destination", "Host Name", "Port", "Transport", "Severity", "Country", "Network"};
    // Columns 0 and 1 exist but have empty titles; a number outside the table gets a null string.
    if (column < 0 || column >= int(std::size(titles)))
        return QString();
    return QString::fromLatin1(titles[column]);
}

// The position is the class number by which build() picks the Severity text, so the order must not
// change.
std::array<QString, 10> DefaultGroupNames()
{
    return {QStringLiteral("Unknown"),  QStringLiteral("Harmless"), QStringLiteral("Attack"), QStringLiteral("DoS"),
            QStringLiteral("Scan"),     QStringLiteral("Trojan"),   QStringLiteral("Outgoing"), QStringLiteral("Allowed"),
            QStringLiteral("Outgoing"), QString()};
}

// Reads leading blanks, a sign and digits, and stops at the first other character: " 5.0" gives 5,
// and empty or non-numeric text gives 0.
int StoredClassNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long v = 0;
    // The limit stops after nine significant digits, so the result fits an int: "12345678901"
    // gives 123456789.
    while (i < text.size() && IsAsciiDigit(text[i]) && v < 100000000)
        v = v * 10 + (text[i++] - '0');
    return int(negative ? -v : v);
}

// Only FWIN entries are coloured by their port class; types not named here fall to Outgoing.
ColourGroup RowColourGroup(std::string_view type, std::string_view group)
{
    if (type == "FWIN")
        return ColourGroupFromNumber(StoredClassNumber(group));
    // A packet let through is no threat: its own colour, whatever its port.
    if (type == "ALLOWIN" || type == "ALLOWOUT" || type == "ALLOWFWD")
        return ColourGroup::Allowed;
    return ColourGroup::Outgoing;
}

QString ListingTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString f;
    bool quoted = false;
    for (const QChar c : format) {
        // Quoted text in a format is literal, so a "t" inside it stays. A doubled quote flips the
        // flag twice and leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        f += c;
    }
    // Dropping the zone from "HH:mm:ss t" leaves a trailing blank, which would spoil the
    // comparison with "HH:mm:ss" in ListingTextFormat.
    return f.trimmed();
}

ListingTextFormat::ListingTextFormat(const QLocale& locale, ListingTextStyle style)
    : m_locale(locale)
    , m_timeFormat(ListingTimeFormat(locale))
{
    m_isoDate = style == ListingTextStyle::Iso;
    // A locale whose format equals the stored form needs no conversion either, so its times are
    // copied as they are.
    m_isoTime = m_isoDate || m_timeFormat == QLatin1String("HH:mm:ss");
}

// Text of another shape is passed through unchanged, so an odd value still shows.
void ListingTextFormat::appendDate(std::string& out, std::string_view stored)
{
    const std::uint32_t key = storedDateKey(stored);
    if (key == 0) {
        out.append(stored);
        return;
    }
    if (m_isoDate) {
        out.append(stored.substr(0, 10));
        return;
    }
    // Entries of one day share a key, so the locale formats each date once and later rows copy the
    // result.
    auto it = m_dates.find(key);
    if (it == m_dates.end()) {
        const QDate date(int(key / 10000), int(key / 100 % 100), int(key % 100));
        std::string text;
        if (date.isValid())
            appendUtf8(text, m_locale.toString(date, QLocale::ShortFormat));
        else
            text.assign(stored.substr(0, 10));
        it = m_dates.emplace(key, std::move(text)).first;
    }
    out.append(it->second);
}

void ListingTextFormat::appendTime(std::string& out, std::string_view stored)
{
    const int second = storedSecond(stored);
    if (second < 0) {
        out.append(stored);
        return;
    }
    if (m_isoTime) {
        // The last eight characters are the time, whether or not a date stands before it.
        out.append(stored.substr(stored.size() - 8));
        return;
    }
    // One slot per second of the day, set up only when a time first needs the locale's form. An
    // empty slot means "not formatted yet".
    if (m_times.empty())
        m_times.resize(86400);
    std::string& text = m_times[std::size_t(second)];
    if (text.empty())
        appendUtf8(text, m_locale.toString(QTime(0, 0).addSecs(second), m_timeFormat));
    out.append(text);
}

QString ListingTextFormat::dateText(std::string_view stored)
{
    std::string out;
    appendDate(out, stored);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString ListingTextFormat::timeText(std::string_view stored)
{
    std::string out;
    appendTime(out, stored);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

// The saved zone is what text-log entries show until one brings its own. Group names are turned
// into UTF-8 once here, so build() can append them as bytes.
ListingRowBuilder::ListingRowBuilder(const ListingColumns& columns, const QString& savedZone, const std::array<QString, 10>& groupNames,
                                     const QLocale& locale, ListingTextStyle style)
    : m_columns(columns)
    , m_format(locale, style)
{
    appendUtf8(m_zone, savedZone);
    for (std::size_t i = 0; i < groupNames.size(); ++i)
        appendUtf8(m_groupNames[i], groupNames[i]);
    m_row.reserve(256);
}

void ListingRowBuilder::appendCell(std::string_view value)
{
    // Cells are stored tab-joined, so a TAB inside a value (an application
    // path of an outgoing entry, say) would shift every later column.
    if (value.find('\t') == std::string_view::npos) {
        m_row.append(value);
        return;
    }
    for (const char c : value)
        m_row.push_back(c == '\t' ? ' ' : c);
}

// Looks each distinct address text up once. m_placeKey is a member so that its buffer is reused
// from row to row.
const ListingRowBuilder::Places& ListingRowBuilder::placesOf(std::string_view address)
{
    m_placeKey.assign(address);
    auto it = m_places.find(m_placeKey);
    if (it == m_places.end()) {
        LocationCells cells = LocationCellsOf(address);
        it = m_places.emplace(m_placeKey, Places{std::move(cells.country), std::move(cells.network)}).first;
    }
    return it->second;
}

std::string_view ListingRowBuilder::build(const ListingValues& v)
{
    const auto at = [&v](ListingValue which) { return v[static_cast<std::size_t>(which)]; };
    const std::string_view gmt = at(ListingValue::GMT);
    const bool textLog = at(ListingValue::Kept).empty();
    // A text-log entry without a zone takes the last one seen: zones "-5:00", "", "-6:00" show as
    // -5:00, -5:00, -6:00. An entry with Kept set shows its own GMT text and leaves m_zone alone.
    if (textLog && !gmt.empty())
        m_zone.assign(gmt);

    m_row.clear();
    appendCell(at(ListingValue::ID));
    m_row.push_back('\t');
    appendCell(at(ListingValue::Colour));
    m_row.push_back('\t');
    appendCell(at(ListingValue::Type));
    m_row.push_back('\t');
    m_format.appendDate(m_row, at(ListingValue::Date));
    m_row.push_back('\t');
    m_format.appendTime(m_row, at(ListingValue::Time));
    // No tab goes before the zone: it belongs to the Time cell.
    appendCell(textLog ? std::string_view(m_zone) : gmt);
    // These cells are written even when empty, so the columns after them keep their places.
    for (ListingValue which : {ListingValue::Source, ListingValue::SourceHost, ListingValue::SourcePort, ListingValue::Destination,
                               ListingValue::DestHost, ListingValue::DestPort, ListingValue::Transport}) {
        m_row.push_back('\t');
        appendCell(at(which));
    }
    // The optional cells; an empty one is written only when a later one
    // has text, so a row ends with its last text.
    int pendingTabs = 0;
    // Counts a tab for each cell and writes them only when text turns up. With Severity and
    // Country empty and a Network text, three tabs are due and the text lands in the Network
    // column.
    const auto appendOptional = [&](std::string_view text) {
        ++pendingTabs;
        if (text.empty())
            return;
        m_row.append(std::size_t(pendingTabs), '\t');
        pendingTabs = 0;
        appendCell(text);
    };
    // The cell is counted whenever the layout reaches past Severity, even if that column is off or
    // the entry is not FWIN; otherwise Country would slide into its place.
    if (m_columns.count() > col::Severity) {
        std::string_view severity;
        if (m_columns.severity && at(ListingValue::Type) == "FWIN") {
            // A class beyond the table of names shows as Unknown.
            int group = StoredClassNumber(at(ListingValue::Colour));
            if (group < 0 || group >= int(m_groupNames.size()))
                group = 0;
            severity = m_groupNames[std::size_t(group)];
        }
        appendOptional(severity);
    }
    if (m_columns.placesShown()) {
        const Places& places
            = placesOf(FarAddress(at(ListingValue::Type), at(ListingValue::Source), at(ListingValue::Destination)));
        // A hidden Country still passes an empty cell to hold its place before Network.
        appendOptional(m_columns.country ? std::string_view(places.country) : std::string_view());
        if (m_columns.network)
            appendOptional(places.network);
    }
    return m_row;
}

} // namespace kestrel
