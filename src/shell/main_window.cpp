/*
 * Builds the main window and keeps it in step with its size and the desktop's palette. The
 * constructor makes the widgets, then the menus and timers, then lets the install steps attach to
 * them, and makes the toolbar last because it borrows the menus' actions. After that, events drive
 * it: resize and state changes go through applyResizeRules, which also records the normal size in
 * the shared App() state, palette changes reapply the colours, and closing saves the settings. The
 * destructor undoes the links that other modules hold to this window.
 */
#include "shell/main_window.h"

#include "address/dns_lookup_window.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_window.h"
#include "analysis/scan_window.h"
#include "analysis/summary_window.h"
#include "browser/listing.h"
#include "core/app_state.h"
#include "core/status_line.h"
#include "core/window_host.h"
#include "database/port_update.h"
#include "import/import_window.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/up_down.h"
#include "platform/widget_names.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The window's limits and the width below which the colour key gives way to
// the report panel, in twips.
constexpr int MinWidth = 9240;
// At 15 twips to the pixel the minimum is 616 by about 273 pixels; the constructor raises it where
// the layout needs more.
constexpr int MinHeight = 4100;
// Compared in updateColourKeyVisibility with the window's whole width, not the width of the top
// band. At 15 twips to the pixel it is 826 pixels.
constexpr int ColourKeyReportWidth = 12390;

} // namespace

// The order of the calls matters. The menus need the grid, since buildGridPopup adds actions to
// flxLog, and the toolbar reads the icons, shortcuts and enabled states of actions the menus made.
// A new step that uses a widget, action or timer belongs after the call that creates it.
Main::Main(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Kestrel Analyser"));
    // Creates flxLog, the frames, the option buttons and the status labels, which the later steps
    // use through plain member pointers.
    buildLayout();
    buildMenus();
    buildTimers();
    installListing();
    installImport();
    installDatabaseCommands();
    installMaintenance();
    installDetails();
    installOutput();
    // Comes after the install steps, so tbExport starts with whatever enabled state mnuExport has
    // by now.
    buildToolBar();
    // The sink captures this window and writes to its label, so it must not outlive the window;
    // the destructor replaces it with an empty one.
    SetStatusLineSink([this](const QString& text) {
        lblStatusLine->setText(text);
        // The line may be cut on a narrow window; the whole of it is here.
        lblStatusLine->setToolTip(text);
    });
    // The design's minimum, unless this system's fonts need more room: a
    // window narrower than its controls would draw them over each other.
    setMinimumSize(QSize(TwipsToPixels(MinWidth, this), TwipsToPixels(MinHeight, this)).expandedTo(minimumSizeHint()));
    // App() holds the size in twips. LoadSettings sets the size again from the stored values, and
    // Qt raises a size below the minimum just set.
    resize(TwipsToPixels(App().WinWidth, this), TwipsToPixels(App().WinHeight, this));
}

// Runs while the child widgets and timers still exist, as Qt deletes them after this body in the
// base class. Links held elsewhere are therefore cut before their targets go.
Main::~Main()
{
    // Another window may have been attached since (tests make several).
    if (CurrentListingHost() == this)
        AttachListingHost(nullptr);
    // The import parts are shared, so they are reset only when their timer is this window's own;
    // parts that belong to another window stay as they are.
    if (ImportWindow().updateTimer == Timer1)
        ImportWindow() = ImportWindowParts();
    uninstallDetails();
    // Without this, a later status text would be written through a pointer to a deleted label.
    SetStatusLineSink({});
    if (Host() == this)
        SetWindowHost(nullptr);
}

