/*
 * Lets the user set the rules of an attack scan, runs FindAttackBlocks over the current log and
 * lists the blocks found in a grid. Analyse works out the period, then AttackScan copies the
 * controls into an AttackRequest and keeps the answer in m_blocks, which the grid rows refer back
 * to by index. The scan runs on the window's own thread, and its progress callback lets events
 * through, so m_running, m_stop and m_closeAfterRun carry a Stop or a close from those events to
 * the code still waiting underneath. The settings are loaded when the window is built and saved
 * when it is closed or destroyed.
 */
#include "analysis/attack_window.h"

#include "analysis/window_controls.h"
#include "analysis/window_geometry.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/window_helpers.h"
#include "core/progress_window.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "platform/date_picker.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/up_down.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

constexpr WindowGeometryKeys kAttackGeometry{keys::ActAnTop, keys::ActAnLeft, keys::ActAnWidth, keys::ActAnHeight};
// One entry per visible column; columns 0 to 2 are hidden keys and take no width from here.
const std::vector<int> kAttackColumnWidths{420, 960, 1340, 2760, 1870};   // columns 3 to 7
constexpr int kSourceCol = 5;

// Fixed 24-hour text whatever the locale, since it serves the grid as well as the time limits
// handed to the report.
QString timeText(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Reads a date as ISO, the form saveSettings writes, and failing that in the system's short
// format. The result is an invalid date when neither fits, so callers check isValid() before using
// it.
QDate settingDate(const char* key)
{
    const QString text = ReadSetting(key).trimmed();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QLocale::system().toDate(text, QLocale::ShortFormat);
    return date;
}

} // namespace

