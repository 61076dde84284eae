/*
 * Counts log entries by address, port, country or network and shows the counts in a sortable grid
 * from which a report can be opened. A button starts runAnalysis or runLocationAnalysis; both hand
 * fillGrid a producer that passes it tab-separated rows one at a time. The kind shown is kept in
 * m_kind (0 before the first analysis), and sorting, double-clicks and the check box act on it.
 * Location kinds borrow the columns with widths of their own, so the address and port widths are
 * set aside in m_valueWidths and must be put back before another kind is shown or the widths are
 * saved.
 */
#include "analysis/analysis_window.h"

#include "address/address_location.h"
#include "analysis/location_counts.h"
#include "analysis/window_controls.h"
#include "analysis/window_geometry.h"
#include "browser/report_countries.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/help.h"
#include "core/ip_address.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace kestrel {

namespace {

constexpr WindowGeometryKeys kStatsGeometry{keys::StatsWinTop, keys::StatsWinLeft, keys::StatsWinWidth, keys::StatsWinHeight};
// In twips, the unit setColWidth is given here. The first value belongs to column 1, since column
// 0 is the hidden sort key.
const std::vector<int> kStatsColumnWidths{1700, 600, 3000};   // columns 1 to 3

// The row text of the grid: hidden key, value, hits, host or type.
QByteArray rowText(const HitCountRow& row, bool addresses)
{
    QByteArray text;
    text.reserve(64);
    // The IPv4 number / 1000; an IPv6 address has none (its order comes
    // from the address itself, see titleClicked).
    if (addresses && row.addressKey.family == 0)
        text += QByteArray::number(row.addressNumber / 1000, 'f', 3);
    // Written even when the key is empty, so the value still lands in column 1: a row for port 443
    // with 12 hits starts with a tab, then 443, a tab and 12.
    text += '\t';
    text += row.value.toUtf8();
    text += '\t';
    text += QByteArray::number(row.hits);
    text += '\t';
    text += row.detail.toUtf8();
    return text;
}

} // namespace

