#include "platform/file_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace kestrel {

LockAttempt::LockAttempt() = default;
LockAttempt::~LockAttempt() = default;
LockAttempt::LockAttempt(LockAttempt&&) noexcept = default;
LockAttempt& LockAttempt::operator=(LockAttempt&&) noexcept = default;

QString CanonicalLocation(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return info.absoluteFilePath();
    return QDir(folder).filePath(info.fileName());
}

namespace {

// Why a lock file could not be made: QLockFile only says "permission" or
// "unknown", so the folder is looked at for a plainer answer.
QString reasonOf(const QLockFile& lock, const QString& path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (lock.error() == QLockFile::PermissionError || !folder.isWritable())
        return QStringLiteral("The folder %1 is not writable.").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return QStringLiteral("The lock file %1 cannot be written.").arg(QDir::toNativeSeparators(path));
}

} // namespace

LockAttempt TakeFileLock(const QString& path, std::chrono::milliseconds wait)
{
    LockAttempt attempt;
    attempt.path = CanonicalLocation(path);
    auto lock = std::make_unique<QLockFile>(attempt.path);
    // Never stale by age: a holder can run for hours (a long import, a
    // window left open). A holder that died is found by its process id.
    lock->setStaleLockTime(std::chrono::milliseconds(0));
    if (lock->tryLock(wait)) {
        attempt.outcome = LockAttempt::Outcome::Taken;
        attempt.lock = std::move(lock);
        return attempt;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        attempt.outcome = LockAttempt::Outcome::HeldByAnother;
        return attempt;
    }
    attempt.outcome = LockAttempt::Outcome::CannotLock;
    attempt.reason = reasonOf(*lock, attempt.path);
    return attempt;
}

} // namespace kestrel
