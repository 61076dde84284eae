#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <memory>

namespace kestrel {

// What came of an attempt to take a lock held through a lock file. The lock
// is between processes of this machine (the file carries the holder's
// process id, so a holder that died leaves no lock behind) and lasts as
// long as `lock` lives.
struct LockAttempt {
    enum class Outcome {
        Taken,
        HeldByAnother,   // a live process holds it
        CannotLock,      // the lock file cannot be written where it must be
    };
    Outcome outcome = Outcome::CannotLock;
    std::unique_ptr<QLockFile> lock;   // set only when taken
    QString path;                      // the lock file
    QString reason;                    // CannotLock: why, for the message

    LockAttempt();
    ~LockAttempt();
    LockAttempt(LockAttempt&&) noexcept;
    LockAttempt& operator=(LockAttempt&&) noexcept;
    bool taken() const { return outcome == Outcome::Taken; }
};

// The lock file `path`, waiting up to `wait` while another process holds
// it. The folder part of the path is resolved through symbolic links first,
// so every way of naming one folder leads to the same lock.
LockAttempt TakeFileLock(const QString& path, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// Whether a live process other than this one holds the lock file `path`
// (as TakeFileLock takes it), looked at without taking it. A lock of
// another machine counts as held.
bool FileLockHeldElsewhere(const QString& path);

// A claim on one name among many (the log a process has open), held through
// a byte-range lock on one shared file: any number of processes may claim
// the same name at once, and `ClaimedElsewhere` tells another process that
// one does. The claim lasts as long as the object; a process that dies
// leaves none behind. Names compare without regard to case.
class NameClaim {
public:
    NameClaim() = default;
    NameClaim(const QString& lockFile, const QString& name);
    ~NameClaim();
    NameClaim(NameClaim&& other) noexcept;
    NameClaim& operator=(NameClaim&& other) noexcept;
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;
    // False when the lock file could not be opened (a read-only folder):
    // then nobody else learns of the claim.
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Whether an open NameClaim on `name` exists through `lockFile`; false when
// the file cannot be opened or is not there (nobody has claimed anything).
bool ClaimedElsewhere(const QString& lockFile, const QString& name);

// A path with its folder resolved through symbolic links and `..`; the file
// itself need not exist. A folder that does not exist is only cleaned.
QString CanonicalLocation(const QString& path);

} // namespace kestrel