// Builds the controls with their defaults first, then lays the stored settings over them, and
// connects the signals last. No analysis runs until the user presses a button.
frmAnalysis::frmAnalysis(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmAnalysis"));
    setWindowTitle(QStringLiteral("Analysis"));
    // Closing deletes the window, so the destructor runs after closeEvent; m_settingsSaved keeps
    // the settings from being written twice.
    setAttribute(Qt::WA_DeleteOnClose);

    cmdAddress = AnalysisButton(this, "cmdAddress", QStringLiteral("Source IP"));
    cmdPort = AnalysisButton(this, "cmdPort", QStringLiteral("Destination Port"));
    cmdDestAddress = AnalysisButton(this, "cmdDestAddress", QStringLiteral("Destination IP"));
    cmdCountry = AnalysisButton(this, "cmdCountry", QStringLiteral("Country"));
    cmdCountry->setToolTip(QStringLiteral("Hits per country of the far addresses (where outgoing entries went, where the others came from)"));
    cmdNetwork = AnalysisButton(this, "cmdNetwork", QStringLiteral("Network"));
    cmdNetwork->setToolTip(QStringLiteral("Hits per network (AS) of the far addresses (where outgoing entries went, where the others came from)"));
    chkOneHit = new QCheckBox(QStringLiteral("Only show entries with more than 1 hit"), this);
    chkOneHit->setObjectName(QStringLiteral("chkOneHit"));
    chkOneHit->setChecked(true);
    flxAnal = new FlexGrid(this);
    flxAnal->setObjectName(QStringLiteral("flxAnal"));
    flxAnal->setToolTipText(QStringLiteral("Double-click an entry to create a report"));
    cmdHelp = AnalysisButton(this, "cmdHelp", QStringLiteral("Help"));
    cmdClose = AnalysisButton(this, "cmdClose", QStringLiteral("Close"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdAddress);
    buttons->addStretch();
    buttons->addWidget(cmdPort);
    buttons->addStretch();
    buttons->addWidget(cmdDestAddress);
    buttons->addStretch();
    buttons->addWidget(cmdCountry);
    buttons->addWidget(cmdNetwork);
    auto* check = new QHBoxLayout;
    check->addStretch();
    check->addWidget(chkOneHit);
    check->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdHelp);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(check);
    // The stretch factor gives the grid the extra height when the window grows.
    layout->addWidget(flxAnal, 1);
    lblSample = SampleNoteLabel(this);
    layout->addWidget(lblSample);
    layout->addLayout(bottom);

    // The designed least size, or more where the font needs it.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(TwipsToPixels(4965, this), TwipsToPixels(2740, this))));
    // Wide enough for the three columns' designed widths and a scroll bar.
    resize(minimumSize().expandedTo(QSize(TwipsToPixels(6600, this), TwipsToPixels(6500, this))));

    const QString oneHit = ReadSetting(keys::AOneHit);
    // A missing setting leaves the box checked. Otherwise only "0", with or without spaces around
    // it, clears it.
    if (!oneHit.isEmpty())
        chkOneHit->setChecked(oneHit.trimmed() != QLatin1String("0"));
    // Comes after the resize above, so that a stored geometry replaces the designed size.
    RestoreWindowGeometry(*this, kStatsGeometry);
    setUpGrid();

    connect(cmdAddress, &QPushButton::clicked, this, [this] { runAnalysis(HitCountKind::SourceAddresses); });
    connect(cmdDestAddress, &QPushButton::clicked, this, [this] { runAnalysis(HitCountKind::DestinationAddresses); });
    connect(cmdPort, &QPushButton::clicked, this, [this] { runAnalysis(HitCountKind::DestinationPorts); });
    connect(cmdCountry, &QPushButton::clicked, this, [this] { runLocationAnalysis(kCountries); });
    connect(cmdNetwork, &QPushButton::clicked, this, [this] { runLocationAnalysis(kNetworks); });
    // Runs the shown analysis again with the new filter, or does nothing before the first one. The
    // location kinds are tested first because they are not HitCountKind values and must not reach
    // the cast.
    connect(chkOneHit, &QCheckBox::clicked, this, [this] {
        if (m_kind == kCountries || m_kind == kNetworks)
            runLocationAnalysis(m_kind);
        else if (m_kind != 0)
            runAnalysis(HitCountKind(m_kind));
    });
    connect(flxAnal, &FlexGrid::headerClicked, this, &frmAnalysis::titleClicked);
    connect(flxAnal, &FlexGrid::cellDoubleClicked, this, [this](int row, int) { rowDoubleClicked(row); });
    connect(cmdHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpTopic::IpPortAnalysis); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

frmAnalysis::~frmAnalysis()
{
    // Covers a window destroyed without a close event, for instance along with its parent. The
    // child widgets still exist here, as QWidget's own destructor deletes them later.
    if (!m_settingsSaved)
        saveSettings();
}

void frmAnalysis::setUpGrid()
{
    flxAnal->setCols(4);
    flxAnal->clearRows();
    // The title row and one empty row, the same state fillGrid returns to before it adds anything.
    flxAnal->setRows(2);
    // Zero width hides the sort key while its text stays readable for sorting.
    flxAnal->setColWidth(0, 0);
    // Takes the text that saveSettings writes for columns 1 to 3.
    ApplyColumnWidths(*flxAnal, ReadSetting(keys::StatColWidths), 1, kStatsColumnWidths);
    for (int c = 1; c <= 3; ++c)
        flxAnal->setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    // The hidden key and the value column keep their widths; hits and host
    // may be widened by the user.
    flxAnal->setColResizable(0, false);
    flxAnal->setColResizable(1, false);
}

// Resets the grid, sets the titles and runs `produce`, which calls its sink once per row. If the
// sink is never called, the empty row 1 stays, and runLocationAnalysis uses it to show a message.
void frmAnalysis::fillGrid(int kind, const QString& valueTitle, const QString& detailTitle,
                           const std::function<void(const RowSink&)>& produce)
{
    m_kind = kind;
    // New rows have not been sorted by a title click, so the first click on any column sorts
    // ascending.
    m_lastAscending = -1;
    flxAnal->clearRows();
    flxAnal->setRows(2);
    flxAnal->setTextMatrix(0, 0, QString());
    flxAnal->setTextMatrix(0, 1, valueTitle);
    flxAnal->setTextMatrix(0, 2, QStringLiteral("Hits"));
    flxAnal->setTextMatrix(0, 3, detailTitle);
    // The titles and the kind are already set, so without a loaded log the grid shows its titles
    // over an empty row.
    if (!Db().LogLoaded())
        return;

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    flxAnal->setRedraw(false);
    bool first = true;
    try {
        produce([&](const QByteArray& text) {
            if (first) {   // the empty row of a cleared grid is used first
                flxAnal->clearRows();
                first = false;
            }
            flxAnal->addItemUtf8(text.constData(), int(text.size()));
        });
    } catch (const DbError& e) {
        // Drops the rows added before the failure, so that a partial count is not taken for a full
        // one.
        flxAnal->clearRows();
        flxAnal->setRows(2);
        ReportError(QStringLiteral("ExecuteQuery"), e);
    }
    // Reached after a DbError too, since the handler does not return: drawing and the cursor are
    // restored on both paths.
    flxAnal->setRedraw(true);
    UpdateSampleNote(lblSample);
    QGuiApplication::restoreOverrideCursor();
}

// Fits columns 1 and 3 to the texts just shown. It must follow fillGrid, because it measures the
// titles in the grid as well. With empty lists the titles alone are measured.
void frmAnalysis::useLocationWidths(const std::vector<QString>& codes, const std::vector<QString>& names)
{
    // Saved only on the first location analysis in a row. Going from Country to Network would
    // otherwise store the country widths as the ones to return to.
    if (m_valueWidths.empty())
        for (int c = 1; c <= 3; ++c)
            m_valueWidths.push_back(flxAnal->colWidth(c));
    const QFontMetrics metrics = flxAnal->fontMetrics();
    const auto widest = [&metrics](const QString& title, const std::vector<QString>& texts) {
        int pixels = metrics.horizontalAdvance(title);
        for (const QString& t : texts)
            pixels = std::max(pixels, metrics.horizontalAdvance(t));
        // Room for two spaces and 8 pixels beside the text: if the widest text takes 90 pixels and
        // two spaces take 6, the column gets 104.
        return pixels + metrics.horizontalAdvance(QStringLiteral("  ")) + 8;
    };
    flxAnal->setColWidth(1, flxAnal->twipsForColumnPixels(widest(flxAnal->textMatrix(0, 1), codes)));
    // The names in full, at least the address kinds' host name width.
    flxAnal->setColWidth(3, std::max(m_valueWidths[2], flxAnal->twipsForColumnPixels(widest(flxAnal->textMatrix(0, 3), names))));
}

// Puts back the widths set aside by useLocationWidths. Does nothing when none are, so it can be
// called before any address or port analysis.
void frmAnalysis::useValueWidths()
{
    if (m_valueWidths.empty())
        return;
    for (int c = 1; c <= 3; ++c)
        flxAnal->setColWidth(c, m_valueWidths[std::size_t(c - 1)]);
    // Empty again means the grid now holds the address and port widths, and the next location
    // analysis saves them afresh.
    m_valueWidths.clear();
}

void frmAnalysis::runAnalysis(HitCountKind kind)
{
    useValueWidths();
    const bool addresses = kind != HitCountKind::DestinationPorts;
    const SingleHits singles = chkOneHit->isChecked() ? SingleHits::LeaveOut : SingleHits::Include;
    // The lambdas capture locals by reference, which holds because fillGrid calls the producer
    // before it returns.
    fillGrid(int(kind), addresses ? QStringLiteral("IP Address") : QStringLiteral("Port"),
             addresses ? QStringLiteral("HostName") : QStringLiteral("Type"), [&](const RowSink& add) {
                 ForEachHitCount(Db().connection(), App().CurrentLog, kind, singles,
                                 [&](const HitCountRow& row) { add(rowText(row, addresses)); });
             });
}

void frmAnalysis::runLocationAnalysis(int kind)
{
    const bool countries = kind == kCountries;
    // True when entries with a single hit are to be shown, the opposite of the check box.
    const bool singles = !chkOneHit->isChecked();
    std::vector<QString> codes;
    std::vector<QString> names;
    fillGrid(kind, countries ? QStringLiteral("Country") : QStringLiteral("AS"), QStringLiteral("Name"), [&](const RowSink& add) {
        if (!Locations().available()) {
            // Written straight into the empty row 1. As `add` is not called, fillGrid leaves that
            // row in place.
            flxAnal->setTextMatrix(1, 3, Locations().problem());
            return;
        }
        const std::vector<LocationCountRow> rows = CountHitsByLocation(
            Db().connection(), App().CurrentLog, countries ? LocationCountKind::Countries : LocationCountKind::Networks, Locations());
        for (const LocationCountRow& row : rows) {
            // With the box checked, a row of 1 hit is skipped and one of 2 is kept.
            if (!singles && row.hits < 2)
                continue;
            // The hidden key sorts AS numbers as numbers.
            add((countries ? QByteArray() : row.key.toUtf8()) + '\t' + row.key.toUtf8() + '\t' + QByteArray::number(row.hits) + '\t'
                + row.name.toUtf8());
            // Collected after the filter, so that skipped rows do not widen the columns.
            codes.push_back(row.key);
            names.push_back(row.name);
        }
    });
    useLocationWidths(codes, names);
}

void frmAnalysis::titleClicked(int col)
{
    if (m_kind == 0 || col < 0 || col >= flxAnal->cols())
        return;
    // A second click on the same title reverses the order. Three clicks on Hits give ascending,
    // descending, ascending; a click on another title in between starts ascending again.
    const bool descending = col == m_lastAscending;
    m_lastAscending = descending ? -1 : col;
    if (m_kind == kNetworks && col == 1) {
        flxAnal->sortByColumn(0, descending ? FlexGrid::SortKind::NumericDescending : FlexGrid::SortKind::NumericAscending);
        return;
    }
    // Depends on the two address kinds having lower values than the port and location kinds.
    const bool addresses = m_kind <= int(HitCountKind::DestinationAddresses);
    if (addresses && col == 1) {
        // Addresses in numeric order: IPv4 through the hidden key, as ever;
        // with IPv6 among them (no number holds 128 bits), by the address
        // itself, IPv4 first.
        if (!hasIPv6Rows()) {
            flxAnal->sortByColumn(0, descending ? FlexGrid::SortKind::NumericDescending : FlexGrid::SortKind::NumericAscending);
            return;
        }
        std::vector<std::pair<IPSortKey, std::uint32_t>> keys;
        // Row 0 is the title, so grid row 1 gets index 0 in the order passed to arrangeRows.
        for (int r = 1; r < flxAnal->rows(); ++r)
            keys.emplace_back(SortKeyOf(flxAnal->textMatrix(r, 1)), std::uint32_t(r - 1));
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // keep their present order both ways.
        std::stable_sort(keys.begin(), keys.end(), [descending](const auto& x, const auto& y) {
            return descending ? y.first < x.first : x.first < y.first;
        });
        std::vector<std::uint32_t> order;
        order.reserve(keys.size());
        for (const auto& k : keys)
            order.push_back(k.second);
        flxAnal->arrangeRows(order);
        return;
    }
    flxAnal->sortByColumn(col, descending ? FlexGrid::SortKind::GenericDescending : FlexGrid::SortKind::GenericAscending);
}

// Looks for a colon in the value column, which IPv6 text has and dotted IPv4 does not.
// titleClicked asks only when addresses are shown.
bool frmAnalysis::hasIPv6Rows() const
{
    for (int r = 1; r < flxAnal->rows(); ++r)
        if (flxAnal->textMatrix(r, 1).contains(QLatin1Char(':')))
            return true;
    return false;
}

// Opens a report on the row's value. The title row and the network kind have none.
void frmAnalysis::rowDoubleClicked(int row)
{
    if (row < 1 || m_kind == 0 || m_kind == kNetworks)
        return;
    if (m_kind == kCountries) {
        // The report filter places entries by the same far address; the
        // row of addresses the data does not place is its "unknown". The
        // title-only grid of a missing database has no count to report on.
        if (flxAnal->textMatrix(row, 2).isEmpty())
            return;
        const QString code = flxAnal->textMatrix(row, 1);
        ReportFromValue(QStringLiteral("country"), code.isEmpty() ? QLatin1String(kUnplacedCountry) : code);
        return;
    }
    // Empty in the blank row of a grid without results, where there is nothing to report on.
    const QString value = flxAnal->textMatrix(row, 1);
    if (value.isEmpty())
        return;
    // The cast is valid here: 0 and both location kinds have returned above.
    switch (HitCountKind(m_kind)) {
    case HitCountKind::SourceAddresses:
        ReportFromValue(QStringLiteral("sourceip"), value);
        break;
    case HitCountKind::DestinationAddresses:
        ReportFromValue(QStringLiteral("destip"), value);
        break;
    case HitCountKind::DestinationPorts:
        ReportFromValue(QStringLiteral("destport"), value);
        break;
    }
}

void frmAnalysis::saveSettings()
{
    // Saved in every window state, unlike the geometry and widths below.
    WriteSetting(keys::AOneHit, chkOneHit->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // The size of a maximized, minimized or full-screen window is not its normal one, so the
    // values stored earlier are kept.
    if (isMaximized() || isMinimized() || isFullScreen())
        return;
    SaveWindowGeometry(*this, kStatsGeometry);
    // The address and port kinds' widths, also when a location kind is shown.
    useValueWidths();
    WriteSetting(keys::StatColWidths, JoinColumnWidths(*flxAnal, 1, 3));
}

void frmAnalysis::closeEvent(QCloseEvent* event)
{
    saveSettings();
    m_settingsSaved = true;
    QWidget::closeEvent(event);
}

void frmAnalysis::keyPressEvent(QKeyEvent* event)
{
    // The base class gets only the keys that CloseOnEscape did not handle.
    if (!CloseOnEscape(*this, event))
        QWidget::keyPressEvent(event);
}

frmAnalysis* ShowAnalysisWindow(QWidget* owner)
{
    return ShowSingleWindow<frmAnalysis>(owner);
}

} // namespace kestrel
