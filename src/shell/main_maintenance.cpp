// The main window's maintenance commands: Compact Database, Repair
// Database, and the repair offered when the database turns out damaged
// while the program runs.
#include "shell/main_window.h"

#include "browser/listing.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "database/maintenance.h"
#include "database/maintenance_commands.h"
#include "platform/modal.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace kestrel {

namespace {

void compactDatabase(QWidget* owner)
{
    // Held here, not in CompactDB: the purge compacts while it holds them.
    const MaintenanceLocks locks = LockForMaintenance(App().DatabasePath);
    if (!locks.taken()) {
        Modal::message(owner, locks.refusal, MsgIcon::Exclamation);
        return;
    }
    ShowMsg(QStringLiteral("Compacting database..."));
    SetBusy(true);
    CompactDB(App().DatabasePath, true);
    SetBusy(false);
    CloseMsg();
}

// One offer at a time: every step of a failing listing reports the same
// damage.
bool repairOffered = false;

// The repair closes the database, so it waits until nothing is running: no
// long operation (the window is disabled while one yields to events) and no
// message of one still on the screen.
void offerRepairWhenIdle(QPointer<Main> main)
{
    if (!main)
        return;
    if (!main->isEnabled() || QApplication::activeModalWidget() || App().StartingUp) {
        QTimer::singleShot(200, main, [main] { offerRepairWhenIdle(main); });
        return;
    }
    if (RepairDB(false))
        RefreshListing(true);
    repairOffered = false;
}

} // namespace

void Main::installMaintenance()
{
    connect(mnuCompact, &QAction::triggered, this, [this] { compactDatabase(this); });
    connect(mnuRepairDB, &QAction::triggered, this, [] { RepairDB(false); });

    // The offer comes once the failing operation has ended: the repair
    // closes the database under it.
    QPointer<Main> self(this);
    SetDamagedDatabaseListener([self] {
        if (!self || repairOffered)
            return;
        repairOffered = true;
        QTimer::singleShot(0, self, [self] { offerRepairWhenIdle(self); });
    });
}

} // namespace kestrel
