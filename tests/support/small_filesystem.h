#pragma once

// A real, small file system for tests of full and read-only disks: a tmpfs
// of a few hundred KB mounted on a temporary folder. Mounting needs root
// (or CAP_SYS_ADMIN); where it cannot be done the test is skipped and says
// why, rather than standing in a fake for the kernel's own refusal.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kestrel::test {

class SmallFilesystem {
public:
    explicit SmallFilesystem(qint64 bytes = 256 * 1024);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted (for GTEST_SKIP).
    QString skipReason() const { return m_reason; }
    // The mount point, with a trailing separator.
    QString folder() const;
    QString file(const QString& name) const;
    QString writeFile(const QString& name, const QByteArray& bytes) const;

    // Takes every byte left but `leave` with a filler file.
    void fill(qint64 leave = 0) const;
    // Gives the filler's bytes back.
    void unfill() const;
    // Remounts it read-only (or writable again).
    bool setReadOnly(bool readOnly) const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

} // namespace kestrel::test

// In a test: the file system, or a skip with the reason.
#define KESTREL_SMALL_FILESYSTEM(name, ...)                                   \
    ::kestrel::test::SmallFilesystem name{__VA_ARGS__};                       \
    if (!name.mounted())                                                      \
    GTEST_SKIP() << "no small file system to fill: " << name.skipReason().toStdString()
