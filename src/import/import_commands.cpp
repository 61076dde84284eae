/*
 * Ties the two import menu actions to an import of the current log and to the alternate-log
 * dialog.
 */
#include "import/import_commands.h"

#include "import/alternate_log.h"
#include "import/import_run.h"
#include "core/app_state.h"
#include "shell/main_window.h"

#include <QAction>

namespace kestrel {

void InstallImportCommands(Main& main)
{
    // LogLocation is read at each trigger, so a changed path needs no rewiring.
    QObject::connect(main.mnuImport, &QAction::triggered, &main,
                     [] { DoImport(App().LogLocation, DoImportOptions{}); });
    QObject::connect(main.mnuImportAlternate, &QAction::triggered, &main,
                     [&main] { ShowAlternateLogDialog(&main); });
}

} // namespace kestrel
