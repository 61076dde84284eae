#include "import/timed_import.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "import/db_settings.h"
#include "import/follow_import.h"
#include "import/import_run.h"
#include "import/import_window.h"

#include <QTimer>

namespace kestrel {

namespace {

// A per-log setting as a whole number; missing, Null or unreadable is 0,
// which keeps the timer stopped.
int logNumber(const char* field)
{
    try {
        return int(Val(GetDBSetting(App().CurrentLog, QString::fromLatin1(field), 0).toString()));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void SetUpdateTimer()
{
    // Following the log goes with the timer: both are armed from the
    // current log's settings, at the same moments.
    SetLogFollower();
    AppState& app = App();
    app.UpdateCountdown = logNumber("UpdateInterval");
    QTimer* timer = ImportWindow().updateTimer;
    if (!timer)
        return;
    if (app.UpdateCountdown != 0 && logNumber("AutoUpdate") != 0)
        timer->start();
    else
        timer->stop();
}

void UpdateTimerTick()
{
    // The progress window and the rename pauses let ticks through while an
    // import runs, as do the progress of the other long tasks (a scan, a
    // bulk look-up, a purge); such a tick neither counts nor starts
    // anything, so runs never overlap.
    if (ImportRunning() || IsBusy())
        return;
    AppState& app = App();
    if (app.UpdateCountdown > 0)
        --app.UpdateCountdown;
    // Due while the details window is open: the import waits for the first
    // tick after it closes.
    if (app.DetailsOpen || app.UpdateCountdown > 0)
        return;
    app.UpdateCountdown = logNumber("UpdateInterval");
    LogStep(QStringLiteral("Update Timer"), QStringLiteral("Timed update initiated"));
    DoImport(app.LogLocation, DoImportOptions{.timed = true});
}

} // namespace kestrel
