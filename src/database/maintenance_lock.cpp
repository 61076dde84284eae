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
    // Claimed first, then the maintenance lock looked at: a purge that
    // starts in between sees the claim and refuses, so the two never run
    // together. XXX: the look takes the maintenance lock for an instant, so
    // a purge starting in that instant is told "being purged"; reading the
    // lock file's holder instead would mend it.
    lock.claim = NameClaim(dataWriterClaimPath(databasePath), kWriterName);
    LockAttempt maintenance = TakeMaintenanceLock(databasePath);
    if (!maintenance.taken()) {
        lock.refusal = MaintenanceLockRefusalText(maintenance);
        lock.claim = NameClaim();
        return lock;
    }
    if (!lock.claim.held())
        lock.fallback = std::move(maintenance);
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