// Builds the controls, then restores the saved state, then connects the signals. As nothing is
// connected while the settings load, no slot runs on half-loaded values, and scopeChanged() has to
// be called by hand to bring the pickers into line with the loaded scope.
frmActivityAnalyser::frmActivityAnalyser(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmActivityAnalyser"));
    setWindowTitle(QStringLiteral("Attack Analyser"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    settings->setObjectName(QStringLiteral("fraSettings"));
    cmbScope = new QComboBox(settings);
    cmbScope->setObjectName(QStringLiteral("cmbScope"));
    // The order is that of AttackScope: the index is cast to it in cmdAnalyse_Click and is also
    // the number saved, so inserting or moving an item changes what a stored setting means.
    cmbScope->addItems({QStringLiteral("Last Imported"), QStringLiteral("Today Only"), QStringLiteral("Entire Database"),
                        QStringLiteral("Select Range")});
    dtFrom = new DatePicker(settings);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new DatePicker(settings);
    dtTo->setObjectName(QStringLiteral("dtTo"));

    auto* groups = new QGroupBox(QStringLiteral("Groups to exclude from analysis:"), settings);
    groups->setObjectName(QStringLiteral("fraGroups"));
    auto* groupGrid = new QGridLayout(groups);
    // The position of a name is its port class. The tick at index i becomes excludedClasses[i],
    // which ScanAttackHits looks up by a hit's portClass, and it is also the i-th character of the
    // saved setting.
    const char* names[] = {"Unknown", "Harmless", "Attack", "DoS", "Scan", "Trojan"};
    for (int i = 0; i < 6; ++i) {
        chkGroup[size_t(i)] = new QCheckBox(QLatin1String(names[i]), groups);
        chkGroup[size_t(i)]->setObjectName(QStringLiteral("chkGroup_%1").arg(i));
        // Three boxes to a row: index 4, Scan, lands in row 1, column 1. Row 2 is left for
        // Friendly.
        groupGrid->addWidget(chkGroup[size_t(i)], i / 3, i % 3);
    }
    chkFriendly = new QCheckBox(QStringLiteral("Friendly"), groups);
    chkFriendly->setObjectName(QStringLiteral("chkFriendly"));
    groupGrid->addWidget(chkFriendly, 2, 0);

    // The scan and saveSettings both take the threshold from this label's text, not from the
    // UpDown beside it.
    lblHits = new QLabel(QStringLiteral("3"), settings);
    lblHits->setObjectName(QStringLiteral("lblHits"));
    lblHits->setFrameShape(QFrame::Panel);
    lblHits->setFrameShadow(QFrame::Sunken);
    lblHits->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("999")));
    UpDown1 = new UpDown(settings);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setBuddy(lblHits);
    // Two is the least that makes sense, as ScanAttackHits gives up on a group of fewer than two
    // hits.
    UpDown1->setRange(2, 99);
    UpDown1->setValue(3);
    UpDown1->setToolTip(QStringLiteral("Min number of hits per block"));
    lblTimeframe = new QLabel(QStringLiteral("5"), settings);
    lblTimeframe->setObjectName(QStringLiteral("lblTimeframe"));
    lblTimeframe->setFrameShape(QFrame::Panel);
    lblTimeframe->setFrameShadow(QFrame::Sunken);
    lblTimeframe->setMinimumWidth(lblHits->minimumWidth());
    UpDown2 = new UpDown(settings);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->setBuddy(lblTimeframe);
    UpDown2->setRange(1, 99);
    UpDown2->setValue(5);
    UpDown2->setToolTip(QStringLiteral("Max timeframe between successive hits"));
    cmdAnalyse = AnalysisButton(settings, "cmdAnalyse", QStringLiteral("Analyse"));
    cmdStop = AnalysisButton(settings, "cmdStop", QStringLiteral("Stop"));
    // Enabled by cmdAnalyse_Click for the length of a run and disabled again after it.
    cmdStop->setEnabled(false);

    auto* scopeRow = new QHBoxLayout;
    scopeRow->addWidget(new QLabel(QStringLiteral("Scope of Analysis:"), settings));
    scopeRow->addWidget(cmbScope);
    scopeRow->addSpacing(12);
    scopeRow->addWidget(dtFrom);
    scopeRow->addWidget(new QLabel(QStringLiteral("to"), settings));
    scopeRow->addWidget(dtTo);
    scopeRow->addStretch();
    auto* numbers = new QGridLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Min Hit Threshold:"), settings), 0, 0);
    numbers->addWidget(lblHits, 0, 1);
    numbers->addWidget(UpDown1, 0, 2);
    numbers->addWidget(new QLabel(QStringLiteral("Max Timeframe:"), settings), 1, 0);
    numbers->addWidget(lblTimeframe, 1, 1);
    numbers->addWidget(UpDown2, 1, 2);
    numbers->addWidget(new QLabel(QStringLiteral("minutes"), settings), 1, 3);
    auto* runButtons = new QVBoxLayout;
    runButtons->addWidget(cmdAnalyse);
    runButtons->addWidget(cmdStop);
    runButtons->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(groups);
    middle->addSpacing(12);
    middle->addLayout(numbers);
    middle->addStretch();
    middle->addLayout(runButtons);
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addLayout(scopeRow);
    settingsLayout->addLayout(middle);

    fraProgress = new QFrame(this);
    fraProgress->setObjectName(QStringLiteral("fraProgress"));
    auto* dots = new QHBoxLayout(fraProgress);
    dots->setContentsMargins(0, 0, 0, 0);
    dots->setSpacing(2);
    for (int i = 0; i < DotCount; ++i) {
        P1[size_t(i)] = new ProgressDot(fraProgress);
        P1[size_t(i)]->setObjectName(QStringLiteral("P1_%1").arg(i));
        dots->addWidget(P1[size_t(i)]);
    }
    fraProgress->hide();

    fraResults = new QGroupBox(QStringLiteral("Results"), this);
    fraResults->setObjectName(QStringLiteral("fraResults"));
    flxResults = new FlexGrid(fraResults);
    flxResults->setObjectName(QStringLiteral("flxResults"));
    auto* resultsLayout = new QVBoxLayout(fraResults);
    resultsLayout->addWidget(flxResults);
    lblSample = SampleNoteLabel(fraResults);
    resultsLayout->addWidget(lblSample);

    cmdHelp = AnalysisButton(this, "cmdHelp", QStringLiteral("Help"));
    cmdClose = AnalysisButton(this, "cmdClose", QStringLiteral("Close"));
    auto* progressRow = new QHBoxLayout;
    progressRow->addStretch();
    progressRow->addWidget(fraProgress);
    progressRow->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdHelp);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settings);
    layout->addLayout(progressRow);
    layout->addWidget(fraResults, 1);
    layout->addLayout(bottom);

    // The designed least size, or more where the font needs it: a layout
    // squeezed below its own minimum would cut the captions.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(TwipsToPixels(8025, this), TwipsToPixels(6045, this))));
    // Wide enough at first for the five columns' designed widths.
    resize(minimumSize().expandedTo(QSize(TwipsToPixels(8700, this), TwipsToPixels(7200, this))));
    // Has to follow resize(), which would otherwise undo the restored size.
    RestoreWindowGeometry(*this, kAttackGeometry);
    SetUpGrid();
    LoadSettings();
    scopeChanged();

    connect(cmbScope, &QComboBox::currentIndexChanged, this, &frmActivityAnalyser::scopeChanged);
    connect(dtFrom, &QDateEdit::dateChanged, this, &frmActivityAnalyser::pickerChanged);
    connect(dtTo, &QDateEdit::dateChanged, this, &frmActivityAnalyser::pickerChanged);
    connect(cmdAnalyse, &QPushButton::clicked, this, &frmActivityAnalyser::cmdAnalyse_Click);
    // Sets a flag and nothing more. The scan sees it when it next reports progress, which is at
    // each new date and after every 65536 rows, so a stop is not immediate.
    connect(cmdStop, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(flxResults, &FlexGrid::headerClicked, this, &frmActivityAnalyser::titleClicked);
    connect(flxResults, &FlexGrid::cellDoubleClicked, this, [this](int row, int) { rowDoubleClicked(row); });
    connect(flxResults, &FlexGrid::mouseMovedOver, this, [this](int row, int col) {
        // A text wider than its column shows whole as the tool tip.
        QString tip;
        if (row >= 1 && col >= 3) {
            const QString text = flxResults->textMatrix(row, col);
            if (flxResults->fontMetrics().horizontalAdvance(text) + 8 > flxResults->columnWidth(col))
                tip = text;
        }
        // Set for short texts too: the empty tip replaces the one left by the cell before.
        flxResults->setToolTipText(tip);
    });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpTopic::AttackAnalyser); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// Covers a window destroyed without a close event, as when its parent goes. The child controls
