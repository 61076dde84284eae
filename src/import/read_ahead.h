#pragma once

#include "import/entry_insert.h"
#include "import/log_reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrel {

// What the import run needs of one call of LogReader::next(): the entry or
// problem, where its line lies and how it ended, and the line itself.
struct ReadLine {
    LogReader::Next next = LogReader::Next::End;
    const LogEntry* entry = nullptr;
    // An entry as it is bound (worked out ahead), or null: encode it then.
    const EncodedEntry* encoded = nullptr;
    const char* arena = nullptr;  // of `encoded`
    qint64 lineStart = 0;
    qint64 position = 0;      // bytes consumed after the call
    bool terminated = false;
    bool overlong = false;
    // The line byte for byte (an overlong one only in part: its whole text
    // is copied from the line reader, see ReadAhead), for the problem file.
    QByteArrayView bytes;
    const QString* delimiter = nullptr;
    QString error;            // ReadFailed: why
};

// Runs a log reader a few thousand lines ahead of the import run, on a
// thread of its own, so that splitting and decoding the lines (a fifth to
// a third of an import's time, more for the kernel firewall's long lines)
// is off the path of the inserts; so is encoding each entry for its bind
// (UTF-8 texts, date text, address keys). The run sees exactly the calls, in
// exactly the order, that it would make itself: only the time they are
// made changes, so the rows stored, the problem lines, the batches and
// every mark are the same.
//
// The reader and its line reader belong to the thread from the first
// next() until the ReadAhead is gone, with one exception: an overlong line
// is not copied (it may be any length). The thread stops behind it until
// the run has asked for the line after it, so while the run is on that
// line the line reader stands on it and copyLine() may be called on it.
//
// Without a thread (Mode::InLine) next() calls the reader directly: the
// diagnostic log, which records each step in order and is not written
// from two threads, needs that.
class ReadAhead {
public:
    enum class Mode { Thread, InLine };

    ReadAhead(LogReader& reader, LineReader& lines, Mode mode);
    // Stops the thread, wherever it is, and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next line; valid until the next call. Not called again after End
    // or ReadFailed. Rethrows what the reader threw.
    const ReadLine& next();
    // Bytes consumed before the line next() gives next.
    qint64 position() const { return m_position; }

    // For the failure report: the line as text (as LogReader::line() gives
    // it), and every value the reader gave for it.
    QString text(const ReadLine& line) const;
    LogEntry values(const ReadLine& line) const;

private:
    struct Item {
        LogReader::Next next = LogReader::Next::End;
        // An entry's texts are in `encoded` alone (the run needs nothing
        // else of them); the rest of its values, and every value of any
        // other line, here.
        LogEntry entry;
        EncodedEntry encoded;
        qint64 lineStart = 0;
        qint64 position = 0;
        bool terminated = false;
        bool overlong = false;
        EncodedEntry::Span bytes;    // into the block's arena
        QString delimiter;
        QString error;
        QString text;                // ReadFailed: the line the reader was on
    };
    // Lines handed over together: one lock and one wake-up per block.
    static constexpr int kBlockLines = 256;
    static constexpr int kBlocks = 8;
    struct Block {
        std::array<Item, kBlockLines> items;
        std::vector<char> arena;     // the lines and encoded entries' texts, in order
        int count = 0;
        std::exception_ptr failure;  // the reader threw after `count` items
        bool holds = false;          // ends in an overlong line the thread stands on
    };

    void produce();
    void readInto(Item& item, std::vector<char>& arena);
    void fillView(const Block& block, const Item& item);
    void stop();

    LogReader& m_reader;
    LineReader& m_lines;
    const Mode m_mode;
    qint64 m_position = 0;
    ReadLine m_view;
    LogEntry m_work;          // the reader fills this one, as the run's own entry
    QString m_inLineDelimiter;
    const Item* m_viewItem = nullptr;

    // Thread mode. Blocks go from the free list to the thread, full to the
    // ready queue, back to the free list once the run has read them.
    std::vector<std::unique_ptr<Block>> m_storage;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block*> m_free;
    std::deque<Block*> m_ready;
    bool m_stop = false;
    // The thread waits on an overlong line until the run has left it.
    bool m_holding = false;
    Block* m_current = nullptr;
    int m_index = 0;
    std::thread m_thread;     // last: starts once everything above is set
};

} // namespace kestrel
