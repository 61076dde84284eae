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

} // namespace kestrel
