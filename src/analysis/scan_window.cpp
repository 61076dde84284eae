/*
 * Lets the user set the rules of a scan search, runs it over the loaded log and lists the scans
 * found, with commands that act on the selected one. Analyse works out the period and runs
 * FindPortScans, which hands its result to m_result; fillGrid writes one row per scan, and the
 * hidden index column leads from a row back to its scan however the grid is sorted. The run
 * happens on the window's own thread and lets events through, so m_running, m_stop and
 * m_closeAfterRun keep a second run, Stop and closing in order. Settings are read before the
 * signals are connected and written back once, on closing or at the latest in the destructor.
 */
#include "analysis/scan_window.h"

#include "address/host_lookup.h"
#include "address/tag_dialog.h"
#include "analysis/window_controls.h"
#include "analysis/window_geometry.h"
#include "browser/grid_commands.h"
#include "browser/listing_host.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "core/progress_window.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "investigation/abuse_report_commands.h"
#include "investigation/entry_details.h"
#include "platform/date_picker.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/statement_text.h"
#include "platform/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrel {

namespace {

constexpr WindowGeometryKeys kScanGeometry{keys::ScanTop, keys::ScanLeft, keys::ScanWidth, keys::ScanHeight};
// Level .. Explanation; the numbers beside the source, where the eye
// looks first.
const std::vector<int> kScanColumnWidths{480, 1000, 1350, 520, 520, 760, 640, 1300, 1300, 9000};

// Takes an ISO date first and then the system's short format. A text that is neither gives an
// invalid date, so callers must test isValid before using it.
QDate scanSettingDate(const char* key)
{
    const QString text = ReadSetting(key).trimmed();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        date = QLocale::system().toDate(text, QLocale::ShortFormat);
    return date;
}

QSpinBox* ruleBox(QWidget* parent, const char* name, int low, int high, const QString& tip)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    // The range is also the test LoadSettings applies to a stored number, so changing these limits
    // changes which stored values are still accepted.
    box->setRange(low, high);
    box->setToolTip(tip);
    box->setAccelerated(true);
    return box;
}

QString stampText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sorts addresses by value whatever their family, as text: a letter first
// keeps the grid from reading the key as a number.
QString sourceSortKey(const QString& source)
{
    const IPSortKey key = SortKeyOf(source);
    // Both halves are padded to 16 hex digits because the key is compared as text: unpadded, 256
    // ("100") would sort before 255 ("ff"). The family comes first and so keeps the two kinds of
    // address apart.
    return QStringLiteral("k%1%2%3").arg(key.family).arg(key.high, 16, 16, QLatin1Char('0')).arg(key.low, 16, 16, QLatin1Char('0'));
}

// Reads only names already stored in IPLookup, since it runs at every change of selection; asking
// for a name is left to lookUpHost. The result is empty when no log is loaded, when the address
// has no row or when the query fails. Of several rows for one address, the one with the lowest ID
// counts.
QString cachedHostName(const QString& address)
{
    if (!Db().LogLoaded())
        return {};
    try {
        Statement host = Db().connection().prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
        host.bind(1, address);
        return host.step() ? host.columnText(0) : QString();
    } catch (const DbError&) {
        return {};
    }
}

} // namespace

