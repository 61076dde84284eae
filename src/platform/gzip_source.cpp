#include "platform/gzip_source.h"

#include <QFile>

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

QString gzipErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

class GzipSource final : public ByteSource {
public:
    GzipSource(gzFile file, QString path, qint64 guess) : m_file(file), m_path(std::move(path)), m_guess(guess) {}
    ~GzipSource() override { gzclose_r(m_file); }
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    qint64 read(char* data, qint64 max) override
    {
        if (m_failed)
            return -1;
        const unsigned want = unsigned(std::min<qint64>(max, INT_MAX));
        const int got = gzread(m_file, data, want);
        if (got < 0)
            return fail();
        if (got == 0) {
            // zlib ends a stream that stops in the middle with the bytes it
            // had and an end: only its error state tells a cut file apart.
            int code = Z_OK;
            gzerror(m_file, &code);
            if (code != Z_OK)
                return fail();
        }
        return got;
    }

    qint64 size() const override { return -1; }
    qint64 sizeGuess() const override { return m_guess; }
    QString errorString() const override { return m_error; }

    bool seekTo(qint64 offset) override
    {
        // Emulated by zlib: it reads and drops what lies before.
        return !m_failed && gzseek(m_file, z_off_t(offset), SEEK_SET) == z_off_t(offset);
    }

private:
    qint64 fail()
    {
        m_failed = true;
        int code = Z_OK;
        const char* why = gzerror(m_file, &code);
        if (code == Z_BUF_ERROR)
            m_error = QStringLiteral("%1 is cut short: it ends in the middle of its compressed text.").arg(m_path);
        else if (code == Z_ERRNO)
            m_error = QStringLiteral("%1 could not be read: %2").arg(m_path, gzipErrnoText(errno));
        else
            m_error = QStringLiteral("%1 is damaged: %2").arg(m_path, QString::fromLocal8Bit(why ? why : "unreadable"));
        return -1;
    }

    gzFile m_file;
    QString m_path;
    qint64 m_guess = -1;
    bool m_failed = false;
    QString m_error;
};

bool gzipRefuse(const QString& why, QString* error)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool LooksGzipped(QByteArrayView head)
{
    return head.size() >= 2 && uchar(head[0]) == 0x1F && uchar(head[1]) == 0x8B;
}

std::unique_ptr<ByteSource> OpenGzipSource(const QString& path, QString* error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        gzipRefuse(gzipErrnoText(errno), error);
        return nullptr;
    }
    // A pipe or a device may block or never end: only a file is read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        gzipRefuse(QStringLiteral("%1 is not a regular file.").arg(path), error);
        return nullptr;
    }
    // The trailer's last four bytes: the text's length modulo 4 GiB.
    qint64 guess = -1;
    if (info.st_size >= 18) {
        unsigned char tail[4];
        if (::pread(fd, tail, 4, info.st_size - 4) == 4)
            guess = qint64(tail[0]) | qint64(tail[1]) << 8 | qint64(tail[2]) << 16 | qint64(tail[3]) << 24;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        gzipRefuse(QStringLiteral("%1 could not be opened for decompression.").arg(path), error);
        return nullptr;
    }
    // Large reads: the line reader asks for a mebibyte at a time.
    gzbuffer(file, 256 * 1024);
    return std::make_unique<GzipSource>(file, path, guess);
}

} // namespace kestrel
