#pragma once

// The listing's saved choices as the main window restores them at start:
// the sort column and direction and the raw listing's date range. A
// program without the window (kestrel-cli) lists in the same order and
// over the same range from these.

#include "browser/listing_query.h"
#include "browser/listing_rows.h"

#include <QDate>

namespace kestrel {

struct SavedListing {
    int sortColumn = 3;
    bool sortDescending = false;
    DateRange range = DateRange::TodayOnly;
    QDate from;                // Specified: the saved Start, else the month's first day
    QDate to;                  // Specified: the saved End, else today
    int days = 2;              // LastDays: 1-99, as the day count's control allows
    ListingColumns columns;    // the optional columns switched on

    // The raw listing's date condition on `today`.
    QString dateCondition(const QDate& today) const;
};

// Reads the settings Sort, Descend, Range, Start, End, Days and the
// optional columns'.
SavedListing ReadSavedListing(const QDate& today);
// The Severity column is switched on.
bool SeverityColumnOn();
// The optional columns the settings switch on (Severity, Country, Network).
ListingColumns ListingColumnsSetting();
// A column's width in twips before the user changes it (0 for the hidden
// columns).
int DefaultListingColumnWidth(int column);

} // namespace kestrel