// Builds the controls, then the layout, then restores the geometry and the settings, and connects
// the signals last. Setting the stored values therefore runs no handler, which is why scopeChanged
// and selectionChanged are called by hand before the connections are made.
frmScanFinder::frmScanFinder(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmScanFinder"));
    setWindowTitle(QStringLiteral("Scan Finder"));
    // Closing the window also destroys it, so anything to be kept must be written in closeEvent or
    // the destructor.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* settings = new QGroupBox(QStringLiteral("Settings"), this);
    settings->setObjectName(QStringLiteral("fraSettings"));
    cmbScope = new QComboBox(settings);
    cmbScope->setObjectName(QStringLiteral("cmbScope"));
    // The position of each entry is cast to AttackScope and stored as the scope setting. A new or
    // moved entry must keep in step with that enum.
    cmbScope->addItems({QStringLiteral("Last Imported"), QStringLiteral("Today Only"), QStringLiteral("Entire Database"),
                        QStringLiteral("Select Range")});
    dtFrom = new DatePicker(settings);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo = new DatePicker(settings);
    dtTo->setObjectName(QStringLiteral("dtTo"));

    // The gap and the slow gap share one range, 1 to 604800 seconds, so that either box can take
    // the other's value when the two are kept in order.
    txtGap = ruleBox(settings, "txtGap", 1, 604800, QStringLiteral("Largest gap between two hits of one episode"));
    txtPorts = ruleBox(settings, "txtPorts", 2, 65536, QStringLiteral("Distinct ports in one episode that make a port scan"));
    txtHosts = ruleBox(settings, "txtHosts", 2, 1000000, QStringLiteral("Addresses one port is tried on that make a sweep"));
    txtSlowGap = ruleBox(settings, "txtSlowGap", 1, 604800, QStringLiteral("Largest gap between two hits of a slow episode"));
    txtSlowPorts = ruleBox(settings, "txtSlowPorts", 2, 65536, QStringLiteral("Distinct ports in a slow episode that make a slow scan"));
    chkFriendly = new QCheckBox(QStringLiteral("Leave out &friendly sources"), settings);
    chkFriendly->setObjectName(QStringLiteral("chkFriendly"));
    cmdAnalyse = AnalysisButton(settings, "cmdAnalyse", QStringLiteral("&Analyse"));
    cmdStop = AnalysisButton(settings, "cmdStop", QStringLiteral("S&top"));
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
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, settings);
        l->setBuddy(buddy);
        return l;
    };
    numbers->addWidget(label(QStringLiteral("&Gap between hits:"), txtGap), 0, 0);
    numbers->addWidget(txtGap, 0, 1);
    numbers->addWidget(new QLabel(QStringLiteral("seconds"), settings), 0, 2);
    numbers->addWidget(label(QStringLiteral("Port scan from:"), txtPorts), 1, 0);
    numbers->addWidget(txtPorts, 1, 1);
    numbers->addWidget(new QLabel(QStringLiteral("ports"), settings), 1, 2);
    numbers->addWidget(label(QStringLiteral("Sweep from:"), txtHosts), 2, 0);
    numbers->addWidget(txtHosts, 2, 1);
    numbers->addWidget(new QLabel(QStringLiteral("addresses"), settings), 2, 2);
    // Column 3 holds nothing but space: it parts the rules for short episodes in columns 0 to 2
    // from those for slow ones in columns 4 to 6.
    numbers->setColumnMinimumWidth(3, 18);
    numbers->addWidget(label(QStringLiteral("Slow scan gap:"), txtSlowGap), 0, 4);
    numbers->addWidget(txtSlowGap, 0, 5);
    numbers->addWidget(new QLabel(QStringLiteral("seconds"), settings), 0, 6);
    numbers->addWidget(label(QStringLiteral("Slow scan from:"), txtSlowPorts), 1, 4);
    numbers->addWidget(txtSlowPorts, 1, 5);
    numbers->addWidget(new QLabel(QStringLiteral("ports"), settings), 1, 6);
    numbers->addWidget(chkFriendly, 2, 4, 1, 3);
    auto* runButtons = new QVBoxLayout;
    runButtons->addWidget(cmdAnalyse);
    runButtons->addWidget(cmdStop);
    runButtons->addStretch();
    auto* middle = new QHBoxLayout;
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
    // Progress lights the dots by index from 0 to 25, so DotCount must not fall below 26.
    for (int i = 0; i < DotCount; ++i) {
        P1[size_t(i)] = new ProgressDot(fraProgress);
        P1[size_t(i)]->setObjectName(QStringLiteral("P1_%1").arg(i));
        dots->addWidget(P1[size_t(i)]);
    }
    fraProgress->hide();

    fraResults = new QGroupBox(QStringLiteral("Scans"), this);
    fraResults->setObjectName(QStringLiteral("fraResults"));
    flxResults = new FlexGrid(fraResults);
    flxResults->setObjectName(QStringLiteral("flxResults"));
    lblNoise = new QLabel(fraResults);
    lblNoise->setObjectName(QStringLiteral("lblNoise"));
    lblSample = SampleNoteLabel(fraResults);
    lblExplanation = new QLabel(fraResults);
    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);
    // Plain text keeps names and sentences that come from the data from being read as rich text by
    // the label.
    lblExplanation->setTextFormat(Qt::PlainText);
    lblHost = new QLabel(fraResults);
    lblHost->setObjectName(QStringLiteral("lblHost"));
    lblHost->setTextFormat(Qt::PlainText);
    lblHost->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdReport = AnalysisButton(fraResults, "cmdReport", QStringLiteral("Show &Entries"));
    cmdReport->setToolTip(QStringLiteral("List the scan's entries in the main window (or double-click the scan)."));
    cmdTag = AnalysisButton(fraResults, "cmdTag", QStringLiteral("Tag &Source..."));
    cmdAbuse = AnalysisButton(fraResults, "cmdAbuse", QStringLiteral("Abuse &Report..."));
    cmdLookup = AnalysisButton(fraResults, "cmdLookup", QStringLiteral("&Look Up Host Name"));
    auto* scanButtons = new QHBoxLayout;
    scanButtons->addWidget(cmdReport);
    scanButtons->addWidget(cmdTag);
    scanButtons->addWidget(cmdAbuse);
    scanButtons->addWidget(cmdLookup);
    scanButtons->addWidget(lblHost, 1);
    auto* resultsLayout = new QVBoxLayout(fraResults);
    resultsLayout->addWidget(flxResults, 1);
    resultsLayout->addWidget(lblExplanation);
    resultsLayout->addLayout(scanButtons);
    resultsLayout->addWidget(lblNoise);
    resultsLayout->addWidget(lblSample);

    cmdHelp = AnalysisButton(this, "cmdHelp", QStringLiteral("&Help"));
    cmdClose = AnalysisButton(this, "cmdClose", QStringLiteral("&Close"));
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

    // The minimum is the larger of what the layout needs and a fixed size, in each direction. The
    // default size is set before the stored geometry is restored, so that the stored one has the
    // last word.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(TwipsToPixels(9000, this), TwipsToPixels(6800, this))));
    resize(minimumSize().expandedTo(QSize(TwipsToPixels(14500, this), TwipsToPixels(8400, this))));
    RestoreWindowGeometry(*this, kScanGeometry);
    SetUpGrid();
    LoadSettings();
    scopeChanged();
    selectionChanged();

    connect(cmbScope, &QComboBox::currentIndexChanged, this, &frmScanFinder::scopeChanged);
    connect(dtFrom, &QDateEdit::dateChanged, this, &frmScanFinder::pickerChanged);
    connect(dtTo, &QDateEdit::dateChanged, this, &frmScanFinder::pickerChanged);
    // A slow episode holds the short ones: its gap is never the shorter.
    connect(txtGap, &QSpinBox::valueChanged, this, [this](int gap) {
        // The two gap handlers cannot chase each other, because each acts only on a strict
        // difference. Raising the gap from 5 to 4000 with a slow gap of 3600 sets the slow gap to
        // 4000; its handler then finds the two equal and does nothing.
        if (txtSlowGap->value() < gap)
            txtSlowGap->setValue(gap);
    });
    connect(txtSlowGap, &QSpinBox::valueChanged, this, [this](int gap) {
        if (txtGap->value() > gap)
            txtGap->setValue(gap);
    });
    connect(cmdAnalyse, &QPushButton::clicked, this, &frmScanFinder::cmdAnalyse_Click);
    // Stop only sets a flag. The run reads it the next time it reports progress and ends there,
    // keeping the scans of the episodes already over.
    connect(cmdStop, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(flxResults, &FlexGrid::headerClicked, this, &frmScanFinder::titleClicked);
    connect(flxResults, &FlexGrid::cellClicked, this, [this](int, int) { selectionChanged(); });
    connect(flxResults, &FlexGrid::keyPressed, this, [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            flxResults->swallowKey();
            showEntries();
            return;
        }
        // Queued, so that the selection is read after the grid has finished with the key and not
        // while the signal is still being handled. An arrow key may move the row only then.
        QMetaObject::invokeMethod(this, &frmScanFinder::selectionChanged, Qt::QueuedConnection);
    });
    connect(flxResults, &FlexGrid::cellDoubleClicked, this, [this](int row, int) {
        // Row 0 holds the titles, so a double-click there must not open a listing.
        if (row >= 1)
            showEntries();
    });
    connect(flxResults, &FlexGrid::mouseMovedOver, this, [this](int row, int col) {
        // A text wider than its column shows whole as the tool tip.
        QString tip;
        if (row >= 1 && col >= ColLevel) {
            const QString text = flxResults->textMatrix(row, col);
            // The 8 pixels allow for the space a cell keeps beside its text. When the text fits,
            // the tip stays empty, and setting it takes away the tip of the cell left before.
            if (flxResults->fontMetrics().horizontalAdvance(text) + 8 > flxResults->columnWidth(col))
                tip = text;
        }
        flxResults->setToolTipText(tip);
    });
    connect(cmdReport, &QPushButton::clicked, this, &frmScanFinder::showEntries);
    connect(cmdTag, &QPushButton::clicked, this, &frmScanFinder::tagSource);
    connect(cmdAbuse, &QPushButton::clicked, this, &frmScanFinder::composeAbuseReport);
    connect(cmdLookup, &QPushButton::clicked, this, &frmScanFinder::lookUpHost);
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpTopic::ScanFinder); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// Covers a window destroyed without a close event, as when its owner is deleted. The child
// controls still exist here, since the base class deletes them only after this body has run.
frmScanFinder::~frmScanFinder()
{
    if (!m_settingsSaved)
        saveSettings();
}

