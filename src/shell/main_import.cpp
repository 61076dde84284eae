// The main window's import commands and the parts of it the import drives.
#include "shell/main_window.h"

#include "core/app_state.h"
#include "import/alternate_log.h"
#include "import/import_run.h"
#include "import/import_window.h"
#include "import/timed_import.h"
#include "shell/options_dialog.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

namespace kestrel {

void Main::installImport()
{
    // ImportWindow() hands back the shared record by reference, so these assignments take effect
    // for the import at once. The destructor clears the record again if it still holds this
    // window's Timer1.
    ImportWindowParts& parts = ImportWindow();
    parts.updateTimer = Timer1;
    parts.importCommand = mnuImport;
    parts.autoStatus = lblStatus[2];
    parts.askForLogLocation = [this] { ShowOptionsDialog(this, 0); };

    connect(Timer1, &QTimer::timeout, this, [] { UpdateTimerTick(); });
    // LogLocation is read when the command fires, so an import follows the database selected last.
    connect(mnuImport, &QAction::triggered, this, [] { DoImport(App().LogLocation, DoImportOptions{}); });
    connect(mnuImportAlternate, &QAction::triggered, this, [this] { ShowAlternateLogDialog(this); });
}

} // namespace kestrel
