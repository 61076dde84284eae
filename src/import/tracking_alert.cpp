#include "import/tracking_alert.h"

#include "address/address_location.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/window_helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "core/window_position.h"
#include "platform/desktop_notifier.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrel {

namespace {
// The alert's designed width, in twips.
constexpr int kDesignedWidth = 4215;
} // namespace

namespace {

enum Column { DateCol = 0, TimeCol = 1, AddressCol = 2, CountryCol = 3, HostCol = 4, ColumnCount = 5 };

QPointer<frmTracking>& alertWindow()
{
    static QPointer<frmTracking> window;
    return window;
}

// The desktop's notification of an alert, made on first use; a click on it
// shows the alert window.
DesktopNotifier& alertNotifier()
{
    static QPointer<DesktopNotifier> notifier;
    if (!notifier) {
        notifier = new DesktopNotifier(qApp);
        QObject::connect(notifier, &DesktopNotifier::activated, [] {
            if (frmTracking* window = alertWindow()) {
                if (QWidget* owner = window->parentWidget(); owner && owner->isMinimized())
                    owner->showNormal();
                window->show();
                window->raise();
                window->activateWindow();
            }
        });
    }
    return *notifier;
}

// The alert window alone is easily missed while the main window is
// minimised or hidden (a follow import finds entries while the user is
// elsewhere): then the desktop is told as well. Without a notification
// service nothing more happens.
void notifyDesktop(const std::vector<TrackedEntry>& entries, QWidget* owner)
{
    if (entries.empty() || (owner && owner->isVisible() && !owner->isMinimized()))
        return;
    const QString body = entries.size() == 1
        ? QStringLiteral("A new entry from the tracked address %1.").arg(entries.back().address)
        : QStringLiteral("%1 new entries from tracked addresses, the latest from %2.").arg(entries.size()).arg(entries.back().address);
    alertNotifier().notify(QStringLiteral("IP Tracking Alert"), body);
}

} // namespace

