#include "import/line_reader.h"

#include "import/log_files.h"
#include "import/win1252.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

class FileSource final : public ByteSource {
public:
    explicit FileSource(const QString& path) : m_file(path) {}

    bool open(QString* error)
    {
        // Only a regular file is read. A folder opens on some systems and
        // then reads as an error; a device or a pipe may block or never
        // end. Say so plainly instead.
        const QString path = m_file.fileName();
        const PathKind kind = KindOfPath(path);
        if (kind == PathKind::Folder || kind == PathKind::Special)
            return refuse(NotAFileText(path, kind), error);
        // Unbuffered: the reader already reads in large blocks, a second
        // buffer would only copy every byte once more.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return refuse(m_file.errorString(), error);
        // Replaced by a device between the look and the opening: still not
        // a byte of it is read.
        if (m_file.isSequential()) {
            m_file.close();
            return refuse(NotAFileText(path, PathKind::Special), error);
        }
        m_size = m_file.size();
        return true;
    }

    qint64 read(char* data, qint64 max) override { return m_file.read(data, max); }
    bool seekTo(qint64 offset) override { return m_file.seek(offset); }

    static bool refuse(const QString& why, QString* error)
    {
        if (error)
            *error = why;
        return false;
    }
    qint64 size() const override { return m_size; }
    QString errorString() const override { return m_file.errorString(); }

private:
    QFile m_file;
    qint64 m_size = -1;
};

} // namespace

TextMark TextMarkOf(QByteArrayView head)
{
    if (head.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)))
        return TextMark::Utf8;
    // FF FE is also how UTF-32 little-endian begins.
    if (head.startsWith(QByteArrayView("\xFF\xFE", 2)) || head.startsWith(QByteArrayView("\xFE\xFF", 2))
        || head.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return TextMark::Wide;
    return TextMark::None;
}

bool LooksLikeWideText(QByteArrayView head)
{
    if (TextMarkOf(head) == TextMark::Wide)
        return true;
    // Sixteen characters at least; a line of a log is longer.
    const qsizetype n = std::min<qsizetype>(head.size(), 512) & ~qsizetype(3);
    if (n < 32)
        return false;
    qsizetype nulAt[4] = {0, 0, 0, 0};
    for (qsizetype i = 0; i < n; ++i)
        nulAt[i % 4] += head[i] == '\0' ? 1 : 0;
    const qsizetype quarter = n / 4;
    const auto mostly = [quarter](qsizetype count) { return count * 10 >= quarter * 9; };
    const auto rarely = [quarter](qsizetype count) { return count * 10 <= quarter; };
    // UTF-16: every second byte (the high one of a Latin letter) is NUL.
    const bool utf16 = (mostly(nulAt[1]) && mostly(nulAt[3]) && rarely(nulAt[0]) && rarely(nulAt[2]))
        || (mostly(nulAt[0]) && mostly(nulAt[2]) && rarely(nulAt[1]) && rarely(nulAt[3]));
    // UTF-32: three of every four.
    const bool utf32 = (mostly(nulAt[1]) && mostly(nulAt[2]) && mostly(nulAt[3]) && rarely(nulAt[0]))
        || (mostly(nulAt[0]) && mostly(nulAt[1]) && mostly(nulAt[2]) && rarely(nulAt[3]));
    return utf16 || utf32;
}

QString WideTextMessage(const QString& path)
{
    const QString file = path.isEmpty() ? QStringLiteral("The file") : QStringLiteral("The file ") + path;
    return file + QStringLiteral(" is saved as Unicode (UTF-16) text, which Kestrel cannot read. "
                                 "Save it as plain (ANSI) text and import it again.");
}

