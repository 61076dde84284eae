#pragma once

#include "browser/listing_host.h"
#include "core/window_host.h"

#include <QMainWindow>

#include <array>

class QAction;
class QBoxLayout;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;

namespace kestrel {

class DatePicker;
class FlexGrid;
class ReportPanel;
class UpDown;

// The main window `Main`: menus, mode buttons, the date-range frame, the
// report panel's place, the colour key, the listing grid, the status bar and
// the two timers. Controls keep the names the program's routines use;
// members of a control array are named "<name>_<index>" as objectName
// (optMode_0, lblStatus_2) and held in std::array here.
//
// The window wires controls to routines that live in their subsystems; it
// holds no listing, import or analysis logic itself. To the listing it is
// the host that shows it (browser/listing_host.h); to the import it hands
// the few parts the import drives (import/import_window.h).
class Main : public QMainWindow, public ListingHost, public WindowHost {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // Applies the current log's Settings row: caption, status panel 0,
    // LogLocation.
    void LoadDBSettings();
    // Restores the per-user settings at start.
    void LoadSettings();
    // On a first run (no size saved) widens the window to show every column
    // of the grid, as far as the screen allows; then keeps it on screen.
    void FitFirstRunSize();
    // Saves them; run by every close.
    void SaveSettings();
    // The group colours and the listing's background from the settings, the
    // defaults suiting the desktop's palette where the user chose none; run
    // at start and when the desktop switches between light and dark.
    void ApplyColourSettings();
    // Reads the "Colour" setting into ColouringOn and the key labels.
    void ApplyColouringSetting();
    // The date-range choice 0-3 now selected.
    int DateRangeChoice() const;

    // Commands of the shell.
    void mnuExit_Click();
    void mnuOptions_Click();
    void mnuHelpContents_Click();
    void mnuHelpSearch_Click();
    // main_databases.cpp
    void mnuNewDB_Click();
    void mnuOpenDB_Click();

    // Opens the details window once the current event has ended.
    void startTimer2();

    // WindowHost: the owner of the other windows and their messages.
    QWidget* ownerWidget() override { return this; }
    void setInputEnabled(bool enabled) override { setEnabled(enabled); }
    void activate() override { activateWindow(); }

    // ListingHost
    FlexGrid& listingGrid() override;
    QWidget* listingOwner() override;
    ReportPanel* reportPanel() override;
    DateRangeSelection dateRangeSelection() const override;
    void showRecordCountText(const QString& text) override;
    void setExportEnabled(bool on) override;
    void showReportMode() override;
    void showGridPopup(const GridPopupState& state, const QPoint& globalPos) override;

    // --- controls ---
    std::array<QPushButton*, 2> optMode{};
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 4> optDateRange{};
    DatePicker* dtFrom = nullptr;
    DatePicker* dtTo = nullptr;
    std::array<QPushButton*, 2> cmdRefresh{};
    QLabel* lblDays = nullptr;
    UpDown* adjDays = nullptr;
    QGroupBox* fraReport = nullptr;      // the report panel; filled by the log browser
    QGroupBox* fraColourKey = nullptr;
    QLabel* Label7 = nullptr;
    std::array<QLabel*, 8> lblColour{};
    QFrame* shpBG = nullptr;
    QLabel* lblBG = nullptr;
    QLabel* lblListType = nullptr;
    FlexGrid* flxLog = nullptr;
    std::array<QLabel*, 3> lblStatus{};
    // What the last command did (core/status_line.h), before the panels.
    QLabel* lblStatusLine = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    // --- menus ---
    QMenu* mnuFile = nullptr;
    QAction* mnuNewDB = nullptr;
    QAction* mnuOpenDB = nullptr;
    QAction* mnuImport = nullptr;
    QAction* mnuImportAlternate = nullptr;
    QAction* mnuUpdate = nullptr;
    QMenu* mnuExport = nullptr;
    QAction* mnuExportFile = nullptr;
    QAction* mnuExportClip = nullptr;
    QAction* mnuPrint = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuTools = nullptr;
    QAction* mnuOptions = nullptr;
    QAction* mnuPurge = nullptr;
    QAction* mnuCompact = nullptr;
    QAction* mnuRepairDB = nullptr;
    QAction* mnuTagged = nullptr;
    QAction* mnuAnalysis = nullptr;
    QAction* mnuAttack = nullptr;
    QAction* mnuScans = nullptr;
    QAction* mnuSummary = nullptr;
    QAction* mnuDNSLookup = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuContents = nullptr;
    QAction* mnuSearch = nullptr;
    QAction* mnuAbout = nullptr;
    // The grid's context menu.
    QMenu* mnuPopup = nullptr;
    QAction* mnuDetails = nullptr;
    QAction* mnuTagSource = nullptr;
    QMenu* mnuCreateReport = nullptr;
    QAction* mnuSourceIP = nullptr;
    QAction* mnuSourcePort = nullptr;
    QAction* mnuDestIP = nullptr;
    QAction* mnuDestPort = nullptr;
    QAction* mnuSelectAll = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuDelete = nullptr;
    QAction* mnuEmailReport = nullptr;
    QAction* mnuResetWidths = nullptr;
    QAction* mnuColourVisible = nullptr;   // exists, never shown

    // --- toolbar (main_toolbar.cpp): Import, All Entries, Report, Details,
    // Look up, Analyses, Export, Print ---
    QToolBar* tlbMain = nullptr;
    QAction* tbAllEntries = nullptr;
    QAction* tbReport = nullptr;
    QAction* tbDetails = nullptr;
    QAction* tbExport = nullptr;

Q_SIGNALS:
    // Emitted by Timer2 when it fires: the details window opens.
    void detailsDue();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void buildModeButtons(QWidget* parent, QBoxLayout* into);
    void buildTimers();
    void buildMenus();
    void buildFileMenu();
    void buildToolsMenu();
    void buildHelpMenu();
    void buildGridPopup();
    void buildToolBar();
    QAction* addMenuAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {});
    QMenu* addSubMenu(QMenu* parent, const char* name, const QString& caption);
    // main_listing.cpp: the listing's controls wired to its routines.
    void installListing();
    void connectDateRange();
    void dateRangeSelected(int choice);
    void connectModes();
    void connectGridCommands();
    // main_import.cpp
    void installImport();
    // main_databases.cpp
    void installDatabaseCommands();
    // main_maintenance.cpp: Compact and Repair Database, and the repair
    // offered when a failure says the file is damaged.
    void installMaintenance();
    // main_details.cpp: the details window, tagging, the tagged list.
    void installDetails();
    void uninstallDetails();
    // main_output.cpp: export, print, the abuse report and the About box.
    void installOutput();
    void buildDateRangeFrame(QWidget* parent);
    void buildColourKey(QWidget* parent);
    void buildStatusBar(QWidget* parent);
    void applyResizeRules();
    void fitToolBarToWidth();
    void updateColourKeyVisibility();

    ReportPanel* m_reportPanel = nullptr;
    bool m_resizing = false;
    bool m_applyingColours = false;
    int m_toolBarTextWidth = 0;   // the toolbar's width with words beside its icons
    QRect m_normalGeometry;
};

} // namespace kestrel