// Top band: mode buttons over the date range (or the report panel) on the
// left, the colour key on the right; then the listing's title, the grid and
// the status bar.
void Main::buildLayout()
{
    // Each widget made below has a Qt parent, so the window frees them and the member pointers own
    // nothing.
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(8, 6, 8, 4);
    outer->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    // This connects a handler that uses Frame1 and fraReport before they exist. That works because
    // the handler runs only on a click, by which time both are made.
    buildModeButtons(central, left);

    // The report panel takes the date range's place in Report mode; only the
    // one shown takes room, so Raw Log mode gives the grid its full height.
    buildDateRangeFrame(central);
    // The panel starts empty here. LoadSettings looks up its date pickers by object name and skips
    // one that is not there.
    fraReport = Named(new QGroupBox(QStringLiteral("Report"), central), QStringLiteral("fraReport"));
    fraReport->hide();
    left->addWidget(Frame1);
    left->addWidget(fraReport);
    // The stretch of 1 gives the left column the spare width; the colour key keeps its own size at
    // the right.
    top->addLayout(left, 1);

    buildColourKey(central);
    top->addWidget(fraColourKey, 0, Qt::AlignTop);
    outer->addLayout(top);

    lblListType = Named(new QLabel(central), QStringLiteral("lblListType"));
    outer->addWidget(lblListType);

    flxLog = Named(new FlexGrid(central), QStringLiteral("flxLog"));
    // The last column takes what room the others leave.
    flxLog->horizontalHeader()->setStretchLastSection(true);
    // The only stretch in the outer layout, so extra height goes to the grid and not to the top
    // band or the status bar.
    outer->addWidget(flxLog, 1);

    // Only creates the labels; they get their places in the row below.
    buildStatusBar(central);
    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    // The stretches share the width 3:2:1:1, whatever the texts, because the labels' size policy
    // ignores their own width. With 706 pixels, 6 go to the three gaps and the labels get 300,
    // 200, 100 and 100.
    status->addWidget(lblStatusLine, 3);
    status->addWidget(lblStatus[0], 2);
    status->addWidget(lblStatus[1], 1);
    status->addWidget(lblStatus[2], 1);
    outer->addLayout(status);
}

// Makes two checkable push buttons that behave like a radio pair. Their ids, 0 for the raw log and
// 1 for the report, are also the optMode indexes that the toolbar and updateColourKeyVisibility
// use.
void Main::buildModeButtons(QWidget* parent, QBoxLayout* into)
{
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    // A button group is exclusive by default, so checking one mode clears the other.
    auto* modeGroup = new QButtonGroup(this);
    const char* modeCaptions[] = {"Raw Log", "Report"};
    const char* modeTips[] = {"Show default raw log listing",
                              "Select this mode to set filters in order to create a report"};
    for (int i = 0; i < 2; ++i) {
        optMode[i] = Named(new QPushButton(QString::fromLatin1(modeCaptions[i]), parent), ArrayName("optMode", i));
        optMode[i]->setCheckable(true);
        optMode[i]->setToolTip(QString::fromLatin1(modeTips[i]));
        optMode[i]->setMinimumWidth(TwipsToPixels(1200, this));
        modeGroup->addButton(optMode[i], i);
        modeRow->addWidget(optMode[i]);
    }
    // Setting the check in code does not emit idClicked, so the frames do not switch here;
    // buildLayout hides the report panel to match this start.
    optMode[0]->setChecked(true);
    modeRow->addStretch(1);
    into->addLayout(modeRow);

    // Answers a user's click and a call of click(), but not setChecked(). That is why the
    // toolbar's commands use click() to change the mode.
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        Frame1->setVisible(id == 0);
        fraReport->setVisible(id == 1);
        updateColourKeyVisibility();
    });
}

// Timer1 ticks every minute for the timed import (wired in main_import.cpp);
// Timer2 opens the details window once the event that asked for it is over.
void Main::buildTimers()
{
    Timer1 = Named(new QTimer(this), QStringLiteral("Timer1"));
    // In milliseconds. The interval is only set here; nothing in this function starts the timer.
    Timer1->setInterval(60000);
    Timer2 = Named(new QTimer(this), QStringLiteral("Timer2"));
    Timer2->setInterval(250);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, [this] { Q_EMIT detailsDue(); });
}

