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
#include "platform/schema.h"

#include <QAction>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace kestrel {

namespace {

void compactDatabase(QWidget* owner)
{
    // The busy state disables the menu; what still reaches here from a
    // long task's events must not replace the file under that task.
    if (IsBusy())
        return;
    // The file is replaced under the connection: the listing's statement
    // must not be open on it.
    FinishListingFill();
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
// A repair run since the failure (start-up's own offer) has answered it.
int repairsBeforeOffer = 0;

// The repair closes the database, so it waits until nothing is running:
// the program idle in its main event loop, not in an operation that yields
// to events or waits in a loop of its own, no message on the screen.
bool idle(const QPointer<Main>& main)
{
    return main && main->isEnabled() && !QApplication::activeModalWidget() && !App().StartingUp
        && QThread::currentThread()->loopLevel() == 1;
}

void offerRepair(QPointer<Main> main);

// The event loop about to wait for input is the moment of idleness; the
// offer itself comes right after, from the loop.
void offerRepairWhenIdle(QPointer<Main> main)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, main,
                                   [main, connection] {
                                       if (!idle(main))
                                           return;
                                       QObject::disconnect(*connection);
                                       QTimer::singleShot(0, main, [main] { offerRepair(main); });
                                   });
}

void offerRepair(QPointer<Main> main)
{
    if (!main)
        return;
    if (!idle(main)) {
        offerRepairWhenIdle(main);
        return;
    }
    if (RepairsRun() != repairsBeforeOffer) {
        repairOffered = false;
        return;
    }
    FinishListingFill();
    // What the engine's check finds says why the repair is offered; a file
    // it finds sound is still offered it, as the failure said otherwise.
    const QStringList problems = FullCheckDatabaseFile(App().DatabasePath);
    if (!problems.isEmpty()) {
        constexpr int Shown = 5;
        QString text = QStringLiteral("Kestrel's database file is damaged: a read ended early, so what is shown "
                                      "may be incomplete.\r\n");
        for (const QString& problem : problems.mid(0, Shown))
            text += QStringLiteral("\r\n") + problem;
        if (problems.size() > Shown)
            text += QStringLiteral("\r\n... and %1 more").arg(problems.size() - Shown);
        LogDiagnostic(QStringLiteral("Repair DB"), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("  ")));
        Modal::message(main, text, MsgIcon::Exclamation);
    }
    if (RepairDB(false))
        RefreshListing(true);
    repairOffered = false;
}

} // namespace

void Main::installMaintenance()
{
    connect(mnuCompact, &QAction::triggered, this, [this] { compactDatabase(this); });
    connect(mnuRepairDB, &QAction::triggered, this, [] {
        FinishListingFill();
        RepairDB(false);
    });

    // The offer comes once the failing operation has ended: the repair
    // closes the database under it.
    QPointer<Main> self(this);
    repairOffered = false; // an offer pending for an earlier window died with it
    SetDamagedDatabaseListener([self] {
        if (!self || repairOffered)
            return;
        repairOffered = true;
        repairsBeforeOffer = RepairsRun();
        offerRepairWhenIdle(self);
    });
}

} // namespace kestrel