// Puts the grid into its empty state: the title row and one blank row. fillGrid relies on that
// blank row 1 for its message when there is nothing to list.
void frmScanFinder::SetUpGrid()
{
    flxResults->setCols(ColumnCount);
    flxResults->clearRows();
    flxResults->setRows(2);
    // One title for each column in the order of the column enum, the first two blank for the
    // hidden columns. The loop reads ColumnCount entries, so a new column needs a title here, a
    // cell in fillGrid and a width in kScanColumnWidths.
    const char* titles[] = {"", "", "Level", "Kind", "Source", "Hits", "Ports", "Addresses", "Flags", "First", "Last", "Explanation"};
    for (int c = 0; c < ColumnCount; ++c)
        flxResults->setTextMatrix(0, c, QLatin1String(titles[c]));
    // The sort key and the scan's index travel with the row but are not for the eye. Width 0 hides
    // them, and fixing the width keeps the user from dragging them open.
    for (int c = ColSourceKey; c <= ColIndex; ++c) {
        flxResults->setColWidth(c, 0);
        flxResults->setColResizable(c, false);
    }
    ApplyColumnWidths(*flxResults, ReadSetting(keys::ScanColWidths), ColLevel, kScanColumnWidths);
    for (int c = ColLevel; c < ColumnCount; ++c)
        flxResults->setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    for (int c : {ColLevel, ColHits, ColPorts, ColAddresses})
        flxResults->setColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

void frmScanFinder::LoadSettings()
{
    // Each value on its own: an unreadable one leaves the default.
    bool ok = false;
    // A scope that is no number or lies outside the list leaves the combo box as it was built.
    const int scope = ReadSettingOrDefault(keys::Section, QLatin1String(keys::ScanScope)).trimmed().toInt(&ok);
    if (ok && scope >= 0 && scope < cmbScope->count())
        cmbScope->setCurrentIndex(scope);
    const QDate today = QDate::currentDate();
    dtFrom->setDate(today);
    dtTo->setDate(today);
    // The stored dates matter only for a chosen range. With other scopes both pickers stay on
    // today, the value they were given just above.
    if (cmbScope->currentIndex() == int(AttackScope::SelectRange)) {
        const QDate from = scanSettingDate(keys::ScanFrom), to = scanSettingDate(keys::ScanTo);
        if (from.isValid())
            dtFrom->setDate(from);
        if (to.isValid())
            dtTo->setDate(to);
    }
    const ScanRules defaults;
    const struct {
        QSpinBox* box;
        const char* key;
        int fallback;
    } numbers[] = {
        {txtSlowGap, keys::ScanSlowGap, defaults.slowGapSeconds},   // before the gap, which it must not undercut
        {txtGap, keys::ScanGap, defaults.gapSeconds},
        {txtPorts, keys::ScanPorts, defaults.minPorts},
        {txtHosts, keys::ScanHosts, defaults.minHosts},
        {txtSlowPorts, keys::ScanSlowPorts, defaults.slowMinPorts},
    };
    for (const auto& n : numbers) {
        const int value = ReadSettingOrDefault(keys::Section, QLatin1String(n.key)).trimmed().toInt(&ok);
        // A value outside the box's range gives the default rather than the nearest limit setValue
        // would pick: a stored 1 for the ports of a scan, where the box begins at 2, becomes 15
        // and not 2.
        n.box->setValue(ok && value >= n.box->minimum() && value <= n.box->maximum() ? value : n.fallback);
    }
    chkFriendly->setChecked(ReadSettingOrDefault(keys::Section, QLatin1String(keys::ScanFriendly)).trimmed() == QLatin1String("1"));
}

void frmScanFinder::saveSettings()
{
    // Each write on its own: one that fails does not keep the others back.
    const auto write = [](const char* key, const QString& value) {
        try {
            // No exception may get out of here, because the destructor calls this method too, and
            // one leaving a destructor ends the program.
            WriteSetting(key, value);
        } catch (...) {
        }
    };
    write(keys::ScanScope, QString::number(cmbScope->currentIndex()));
    // With another scope the dates are not written, so the range stored last is still there when
    // the user returns to it.
    if (cmbScope->currentIndex() == int(AttackScope::SelectRange)) {
        write(keys::ScanFrom, dtFrom->date().toString(Qt::ISODate));
        write(keys::ScanTo, dtTo->date().toString(Qt::ISODate));
    }
    write(keys::ScanGap, QString::number(txtGap->value()));
    write(keys::ScanPorts, QString::number(txtPorts->value()));
    write(keys::ScanHosts, QString::number(txtHosts->value()));
    write(keys::ScanSlowGap, QString::number(txtSlowGap->value()));
    write(keys::ScanSlowPorts, QString::number(txtSlowPorts->value()));
    write(keys::ScanFriendly, chkFriendly->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // In these states the size is not one the user chose for the normal window. Neither the
    // geometry nor the column widths are written, and the values stored earlier stay.
    if (isMaximized() || isMinimized() || isFullScreen())
        return;
    SaveWindowGeometry(*this, kScanGeometry);
    write(keys::ScanColWidths, JoinColumnWidths(*flxResults, ColLevel, ColumnCount - 1));
}

void frmScanFinder::scopeChanged()
{
    const bool range = cmbScope->currentIndex() == int(AttackScope::SelectRange);
    dtFrom->setEnabled(range);
    dtTo->setEnabled(range);
}

void frmScanFinder::pickerChanged()
{
    // The end follows the start, whichever picker was moved: an end set before the start springs
    // back to it. The change made here calls this handler once more, which then finds the dates
    // equal and stops.
    if (dtTo->date() < dtFrom->date())
        dtTo->setDate(dtFrom->date());
}

ScanRules frmScanFinder::rules() const
{
    ScanRules r;
    r.gapSeconds = txtGap->value();
    r.minPorts = txtPorts->value();
    r.minHosts = txtHosts->value();
    // Holds the slow gap to at least the short one whatever the boxes contain, since a slow
    // episode must take in the short ones. A gap of 100 with a slow gap of 50 gives 100 for both.
    r.slowGapSeconds = std::max(txtSlowGap->value(), r.gapSeconds);
    r.slowMinPorts = txtSlowPorts->value();
    return r;
}

void frmScanFinder::cmdAnalyse_Click()
{
    // Events are handled during a run, so this can be called while an earlier call is still on the
    // stack. A second run would replace m_result under the first.
    if (m_running || IsBusy())
        return;
    const int scope = cmbScope->currentIndex();
    // Without a chosen scope, index -1, m_period keeps the value it had.
    if (scope >= 0) {
        const QDate today = QDate::currentDate();
        QDate firstNew;
        if (scope == int(AttackScope::LastImported)) {
            const QVariant value = GetDBSetting(App().CurrentLog, QStringLiteral("FirstNew"), QVariant());
            // The setting may hold a date with a time or something that converts to a date. Where
            // neither gives a valid date, the period is reckoned from the start of 1980, so that a
            // log without the setting is still searched.
            firstNew = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
            if (!firstNew.isValid())
                firstNew = QDate(1980, 1, 1);
        }
        m_period = PeriodOfScope(AttackScope(scope), today, firstNew, {dtFrom->date(), dtTo->date()});
    }
    ScanFinder();
    // Cleared after the run, not before it, so that a Stop meant for this run cannot end the next
    // one at its first report.
    m_stop = false;
    // closeEvent refused a close asked for during the run. By now m_running is false, so this one
    // goes through.
    if (m_closeAfterRun)
        close();
}

void frmScanFinder::ScanFinder()
{
    SetUpGrid();
    // Emptying the result first means that a failed run shows no scans of the run before. Pointers
    // handed out by selectedScan are invalid from here on.
    m_result = ScanResult();
    m_lastSorted = -1;
    lblNoise->clear();
    lblSample->hide();
    // Without a loaded log, fillGrid finds no scans and shows its message; the busy state is never
    // entered.
    if (!Db().LogLoaded()) {
        fillGrid();
        return;
    }
    ScanRequest request;
    request.table = App().CurrentLog;
    request.from = m_period.from;
    request.to = m_period.to;
    request.rules = rules();
    request.friendly = chkFriendly->isChecked() ? FriendlySources::LeaveOut : FriendlySources::Include;

    // The run lets events through so that Stop is heard: the program is
    // busy meanwhile (the main window takes no command that would read or
    // change the log under the run), and this window alone stays usable.
    m_running = true;
    SetBusy(true);
    setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAnalyse, cmdClose, cmdReport, cmdTag, cmdAbuse, cmdLookup, flxResults})
        w->setEnabled(false);
    cmdStop->setEnabled(true);
    Progress(0, 10);
    fraProgress->show();
    try {
        m_result = FindPortScans(Db().connection(), request, [this](qint64 done, qint64 total) {
            Progress(done, total);
            // Events are handled before m_stop is read, so a click on Stop waiting in the queue
            // ends the run in this same call and not one report later.
            QCoreApplication::processEvents();
            return !m_stop;
        });
    } catch (const DbError& e) {
        ReportOptions options;
        options.clearBusy = true;
        // After a DbError m_result is still the empty one set above, since the assignment did not
        // take place. The code goes on below to release the controls.
        ReportError(QStringLiteral("ScanFinder"), e, options);
    }
    fraProgress->hide();
    SetBusy(false);
    m_running = false;
    cmdStop->setEnabled(false);
    // The four buttons that need a scan are not enabled here. selectionChanged does that at the
    // end of fillGrid, and m_running must be false by then or it would find no scan.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdAnalyse, cmdClose, flxResults})
        w->setEnabled(true);
    QString noise = NoiseSummaryText(m_result.noise);
    noise[0] = noise[0].toUpper();
    lblNoise->setText(noise + QLatin1Char('.')
                      + (m_result.stopped ? QStringLiteral(" Stopped before the end of the period: the episodes still open are not shown.")
                                          : QString()));
    const QString location = GetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), QString()).toString();
    if (CountsAreSampled(m_result, location)) {
        lblSample->setText(SampledCountsText());
        lblSample->show();
    }
    fillGrid();
}

