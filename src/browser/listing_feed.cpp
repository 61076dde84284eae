#include "browser/listing_feed.h"

#include <chrono>
#include <climits>

namespace kestrel {

namespace {

// Rows the thread reads before it offers them, and the longest it takes
// over them: a few milliseconds' worth, so the window thread gets them in
// small, even portions, and rows that come slowly still come.
constexpr std::size_t kBlockRows = 2048;
constexpr std::chrono::milliseconds kBlockTime{10};
// Text bytes a row's values take, about.
constexpr std::size_t kRowTextBytes = 128;
// Blocks kept for filling again: more than the thread fills between two
// looks of the window thread.
constexpr std::size_t kSpareBlocks = 4;
// Blocks read ahead of the window thread at most: while it is busy
// (painting, a task of its own) the thread waits rather than holding the
// whole listing's values twice.
constexpr std::size_t kMostReadyBlocks = 8;

} // namespace

void ListingValueBlock::reserve(std::size_t rows, std::size_t textBytes)
{
    m_text.reserve(textBytes);
    m_ends.reserve(rows * kValues);
    m_kinds.reserve(rows * kValues);
    m_numbers.reserve(rows * 2);
}

void ListingValueBlock::clear()
{
    m_text.clear();
    m_ends.clear();
    m_kinds.clear();
    m_numbers.clear();
}

void ListingValueBlock::add(ListingReader& reader)
{
    const ListingValues& values = reader.values();
    const ListingReader::Kinds& kinds = reader.kinds();
    for (std::size_t i = 0; i < kValues; ++i) {
        m_text.append(values[i]);
        m_ends.push_back(std::uint32_t(m_text.size()));
        m_kinds.push_back(kinds[i]);
    }
    // An IPv6 key is a blob: asked for a number, the engine would parse its
    // bytes as text on every row, for a value the sort key never uses.
    for (const ListingValue key : {ListingValue::SourceDouble, ListingValue::DestDouble})
        m_numbers.push_back(kinds[std::size_t(key)] == StorageClass::Blob ? 0.0 : reader.number(key));
}

void ListingValueBlock::entry(std::size_t row, ListingValues& values, ListingReader::Kinds& kinds, double& sourceNumber,
                              double& destNumber) const
{
    const std::size_t first = row * kValues;
    std::uint32_t from = first == 0 ? 0 : m_ends[first - 1];
    for (std::size_t i = 0; i < kValues; ++i) {
        const std::uint32_t end = m_ends[first + i];
        kinds[i] = m_kinds[first + i];
        // A Null keeps its null view; an empty text does not.
        values[i] = kinds[i] == StorageClass::Null ? std::string_view() : std::string_view(m_text.data() + from, end - from);
        from = end;
    }
    sourceNumber = m_numbers[row * 2];
    destNumber = m_numbers[row * 2 + 1];
}

ListingFeed::ListingFeed(SqliteDb& db, std::unique_ptr<ListingReader> reader, long long pauseAfter)
    : m_reader(std::move(reader))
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
    lock.unlock();
    m_changed.notify_all();   // a thread waiting for room reads on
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

void ListingFeed::recycle(std::vector<ListingValueBlock>&& blocks)
{
    std::lock_guard lock(m_mutex);
    for (ListingValueBlock& block : blocks) {
        if (m_spare.size() >= kSpareBlocks)
            break;
        block.clear();
        m_spare.push_back(std::move(block));
    }
}

void ListingFeed::run()
{
    bool more = true;
    while (more) {
        long long limit = 0;
        ListingValueBlock block;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || (m_read < m_pauseAfter && m_ready.size() < kMostReadyBlocks); });
            if (m_stop)
                return;
            limit = m_pauseAfter;
            if (!m_spare.empty()) {
                block = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!m_loan.acquire()) {
            publish({}, State::Stopped);
            return;
        }
        // The first row goes out alone, before the engine looks for the
        // next (which may take long in a report whose entries are few and
        // far apart); then blocks, each offered when full or when it has
        // taken its time.
        const std::size_t blockRows = m_read == 0 ? 1 : kBlockRows;
        const auto deadline = std::chrono::steady_clock::now() + kBlockTime;
        State state = State::Reading;
        std::exception_ptr failure;
        try {
            block.reserve(blockRows, blockRows * kRowTextBytes);
            for (;;) {
                if (!m_onUnreadRow && !(more = m_reader->next()))
                    break;
                block.add(*m_reader);
                ++m_read;
                m_onUnreadRow = false;
                if (m_read >= limit || block.rows() >= blockRows || m_loan.ownerWaiting()
                    || std::chrono::steady_clock::now() >= deadline)
                    break;
            }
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

void ListingFeed::publish(ListingValueBlock&& block, State state, std::exception_ptr failure)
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
