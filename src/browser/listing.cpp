// Interim listing: lays the grid out with its titles so the window is
// complete; the query, fill and colouring arrive with the log browser.
#include "browser/listing.h"

#include "platform/flex_grid.h"
#include "shell/app_state.h"
#include "shell/main_window.h"

namespace kestrel {

namespace {
Main* mainWindow() { return qobject_cast<Main*>(App().MainWindow); }
}

void SetUpGrid()
{
    Main* m = mainWindow();
    if (!m)
        return;
    static const char* titles[] = {"", "", "Type", "Date", "Time", "Source", "Host Name", "Port",
                                   "Destination", "Host Name", "Port", "Transport"};
    static const int widths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};
    m->flxLog->setCols(12);
    for (int c = 0; c < 12; ++c) {
        m->flxLog->setTextMatrix(0, c, QString::fromLatin1(titles[c]));
        m->flxLog->setColWidth(c, widths[c]);
    }
}

void ClearGrid()
{
    if (Main* m = mainWindow())
        m->flxLog->clearRows();
}

void FillLog(bool) { App().ReportActive = false; }
void CreateReport(bool) { App().ReportActive = true; }

void RefreshListing(bool quiet)
{
    if (App().ReportActive)
        CreateReport(quiet);
    else
        FillLog(quiet);
}

void ColourLog(bool, int) {}

} // namespace kestrel
