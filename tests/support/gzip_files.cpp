/*
 * Compresses texts in memory with zlib and writes them to a file as gzip members, one after
 * another. An empty result from the compressor means failure, and the writer stops there.
 */
#include "support/gzip_files.h"

#include <QFile>

#include <zlib.h>

namespace kestrel::test {

QByteArray Gzipped(const QByteArray& text)
{
    z_stream stream{};
    // 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the largest size the output can reach, so a single deflate call with
    // Z_FINISH can complete the stream.
    QByteArray out(int(deflateBound(&stream, uLong(text.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

bool WriteGzip(const QString& path, std::initializer_list<QByteArray> members)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QByteArray& text : members) {
        const QByteArray bytes = Gzipped(text);
        // Even an empty text yields a header and trailer, so no bytes means that compression
        // failed.
        if (bytes.isEmpty() || file.write(bytes) != bytes.size())
            return false;
    }
    return file.flush();
}

// The braces choose the list overload; without them this would call itself.
bool WriteGzip(const QString& path, const QByteArray& text) { return WriteGzip(path, {text}); }

} // namespace kestrel::test
