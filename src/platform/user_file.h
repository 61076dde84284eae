#pragma once

// Files the user names for the program to write (an export, a purge
// archive, a PDF) and small files the user names for it to read (a header
// preset). One rule for all of them, so that no command writes a file the
// user did not name, nor replaces one without being told to:
//
// - A name that is there in any form — a file, a folder, a device, a link,
//   even a link to nothing — "exists": the window asks before replacing it,
//   kestrel-cli wants --overwrite.
// - The name is resolved once, when the target is looked at: a link is
//   followed to the file it names, and that file is the one replaced (the
//   link stays a link). Nothing is looked up again when the file is put in
//   place, so a link changed meanwhile cannot redirect the write.
// - The text goes to a new file beside the resolved one, each write checked,
//   flushed to disk and renamed over it only when every byte is there: a
//   full disk leaves the old file, or none, never half of one.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

namespace kestrel {

// The system's words for an error number ("No space left on device",
// "Read-only file system", "Permission denied").
QString SystemErrorText(int error);

struct UserFileTarget {
    QString named;       // the absolute path as the user gave it
    QString resolved;    // the file that is written: `named`, links followed
    bool exists = false; // `named` is there in any form (a dangling link too)
    bool isLink = false;
    // Why nothing can be written there (the folder is missing, the name is
    // a folder or a device, the links go round); empty when it can.
    QString problem;
};

UserFileTarget ResolveUserFile(const QString& path);

// Writes a new version of a resolved target. A QIODevice, so anything that
// writes to a device (a PDF writer) can write through it; every write is
// checked, and the first failure is kept and ends all further writing.
class UserFileWriter final : public QIODevice {
public:
    explicit UserFileWriter(const UserFileTarget& target);
    ~UserFileWriter() override;   // discards what was not committed

    // Makes the new file beside the target. False with failure() set.
    bool start();
    // Flushes the new file to disk and renames it over the target. False
    // with failure() set when anything went wrong on the way, the target
    // then untouched.
    bool commit();
    // Removes the new file; the target stays as it was.
    void discard();

    bool failed() const { return m_errno != 0 || !m_failure.isEmpty(); }
    // What failed and why, for a message: "No space left on device".
    QString failure() const;
    // The error number of the failure (0 when it has none).
    int errorNumber() const { return m_errno; }
    bool permissionDenied() const;
    const UserFileTarget& target() const { return m_target; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void fail(int error);

    UserFileTarget m_target;
    QString m_temporary;
    int m_fd = -1;
    int m_errno = 0;
    QString m_failure;
    bool m_committed = false;
};

// A small file the user named, read only when it is an ordinary file: a
// pipe or a device is refused without being opened for reading in a way
// that could block (a FIFO with no writer would hang the program).
struct RegularFileRead {
    enum class Outcome { Read, Missing, Folder, Special, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes;    // what could be read (also before a failure)
    QString error;       // the system's words when Failed
};
RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes);

} // namespace kestrel
