// The main window's commands that produce something for the user to take
// away: export, print, the abuse report, and the About box.
#include "shell/main_window.h"

#include "browser/grid_commands.h"
#include "core/app_state.h"
#include "core/window_host.h"
#include "investigation/abuse_report_commands.h"
#include "output/export_window.h"
#include "output/print_window.h"
#include "shell/about_box.h"

#include <QAction>
#include <QApplication>

namespace kestrel {

void Main::installOutput()
{
    connect(mnuExportFile, &QAction::triggered, this, [this] { ShowExportWindow(this); });
    connect(mnuExportClip, &QAction::triggered, this, [] { ExportToClipboard(); });
    connect(mnuPrint, &QAction::triggered, this, [this] { ShowPrintWindow(this); });
    connect(mnuAbout, &QAction::triggered, this, [this] { ShowAboutBox(this); });

    // One command, two starting points: the grid (Ctrl+R, the popup) for its
    // selection, and the details window for the entry it shows, which is
    // then the grid's current row.
    // The hook outlives no window: it finds its owner when it runs.
    GridHooks().prepareEmailReport = [] {
        QWidget* owner = DialogOwner();
        if (App().DetailsOpen) {
            QWidget* details = QApplication::activeModalWidget();
            PrepareEmailReportForShownEntry(details ? details : owner);
        } else {
            PrepareEmailReportFromGrid(owner);
        }
    };
}

} // namespace kestrel
