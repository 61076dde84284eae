#include "import/log_files.h"

#include "platform/gzip_source.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

namespace {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// rename(2) replaces an existing target without a word. renameat2 with
// RENAME_NOREPLACE refuses atomically; file systems that do not know the
// flag get link + unlink, which refuses just as atomically.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData());
        return code;
    }
    return 0;
}

class DiskFiles final : public LogFiles {};

} // namespace

PathKind KindOfPath(const QString& path)
{
    // Follows links: a link to a device is a device.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return PathKind::Missing;
    if (info.isDir())
        return PathKind::Folder;
    if (info.isFile())
        return PathKind::File;
    return PathKind::Special;
}

QString NotAFileText(const QString& path, PathKind kind)
{
    switch (kind) {
    case PathKind::Folder:
        return QStringLiteral("%1 is a folder, not a file.").arg(path);
    case PathKind::Special:
        return QStringLiteral("%1 is a device or other special file, not a file.").arg(path);
    case PathKind::Missing:
    case PathKind::File:
        break;
    }
    return QString();
}

PathKind LogFiles::kind(const QString& path) const { return KindOfPath(path); }

LogFiles::Rename LogFiles::rename(const QString& from, const QString& to, QString* error)
{
    const int code = renameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
    if (code == 0)
        return Rename::Done;
    if (error)
        *error = errnoText(code);
    switch (code) {
    case EEXIST:
    case ENOTEMPTY:
        return Rename::TargetExists;
    case EBUSY:
    case ETXTBSY:
        // What a file held by another program looks like here; a share
        // mounted from the firewall's machine reports its lock this way.
        return Rename::InUse;
    default:
        return Rename::Failed;
    }
}

bool LogFiles::remove(const QString& path, QString* error)
{
    QFile file(path);
    if (file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

std::unique_ptr<ByteSource> LogFiles::open(const QString& path, QString* error)
{
    std::unique_ptr<ByteSource> source = OpenFileSource(path, error);
    if (!source)
        return nullptr;
    // A compressed file (a rotation logrotate packed, or a log the user
    // keeps packed) is read as the text it holds, whatever its name.
    char magic[2] = {};
    qint64 got = 0;
    while (got < 2) {
        const qint64 n = source->read(magic + got, 2 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got == 2 && LooksGzipped(QByteArrayView(magic, 2)))
        return OpenGzipSource(path, error);
    if (got > 0 && !source->seekTo(0))
        return OpenFileSource(path, error);
    return source;
}

QDate LogFiles::lastChanged(const QString& path) const
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().date() : QDate();
}

LogFiles& DiskLogFiles()
{
    static DiskFiles files;
    return files;
}

} // namespace kestrel