QByteArray ReadHead(ByteSource& source, qsizetype max)
{
    QByteArray head(max, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < max) {
        const qint64 n = source.read(head.data() + got, max - got);
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    head.truncate(got);
    return head;
}

std::unique_ptr<ByteSource> OpenFileSource(const QString& path, QString* error)
{
    auto source = std::make_unique<FileSource>(path);
    if (!source->open(error))
        return nullptr;
    return source;
}

LineReader::LineReader(std::unique_ptr<ByteSource> source, qsizetype maxLineBytes)
    : m_source(std::move(source))
    , m_maxLine(maxLineBytes > 0 ? maxLineBytes : kDefaultMaxLineBytes)
{
    // Room for a whole block behind the longest partial line that can be
    // left over at the end of the previous block. A small file needs no
    // block of a mebibyte: reading it whole takes one block of its size (a
    // log that grows meanwhile is read on in blocks of that size).
    const qint64 known = m_source ? m_source->size() : -1;
    const qsizetype block = known >= 0 ? qsizetype(std::clamp<qint64>(known, kMinBlockBytes, kBlockBytes)) : kBlockBytes;
    m_buffer.resize(block + m_maxLine + 1);
    if (!m_source) {
        m_status = Status::Error;
        m_error = QStringLiteral("no file to read");
    }
}

LineReader::~LineReader() = default;

void LineReader::fill()
{
    if (m_begin > 0) {
        const qsizetype kept = m_end - m_begin;
        if (kept > 0)
            std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, size_t(kept));
        m_bufferOffset += m_begin;
        m_begin = 0;
        m_end = kept;
    }
    const qint64 got = m_source->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got < 0) {
        m_status = Status::Error;
        m_error = m_source->errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("the file could not be read");
    } else if (got == 0) {
        m_sourceDone = true;
    } else {
        m_end += got;
    }
}

qsizetype LineReader::findLineEnd(qsizetype from, qsizetype to) const
{
    // memchr looks at many bytes at a time. It goes through a few hundred
    // bytes per call, a line or two: one line end that the file never uses
    // (a CR in a file of LF lines, or the other way round) must not be
    // looked for through the whole block on every line.
    constexpr qsizetype kStretch = 256;
    const char* data = m_buffer.constData();
    for (qsizetype begin = from; begin < to; begin += kStretch) {
        const qsizetype end = std::min(to, begin + kStretch);
        const auto* lf = static_cast<const char*>(std::memchr(data + begin, '\n', size_t(end - begin)));
        const qsizetype stop = lf ? lf - data : end;
        if (const auto* cr = static_cast<const char*>(std::memchr(data + begin, '\r', size_t(stop - begin))))
            return cr - data;
        if (lf)
            return stop;
    }
    return -1;
}

void LineReader::consumeLineEnd(qsizetype at)
{
    m_begin = at + 1;
    if (m_buffer.at(at) != '\r')
        return;
    if (m_begin < m_end) {
        if (m_buffer.at(m_begin) == '\n')
            ++m_begin;
    } else if (!m_sourceDone) {
        // The LF of a CR LF may be the first byte of the next block.
        m_skipLF = true;
    }
}

bool LineReader::drainRest(const std::function<bool(QByteArrayView)>* sink)
{
    m_restPending = false;
    for (;;) {
        const qsizetype at = findLineEnd(m_begin, m_end);
        const qsizetype stop = at >= 0 ? at : m_end;
        if (sink && stop > m_begin && !(*sink)(QByteArrayView(m_buffer.constData() + m_begin, stop - m_begin))) {
            // The caller gave up on this line; next() skips what is left.
            m_begin = stop;
            m_restPending = true;
            return false;
        }
        if (at >= 0) {
            consumeLineEnd(at);
            return true;
        }
        m_begin = m_end;
        if (m_sourceDone)
            return true;
        fill();
        if (m_status == Status::Error)
            return false;
    }
}

