// The main window as the listing's host: the grid, the report panel and the
// date-range, mode, grid and colour-key controls wired to the listing's
// routines.
#include "shell/main_window.h"

#include "browser/colour_key.h"
#include "browser/grid_commands.h"
#include "browser/listing.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

FlexGrid& Main::listingGrid() { return *flxLog; }

QWidget* Main::listingOwner() { return this; }

ReportPanel* Main::reportPanel() { return m_reportPanel; }

// The number of the chosen button is cast straight to DateRange, so the buttons and the enum must
// keep the same order. Dates and days are filled in whatever the range.
DateRangeSelection Main::dateRangeSelection() const
{
    DateRangeSelection selection;
    selection.range = static_cast<DateRange>(DateRangeChoice());
    selection.from = dtFrom->date();
    selection.to = dtTo->date();
    selection.days = int(Val(lblDays->text()));
    return selection;
}

void Main::showRecordCountText(const QString& text) { lblStatus[1]->setText(text); }

void Main::setExportEnabled(bool on)
{
    mnuExport->setEnabled(on);
    // The toolbar's button may be null here; the menu entry has to exist.
    if (tbExport)
        tbExport->setEnabled(on);
}

// Clicks the button instead of turning to the panel, so that the handler from connectModes() runs
// just as it does for the user.
void Main::showReportMode() { optMode[1]->click(); }

// Both source reports follow one flag. popup() returns at once, and the chosen command arrives
// later through its action's triggered signal.
void Main::showGridPopup(const GridPopupState& state, const QPoint& globalPos)
{
    mnuDetails->setEnabled(state.details);
    mnuCreateReport->setEnabled(state.createReport);
    mnuTagSource->setEnabled(state.tagSource);
    mnuSourceIP->setEnabled(state.reportFromSource);
    mnuSourcePort->setEnabled(state.reportFromSource);
    mnuEmailReport->setEnabled(state.emailReport);
    mnuPopup->popup(globalPos);
}

// Choice 2 uses the two dates and choice 3 the number of days. Picking 3 therefore disables the
// dates, enables the second "Set" button and leaves the listing as it is until that button is
// pressed.
void Main::dateRangeSelected(int choice)
{
    const bool specified = choice == 2;
    dtFrom->setEnabled(specified);
    dtTo->setEnabled(specified);
    cmdRefresh[0]->setEnabled(specified);
    cmdRefresh[1]->setEnabled(choice == 3);
    // The two ranges with their own values wait for "Set".
    if (choice <= 1)
        FillLog(false);
}

void Main::connectDateRange()
{
    // A switch toggles two buttons, one off and one on; testing `on` handles it once.
    for (int i = 0; i < 4; ++i) {
        connect(optDateRange[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // At start the saved choice is put back, not made.
            if (on && !App().StartingUp)
                dateRangeSelected(i);
        });
    }
    for (int i = 0; i < 2; ++i) {
        // Button 0 belongs to range 2 and button 1 to range 3. Checking either range does not fill
        // the listing by itself, so the fill here is the only one.
        connect(cmdRefresh[i], &QPushButton::clicked, this, [this, i] {
            optDateRange[i + 2]->setChecked(true);
            FillLog(false);
        });
    }
    // Only the end date gives way: with an end of 3 May, a start moved to 10 May takes the end to
    // 10 May. setDate() signals dateChanged again, but the dates are then equal and the second
    // call does nothing.
    const auto keepOrder = [this] {
        if (dtTo->date() < dtFrom->date())
            dtTo->setDate(dtFrom->date());
    };
    connect(dtFrom, &QDateEdit::dateChanged, this, keepOrder);
    connect(dtTo, &QDateEdit::dateChanged, this, keepOrder);
}

void Main::connectModes()
{
    connect(optMode[1], &QPushButton::clicked, this, [this] {
        Frame1->setEnabled(false);
        m_reportPanel->selectPage(ReportPanel::PortsPage);
    });
    connect(optMode[0], &QPushButton::clicked, this, [this] {
        Frame1->setEnabled(true);
        // The listing is filled again only if a report was active. mnuOpenDB_Click() counts on
        // this and fills it itself in the other case, so a change here must be matched there.
        if (Listing().ReportActive) {
            YieldEvents(1);
            FillLog(false);
        }
        flxLog->setFocus();
    });
}

// The mouse, the keys and the menus lead to the same grid routines. A double click passes the row
// it hit, while the Details menu entry takes the grid's current row.
void Main::connectGridCommands()
{
    FlexGrid* grid = flxLog;
    connect(grid, &FlexGrid::headerClicked, this, [](int column) { SortListingBy(column); });
    connect(grid, &FlexGrid::cellDoubleClicked, this, [this](int row, int) { GridOpenDetails(*this, row); });
    connect(grid, &FlexGrid::contextMenuAt, this, [this](int row, int, const QPoint& pos) { GridPopupMenu(*this, row, pos); });
    connect(grid, &FlexGrid::mouseMovedOver, this,
            [this, grid](int row, int column) { grid->setToolTipText(GridToolTip(*this, row, column)); });
    connect(grid, &FlexGrid::keyPressed, this,
            [this](int key, Qt::KeyboardModifiers modifiers) { GridKeyPressed(*this, key, modifiers); });

    connect(mnuDetails, &QAction::triggered, this, [this] { GridOpenDetails(*this, flxLog->row()); });
    connect(mnuTagSource, &QAction::triggered, this, [] { GridTagSource(); });
    connect(mnuSourceIP, &QAction::triggered, this, [] { BuildReport(QStringLiteral("sourceip")); });
    connect(mnuSourcePort, &QAction::triggered, this, [] { BuildReport(QStringLiteral("sourceport")); });
    connect(mnuDestIP, &QAction::triggered, this, [] { BuildReport(QStringLiteral("destip")); });
    connect(mnuDestPort, &QAction::triggered, this, [] { BuildReport(QStringLiteral("destport")); });
    connect(mnuSelectAll, &QAction::triggered, this, [this] { GridSelectAll(*this); });
    connect(mnuCopy, &QAction::triggered, this, [this] { GridCopy(*this); });
    connect(mnuDelete, &QAction::triggered, this, [this] { GridDelete(*this); });
    connect(mnuEmailReport, &QAction::triggered, this, [this] { GridEmailReportKey(*this); });
    connect(mnuResetWidths, &QAction::triggered, this, [this] { GridResetColumnWidths(*this); });
}

void Main::installListing()
{
    // Given fraReport as parent, the layout and the panel are deleted along with it.
    auto* layout = new QVBoxLayout(fraReport);
    layout->setContentsMargins(2, 2, 2, 2);
    m_reportPanel = new ReportPanel(fraReport);
    layout->addWidget(m_reportPanel);

    // The listing's default widths in twips were made for an 8-point font;
    // at the system's larger default an address no longer fits its column.
    // A font the user chose (restored later from the settings) still wins.
    QFont font = flxLog->font();
    font.setPointSize(8);
    flxLog->setFont(font);

    // Attached after the panel is made, so reportPanel() has one to return from the moment the
    // listing knows its host.
    AttachListingHost(this);
    connectDateRange();
    connectModes();
    connectGridCommands();

    ColourKeyControls key;
    key.frame = fraColourKey;
    key.groupLabels = lblColour;
    key.background = shpBG;
    key.backgroundLabel = lblBG;
    ConnectColourKey(*this, key);
}

} // namespace kestrel
