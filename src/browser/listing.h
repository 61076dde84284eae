#pragma once

namespace kestrel {

// The listing on the main window.
// Lays out the grid's columns, widths and titles.
void SetUpGrid();
// Empties the grid for a new listing.
void ClearGrid();
// The raw listing of the chosen date range.
void FillLog(bool quiet);
// The report listing of the criteria on the report panel.
void CreateReport(bool quiet);
// Re-runs what is on display after data changed: the report when one is
// shown, else the raw listing.
void RefreshListing(bool quiet);
// Colours the rows in view.
void ColourLog(bool restart, int backTrack);

} // namespace kestrel
