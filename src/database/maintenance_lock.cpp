/*
 * Puts a lock file beside a database, so that purging, compacting or repairing it excludes other
 * work, and words the refusal.
 */
#include "database/maintenance_lock.h"

namespace kestrel {

QString MaintenanceLockPath(const QString& databasePath)
{
    return CanonicalLocation(databasePath) + QStringLiteral(".maintenance.lock");
}

LockAttempt TakeMaintenanceLock(const QString& databasePath)
{
    return TakeFileLock(MaintenanceLockPath(databasePath));
}

QString MaintenanceLockRefusalText(const LockAttempt& attempt)
{
    // A lock held elsewhere will be released in time; any other outcome shows attempt.reason
    // instead.
    if (attempt.outcome == LockAttempt::Outcome::HeldByAnother)
        return QStringLiteral("The database is being purged, compacted or repaired; try again when that has finished.");
    return QStringLiteral("Cannot lock the database for maintenance: %1").arg(attempt.reason);
}

} // namespace kestrel
