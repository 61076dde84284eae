#pragma once

#include "import/tracking.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;

namespace kestrel {

class FlexGrid;

// "IP Tracking Alert": the new entries of tagged unfriendly addresses,
// topmost and not modal, so the main window stays usable beside it. One
// exists at a time; a later import replaces its list. A double-click on a
// row turns the main window into a report of that address.
class frmTracking : public QDialog {
    Q_OBJECT
public:
    explicit frmTracking(QWidget* parent = nullptr);

    // Lays the grid out afresh and lists the entries.
    void ShowEntries(const std::vector<TrackedEntry>& entries);
    void flxTracking_DblClick(int row);

    FlexGrid* flxTracking = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void layOutGrid();
    void fitColumnsToText(const std::vector<TrackedEntry>& entries);
};

// Fills the alert (made when none is open) with the entries and shows it.
void TrackAlert(const std::vector<TrackedEntry>& entries);
// The alert now open, or null.
frmTracking* TrackingAlertWindow();

} // namespace kestrel
