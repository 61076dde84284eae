/*
 * Derives a lock file path from the database's canonical location, takes the lock there and words
 * a refusal.
 */
#include "database/import_lock.h"

#include <QDir>

namespace kestrel {

QString ImportLockPath(const QString& databasePath)
{
    return CanonicalLocation(databasePath) + QStringLiteral(".import.lock");
}

LockAttempt TakeImportLock(const QString& databasePath, std::chrono::milliseconds wait)
{
    return TakeFileLock(ImportLockPath(databasePath), wait);
}

QString ImportLockRefusalText(const LockAttempt& attempt)
{
    // Meant for a refused attempt only: every outcome except HeldByAnother gets the lock file text
    // below.
    if (attempt.outcome == LockAttempt::Outcome::HeldByAnother)
        return QStringLiteral("An import is already running");
    return QStringLiteral("Kestrel cannot import: it cannot make its lock file\r\n%1\r\n%2")
        .arg(QDir::toNativeSeparators(attempt.path), attempt.reason);
}

} // namespace kestrel