void LineReader::readMark()
{
    m_markRead = true;
    // The longest mark is four bytes; a source may hand them out one by one.
    while (m_end - m_begin < 4 && !m_sourceDone && m_status == Status::Line)
        fill();
    if (m_status != Status::Line)
        return;
    const QByteArrayView head(m_buffer.constData() + m_begin, m_end - m_begin);
    switch (TextMarkOf(head)) {
    case TextMark::Utf8:
        m_begin += 3;
        m_utf8 = true;
        break;
    case TextMark::Wide:
        m_status = Status::Error;
        m_error = WideTextMessage(QString());
        break;
    case TextMark::None:
        break;
    }
}

bool LineReader::skipTo(qint64 offset)
{
    if (m_status == Status::Line && !m_markRead)
        readMark();
    if (m_status != Status::Line)
        return false;
    if (offset <= position())
        return true;
    // A line cut at the buffer's edge is not followed into the gap.
    m_restPending = false;
    m_skipLF = false;
    m_bytes = QByteArrayView();
    if (offset <= m_bufferOffset + m_end) {
        m_begin = qsizetype(offset - m_bufferOffset);
        return true;
    }
    qint64 left = offset - (m_bufferOffset + m_end);
    m_bufferOffset += m_end;
    m_begin = m_end = 0;
    if (m_source->seekTo(offset)) {
        m_bufferOffset = offset;
        return true;
    }
    // A source that cannot seek: read and dropped.
    while (left > 0) {
        const qint64 got = m_source->read(m_buffer.data(), std::min<qint64>(left, m_buffer.size()));
        if (got <= 0) {
            m_status = Status::Error;
            m_error = got < 0 ? m_source->errorString() : QStringLiteral("the file is shorter than where reading was to go on");
            if (m_error.isEmpty())
                m_error = QStringLiteral("the file could not be read");
            return false;
        }
        left -= got;
        m_bufferOffset += got;
    }
    return true;
}

LineReader::Status LineReader::next()
{
    if (m_status == Status::Line && !m_markRead)
        readMark();
    if (m_status != Status::Line)
        return m_status;
    if (m_restPending && !drainRest(nullptr))
        return m_status;
    m_overlong = false;
    m_terminated = false;
    m_bytes = QByteArrayView();

    if (m_skipLF) {
        if (m_begin == m_end && !m_sourceDone)
            fill();
        if (m_status == Status::Error)
            return m_status;
        if (m_begin < m_end && m_buffer.at(m_begin) == '\n')
            ++m_begin;
        m_skipLF = false;
    }

    m_lineStart = m_bufferOffset + m_begin;
    for (;;) {
        const qsizetype available = m_end - m_begin;
        const qsizetype window = qMin(available, m_maxLine + 1);
        const qsizetype at = findLineEnd(m_begin, m_begin + window);
        if (at >= 0) {
            m_bytes = QByteArrayView(m_buffer.constData() + m_begin, at - m_begin);
            consumeLineEnd(at);
            m_terminated = true;
            break;
        }
        if (available > m_maxLine) {
            m_bytes = QByteArrayView(m_buffer.constData() + m_begin, m_maxLine);
            m_begin += m_maxLine;
            m_overlong = true;
            m_restPending = true;
            break;
        }
        if (m_sourceDone) {
            if (available == 0) {
                m_status = Status::End;
                m_text.clear();
                return m_status;
            }
            m_bytes = QByteArrayView(m_buffer.constData() + m_begin, available);
            m_begin = m_end;
            break;
        }
        fill();
        if (m_status == Status::Error)
            return m_status;
    }
    ++m_lineNumber;
    if (m_utf8)
        m_text = QString::fromUtf8(m_bytes);
    else
        DecodeWindows1252(m_bytes, m_text);
    return Status::Line;
}

QString LineReader::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QString text;
    DecodeWindows1252(bytes, text);
    return text;
}

bool LineReader::copyLine(const std::function<bool(QByteArrayView)>& sink)
{
    if (m_status != Status::Line || m_lineNumber == 0)
        return false;
    if (!sink(m_bytes))
        return false;
    if (!m_restPending)
        return true;
    return drainRest(&sink);
}

} // namespace kestrel
