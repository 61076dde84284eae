// The main window's commands over its databases: New, Select and Purge.
#include "shell/main_window.h"

#include "browser/listing.h"
#include "browser/listing_state.h"
#include "browser/purge_dialog.h"
#include "core/app_state.h"
#include "database/new_db_dialog.h"
#include "database/open_db_dialog.h"
#include "import/timed_import.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

namespace kestrel {

void Main::installDatabaseCommands()
{
    connect(mnuNewDB, &QAction::triggered, this, &Main::mnuNewDB_Click);
    connect(mnuOpenDB, &QAction::triggered, this, &Main::mnuOpenDB_Click);
    // Both change the log a fill may still be reading: the fill ends first.
    connect(mnuPurge, &QAction::triggered, this, [this] {
        FinishListingFill();
        PurgeDatabaseCommand(this);
    });
}

void Main::mnuNewDB_Click()
{
    // No timed import into the log that is about to stop being current.
    Timer1->stop();
    frmNewDB dialog(this);
    if (dialog.Create())
        ClearGrid();   // the new database has no entries to list
    LoadDBSettings();
    SetUpdateTimer();
}

void Main::mnuOpenDB_Click()
{
    const QString before = App().CurrentLog;
    FinishListingFill();
    ShowSelectDatabase(this);
    LoadDBSettings();
    if (App().CurrentLog == before)
        return;
    if (optMode[0]->isChecked()) {
        FillLog(false);
    } else {
        // Back to the raw listing: leaving report mode refills when a report
        // was on display, else the listing is filled here.
        const bool reportShown = Listing().ReportActive;
        optMode[0]->click();
        if (!reportShown)
            FillLog(false);
    }
    SetUpdateTimer();
}

} // namespace kestrel
