#pragma once

#include "platform/byte_source.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>

namespace kestrel {

// What the first bytes of a file say about its text.
enum class TextMark { None, Utf8, Wide };
TextMark TextMarkOf(QByteArrayView head);
// Whether a file's first bytes are UTF-16 or UTF-32 text without a mark:
// NUL bytes in one of every two (or four) places, all through a sample
// long enough that a text with a stray NUL is not taken for one.
bool LooksLikeWideText(QByteArrayView head);
// Why a file of UTF-16 or UTF-32 text is not read (the path may be empty).
QString WideTextMessage(const QString& path);

// Up to `max` bytes from the start of a source (fewer at its end or on a
// failure).
QByteArray ReadHead(ByteSource& source, qsizetype max);

// A file opened for reading; closed when the source goes.
std::unique_ptr<ByteSource> OpenFileSource(const QString& path, QString* error = nullptr);

// Reads a log line by line without holding the file: blocks of up to 1 MiB
// (a small file in one block of its size), lines split at CR LF, LF or a
// lone CR, each line decoded from Windows-1252.
//
// A file that begins with a UTF-8 byte-order mark (a log an editor saved as
// UTF-8) is read past the mark and decoded as UTF-8; the mark belongs to no
// line. A UTF-16 or UTF-32 mark is an Error (WideTextMessage): such text
// has a NUL in every other byte and cannot be split or copied as lines of
// bytes.
//
// A line longer than the limit is handed out as an overlong line: text() and
// bytes() hold its first `maxLineBytes` bytes only, and copyLine() streams
// the whole line to a sink, so even a file that is one 2 GB line costs no
// more memory than the buffer. An overlong line that nobody copies is
// skipped by the next call of next().
class LineReader {
public:
    static constexpr qsizetype kBlockBytes = 1 << 20;
    static constexpr qsizetype kMinBlockBytes = 4096;
    static constexpr qsizetype kDefaultMaxLineBytes = 64 * 1024;

    enum class Status { Line, End, Error };

    explicit LineReader(std::unique_ptr<ByteSource> source, qsizetype maxLineBytes = kDefaultMaxLineBytes);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Moves on to `offset` bytes into the source, the start of a line an
    // earlier run stopped before: the next line read begins there. Only
    // forwards, and after the first lines (a format's header) have been
    // read from the top as ever; positions stay counted from the start of
    // the file. The bytes between are dropped, not split into lines. False
    // (and an Error) when the source ends or fails before the offset.
    bool skipTo(qint64 offset);

    // Moves to the next line. After End or Error it keeps returning the same.
    Status next();

    // `bytes` (a line this reader gave) decoded as text() decoded it.
    QString decode(QByteArrayView bytes) const;

    // The current line, without its line end. Valid until the next call.
    const QString& text() const { return m_text; }
    QByteArrayView bytes() const { return m_bytes; }
    bool overlong() const { return m_overlong; }
    // The current line ended in a line end, not at the end of the source (a
    // last line a writer is still in the middle of has none).
    bool terminated() const { return m_terminated; }
    // Every byte of the current line, in pieces, to `sink` (which returns
    // false to stop). False when the sink stopped or reading failed.
    bool copyLine(const std::function<bool(QByteArrayView)>& sink);

    // Bytes consumed up to the end of the current line (progress).
    qint64 position() const { return m_bufferOffset + m_begin; }
    // Where the current line begins in the file.
    qint64 lineStart() const { return m_lineStart; }
    qint64 size() const { return m_source ? m_source->size() : -1; }
    // For progress: the length, or a guess at it (ByteSource::sizeGuess).
    qint64 sizeGuess() const { return m_source ? m_source->sizeGuess() : -1; }
    // 1 for the first line.
    qint64 lineNumber() const { return m_lineNumber; }
    QString errorString() const { return m_error; }

private:
    // Moves the unread bytes to the front and reads more behind them; sets
    // m_sourceDone at the end and m_status on failure.
    void fill();
    // Index of the first CR or LF in [from, to), or -1.
    qsizetype findLineEnd(qsizetype from, qsizetype to) const;
    void consumeLineEnd(qsizetype at);
    // Before the first line: skips a UTF-8 mark, refuses UTF-16 and UTF-32.
    void readMark();
    // Reads the tail of an overlong line up to its line end, handing it to
    // the sink when there is one. False when the sink stopped or on failure.
    bool drainRest(const std::function<bool(QByteArrayView)>* sink);

    std::unique_ptr<ByteSource> m_source;
    qsizetype m_maxLine;
    QByteArray m_buffer;
    qsizetype m_begin = 0;        // first unread byte
    qsizetype m_end = 0;          // one past the last buffered byte
    bool m_sourceDone = false;
    bool m_skipLF = false;        // the previous line ended in a CR at a block edge
    bool m_restPending = false;   // the overlong line's tail is still unread
    bool m_markRead = false;
    bool m_utf8 = false;

    Status m_status = Status::Line;
    QString m_text;
    QByteArrayView m_bytes;       // into m_buffer, valid until the next fill
    bool m_overlong = false;
    bool m_terminated = false;
    qint64 m_bufferOffset = 0;    // file offset of m_buffer[0]
    qint64 m_lineNumber = 0;
    qint64 m_lineStart = 0;
    QString m_error;
};

} // namespace kestrel
