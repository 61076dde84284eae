/*
 * Ties the lock to the program folder: TakeInstanceLock locks the path InstanceLockPath builds,
 * and the LockAttempt it returns supplies the path and reason that InstanceLockFailureText puts in
 * front of the user.
 */
#include "core/instance_lock.h"

#include <QDir>

namespace kestrel {

QString InstanceLockPath(const QString& programFolder)
{
    return CanonicalLocation(QDir(programFolder).filePath(QStringLiteral("Kestrel.lock")));
}

LockAttempt TakeInstanceLock(const QString& programFolder)
{
    return TakeFileLock(InstanceLockPath(programFolder));
}

QString InstanceLockFailureText(const LockAttempt& attempt)
{
    return QStringLiteral("Kestrel cannot start: it cannot make its lock file\r\n%1\r\n%2\r\n"
                          "Please check that the program folder exists and that you may write to it.")
        .arg(QDir::toNativeSeparators(attempt.path), attempt.reason);
}

} // namespace kestrel
