/*
 * Mounts a size-limited tmpfs on a temporary folder and uses up, frees or write-protects its space
 * with Linux calls. A failed mount does not throw but leaves a reason, and the other methods do
 * not check for it, so callers must ask mounted() first.
 */
#include "support/small_filesystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kestrel::test {

namespace {

const char* const kFiller = ".filler";

} // namespace

SmallFilesystem::SmallFilesystem(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = QStringLiteral("mounting a tmpfs failed (%1); the tests of full disks need root").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallFilesystem::~SmallFilesystem()
{
    // Has to happen before m_dir removes its folder, which follows this body. MNT_DETACH works
    // even while files are still open there.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QString SmallFilesystem::folder() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString SmallFilesystem::file(const QString& name) const
{
    return folder() + name;
}

QString SmallFilesystem::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return f.fileName();
}

void SmallFilesystem::fill(qint64 leave) const
{
    const QByteArray path = QFile::encodeName(file(QString::fromLatin1(kFiller)));
    // O_APPEND lets a second fill() extend the existing filler.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Whole pages first, then byte by byte down to the last one: tmpfs
    // counts in pages.
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    if (leave > 0) {
        // Shortens the filler to free the space: 262144 bytes with `leave` 4096 become 258048. A
        // filler no larger than `leave` is emptied.
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (::ftruncate(fd, size > leave ? size - leave : 0) != 0) {
        }
    }
    ::close(fd);
}

void SmallFilesystem::unfill() const
{
    QFile::remove(file(QString::fromLatin1(kFiller)));
}

bool SmallFilesystem::setReadOnly(bool readOnly) const
{
    // A remount replaces the mount flags, so nosuid and nodev must be given again or they would be
    // lost.
    return ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr,
                   MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), nullptr)
        == 0;
}

} // namespace kestrel::test
