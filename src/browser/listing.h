#pragma once

#include <QString>

namespace kestrel {

class Recordset;

// The listing on the main window: the raw listing of a date range or a
// report, in the grid flxLog. Every routine here does nothing when the
// main window does not exist (tests of other parts, tools).

// Lays out the grid's columns, widths and titles (12 columns, 13 with the
// Severity column).
void SetUpGrid();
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
// Colours the rows from the watermark down to the last row in view.
// restart starts again from row 1; backTrack lowers the watermark first
// (rows were deleted above it).
void ColourLog(bool restart, int backTrack);
// The last grid row coloured so far.
int ColouredThrough();

// The listing's rows are read straight into the grid, so no recordset is
// kept open for them: ListingRecordset is empty after a listing run. A
// routine that wants the rows on display as a recordset opens CurrentQuery
// here (null when there is none or it fails, already reported).
Recordset* OpenListingRecordset();

// " 1234 records found ": the status text of a listing of n rows.
QString RecordsFoundText(long long n);
// The question asked before listing more than 10,000 entries.
QString ManyEntriesQuestion(long long n);
// The notice when the listing cannot be held in memory; `report` words it
// for a report.
QString ResourcesLimitedText(long long n, bool report);

} // namespace kestrel
