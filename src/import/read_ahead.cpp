#include "import/read_ahead.h"

#include <cstring>

namespace kestrel {

namespace {

// The entry as the reader left it, into storage kept from line to line: a
// block's items are refilled for every few thousand lines, so a long import
// allocates nothing per row for them.
void copyEntry(LogEntry& to, const LogEntry& from)
{
    AssignText(to.type, from.type);
    to.date = from.date;
    to.time = from.time;
    AssignText(to.zone, from.zone);
    AssignText(to.source, from.source);
    to.sourcePort = from.sourcePort;
    AssignText(to.destination, from.destination);
    to.destPort = from.destPort;
    AssignText(to.transport, from.transport);
    AssignText(to.rule, from.rule);
    AssignText(to.detail, from.detail);
    to.readMarks = from.readMarks;
}

} // namespace

ReadAhead::ReadAhead(LogReader& reader, LineReader& lines, Mode mode)
    : m_reader(reader)
    , m_lines(lines)
    , m_mode(mode)
    , m_position(reader.position())
{
    if (m_mode == Mode::InLine)
        return;
    for (int i = 0; i < kBlocks; ++i) {
        m_storage.push_back(std::make_unique<Block>());
        m_free.push_back(m_storage.back().get());
    }
    m_thread = std::thread([this] { produce(); });
}

ReadAhead::~ReadAhead() { stop(); }

void ReadAhead::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// One call of the reader, as the run makes it: the reader fills the one
// entry it always fills (a reader may leave a field as the line before
// left it), which is then copied.
void ReadAhead::readInto(Item& item, std::vector<char>& arena)
{
    item.next = m_reader.next(m_work);
    if (item.next == LogReader::Next::Entry) {
        item.encoded.encode(m_work, arena);
        item.entry.date = m_work.date;
        item.entry.time = m_work.time;
        item.entry.sourcePort = m_work.sourcePort;
        item.entry.destPort = m_work.destPort;
        item.entry.readMarks = m_work.readMarks;
        // The store's time zone setting may take it.
        AssignText(item.entry.zone, m_work.zone);
    } else {
        copyEntry(item.entry, m_work);
    }
    m_work.readMarks = 0;
    item.lineStart = m_lines.lineStart();
    item.position = m_lines.position();
    item.terminated = m_lines.terminated();
    item.overlong = m_lines.overlong();
    item.error.clear();
    item.bytes = {arena.size(), 0};
    if (item.next == LogReader::Next::ReadFailed) {
        item.error = m_reader.errorString();
        item.text = m_lines.text();
    } else if (item.next != LogReader::Next::End) {
        // At the end or after a failure the line reader holds no line.
        const QByteArrayView line = m_lines.bytes();
        item.bytes.size = int(line.size());
        arena.insert(arena.end(), line.begin(), line.end());
    }
    item.delimiter = m_reader.delimiter();
}

void ReadAhead::produce()
{
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
            if (m_stop)
                return;
            block = m_free.front();
            m_free.pop_front();
        }
        block->count = 0;
        block->failure = nullptr;
        block->holds = false;
        block->arena.clear();
        bool last = false;
        bool holds = false;
        try {
            while (block->count < kBlockLines) {
                Item& item = block->items[std::size_t(block->count)];
                readInto(item, block->arena);
                ++block->count;
                if (item.next == LogReader::Next::End || item.next == LogReader::Next::ReadFailed) {
                    last = true;
                    break;
                }
                if (item.overlong) {
                    holds = true;
                    break;
                }
            }
        } catch (...) {
            block->failure = std::current_exception();
            last = true;
        }
        {
            std::unique_lock lock(m_mutex);
            block->holds = holds;
            m_ready.push_back(block);
            m_holding = holds;
            m_changed.notify_all();
            if (last)
                return;
            if (holds) {
                // The run copies the overlong line from the line reader:
                // nothing may move it on until the run has left the line.
                m_changed.wait(lock, [this] { return m_stop || !m_holding; });
                if (m_stop)
                    return;
            }
        }
    }
}

void ReadAhead::fillView(const Block& block, const Item& item)
{
    m_view.next = item.next;
    m_view.entry = &item.entry;
    m_view.encoded = item.next == LogReader::Next::Entry ? &item.encoded : nullptr;
    m_view.arena = block.arena.data();
    m_view.lineStart = item.lineStart;
    m_view.position = item.position;
    m_view.terminated = item.terminated;
    m_view.overlong = item.overlong;
    m_view.bytes = QByteArrayView(block.arena.data() + item.bytes.at, item.bytes.size);
    m_viewItem = &item;
    m_view.delimiter = &item.delimiter;
    m_view.error = item.error;
    m_position = item.position;
}

QString ReadAhead::text(const ReadLine& line) const
{
    // The line reader has moved on: the line is decoded again, as it was.
    if (m_mode == Mode::InLine)
        return m_lines.text();
    if (line.next == LogReader::Next::ReadFailed && m_viewItem)
        return m_viewItem->text;
    return m_lines.decode(line.bytes);
}

LogEntry ReadAhead::values(const ReadLine& line) const
{
    LogEntry values = *line.entry;
    if (line.encoded) {
        const auto text = [&](EncodedEntry::TextField field) {
            const EncodedEntry::Span span = line.encoded->text[field];
            return QString::fromUtf8(line.arena + span.at, span.size);
        };
        values.type = text(EncodedEntry::TypeText);
        values.source = text(EncodedEntry::SourceText);
        values.destination = text(EncodedEntry::DestinationText);
        values.transport = text(EncodedEntry::TransportText);
        values.zone = text(EncodedEntry::ZoneText);
        values.rule = text(EncodedEntry::RuleText);
        values.detail = text(EncodedEntry::DetailText);
    }
    return values;
}

const ReadLine& ReadAhead::next()
{
    if (m_mode == Mode::InLine) {
        // The reader's own entry and the line reader's own line: nothing
        // is copied.
        m_work.readMarks = 0;
        m_view.next = m_reader.next(m_work);
        m_view.entry = &m_work;
        m_view.encoded = nullptr;
        m_view.arena = nullptr;
        m_view.lineStart = m_lines.lineStart();
        m_view.position = m_lines.position();
        m_view.terminated = m_lines.terminated();
        m_view.overlong = m_lines.overlong();
        m_view.bytes = m_lines.bytes();
        m_view.error = m_view.next == LogReader::Next::ReadFailed ? m_reader.errorString() : QString();
        m_inLineDelimiter = m_reader.delimiter();
        m_view.delimiter = &m_inLineDelimiter;
        m_position = m_view.position;
        return m_view;
    }

    if (m_current) {
        if (m_index + 1 < m_current->count) {
            fillView(*m_current, m_current->items[std::size_t(++m_index)]);
            return m_view;
        }
        // The reader threw after the block's last line.
        if (m_current->failure)
            std::rethrow_exception(m_current->failure);
    }
    std::unique_lock lock(m_mutex);
    if (m_current) {
        // Every line of the block read: it goes back to be filled again,
        // and a thread held on its last (overlong) line goes on.
        if (m_current->holds)
            m_holding = false;
        m_free.push_back(m_current);
        m_current = nullptr;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_ready.empty(); });
    Block* block = m_ready.front();
    m_ready.pop_front();
    lock.unlock();
    m_current = block;
    m_index = 0;
    if (block->count == 0) {
        // The reader threw before it gave any line of this block.
        std::rethrow_exception(block->failure);
    }
    fillView(*block, block->items[0]);
    return m_view;
}

} // namespace kestrel