void frmScanFinder::fillGrid()
{
    if (m_result.scans.empty()) {
        // The index cell of this row stays blank, so selectedScan gives null for it and the scan
        // buttons stay disabled.
        flxResults->setTextMatrix(1, ColSource, m_result.stopped ? QStringLiteral("Stopped") : QStringLiteral("No scans found"));
        selectionChanged();
        return;
    }
    flxResults->setRedraw(false);
    flxResults->clearRows();
    for (size_t i = 0; i < m_result.scans.size(); ++i) {
        const PortScan& s = m_result.scans[i];
        // No TAB can be in these texts: the engine builds them, the source
        // went through the import's address check.
        QString source = s.source;
        source.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // The cells follow the column order, hidden ones first, and are joined with TABs that
        // addItem splits again; a cell with a TAB of its own would shift those after it. The index
        // is the scan's place in m_result.scans and stays right when rows are sorted.
        const QStringList cells = {sourceSortKey(s.source), QString::number(i), QString::number(s.level), ScanKindCaption(s.kind),
                                   source, QString::number(s.hits), QString::number(s.ports), QString::number(s.addresses),
                                   s.flags, stampText(s.first), stampText(s.last), s.explanation};
        flxResults->addItem(cells.join(QLatin1Char('\t')));
    }
    flxResults->setRedraw(true);
    // The scans come sorted by SortPortScans, so the first row is one of the highest level found.
    flxResults->setRow(1);
    selectionChanged();
}

