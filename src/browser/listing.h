#pragma once

#include "browser/listing_rows.h"

#include <QString>

#include <string_view>

namespace kestrel {

class Recordset;

// The listing: the raw listing of a date range or a report, in the grid of
// the window attached as its host (listing_host.h). This header is what the
// rest of the program may ask of the listing; its state is Listing()
// (listing_state.h). Every routine here does nothing while no window is
// attached (tests of other parts, kestrel-cli).

// Lays out the grid's columns, widths and titles (12 columns, and the
// optional Severity, Country and Network columns the settings switch on).
void SetUpGrid();
// The width of the columns on show (Type to the last), in pixels: what a
// window needs to show every one of them.
int ListingColumnsWidthPixels();
// Empties the grid for a new listing: titles and one empty row; blank
// status count.
void ClearGrid();
// The raw listing of the chosen date range.
void FillLog(bool quiet);
// The report listing of the criteria on the report panel.
void CreateReport(bool quiet);
// Re-runs what is on display after data changed: the report when one is
// shown, else the raw listing.
void RefreshListing(bool quiet);
// The same after entries came in that the user did not ask for (a timed or
// followed import), quietly and without taking the user's place: a fill
// under way ends first, and the rows selected and the first row shown stay
// where they were, found again by their entries.
void RefreshListingInPlace();
// Repaints the rows in their groups' colours after the colours or the
// colouring switch changed. Each row keeps its group from the fill, so
// nothing is recomputed.
void ColourLog();
// A click on a column title: sorts by it, or the other way round when it is
// already the sort column, and lists again.
void SortListingBy(int column);

// A listing fills in steps from the event loop after its first screen
// showed: true while rows are still arriving. A new listing replaces a fill
// under way.
bool ListingFilling();
// Reads the rest of the fill under way now (asking the 10,000-entry
// question when it is still open). Whatever reads the listing as a whole
// (export, print, the purge, select all, copy, delete) calls this first,
// and ListingRowCount, ListingRowText and OpenListingRecordset do.
void FinishListingFill();
// How long the first step of a fill waits for rows before the call that
// asked for the listing returns (30 ms; negative: the default). Tests set 0
// to have a fill that has not reached the 10,000-entry question yet.
void SetListingFirstStepMs(int ms);
// How long a step of a fill stores rows before it leaves the rest for the
// next turn of the event loop (8 ms; negative: the default). Tests set 0
// to have every step store one block only.
void SetListingStoreMs(int ms);

// The listing's rows as the grid numbers them: row 0 holds the titles,
// entries are rows 1 .. ListingRowCount().
int ListingRowCount();
int ListingCurrentRow();
// Makes `row` the current and only selected row (ignored when out of range).
void SetListingCurrentRow(int row);
// A cell's text; empty out of range. Columns as col:: numbers them.
QString ListingCell(int row, int column);
// Writes a cell of an entry row (a name found for the address on display);
// ignored out of range and for the title row.
void SetListingCell(int row, int column, const QString& text);
// The columns the grid has now: 12, or up to the last optional column
// shown (13 with Severity, 14 with Country, 15 with Network). An optional
// column switched off before a shown one is there, hidden and empty.
int ListingColumnCount();
// Whether the user sees `column` (Type to Transport, and the optional
// columns switched on): what copies, exports and prints carry.
bool ListingColumnShown(int column);
// The optional columns the grid was laid out with.
const ListingColumns& ListingShownColumns();
// A data row (1 .. ListingRowCount()) as the grid keeps it: its cells joined
// by TAB (a cell holds none), UTF-8; empty out of range. For loops over
// every row (export), where a QString per cell would be the whole cost.
// Valid until the listing changes.
std::string_view ListingRowText(int row);
// The listing holds entries, not only the blank row of an empty listing.
bool ListingHasEntries();

// The listing's rows are read straight into the grid, so no recordset is
// kept open for them: ListingRecordset is empty after a listing run. A
// routine that wants the rows on display as a recordset opens CurrentQuery
// here (null when there is none or it fails, already reported).
Recordset* OpenListingRecordset();

// Makes ready on the connection what CurrentQuery needs besides the log's
// own tables (a report by country names a temporary table, which a
// reopened connection no longer has), for a routine that runs the query on
// display again (the purge of the entries on display, the recordset above).
// The countries are those of the report on display, not what the panel
// holds now. Throws DbError.
void PrepareListingQuery();

// " 1234 records found ": the status text of a listing of n rows.
QString RecordsFoundText(long long n);
// The question asked before listing more than 10,000 entries.
QString ManyEntriesQuestion(long long n);
// The notice when the listing cannot be held in memory; `report` words it
// for a report.
QString ResourcesLimitedText(long long n, bool report);

} // namespace kestrel