// Lays out the four range choices with their controls. The specified range owns dtFrom, dtTo and
// cmdRefresh[0]; the last-days choice owns lblDays, adjDays and cmdRefresh[1].
void Main::buildDateRangeFrame(QWidget* parent)
{
    Frame1 = Named(new QGroupBox(QStringLiteral("Date Range"), parent), QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(Frame1);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // The order is part of the saved settings: DateRangeChoice returns the index and SaveSettings
    // writes it, with the dates for 2 and the days for 3. Reordering the captions would change
    // what a stored number selects.
    const char* captions[] = {"Today Only", "All Entries", "Specified Range:", "Last"};
    auto* rangeGroup = new QButtonGroup(Frame1);
    for (int i = 0; i < 4; ++i) {
        optDateRange[i] = Named(new QRadioButton(QString::fromLatin1(captions[i]), Frame1), ArrayName("optDateRange", i));
        rangeGroup->addButton(optDateRange[i], i);
    }
    // The choice when no range was saved; LoadSettings checks another button only if the stored
    // setting is not empty.
    optDateRange[0]->setChecked(true);

    dtFrom = Named(new DatePicker(Frame1), QStringLiteral("dtFrom"));
    dtTo = Named(new DatePicker(Frame1), QStringLiteral("dtTo"));
    for (int i = 0; i < 2; ++i) {
        cmdRefresh[i] = Named(new QPushButton(QStringLiteral("Set"), Frame1), ArrayName("cmdRefresh", i));
        cmdRefresh[i]->setToolTip(QStringLiteral("Apply date range to log listing"));
        // Both start disabled, to match the range checked above. LoadSettings enables the one that
        // belongs to a restored specified or last-days range.
        cmdRefresh[i]->setEnabled(false);
        cmdRefresh[i]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        cmdRefresh[i]->setMaximumWidth(cmdRefresh[i]->fontMetrics().horizontalAdvance(QStringLiteral("  Set  ")) + 16);
    }
    dtFrom->setEnabled(false);
    dtTo->setEnabled(false);

    // SaveSettings stores this label's text, not the value of adjDays, so the label starts with
    // the same 2 that adjDays is given below.
    lblDays = Named(new QLabel(QStringLiteral("2"), Frame1), QStringLiteral("lblDays"));
    lblDays->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblDays->setAlignment(Qt::AlignCenter);
    // Fixed at the room for three digits, so the controls beside it do not shift when the number
    // goes from 9 to 10.
    lblDays->setFixedWidth(lblDays->fontMetrics().horizontalAdvance(QStringLiteral("888")) + 8);
    adjDays = Named(new UpDown(Frame1), QStringLiteral("adjDays"));
    adjDays->setRange(1, 99);
    adjDays->setValue(2);
    adjDays->setBuddy(lblDays);

    grid->addWidget(optDateRange[0], 0, 0);
    grid->addWidget(optDateRange[1], 0, 1);
    grid->addWidget(optDateRange[2], 1, 0);
    auto* range = new QHBoxLayout;
    range->setSpacing(3);
    range->addWidget(dtFrom);
    range->addWidget(Named(new QLabel(QStringLiteral("to"), Frame1), QStringLiteral("lblTo")));
    range->addWidget(dtTo);
    range->addWidget(cmdRefresh[0]);
    range->addStretch(1);
    // Spans columns 1 to 3, so the row of pickers does not force the All Entries column above it
    // to its full width.
    grid->addLayout(range, 1, 1, 1, 3);
    grid->addWidget(optDateRange[3], 2, 0);
    auto* last = new QHBoxLayout;
    last->setSpacing(3);
    last->addWidget(lblDays);
    last->addWidget(adjDays);
    last->addWidget(Named(new QLabel(QStringLiteral("Days"), Frame1), QStringLiteral("lblDaysCaption")));
    last->addWidget(cmdRefresh[1]);
    last->addStretch(1);
    grid->addLayout(last, 2, 1, 1, 3);
    // The empty part of column 3 takes the spare width, which keeps the controls together at the
    // left.
    grid->setColumnStretch(3, 1);
}

// The key serves as legend and as a preview: ApplyColourSettings gives each label its group's text
// colour and shpBG the listing's background.
void Main::buildColourKey(QWidget* parent)
{
    fraColourKey = Named(new QGroupBox(QStringLiteral("Colour Key"), parent), QStringLiteral("fraColourKey"));
    auto* layout = new QVBoxLayout(fraColourKey);
    layout->setContentsMargins(6, 2, 6, 6);
    layout->setSpacing(2);
    Label7 = Named(new QLabel(QStringLiteral("Click keys below to change colours"), fraColourKey), QStringLiteral("Label7"));
    QFont italic = Label7->font();
    italic.setItalic(true);
    Label7->setFont(italic);
    layout->addWidget(Label7);

    shpBG = Named(new QFrame(fraColourKey), QStringLiteral("shpBG"));
    shpBG->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // ApplyColourSettings sets the panel's Window colour, which a plain child widget does not
    // paint unless it fills its background.
    shpBG->setAutoFillBackground(true);
    // The label under the keys takes the clicks on the panel itself.
    lblBG = Named(new QLabel(shpBG), QStringLiteral("lblBG"));
    lblBG->setToolTip(QStringLiteral("Right-click background to change the background colour of the log listing."));
    auto* keys = new QGridLayout(shpBG);
    keys->setContentsMargins(6, 4, 6, 4);
    keys->setHorizontalSpacing(8);
    keys->setVerticalSpacing(1);
    // Covers the whole three by three grid. Being created before the colour labels it lies beneath
    // them, so it gets the clicks that fall between them and in the empty last cell.
    keys->addWidget(lblBG, 0, 0, 3, 3);
    const char* names[] = {"Unknown", "Harmless", "Attack", "DoS", "Scan", "Trojan", "Outgoing", "Allowed"};
    // Unknown, Harmless, Attack on the left; DoS, Scan, Trojan in the middle;
    // Outgoing at the top right, Allowed under it.
    const int cells[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}};
    // The index is the colour group's number, the one ApplyColourSettings uses for the stored
    // colour and for lblColour. Index 4, Scan, goes to row 1, column 1. To move a label change its
    // cell, not its place in the names.
    for (int i = 0; i < 8; ++i) {
        lblColour[i] = Named(new QLabel(QString::fromLatin1(names[i]), shpBG), ArrayName("lblColour", i));
        lblColour[i]->setAlignment(Qt::AlignCenter);
        lblColour[i]->setCursor(Qt::PointingHandCursor);
        keys->addWidget(lblColour[i], cells[i][0], cells[i][1]);
    }
    layout->addWidget(shpBG);
    // Fixed in width, and no taller than its contents, so the frame does not stretch beside a
    // higher left column.
    fraColourKey->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
}

