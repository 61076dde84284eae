#pragma once

#include "platform/file_lock.h"

#include <QString>

namespace kestrel {

// Held while the database file is being purged, compacted or repaired, by
// the window or by kestrel-cli. Any other command that changes data refuses
// to start while another process holds it: a purge, compaction or repair
// rewrites or deletes what that command would write into.
//
// A lock file beside the database (its real path, like the import lock).
QString MaintenanceLockPath(const QString& databasePath);
LockAttempt TakeMaintenanceLock(const QString& databasePath);

// What the user is told when the lock was not taken.
QString MaintenanceLockRefusalText(const LockAttempt& attempt);

// Held by a command that writes host names or tags into the database beside
// everything else (kestrel-cli tag, lookup, resolve): any number of them at
// once, beside the window and its imports. Only a purge, compaction or
// repair keeps them out, and they it, and each refusal names the real
// cause: a look-up that runs for minutes must not make a tag say the
// database "is being purged".
struct DataWriterLock {
    NameClaim claim;
    // Where the claim cannot be made (a read-only folder), the maintenance
    // lock itself is held instead, as one writer at a time.
    LockAttempt fallback;
    QString refusal;
    bool taken() const { return refusal.isEmpty(); }
};
DataWriterLock TakeDataWriterLock(const QString& databasePath);
// Whether another process holds a DataWriterLock on the database.
bool DataWritersActive(const QString& databasePath);
// What a purge, compaction or repair is told then.
QString DataWritersRefusalText();

} // namespace kestrel
