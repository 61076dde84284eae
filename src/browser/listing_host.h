#pragma once

#include "browser/listing_query.h"

#include <QDate>
#include <QString>

class QPoint;
class QWidget;

namespace kestrel {

class FlexGrid;
class ReportPanel;

// The date range the raw listing shows, as its controls say.
struct DateRangeSelection {
    DateRange range = DateRange::TodayOnly;
    QDate from;
    QDate to;
    int days = 2;
};

// Which entries of the grid's popup menu apply to the selection.
struct GridPopupState {
    bool details = false;
    bool createReport = false;
    bool tagSource = false;
    bool reportFromSource = false;   // "From Source IP Address" / "... Port"
    bool emailReport = false;
};

// The window that shows the listing, as the listing sees it: the grid, the
// places its results go and the controls it reads. The main window
// implements it and attaches itself once built; until then (tests of other
// parts, kestrel-cli) the listing's routines do nothing. The listing never
// reaches into the window for anything else.
class ListingHost {
public:
    virtual ~ListingHost() = default;
    virtual FlexGrid& listingGrid() = 0;
    // Owner of the listing's message boxes.
    virtual QWidget* listingOwner() = 0;
    virtual ReportPanel* reportPanel() = 0;
    virtual DateRangeSelection dateRangeSelection() const = 0;
    // " 1234 records found " in the status bar; empty clears it.
    virtual void showRecordCountText(const QString& text) = 0;
    // Export needs rows: offered only while there are some.
    virtual void setExportEnabled(bool on) = 0;
    // Switches the window to its report mode, as a click on "Report" does.
    virtual void showReportMode() = 0;
    virtual void showGridPopup(const GridPopupState& state, const QPoint& globalPos) = 0;
};

void AttachListingHost(ListingHost* host);
// The attached window, or null.
ListingHost* CurrentListingHost();

} // namespace kestrel