// still exist here, since QWidget's own destructor deletes them later, so their values can still
// be read.
frmActivityAnalyser::~frmActivityAnalyser()
{
    if (!m_settingsSaved)
        saveSettings();
}

// Puts the grid in its empty state, both at the start and before each run. The hidden columns are
// 0, the day number of the date, 1, the sort key of the source, and 2, the block's index in
// m_blocks; AttackScan fills them and the click handlers read them.
void frmActivityAnalyser::SetUpGrid()
{
    flxResults->setCols(8);
    flxResults->clearRows();
    // The title row and one blank row, which showNoResults writes into.
    flxResults->setRows(2);
    const char* titles[] = {"", "", "", "Hits", "Date", "Source", "Host", "Between"};
    for (int c = 0; c < 8; ++c)
        flxResults->setTextMatrix(0, c, QLatin1String(titles[c]));
    for (int c = 0; c < 3; ++c) {
        flxResults->setColWidth(c, 0);
        flxResults->setColResizable(c, false);
    }
    ApplyColumnWidths(*flxResults, ReadSetting(keys::ActAnColWidths), 3, kAttackColumnWidths);
    for (int c = 3; c < 8; ++c)
        flxResults->setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    flxResults->setColResizable(3, false);
}

void frmActivityAnalyser::LoadSettings()
{
    // Each value on its own: an unreadable one leaves the designed state.
    bool ok = false;
    const int scope = ReadSettingOrDefault(keys::Section, QLatin1String(keys::ActAnScope)).trimmed().toInt(&ok);
    if (ok && scope >= 0 && scope < cmbScope->count())
        cmbScope->setCurrentIndex(scope);
    const QDate today = QDate::currentDate();
    dtFrom->setDate(today);
    dtTo->setDate(today);
    // The saved range is read back for the Select Range scope alone; with another scope both
    // pickers start at today.
    if (cmbScope->currentIndex() == int(AttackScope::SelectRange)) {
        const QDate from = settingDate(keys::ActAnFrom), to = settingDate(keys::ActAnTo);
        if (from.isValid())
            dtFrom->setDate(from);
        if (to.isValid())
            dtTo->setDate(to);
    }
    const QString excluded = ReadSettingOrDefault(keys::Section, QLatin1String(keys::ActAnExc));
    // One character per group, so "010000" ticks Harmless alone. A text that is too short leaves
    // the remaining boxes as they were built.
    for (int i = 0; i < 6 && i < excluded.size(); ++i)
        chkGroup[size_t(i)]->setChecked(excluded[i] == QLatin1Char('1'));
    chkFriendly->setChecked(ReadSettingOrDefault(keys::Section, QLatin1String(keys::ActAnFriendly)).trimmed() == QLatin1String("1"));
    const int hits = ReadSettingOrDefault(keys::Section, QLatin1String(keys::ActAnHits)).trimmed().toInt(&ok);
    if (ok)
        UpDown1->setValue(hits);
    const int gap = ReadSettingOrDefault(keys::Section, QLatin1String(keys::ActAnTF)).trimmed().toInt(&ok);
    if (ok)
        UpDown2->setValue(gap);
}

