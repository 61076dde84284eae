#include "import/tracking_alert.h"

#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/window_position.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

enum Column { DateCol = 0, TimeCol = 1, AddressCol = 2, HostCol = 3 };

QPointer<frmTracking>& alertWindow()
{
    static QPointer<frmTracking> window;
    return window;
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
    setFixedSize(TwipsToPixels(4215, this), TwipsToPixels(3825, this));

    layOutGrid();
    connect(flxTracking, &FlexGrid::cellDoubleClicked, this, [this](int row, int) { flxTracking_DblClick(row); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    PlaceAtSavedPosition(this, keys::TrackingWinTop, keys::TrackingWinLeft);
}

void frmTracking::layOutGrid()
{
    flxTracking->clearRows();
    flxTracking->setCols(4);
    const struct {
        const char* title;
        int twips;
    } columns[] = {{"Date", 900}, {"Time", 900}, {"Address", 1400}, {"Host", 2500}};
    for (int c = 0; c < 4; ++c) {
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
        rows << cell(e.date) + u'\t' + cell(e.time) + u'\t' + cell(e.address) + u'\t' + cell(e.host);
    }
    flxTracking->addItems(rows);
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
            window = new frmTracking(App().MainWindow);
            alertWindow() = window;
        }
        window->ShowEntries(entries);
        window->show();
        SetTopMost(window, true);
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
