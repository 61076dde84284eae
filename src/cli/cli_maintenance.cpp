// kestrel-cli compact and kestrel-cli repair: the Tools menu's Compact and
// Repair Database without the window.
#include "cli/cli_command.h"
#include "cli/cli_file_locks.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/maintenance.h"
#include "database/maintenance_commands.h"
#include "platform/db_error.h"

#include <QDir>

namespace kestrel {

namespace {

// Fails in two ways, the locks refused or a DbError from the compaction. Another std::exception is
// not caught here but travels up to RunCli, which reports it and ends the run with kExitFailed.
int runCompact(const CliInvocation&, std::FILE* out, std::FILE* err)
{
    // Kept in a named local so that the locks last until the function returns, past the
    // replacement of the file. A refusal adds no message here, as the call has been given err.
    const std::optional<FileReplacementLocks> held = LockForFileReplacement(err);
    if (!held)
        return kExitFailed;
    try {
        const CompactionSizes sizes = CompactDatabaseFile(App().DatabasePath);
        Say(out, QStringLiteral("Before: %1 KB\nAfter: %2 KB").arg(sizes.beforeKb).arg(sizes.afterKb));
        return kExitOk;
    } catch (const DbError& e) {
        // The description is filled in last, so that a percent sign and digit inside it cannot be
        // taken for the place of a later value.
        Say(err, QStringLiteral("An error occured whilst compacting the database!\nError number: %1\n%2")
                     .arg(e.number())
                     .arg(e.description()));
        // As the window writes it: the user may send the file.
        LogDiagnostic(CompactionRoutine, CompactionFailureText(e));
        return kExitFailed;
    }
}

// A sound file and a repair without loss end in kExitOk; refused locks, a DbError and a repair
// with loss end in kExitFailed.
int runRepair(const CliInvocation&, std::FILE* out, std::FILE* err)
{
    const AppState& app = App();
    const std::optional<FileReplacementLocks> held = LockForFileReplacement(err);
    if (!held)
        return kExitFailed;
    // Declared outside the try block because the report below still reads it.
    RepairResult result;
    try {
        result = RepairDatabaseFile(app.DatabasePath);
    } catch (const DbError& e) {
        Say(err, QStringLiteral("Repair unsuccessful!\nError number: %1\n%2").arg(e.number()).arg(e.description()));
        return kExitFailed;
    }
    // An intact file ends here, so the text below may speak of a damaged file and its kept copy.
    if (result.wasIntact) {
        Say(out, QStringLiteral("The database is sound: nothing needed repair."));
        return kExitOk;
    }
    // The table of saved rows goes to out and the remarks after it to err, so redirected output
    // holds the table alone.
    Say(out, RepairTableLines(result, QStringLiteral("\n")));
    // What the checks and the salvage found, so that a loss has its reason.
    if (!result.details.isEmpty())
        Say(err, QStringLiteral("What the check found:\n") + result.details);
    // Either sign is enough: with rowsLost at 0 but rowsMayBeLost set, the run still reports a
    // loss and fails.
    const bool lost = result.rowsLost > 0 || result.rowsMayBeLost;
    if (lost)
        Say(err, QStringLiteral("Not every row could be saved."));
    Say(err, QStringLiteral("The damaged file has been kept as %1").arg(QDir::toNativeSeparators(result.damagedCopy)));
    // A repair that lost rows is not a success: scripts must see it.
    return lost ? kExitFailed : kExitOk;
}

} // namespace

const CliCommandEntry& CompactCommand()
{
    // Built once, at the first call; later calls return the same object, so the reference stays
    // good while the program runs.
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("compact");
        s.summary = QStringLiteral("Compact the database file (sizes before and after, in KB)");
        s.description = QStringLiteral(
            "Copies the database into a fresh, compact file that replaces it, as Tools > Compact Database does, "
            "and prints its size before and after in kilobytes. Refuses (exit code 1) while the window is open on "
            "the folder, or while another process imports into, purges, compacts or repairs the database.");
        s.run = runCompact;
        return s;
    }();
    return entry;
}

const CliCommandEntry& RepairCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("repair");
        s.summary = QStringLiteral("Repair a damaged database file (rows saved per table)");
        s.description = QStringLiteral(
            "Checks the database file and, when it is damaged, saves every row on a readable page into a fresh file "
            "that replaces it; the damaged file is kept beside it. Prints the rows saved per table and says when "
            "rows were lost, with what the check found (exit code 1 when not every row could be saved). The program's "
            "own tables are made again from its definitions when the file's are unreadable. Refuses (exit code 1) while the window is open on the folder, or while another process "
            "imports into, purges, compacts or repairs the database.");
        // Makes RunCli skip openDatabase, so a file that would not open still reaches runRepair.
        // The path is set all the same, by useProgramFolder.
        s.opensDatabase = false;
        s.run = runRepair;
        return s;
    }();
    return entry;
}

} // namespace kestrel