// Maps x of m onto the dots 0 to 25 and changes only those between the last state and the new one.
// Day 4 of 10 gives 25 * 4 / 10 = 10, which lights the dots up to number 10. A smaller value than
// before, as at the start of a new run, puts out the dots from there up to the last one lit.
void frmScanFinder::Progress(qint64 x, qint64 m)
{
    // A total of zero would divide by zero below.
    if (!isVisible() || m <= 0)
        return;
    const int k = int(25 * std::clamp<qint64>(x, 0, m) / m);
    if (k < m_lastLit) {
        for (int i = k; i <= m_lastLit; ++i)
            P1[size_t(i)]->setLit(false);
    } else if (k > m_lastLit) {
        for (int i = m_lastLit; i <= k; ++i)
            P1[size_t(i)]->setLit(true);
    }
    m_lastLit = k;
}

void frmScanFinder::titleClicked(int col)
{
    if (m_result.scans.empty() || col < ColLevel || col >= flxResults->cols())
        return;
    // A first click on a title sorts upwards and the next on the same title downwards. The
    // descending sort resets m_lastSorted to -1, so a third click sorts upwards again.
    const bool descending = m_lastSorted == col;
    m_lastSorted = descending ? -1 : col;
    // Addresses sort by value through their hidden key.
    const int key = col == ColSource ? ColSourceKey : col;
    flxResults->sortByColumn(key, descending ? FlexGrid::SortKind::GenericDescending : FlexGrid::SortKind::GenericAscending);
    // After sorting, the current row may hold another scan, so the texts and buttons are brought
    // up to date.
    selectionChanged();
}

