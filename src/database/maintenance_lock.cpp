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

namespace {

QString dataWriterClaimPath(const QString& databasePath)
{
    return CanonicalLocation(databasePath) + QStringLiteral(".writers.lock");
}

const QString kWriterName = QStringLiteral("writer");

} // namespace

DataWriterLock TakeDataWriterLock(const QString& databasePath)
{
    DataWriterLock lock;
    // Claimed first, then the maintenance lock looked at (not taken, so a
    // purge starting at that moment is not turned away by the look): a
    // purge takes its lock before it looks for claims, so whichever comes
    // second sees the other, and the two never run together.
    lock.claim = NameClaim(dataWriterClaimPath(databasePath), kWriterName);
    if (lock.claim.held()) {
        if (FileLockHeldElsewhere(MaintenanceLockPath(databasePath))) {
            LockAttempt held;
            held.outcome = LockAttempt::Outcome::HeldByAnother;
            lock.refusal = MaintenanceLockRefusalText(held);
            lock.claim = NameClaim();
        }
        return lock;
    }
    // Nobody would see the claim: one writer at a time, as the
    // maintenance lock itself.
    lock.fallback = TakeMaintenanceLock(databasePath);
    if (!lock.fallback.taken())
        lock.refusal = MaintenanceLockRefusalText(lock.fallback);
    return lock;
}

bool DataWritersActive(const QString& databasePath)
{
    return ClaimedElsewhere(dataWriterClaimPath(databasePath), kWriterName);
}

QString DataWritersRefusalText()
{
    return QStringLiteral("kestrel-cli is writing host names or tags into this database (lookup, resolve or tag); try "
                          "again when it has finished.");
}

} // namespace kestrel
