#include "platform/file_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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

// One byte of the lock file per name, at an offset drawn from the name:
// FNV-1a of its lower-case UTF-8, kept below 2^40 so every offset is valid.
off_t claimOffset(const QString& name)
{
    quint64 hash = 14695981039346656037ull;
    for (const char c : name.toLower().toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<off_t>(hash & ((quint64(1) << 40) - 1));
}

struct flock claimRange(short type, const QString& name)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = claimOffset(name);
    range.l_len = 1;
    return range;
}

// Locks of an open file description (not of the process), so that a second
// descriptor of the same process sees a claim as another process would.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

} // namespace

NameClaim::NameClaim(const QString& lockFile, const QString& name)
{
    const QByteArray path = QFile::encodeName(CanonicalLocation(lockFile));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct flock range = claimRange(F_RDLCK, name);
    if (::fcntl(fd, kSetLock, &range) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

NameClaim::~NameClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

NameClaim::NameClaim(NameClaim&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

NameClaim& NameClaim::operator=(NameClaim&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool ClaimedElsewhere(const QString& lockFile, const QString& name)
{
    const QByteArray path = QFile::encodeName(CanonicalLocation(lockFile));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock range = claimRange(F_WRLCK, name);
    const bool claimed = ::fcntl(fd, kGetLock, &range) == 0 && range.l_type != F_UNLCK;
    ::close(fd);
    return claimed;
}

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

bool FileLockHeldElsewhere(const QString& path)
{
    QLockFile lock(CanonicalLocation(path));
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return false;   // no lock file, or none that reads as one
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    if (pid <= 0 || pid == qint64(::getpid()))
        return false;
    // Alive, or alive and another user's.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace kestrel