void frmActivityAnalyser::saveSettings()
{
    // Each write on its own: one that fails does not keep the others back.
    const auto write = [](const char* key, const QString& value) {
        try {
            WriteSetting(key, value);
        } catch (...) {
        }
    };
    write(keys::ActAnScope, QString::number(cmbScope->currentIndex()));
    // Under another scope the pickers hold no chosen range, so the dates stored earlier are left
    // as they are.
    if (cmbScope->currentIndex() == int(AttackScope::SelectRange)) {
        write(keys::ActAnFrom, dtFrom->date().toString(Qt::ISODate));
        write(keys::ActAnTo, dtTo->date().toString(Qt::ISODate));
    }
    QString excluded;
    for (QCheckBox* box : chkGroup)
        excluded += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    write(keys::ActAnExc, excluded);
    write(keys::ActAnFriendly, chkFriendly->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    write(keys::ActAnHits, lblHits->text());
    write(keys::ActAnTF, lblTimeframe->text());
    // The size of a maximized, minimized or full-screen window is not one to restore. The return
    // skips the column widths as well, which is why the scan's own settings are written before it.
    if (isMaximized() || isMinimized() || isFullScreen())
        return;
    SaveWindowGeometry(*this, kAttackGeometry);
    write(keys::ActAnColWidths, JoinColumnWidths(*flxResults, 3, 7));
}

void frmActivityAnalyser::scopeChanged()
{
    const bool range = cmbScope->currentIndex() == int(AttackScope::SelectRange);
    dtFrom->setEnabled(range);
    dtTo->setEnabled(range);
}

// Keeps From no later than To, because FindAttackBlocks returns nothing for a reversed period.
// Moving From past To pulls To along, and moving To before From sets it back to From. The
// setDate() call can bring the signal here a second time, when the dates are equal and nothing
// more happens.
void frmActivityAnalyser::pickerChanged()
{
    if (dtTo->date() < dtFrom->date())
        dtTo->setDate(dtFrom->date());
}

// Turns the scope into m_period, then holds the buttons and the cursor in their running state
// around AttackScan. The period is worked out afresh for each run, so Today Only follows the date
// in a window left open overnight.
void frmActivityAnalyser::cmdAnalyse_Click()
{
    // Events are handled during a scan, so a second run could otherwise begin inside the first and
    // clear m_blocks under it.
    if (m_running)
        return;
    const int scope = cmbScope->currentIndex();
    // With no scope selected the index is -1 and m_period keeps its previous value.
    if (scope >= 0) {
        const QDate today = QDate::currentDate();
        QDate firstNew;
        if (scope == int(AttackScope::LastImported)) {
            const QVariant value = GetDBSetting(App().CurrentLog, QStringLiteral("FirstNew"), QVariant());
            firstNew = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
            // A log with no usable FirstNew is scanned from the same early date as Entire
            // Database.
            if (!firstNew.isValid())
                firstNew = QDate(1980, 1, 1);
        }
        m_period = PeriodOfScope(AttackScope(scope), today, firstNew, {dtFrom->date(), dtTo->date()});
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cmdAnalyse->setEnabled(false);
    cmdStop->setEnabled(true);
    AttackScan();
    // Cleared after the run, so that a Stop ends just the scan it was pressed in.
    m_stop = false;
    cmdAnalyse->setEnabled(true);
    cmdStop->setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
    // Carries out a close that closeEvent put off. It stays the last step because the window
    // deletes itself on closing.
    if (m_closeAfterRun)
        close();
}

// Needs the blank row SetUpGrid leaves, so it is called before any clearRows() that follows. The
// row's hidden columns stay empty, by which rowDoubleClicked knows it from a result.
void frmActivityAnalyser::showNoResults()
{
    flxResults->setTextMatrix(1, kSourceCol, QStringLiteral("No results"));
}

// Runs one scan over m_period with the rules as the controls show them, and fills the grid. A
// stopped scan still lists the blocks of the days finished before the stop; a day broken off
// halfway adds none.
void frmActivityAnalyser::AttackScan()
{
    SetUpGrid();
    UpdateSampleNote(lblSample);
    m_blocks.clear();
    // Makes the first title click after a run sort ascending.
    m_lastSorted = 0;
    if (!Db().LogLoaded()) {
        showNoResults();
        return;
    }
    AttackRequest request;
    request.table = App().CurrentLog;
    request.from = m_period.from;
    request.to = m_period.to;
    request.rules.minHits = int(Val(lblHits->text()));
    request.rules.maxGapMinutes = int(Val(lblTimeframe->text()));
    for (size_t i = 0; i < chkGroup.size(); ++i)
        request.rules.excludedClasses[i] = chkGroup[i]->isChecked();
    request.friendly = chkFriendly->isChecked() ? FriendlyAddresses::LeaveOut : FriendlyAddresses::Include;

    // Set before the first event can be let through, since closeEvent and cmdAnalyse_Click rely on
    // it.
    m_running = true;
    // Puts out the dots of the previous run before the strip is shown.
    Progress(0, 10);
    fraProgress->show();
    {
        // The progress lets events through for Stop: the busy state keeps
        // the main window's commands (a compaction, another file), the
        // listing's fill steps and the timed import out of the scan.
        const BusyBeside busy(this);
        try {
            m_blocks = FindAttackBlocks(Db().connection(), request, [this](qint64 done, qint64 total) {
                Progress(done, total);
                // XXX: re-enters the event loop inside the scan; a scan in time slices would need no busy state.
                QCoreApplication::processEvents();
                // False ends the scan, and FindAttackBlocks then returns what it has so far.
                return !m_stop;
            });
        } catch (const DbError& e) {
            // m_blocks was cleared above and the failed call assigned nothing, so after the report
            // the grid says "No results".
            ReportError(QStringLiteral("AttackScan"), e);
        }
    }
    m_running = false;
    fraProgress->hide();
    if (m_blocks.empty()) {
        showNoResults();
        return;
    }
    flxResults->setRedraw(false);
    flxResults->clearRows();
    const QLocale locale = QLocale::system();
    const QDate epoch(1970, 1, 1);
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        const AttackBlock& b = m_blocks[i];
        // The tab-separated fields follow the column order of SetUpGrid, the three hidden keys
        // first. The date goes in twice: as days since 1970, 19723 for 1 January 2024, to sort by,
        // and in the system's short format to read. The index i ties the row to its block however
        // the grid is sorted later.
        const QString row = QString::number(epoch.daysTo(b.date)) + QLatin1Char('\t') + sourceSortText(b)
            + QLatin1Char('\t') + QString::number(i) + QLatin1Char('\t')
            + QString::number(b.hits) + QLatin1Char('\t') + locale.toString(b.date, QLocale::ShortFormat) + QLatin1Char('\t')
            + b.source + QLatin1Char('\t') + b.host + QLatin1Char('\t') + timeText(b.start) + QStringLiteral(" - ")
            + timeText(b.end);
        flxResults->addItem(row);
    }
    flxResults->sortByColumn(3, FlexGrid::SortKind::NumericDescending);
    flxResults->setRedraw(true);
}

// The hidden key a title click sorts the sources by: the IPv4 number / 1000,
// or for IPv6 a text of the address's 32 hex digits, which sorts after every
// number and, being of one width, in numeric order among itself.
QString frmActivityAnalyser::sourceSortText(const AttackBlock& b)
{
    // For example, 3232235777 gives "3232235.777".
    if (b.sourceKey.family == 0)
        return QString::number(b.sourceNumber / 1000, 'f', 3);
    // Both halves are padded to 16 digits: without the zeros a low half of 1 would make a shorter
    // text, and the order by text would no longer be the order by value.
    return QStringLiteral("v6:%1%2").arg(b.sourceKey.high, 16, 16, QLatin1Char('0')).arg(b.sourceKey.low, 16, 16, QLatin1Char('0'));
}

// Shows x of m steps as a row of lit dots, touching just those that change. m_lastLit is the dot
// reached by the previous call.
void frmActivityAnalyser::Progress(qint64 x, qint64 m)
{
    if (!isVisible() || m <= 0)
        return;
    // Ranges from 0 to 25, so P1 needs at least 26 dots. Three steps of 10 give 75 / 10 = 7, and
    // five of 10 give 12.
    const int k = int(25 * std::clamp<qint64>(x, 0, m) / m);
    if (k < m_lastLit) {
        for (int i = k; i <= m_lastLit; ++i)
            P1[size_t(i)]->setLit(false);
    } else if (k > m_lastLit) {
        // Starts at m_lastLit itself, not one past it: after a reset m_lastLit is 0 while dot 0 is
        // dark, so going from 0 to 7 has to light dot 0 too.
        for (int i = m_lastLit; i <= k; ++i)
            P1[size_t(i)]->setLit(true);
    }
    m_lastLit = k;
}

// Sorts by the clicked title, ascending at first and descending when the same title is clicked
// again. The descending sort resets m_lastSorted to 0, so a third click ascends once more. The
// rows move but m_blocks does not.
void frmActivityAnalyser::titleClicked(int col)
{
    if (m_blocks.empty() || col < 3 || col >= flxResults->cols())
        return;
    const bool descending = m_lastSorted == col;
    m_lastSorted = descending ? 0 : col;
    // Dates and addresses sort by value through their hidden keys.
    const int key = col == 4 ? 0 : col == kSourceCol ? 1 : col;
    flxResults->sortByColumn(key, descending ? FlexGrid::SortKind::GenericDescending : FlexGrid::SortKind::GenericAscending);
}

// Opens a report on the entries behind a block: its source, its day, and the time from its first
// to its last counted hit. One date serves as both ends of the range because a block does not
// cross midnight.
void frmActivityAnalyser::rowDoubleClicked(int row)
{
    // Passes over the title row and the "No results" row, whose hidden date key is empty.
    if (row < 1 || flxResults->textMatrix(row, 0).isEmpty())
        return;
    bool ok = false;
    // The grid may have been sorted since it was filled, so the block is found by the stored index
    // and not by the row number.
    const int index = flxResults->textMatrix(row, 2).toInt(&ok);
    if (!ok || index < 0 || index >= int(m_blocks.size()))
        return;
    const AttackBlock& block = m_blocks[size_t(index)];
    OneValueReport request;
    request.page = ReportPanel::DateTimePage;
    request.sourceIP = block.source;
    request.dateRange = true;
    request.dateFrom = block.date;
    request.dateTo = block.date;
    request.timeFrom = timeText(block.start);
    request.timeTo = timeText(block.end);
    ReportFromValues(request);
}

// A close during a run is refused and remembered. Accepting it would delete the window, through
// WA_DeleteOnClose, while AttackScan still uses its members.
void frmActivityAnalyser::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run is still on the stack of this window's own Analyse: stop
        // it, and close once it has returned.
        m_stop = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    saveSettings();
    // Keeps the destructor from saving a second time.
    m_settingsSaved = true;
    QWidget::closeEvent(event);
}

void frmActivityAnalyser::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(*this, event))
        QWidget::keyPressEvent(event);
}

frmActivityAnalyser* ShowAttackAnalyser(QWidget* owner)
{
    return ShowSingleWindow<frmActivityAnalyser>(owner);
}

} // namespace kestrel
