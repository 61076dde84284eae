#pragma once

// The text of the listing's grid rows and the colour each row is drawn in,
// built from the stored texts of an entry. No window and no database here:
// the fill, the tests and the benchmark share it.

#include "core/colour_groups.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

// Grid columns of the listing, as every part of the program numbers them.
namespace col {
inline constexpr int ID = 0;          // hidden
inline constexpr int Group = 1;       // hidden: the destination port's class
inline constexpr int Type = 2;
inline constexpr int Date = 3;
inline constexpr int Time = 4;
inline constexpr int Source = 5;
inline constexpr int SourceHost = 6;
inline constexpr int SourcePort = 7;
inline constexpr int Destination = 8;
inline constexpr int DestHost = 9;
inline constexpr int DestPort = 10;
inline constexpr int Transport = 11;
inline constexpr int Severity = 12;   // only with the Severity column on
inline constexpr int Country = 13;    // only with the Country column on
inline constexpr int Network = 14;    // only with the Network column on
} // namespace col

// The optional columns the listing shows. Each keeps its number whatever
// the others do: a column switched off before a shown one stays in the
// rows, empty (and hidden in the grid), so that every reader finds a cell
// by its col:: number.
struct ListingColumns {
    bool severity = false;
    bool country = false;
    bool network = false;

    // The columns a row carries: 12 (up to Transport), or one past the last
    // optional column shown.
    int count() const { return network ? col::Network + 1 : country ? col::Country + 1 : severity ? col::Severity + 1 : col::Transport + 1; }
    // Whether `column` is one the user sees: Type to Transport always, an
    // optional column when it is switched on; never the hidden ID and group.
    bool shows(int column) const
    {
        switch (column) {
        case col::Severity: return severity;
        case col::Country: return country;
        case col::Network: return network;
        default: return column >= col::Type && column <= col::Transport;
        }
    }
    // The far side's country or network is shown, so rows need a look-up.
    bool placesShown() const { return country || network; }
    // Rows of `columnCount` columns with every one of them shown.
    static ListingColumns allOf(int columnCount)
    {
        ListingColumns c;
        c.severity = columnCount > col::Severity;
        c.country = columnCount > col::Country;
        c.network = columnCount > col::Network;
        return c;
    }
};

// The titles of the grid's title row ("Type", "Date", ... "Severity",
// "Country", "Network");
// empty for the hidden columns and for any other number.
QString GridTitle(int column);
// The names of the colour groups 0-9 before any setting changes them:
// "Unknown" ... "Trojan", "Outgoing" for 6 and 8, "Allowed" for 7, and an
// empty 9.
std::array<QString, 10> DefaultGroupNames();

// Values of one entry as read from the listing query, in this order; a
// value with data() == nullptr is a Null.
enum class ListingValue : int {
    ID, Colour, Type, Date, Time, Source, SourceHost, SourcePort, Destination, DestHost, DestPort, Transport, GMT,
    // Not a field: "1" when the entry's reader kept a rule or a detail (a
    // kernel firewall or Windows Firewall entry), a Null for an entry of
    // the firewall's text log (which keeps neither).
    Kept,
    SourceDouble, DestDouble,   // not shown: the sort keys of the address columns
    Count
};
using ListingValues = std::array<std::string_view, static_cast<int>(ListingValue::Count)>;

// The colour group a row is drawn in: an FWIN entry by its port's class
// (an empty class, or one without a colour slot, counts as Unknown), the
// let-through types (ALLOWIN, ALLOWOUT, ALLOWFWD) as Allowed, every other
// type as Outgoing. Decided once, as the row is added to the grid.
ColourGroup RowColourGroup(std::string_view type, std::string_view group);
// The leading whole number of a stored class text, 0 when there is none
// (leading blanks and a sign allowed, at most nine digits read).
int StoredClassNumber(std::string_view text);

// How dates and times are written: as the system writes them (the grid), or
// as stored, YYYY-MM-DD and a 24-hour HH:MM:SS (files read by programs).
enum class ListingTextStyle { System, Iso };

// The format of the grid's times in `locale`: its long time form without
// the zone name (which the entry's own zone text replaces).
QString ListingTimeFormat(const QLocale& locale);

// Dates and times as the system writes them, from the stored texts
// ("YYYY-MM-DD", "HH:MM:SS"). A text of another shape is shown unchanged.
class ListingTextFormat {
public:
    explicit ListingTextFormat(const QLocale& locale = QLocale::system(), ListingTextStyle style = ListingTextStyle::System);
    // Appends the display text of a stored value to `out`.
    void appendDate(std::string& out, std::string_view stored);
    void appendTime(std::string& out, std::string_view stored);
    QString dateText(std::string_view stored);
    QString timeText(std::string_view stored);

private:
    QLocale m_locale;
    QString m_timeFormat;
    bool m_isoDate = false;    // dates as stored
    bool m_isoTime = false;    // the system form is the stored one: copy it
    std::unordered_map<std::uint32_t, std::string> m_dates;
    std::vector<std::string> m_times;   // by second of the day, filled lazily
};

// Builds the tab-joined text of one grid row (columns 0 to 11, and the
// optional columns up to the last one shown; empty cells at the end are
// left off). An entry of the firewall's text log without its own zone text
// shows the one of the text-log entry before it, the first one the last
// zone text an import saw (rows stored before zones were kept rely on it).
// Entries of the other formats show their own zone text or none: their
// zone is not known, and a borrowed one would be a false time. The Country and Network cells are
// those of the entry's far side (FarAddress), each address looked up once
// per builder.
class ListingRowBuilder {
public:
    ListingRowBuilder(const ListingColumns& columns, const QString& savedZone, const std::array<QString, 10>& groupNames,
                      const QLocale& locale = QLocale::system(), ListingTextStyle style = ListingTextStyle::System);
    // The row text; valid until the next call.
    std::string_view build(const ListingValues& values);

private:
    struct Places {
        std::string country;
        std::string network;
    };
    void appendCell(std::string_view value);
    const Places& placesOf(std::string_view address);

    ListingColumns m_columns;
    // The far sides' cells by address: a listing of a million entries from
    // a few thousand addresses asks the location data a few thousand times.
    std::unordered_map<std::string, Places> m_places;
    std::string m_placeKey;
    std::string m_zone;
    std::array<std::string, 10> m_groupNames;
    ListingTextFormat m_format;
    std::string m_row;
};

} // namespace kestrel