frmTracking::frmTracking(QWidget* parent)
    // A tool window: no task bar button, no minimise or maximise box.
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTracking"));
    setWindowTitle(QStringLiteral("IP Tracking Alert"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    lblInfo = Named(new QLabel(QStringLiteral("The following, unfriendly IP addresses were tagged for tracking and "
                                              "subsequently found during the last log import."),
                               this),
                    QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setFrameShape(QFrame::Panel);
    lblInfo->setFrameShadow(QFrame::Sunken);
    flxTracking = Named(new FlexGrid(this), QStringLiteral("flxTracking"));
    lblHint = Named(new QLabel(QStringLiteral("Double-click an entry to create a report."), this), QStringLiteral("lblHint"));
    // The window keeps its designed size; with a larger system font the
    // hint takes two lines rather than losing its end.
    lblHint->setWordWrap(true);
    cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblHint, 1);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(lblInfo);
    layout->addWidget(flxTracking, 1);
    layout->addLayout(bottom);
    setFixedSize(TwipsToPixels(kDesignedWidth, this), TwipsToPixels(3825, this));

    layOutGrid();
    connect(flxTracking, &FlexGrid::cellDoubleClicked, this, [this](int row, int) { flxTracking_DblClick(row); });
    // Over a country code: the country's name and the network behind the
    // address (kept per address by Locations(), no search on each move).
    flxTracking->setMouseTracking(true);
    connect(flxTracking, &FlexGrid::mouseMovedOver, this, [this](int row, int col) {
        QString tip;
        if (row >= 1 && row < flxTracking->rows() && col == CountryCol)
            if (const std::optional<AddressLocation> where = Locations().find(flxTracking->textMatrix(row, AddressCol)))
                tip = LocationLine(*where);
        flxTracking->setToolTipText(tip);
    });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    PlaceAtSavedPosition(this, keys::TrackingWinTop, keys::TrackingWinLeft);
}

void frmTracking::layOutGrid()
{
    flxTracking->clearRows();
    flxTracking->setCols(ColumnCount);
    const struct {
        const char* title;
        int twips;
    } columns[] = {{"Date", 900}, {"Time", 900}, {"Address", 1400}, {"Country", 700}, {"Host", 2500}};
    for (int c = 0; c < ColumnCount; ++c) {
        flxTracking->setTextMatrix(0, c, QString::fromLatin1(columns[c].title));
        flxTracking->setColWidth(c, columns[c].twips);
        flxTracking->setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void frmTracking::ShowEntries(const std::vector<TrackedEntry>& entries)
{
    layOutGrid();
    QStringList rows;
    rows.reserve(qsizetype(entries.size()));
    for (const TrackedEntry& e : entries) {
        // Cells are tab-joined; a tab inside a host name must not split it.
        auto cell = [](QString text) { return text.replace(QLatin1Char('\t'), QLatin1Char(' ')); };
        // The country from the location data on this machine (nothing is sent).
        const std::optional<AddressLocation> where = Locations().find(e.address);
        rows << cell(e.date) + u'\t' + cell(e.time) + u'\t' + cell(e.address) + u'\t'
                + (where ? where->countryCode : QString()) + u'\t' + cell(e.host);
    }
    flxTracking->addItems(rows);
    fitColumnsToText(entries);
}

// The date, time and address columns as wide as their widest text (an
// address such as "81.106.248.123", an IPv6 one, this system's date form),
// and the window widened to show them, as far as the screen allows.
void frmTracking::fitColumnsToText(const std::vector<TrackedEntry>& entries)
{
    const QFontMetrics metrics(flxTracking->font());
    int widest[4] = {metrics.horizontalAdvance(QStringLiteral("Date")), metrics.horizontalAdvance(QStringLiteral("Time")),
                     metrics.horizontalAdvance(QStringLiteral("Address")), metrics.horizontalAdvance(QStringLiteral("Country"))};
    for (const TrackedEntry& e : entries) {
        widest[0] = std::max(widest[0], metrics.horizontalAdvance(e.date));
        widest[1] = std::max(widest[1], metrics.horizontalAdvance(e.time));
        widest[2] = std::max(widest[2], metrics.horizontalAdvance(e.address));
    }
    int shown = 0;   // pixels of the date, time, address and country columns
    for (int c = 0; c < 4; ++c) {
        if (widest[c] + 14 > flxTracking->columnWidth(c))
            flxTracking->setColWidth(c, flxTracking->twipsForColumnPixels(widest[c] + 14));
        shown += flxTracking->columnWidth(c);
    }
    // Those four whole and the start of the host, with the grid's frame,
    // scroll bar and the window's margins; never narrower than designed.
    const int chrome = 2 * flxTracking->frameWidth() + flxTracking->verticalScrollBar()->sizeHint().width() + 12;
    const int wanted = shown + std::min(flxTracking->columnWidth(HostCol), 120) + chrome;
    setFixedWidth(std::max(TwipsToPixels(kDesignedWidth, this), wanted));
    KeepOnScreen(this);
}

void frmTracking::flxTracking_DblClick(int row)
{
    if (row < 1 || row >= flxTracking->rows())
        return;
    const QString address = flxTracking->textMatrix(row, AddressCol);
    if (address.isEmpty())
        return;
    // The alert stays open beside the report.
    ReportFromValue(QStringLiteral("sourceip"), address);
}

void frmTracking::done(int result)
{
    SaveWindowPosition(this, keys::TrackingWinTop, keys::TrackingWinLeft);
    QDialog::done(result);
}

void frmTracking::closeEvent(QCloseEvent* event)
{
    SaveWindowPosition(this, keys::TrackingWinTop, keys::TrackingWinLeft);
    QDialog::closeEvent(event);
}

void TrackAlert(const std::vector<TrackedEntry>& entries)
{
    try {
        frmTracking* window = alertWindow();
        if (!window) {
            window = new frmTracking(DialogOwner());
            alertWindow() = window;
        }
        window->ShowEntries(entries);
        window->show();
        SetTopMost(window, true);
        notifyDesktop(entries, window->parentWidget());
    } catch (const std::exception& e) {
        CloseMsg();
        SetBusy(false);
        ReportError(QStringLiteral("TrackAlert"), e);
    }
}

frmTracking* TrackingAlertWindow()
{
    return alertWindow();
}

} // namespace kestrel
