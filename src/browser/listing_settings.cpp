/*
 * Turns stored settings text into the choices a listing starts with. ReadSavedListing fills sort,
 * columns and date range in one pass, and dateCondition later turns that range into a query
 * condition. Missing or unreadable dates fall back to values derived from the `today` passed in,
 * not from the clock.
 */
#include "browser/listing_settings.h"

#include "core/settings.h"

#include <QLocale>

#include <algorithm>

namespace kestrel {

namespace {

// Stored dates are written in ISO form; older settings files may hold the
// system's short date form.
QDate readDate(const QString& text)
{
    QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
    // Tried second, so an ISO text is never read by locale rules. If both fail, the invalid date
    // tells the caller to keep its default.
    if (!d.isValid())
        d = QLocale::system().toDate(text.trimmed(), QLocale::ShortFormat);
    return d;
}

} // namespace

QString SavedListing::dateCondition(const QDate& today) const
{
    return DateRangeCondition(range, today, from, to, days);
}

bool SeverityColumnOn()
{
    return Val(ReadSetting(keys::Severity, QString::fromLatin1(defaults::Severity))) == 1;
}

ListingColumns ListingColumnsSetting()
{
    ListingColumns columns;
    columns.severity = SeverityColumnOn();
    columns.country = Val(ReadSetting(keys::CountryColumn, QString::fromLatin1(defaults::CountryColumn))) == 1;
    columns.network = Val(ReadSetting(keys::NetworkColumn, QString::fromLatin1(defaults::NetworkColumn))) == 1;
    return columns;
}

SavedListing ReadSavedListing(const QDate& today)
{
    SavedListing s;
    s.sortDescending = ReadSetting(keys::Descend).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    const QString sort = ReadSetting(keys::Sort);
    s.sortColumn = sort.isEmpty() ? defaults::Sort : int(Val(sort));
    s.columns = ListingColumnsSetting();

    // Set before the early return below, so both dates hold even without a saved range: 17 May
    // gives 1 May to 17 May.
    s.from = QDate(today.year(), today.month(), 1);
    s.to = today;
    const QString range = ReadSetting(keys::Range);
    if (range.isEmpty())
        return s;
    // Clamped before use as an enum: a stored 7 becomes 3.
    s.range = static_cast<DateRange>(std::clamp(int(Val(range)), 0, 3));
    if (s.range == DateRange::Specified) {
        const QDate start = readDate(ReadSetting(keys::Start));
        const QDate end = readDate(ReadSetting(keys::End));
        if (start.isValid())
            s.from = start;
        if (end.isValid())
            s.to = end;
    } else if (s.range == DateRange::LastDays) {
        const QString days = ReadSetting(keys::Days, QString::fromLatin1(defaults::Days));
        // A stored 0 becomes 1 and 250 becomes 99.
        s.days = std::clamp(days.isEmpty() ? 2 : int(Val(days)), 1, 99);
    }
    return s;
}

int DefaultListingColumnWidth(int column)
{
    // Indexed by col:: number, so order matters: Source, 5, gets 1400.
    static const int defaultWidths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825, 1000, 900, 2200};
    return column >= 0 && column < int(std::size(defaultWidths)) ? defaultWidths[column] : 0;
}

} // namespace kestrel
