/*
 * Takes the instance lock of the program folder, then the maintenance locks of the database, and
 * hands both back in one object for the caller to hold while the file is replaced.
 */
#include "cli/cli_file_locks.h"

#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/instance_lock.h"

namespace kestrel {

std::optional<FileReplacementLocks> LockForFileReplacement(std::FILE* err)
{
    FileReplacementLocks held;
    held.window = TakeInstanceLock(App().ProgramFolder);
    if (held.window.outcome == LockAttempt::Outcome::HeldByAnother) {
        Say(err, QStringLiteral("Kestrel is open on this database; close it first (the file is replaced)."));
        return std::nullopt;
    }
    // Catches the other ways of failing, after the case with its own wording.
    if (!held.window.taken()) {
        Say(err, InstanceLockFailureText(held.window));
        return std::nullopt;
    }
    held.locks = LockForMaintenance(App().DatabasePath);
    if (!held.locks.taken()) {
        Say(err, held.locks.refusal);
        return std::nullopt;
    }
    return held;
}

} // namespace kestrel