// Finds the scan through the index in the row's hidden column, not through the row number, which
// sorting changes. It gives null on the title row and on the message row. The pointer leads into
// m_result and holds only until the next run replaces it.
const PortScan* frmScanFinder::selectedScan() const
{
    const int row = flxResults->row();
    if (row < 1 || row >= flxResults->rows())
        return nullptr;
    bool ok = false;
    const int index = flxResults->textMatrix(row, ColIndex).toInt(&ok);
    if (!ok || index < 0 || index >= int(m_result.scans.size()))
        return nullptr;
    return &m_result.scans[size_t(index)];
}

void frmScanFinder::selectionChanged()
{
    // While a run is on, no scan counts as selected, so its buttons stay disabled.
    const PortScan* scan = m_running ? nullptr : selectedScan();
    for (QPushButton* b : {cmdReport, cmdTag, cmdAbuse, cmdLookup})
        b->setEnabled(scan != nullptr);
    if (!scan) {
        lblExplanation->clear();
        lblHost->clear();
        return;
    }
    QString text = QStringLiteral("%1 from %2, level %3").arg(ScanKindCaption(scan->kind), scan->source).arg(scan->level);
    // The name for several patterns is "mixed", which needs its own wording. A SYN scan reads
    // "level 3, SYN packets: Tried 42 of your ports in 66 s."
    if (scan->flags == FlagPatternName(FlagPattern::Other))
        text += QStringLiteral(", packets of mixed TCP flags");
    else if (!scan->flags.isEmpty())
        text += QStringLiteral(", %1 packets").arg(scan->flags);
    lblExplanation->setText(text + QStringLiteral(": ") + scan->explanation + QLatin1Char('.'));
    const QString host = SingleLine(cachedHostName(scan->source));
    lblHost->setText(host.isEmpty() ? QString() : QStringLiteral("Host: ") + host);
}

