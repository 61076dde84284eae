#include "browser/listing_feed.h"

#include <chrono>
#include <climits>

namespace kestrel {

namespace {

// Rows the thread reads before it offers them: a screen first, so the
// first screen never waits for more, then a few milliseconds' worth, so the
// window thread gets them in small, even portions.
constexpr std::size_t kFirstBlockRows = 100;
constexpr std::size_t kBlockRows = 2048;
constexpr std::size_t kBlockTextBytes = kBlockRows * 128;

} // namespace

ListingFeed::ListingFeed(SqliteDb& db, std::unique_ptr<ListingReader> reader, ListingRowBuilder builder,
                         long long pauseAfter)
    : m_reader(std::move(reader))
    , m_builder(std::move(builder))
    , m_loan(db)
    , m_pauseAfter(pauseAfter)
    , m_thread([this] { run(); })
{
}

ListingFeed::~ListingFeed()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // The thread leaves the engine after its row and reads no more.
    m_loan.end();
    m_thread.join();
    m_reader.reset();
}

ListingFeed::Taken ListingFeed::take(int waitMs)
{
    m_loan.handBack();
    std::unique_lock lock(m_mutex);
    const auto somethingNew = [this] { return !m_ready.empty() || m_state != State::Reading; };
    if (waitMs < 0)
        m_changed.wait(lock, somethingNew);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), somethingNew);
    Taken taken;
    taken.blocks = std::move(m_ready);
    m_ready.clear();
    taken.state = m_state;
    taken.failure = m_failure;
    return taken;
}

void ListingFeed::readOn()
{
    {
        std::lock_guard lock(m_mutex);
        m_pauseAfter = LLONG_MAX;
        if (m_state == State::Paused)
            m_state = State::Reading;
    }
    m_changed.notify_all();
}

void ListingFeed::run()
{
    bool more = true;
    while (more) {
        long long limit = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_read < m_pauseAfter; });
            if (m_stop)
                return;
            limit = m_pauseAfter;
        }
        if (!m_loan.acquire()) {
            publish({}, State::Stopped);
            return;
        }
        ListingRowBlock block;
        const std::size_t blockRows = m_read == 0 ? kFirstBlockRows : kBlockRows;
        State state = State::Reading;
        std::exception_ptr failure;
        try {
            block.text.reserve(kBlockTextBytes);
            block.ends.reserve(kBlockRows);
            block.groups.reserve(kBlockRows);
            block.keys.reserve(kBlockRows);
            do {
                readRow(block);
                more = m_reader->next();
            } while (more && m_read < limit && block.rows() < blockRows && !m_loan.ownerWaiting());
        } catch (...) {
            // A failing step, or no memory for the block: the rows before
            // it are still offered.
            failure = std::current_exception();
            state = State::Failed;
            more = false;
        }
        m_loan.release();
        if (state != State::Failed)
            state = !more ? State::Done : m_read >= limit ? State::Paused : State::Reading;
        publish(std::move(block), state, failure);
    }
}

void ListingFeed::readRow(ListingRowBlock& block)
{
    const ListingValues& values = m_reader->values();
    const std::string_view text = m_builder.build(values);
    ListingSortKey key;
    const bool exact = ListingSortKeys::makeKey(values, m_reader->kinds(), m_reader->number(ListingValue::SourceDouble),
                                                m_reader->number(ListingValue::DestDouble), key);
    block.text.append(text);
    block.ends.push_back(std::uint32_t(block.text.size()));
    block.groups.push_back(
        std::uint8_t(RowColourGroup(values[std::size_t(ListingValue::Type)], values[std::size_t(ListingValue::Colour)])));
    block.keys.push_back(key);
    block.exact = block.exact && exact;
    ++m_read;
}

void ListingFeed::publish(ListingRowBlock&& block, State state, std::exception_ptr failure)
{
    {
        std::lock_guard lock(m_mutex);
        if (block.rows() > 0)
            m_ready.push_back(std::move(block));
        m_state = state;
        m_failure = std::move(failure);
    }
    m_changed.notify_all();
}

} // namespace kestrel
