// A compressed log read through zlib (a rotation logrotate packed, or a
// file that only begins like one): read to its end or to a failure, never
// past it. What a complete stream holds comes out exactly and without a
// failure; a failure stays a failure and says why; the text read is bounded
// by what deflate can make of the input.
//
// The first byte chooses the file: bit 0 set, the rest packed as one or
// two members (bit 1), so that whole streams are common; else the rest as
// it stands, behind gzip's two magic bytes when it lacks them.
#include "fuzz_support.h"
#include "platform/gzip_source.h"

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

using namespace kestrel;

namespace {

QByteArray pack(QByteArrayView text)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fuzz::Broken(QStringLiteral("deflateInit2"));
    QByteArray out(qsizetype(deflateBound(&stream, uLong(text.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    fuzz::Check(result == Z_STREAM_END, QStringLiteral("deflate did not finish"));
    return out;
}

// The text of members one after another, as gunzip gives it: true when
// every member is whole and nothing but members (or what follows a whole
// member without beginning like one) is there.
bool unpack(QByteArrayView bytes, QByteArray* text)
{
    qsizetype at = 0;
    bool first = true;
    while (at < bytes.size()) {
        if (!(bytes.size() - at >= 2 && uchar(bytes[at]) == 0x1F && uchar(bytes[at + 1]) == 0x8B))
            return !first;
        first = false;
        z_stream stream{};
        if (inflateInit2(&stream, 15 + 16) != Z_OK)
            fuzz::Broken(QStringLiteral("inflateInit2"));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        stream.avail_in = uInt(bytes.size() - at);
        char buffer[16384];
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            result = inflate(&stream, Z_NO_FLUSH);
            text->append(buffer, qsizetype(sizeof buffer - stream.avail_out));
            if (text->size() > (64 << 20))
                result = Z_MEM_ERROR;
        }
        at += qsizetype(stream.total_in);
        inflateEnd(&stream);
        if (result != Z_STREAM_END)
            return false;
    }
    return !first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    fuzz::EnsureApplication();
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/kestrel-fuzz-XXXXXX")
                                                                        : QString());
    fuzz::Check(dir.isValid(), QStringLiteral("no scratch folder"));
    const QString path = dir.filePath(QStringLiteral("ufw.log.2.gz"));

    const QByteArrayView rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray bytes;
    if (data[0] & 1) {
        const qsizetype half = (data[0] & 2) ? rest.size() / 2 : rest.size();
        bytes = pack(rest.first(half));
        if (half < rest.size())
            bytes += pack(rest.sliced(half));
    } else {
        bytes = rest.toByteArray();
        if (!LooksGzipped(bytes))
            bytes.prepend("\x1F\x8B");
    }
    {
        QFile file(path);
        fuzz::Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                    QStringLiteral("the file could not be written"));
    }

    QString error;
    const std::unique_ptr<ByteSource> source = OpenGzipSource(path, &error);
    fuzz::Check(source != nullptr, QStringLiteral("a regular file was not opened: ") + error);
    QByteArray read;
    bool failed = false;
    char buffer[7000];
    // Reads of changing sizes, as the line reader's blocks fall.
    for (qint64 max = 1 + data[0] % 97;; max = max * 3 % 6997 + 1) {
        const qint64 n = source->read(buffer, max);
        fuzz::Check(n >= -1 && n <= max, QStringLiteral("a read gave more than asked"));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        read.append(buffer, qsizetype(n));
        // Deflate makes at most about 1032 bytes of one.
        fuzz::Check(read.size() <= bytes.size() * 1100 + 4096, QStringLiteral("more text than the stream can hold"));
    }
    if (failed) {
        fuzz::Check(!source->errorString().isEmpty(), QStringLiteral("a failure without a reason"));
        fuzz::Check(source->read(buffer, 1) == -1, QStringLiteral("a failed source read on"));
    }
    QByteArray expected;
    if (unpack(bytes, &expected)) {
        fuzz::Check(!failed, QStringLiteral("a whole stream failed: ") + source->errorString());
        fuzz::Check(read == expected, QStringLiteral("a whole stream read as other text"));
    }
    return 0;
}