void frmScanFinder::showEntries()
{
    const PortScan* scan = selectedScan();
    // Return and a double-click reach this method without passing a disabled button, so the row
    // may hold no scan.
    if (!scan)
        return;
    OneValueReport request;
    request.page = ReportPanel::DateTimePage;
    request.sourceIP = scan->source;
    request.dateRange = true;
    request.dateFrom = scan->first.date();
    request.dateTo = scan->last.date();
    // The time box applies to every day of the range, so only a scan within
    // one day narrows it; one across midnight lists its source's entries of
    // those days.
    if (request.dateFrom == request.dateTo) {
        // A scan from 10:02:05 to 10:03:11 is listed with just these times. One from 23:59:50 to
        // 00:01:10 has two dates and leaves both times unset.
        request.timeFrom = scan->first.time().toString(QStringLiteral("HH:mm:ss"));
        request.timeTo = scan->last.time().toString(QStringLiteral("HH:mm:ss"));
    }
    ReportFromValues(request);
}

void frmScanFinder::tagSource()
{
    if (const PortScan* scan = selectedScan())
        TagAddress(scan->source);
}

void frmScanFinder::composeAbuseReport()
{
    const PortScan* scan = selectedScan();
    // Without a listing there is nothing to select entries in, so the command does nothing.
    ListingHost* host = CurrentListingHost();
    if (!scan || !host)
        return;
    // The composer reports the listing's selection: the scan's entries.
    showEntries();
    // The order matters: the listing must hold the scan's entries before all its rows are
    // selected, and the selection must be taken before the composer reads it.
    GridSelectAll(*host);
    TakeSelection(*host);
    PrepareEmailReportFromGrid(this);
}

void frmScanFinder::lookUpHost()
{
    const PortScan* scan = selectedScan();
    if (!scan)
        return;
    // A copy, because the scan belongs to m_result and the address is needed after the lookup,
    // whatever has become of the result by then.
    const QString address = scan->source;
    try {
        const QString name = ResolveHostName(address);
        if (Db().LogLoaded())
            WriteHostToCache(address, name);
        // The selection is read afresh, so that the name found is not shown beside another source
        // if the row has changed in the meantime.
        if (selectedScan() && selectedScan()->source == address)
            lblHost->setText(QStringLiteral("Host: ") + SingleLine(name));
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("LookupHostName"), e);
    }
}

void frmScanFinder::closeEvent(QCloseEvent* event)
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
    // Keeps the destructor, which follows because of WA_DeleteOnClose, from writing everything a
    // second time.
    m_settingsSaved = true;
    QWidget::closeEvent(event);
}

void frmScanFinder::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(*this, event))
        QWidget::keyPressEvent(event);
}

frmScanFinder* ShowScanFinder(QWidget* owner)
{
    return ShowSingleWindow<frmScanFinder>(owner);
}

} // namespace kestrel
