#pragma once

#include "browser/listing_rows.h"

#include <QString>

namespace kestrel {

// What the listing remembers between its runs, under the names the
// program's routines use. The listing owns it; other subsystems read it
// (the purge derives the entries on display from CurrentQuery) and change
// the sort only through the listing's own commands.
struct ListingState {
    // The SQL of what is on display, in the fixed shape the purge relies on:
    // "SELECT * " ... and at most one final " ORDER BY ..." clause.
    QString CurrentQuery;
    // A report is on display (else the raw listing of a date range).
    bool ReportActive = false;
    int SortColumn = col::Date;
    bool SortDescending = false;
    // The selected rows, lowest first, as grid rows (1 = first entry).
    int SelectionFirst = 0;
    int SelectionLast = 0;
    // The user chose to see only the first 10,000 rows of CurrentQuery: the
    // entries on display are the grid's rows, not every row of the query.
    bool ShowsFirstRowsOnly = false;
    // The entries the status bar counts: rows listed, less rows deleted.
    long long RecordCount = 0;
};

ListingState& Listing();
// Back to a fresh state (tests).
void ResetListingState();

} // namespace kestrel