// Makes the labels so that no text can widen the window: with an ignored width and a minimum of 1
// pixel, a long file name is cut instead.
void Main::buildStatusBar(QWidget* parent)
{
    lblStatusLine = Named(new QLabel(parent), QStringLiteral("lblStatusLine"));
    lblStatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // File names and look-up answers come from outside: never markup.
    lblStatusLine->setTextFormat(Qt::PlainText);
    lblStatusLine->setMinimumWidth(1);
    lblStatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (int i = 0; i < 3; ++i) {
        lblStatus[i] = Named(new QLabel(parent), ArrayName("lblStatus", i));
        lblStatus[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        lblStatus[i]->setMinimumWidth(1);
        lblStatus[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
}

// The menu owns the new action. The object name matches the member's name, and an empty key leaves
// the action without a shortcut.
QAction* Main::addMenuAction(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

// The submenu belongs to its parent menu, so disabling it, as buildFileMenu does with mnuExport,
// closes off the entries inside it.
QMenu* Main::addSubMenu(QMenu* parent, const char* name, const QString& caption)
{
    QMenu* m = parent->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    return m;
}

// The four builders come first, because connecting needs the actions they create. buildGridPopup
// also needs flxLog, so the layout must already be built.
void Main::buildMenus()
{
    buildFileMenu();
    buildToolsMenu();
    buildHelpMenu();
    buildGridPopup();

    connect(mnuExit, &QAction::triggered, this, &Main::mnuExit_Click);
    // The refresh is handed over as a callback, so ImportPortUpdate decides when it runs.
    connect(mnuUpdate, &QAction::triggered, this, [] { ImportPortUpdate([] { RefreshListing(false); }); });
    connect(mnuOptions, &QAction::triggered, this, &Main::mnuOptions_Click);
    // The window lives only for this call, and the listing is read again only when Display returns
    // true.
    connect(mnuDNSLookup, &QAction::triggered, this, [this] {
        frmDNSLookup window(this);
        if (window.Display())
            RefreshListing(false);
    });
    connect(mnuContents, &QAction::triggered, this, &Main::mnuHelpContents_Click);
    connect(mnuSearch, &QAction::triggered, this, &Main::mnuHelpSearch_Click);
    // The analysis windows stay open beside the main window.
    connect(mnuAnalysis, &QAction::triggered, this, [this] { ShowAnalysisWindow(this); });
    connect(mnuAttack, &QAction::triggered, this, [this] { ShowAttackAnalyser(this); });
    connect(mnuScans, &QAction::triggered, this, [this] { ShowScanFinder(this); });
    connect(mnuSummary, &QAction::triggered, this, [this] { ShowActivitySummary(this); });
}

void Main::buildFileMenu()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuNewDB = addMenuAction(mnuFile, "mnuNewDB", QStringLiteral("&New Database"));
    mnuOpenDB = addMenuAction(mnuFile, "mnuOpenDB", QStringLiteral("&Select Database"));
    mnuFile->addSeparator();
    mnuImport = addMenuAction(mnuFile, "mnuImport", QStringLiteral("&Import ZoneAlarm Log"), QKeySequence(Qt::Key_F2));
    // The toolbar shows this same action, so enabling it once serves both the menu and the button.
    mnuImport->setEnabled(false);
    mnuImportAlternate = addMenuAction(mnuFile, "mnuImportAlternate", QStringLiteral("Import &Alternate ZA log"),
                                       QKeySequence(Qt::SHIFT | Qt::Key_F2));
    mnuUpdate = addMenuAction(mnuFile, "mnuUpdate", QStringLiteral("Import Port &Update"));
    mnuUpdate->setEnabled(false);
    mnuFile->addSeparator();
    mnuExport = addSubMenu(mnuFile, "mnuExport", QStringLiteral("&Export"));
    mnuExportFile = addMenuAction(mnuExport, "mnuExportFile", QStringLiteral("To &File (csv)"));
    mnuExportClip = addMenuAction(mnuExport, "mnuExportClip", QStringLiteral("To Clip&board"));
    // tbExport is a separate action that copies this state once, in buildToolBar; later changes
    // here do not reach it by themselves.
    mnuExport->setEnabled(false);
    mnuPrint = addMenuAction(mnuFile, "mnuPrint", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFile->addSeparator();
    mnuExit = addMenuAction(mnuFile, "mnuExit", QStringLiteral("E&xit"));
}

// The toolbar shares mnuAnalysis and mnuDNSLookup and puts their shortcuts in its tool tips when
// it is built. A key changed after that would leave the tip with the old one.
void Main::buildToolsMenu()
{
    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuOptions = addMenuAction(mnuTools, "mnuOptions", QStringLiteral("&Options"));
    // Works anywhere in the window, unlike plain Delete in the grid's menu, which needs the focus
    // in the grid.
    mnuPurge = addMenuAction(mnuTools, "mnuPurge", QStringLiteral("&Purge Database..."), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    mnuCompact = addMenuAction(mnuTools, "mnuCompact", QStringLiteral("&Compact Database"));
    mnuRepairDB = addMenuAction(mnuTools, "mnuRepairDB", QStringLiteral("&Repair Database"));
    mnuTools->addSeparator();
    mnuTagged = addMenuAction(mnuTools, "mnuTagged", QStringLiteral("&Tagged Addresses"), QKeySequence(Qt::Key_F7));
    mnuTools->addSeparator();
    mnuAnalysis = addMenuAction(mnuTools, "mnuAnalysis", QStringLiteral("&IP/Port Analysis"), QKeySequence(Qt::Key_F8));
    mnuAttack = addMenuAction(mnuTools, "mnuAttack", QStringLiteral("&Attack Analyser"), QKeySequence(Qt::Key_F9));
    mnuScans = addMenuAction(mnuTools, "mnuScans", QStringLiteral("&Scan Finder"), QKeySequence(Qt::SHIFT | Qt::Key_F9));
    mnuSummary = addMenuAction(mnuTools, "mnuSummary", QStringLiteral("Activity S&ummary"), QKeySequence(Qt::Key_F11));
    mnuTools->addSeparator();
    mnuDNSLookup = addMenuAction(mnuTools, "mnuDNSLookup", QStringLiteral("&Lookup all unknown DNS records"),
                                 QKeySequence(Qt::Key_F12));
}

void Main::buildHelpMenu()
{
    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuContents = addMenuAction(mnuHelp, "mnuContents", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    mnuSearch = addMenuAction(mnuHelp, "mnuSearch", QStringLiteral("&Search"));
    mnuHelp->addSeparator();
    mnuAbout = addMenuAction(mnuHelp, "mnuAbout", QStringLiteral("&About"));
}

// The grid's context menu. Its shortcut keys work while the grid has the
// focus, not in the text boxes of the report panel.
void Main::buildGridPopup()
{
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuDetails = addMenuAction(mnuPopup, "mnuDetails", QStringLiteral("&Details"));
    mnuTagSource = addMenuAction(mnuPopup, "mnuTagSource", QStringLiteral("&Tag Source Address"));
    mnuCreateReport = addSubMenu(mnuPopup, "mnuCreateReport", QStringLiteral("Create &Report"));
    mnuSourceIP = addMenuAction(mnuCreateReport, "mnuSourceIP", QStringLiteral("From &Source IP Address"));
    mnuSourcePort = addMenuAction(mnuCreateReport, "mnuSourcePort", QStringLiteral("From Source &Port"));
    mnuDestIP = addMenuAction(mnuCreateReport, "mnuDestIP", QStringLiteral("From &Destination IP Address"));
    mnuDestPort = addMenuAction(mnuCreateReport, "mnuDestPort", QStringLiteral("From Destination P&ort"));
    mnuPopup->addSeparator();
    mnuSelectAll = addMenuAction(mnuPopup, "mnuSelectAll", QStringLiteral("Select &All"));
    mnuCopy = addMenuAction(mnuPopup, "mnuCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuDelete = addMenuAction(mnuPopup, "mnuDelete", QStringLiteral("D&elete Selected Record(s)"), QKeySequence(Qt::Key_Delete));
    mnuPopup->addSeparator();
    mnuEmailReport = addMenuAction(mnuPopup, "mnuEmailReport", QStringLiteral("&Prepare Email Report"),
                                   QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuEmailReport->setEnabled(false);
    mnuPopup->addSeparator();
    mnuResetWidths = addMenuAction(mnuPopup, "mnuResetWidths", QStringLiteral("Reset Default Column &Widths"));
    mnuColourVisible = new QAction(QStringLiteral("Colour visible entries"), this);
    mnuColourVisible->setObjectName(QStringLiteral("mnuColourVisible"));
    mnuColourVisible->setVisible(false);
    // A shortcut of this kind counts only for widgets that hold the action. Being in the popup
    // menu is not enough, so each action is added to the grid as well.
    for (QAction* a : {mnuCopy, mnuDelete, mnuEmailReport}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        flxLog->addAction(a);
    }
}

// Starting a timer that is already running begins its wait anew, so quick requests merge: calls at
// 0 and 100 ms give one detailsDue at about 350 ms.
void Main::startTimer2()
{
    Timer2->start();
}

// Returns the index of the checked range button, in the numbering SaveSettings stores. The group
// is exclusive, so the direction of the search does not affect the result.
int Main::DateRangeChoice() const
{
    for (int i = 3; i >= 0; --i)
        if (optDateRange[i]->isChecked())
            return i;
    // With no button checked the answer is 0, the same as Today Only.
    return 0;
}

void Main::updateColourKeyVisibility()
{
    // In report mode the panel needs the room on narrow windows.
    const bool report = optMode[1]->isChecked();
    // Raw Log mode shows the key at any width. In Report mode, at 15 twips to the pixel, 826
    // pixels gives 12390 and shows it, while 825 gives 12375 and hides it.
    fraColourKey->setVisible(!report || PixelsToTwips(width(), this) >= ColourKeyReportWidth);
}

// Picks the toolbar's button style by comparing the window's width with the width the toolbar
// needs when its words are shown.
void Main::fitToolBarToWidth()
{
    if (!tlbMain)
        return;
    // Words beside the icons while they fit; on a narrow (or much scaled)
    // window the icons alone, so no command hides behind the overflow
    // arrow. The tool tips still name each one.
    if (m_toolBarTextWidth == 0) {
        // Measured once, with the words switched on first: in icon style the hint would be
        // smaller, and the words would come back too early. Zero means not yet measured.
        tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_toolBarTextWidth = tlbMain->sizeHint().width();
    }
    // If the words need 900 pixels, a window of 900 shows them and one of 899 shows icons alone.
    const Qt::ToolButtonStyle wanted = width() >= m_toolBarTextWidth ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    if (tlbMain->toolButtonStyle() != wanted)
        tlbMain->setToolButtonStyle(wanted);
}

// The common path for resizes and window state changes. It does nothing during start-up, so App()
// keeps its size until then, nor while minimised, when the size says nothing about the layout.
void Main::applyResizeRules()
{
    if (App().StartingUp || m_resizing || isMinimized())
        return;
    // Showing the key or changing the toolbar's style can alter the layout and bring another
    // resize; the flag stops that from running the rules again inside themselves.
    m_resizing = true;
    // The minimum size itself is kept by the window system (setMinimumSize).
    updateColourKeyVisibility();
    fitToolBarToWidth();
    // Only a normal window's size is recorded, so after maximising App() and m_normalGeometry
    // still hold the last normal one. SaveSettings writes these twips values.
    if (!isMaximized() && !isFullScreen()) {
        App().WinHeight = PixelsToTwips(height(), this);
        App().WinWidth = PixelsToTwips(width(), this);
        m_normalGeometry = geometry();
    }
    m_resizing = false;
}

// The window already has its new size when this event arrives, so the rules can read width() and
// height() directly.
void Main::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    applyResizeRules();
}

void Main::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Runs the rules for state changes too. A resize event for the same change repeats them with
    // the same result.
    if (event->type() == QEvent::WindowStateChange)
        applyResizeRules();
    // The desktop went light or dark: the defaults follow it (a colour the
    // user chose stays), and the rows repaint with them.
    const QEvent::Type type = event->type();
    const bool paletteChanged = type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange || type == QEvent::ThemeChange;
    // The flag ignores palette events that arrive while the colours are being applied, which could
    // otherwise start the work again from within.
    if (paletteChanged && !m_applyingColours && !App().StartingUp) {
        m_applyingColours = true;
        // Puts the groups back to the palette's defaults and then lays the stored colours over
        // them. It does not recolour the rows, so ColourLog must follow.
        ApplyColourSettings();
        ColourLog();
        m_applyingColours = false;
    }
}

// Saves while the grid, pickers and labels that SaveSettings reads still exist. The event is then
// accepted without asking, so closing is not refused here.
void Main::closeEvent(QCloseEvent* event)
{
    SaveSettings();
    event->accept();
}

} // namespace kestrel
