#pragma once

// Reads a listing on a thread of its own while the window thread builds,
// stores and shows the rows: the engine's stepping and reading of the
// values (most of a fill) run beside the grid's work instead of before it.
// The statement stays on the program's connection, lent to the thread
// through a ConnectionLoan: any call the window thread makes on the
// connection takes it back at once, and the thread reads on only when
// take() hands it back. No window here.

#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "platform/connection_loan.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrel {

class SqliteDb;

// Entries read in one go: every value of each, copied out of the engine.
class ListingValueBlock {
public:
    static constexpr std::size_t kValues = static_cast<std::size_t>(ListingValue::Count);

    std::size_t rows() const { return m_numbers.size() / 2; }
    // Copies the current entry of `reader`.
    void add(ListingReader& reader);
    // The values, their storage classes and the two address numbers of
    // entry `row`, as ListingReader gave them (views into this block).
    void entry(std::size_t row, ListingValues& values, ListingReader::Kinds& kinds, double& sourceNumber,
               double& destNumber) const;
    void reserve(std::size_t rows, std::size_t textBytes);
    // Empties the block, keeping its memory for the next entries.
    void clear();

private:
    std::string m_text;                  // the texts, back to back
    std::vector<std::uint32_t> m_ends;   // where each value's text ends, kValues a row
    std::vector<StorageClass> m_kinds;   // kValues a row
    std::vector<double> m_numbers;       // SourceDouble and DestDouble of each row
};

class ListingFeed {
public:
    enum class State {
        Reading,   // more rows are coming
        Paused,    // stopped after the rows asked for, until readOn()
        Done,      // every row has been read
        Failed,    // reading failed: see Taken::failure
        Stopped,   // the connection was closed under it
    };
    struct Taken {
        std::vector<ListingValueBlock> blocks;
        State state = State::Reading;
        std::exception_ptr failure;
    };

    // Starts reading `reader` on its own thread, from the row it stands on
    // (already stepped to). It pauses after `pauseAfter` rows.
    ListingFeed(SqliteDb& db, std::unique_ptr<ListingReader> reader, long long pauseAfter);
    // Stops the thread (after its row) and closes the statement here.
    ~ListingFeed();
    ListingFeed(const ListingFeed&) = delete;
    ListingFeed& operator=(const ListingFeed&) = delete;

    // Hands the connection back to the thread and takes the rows read so
    // far. When none are there it waits for some, or for the reading to
    // end, at most `waitMs` milliseconds (no limit when negative).
    Taken take(int waitMs);
    // Reads on after a pause, to the last row.
    void readOn();
    // Gives taken blocks back once their rows are stored: the thread fills
    // them again rather than asking for fresh memory (a fresh block of a
    // quarter megabyte comes straight from the system, whose new pages
    // cost a fifth of a million-row fill).
    void recycle(std::vector<ListingValueBlock>&& blocks);

private:
    void run();
    void publish(ListingValueBlock&& block, State state, std::exception_ptr failure = {});

    std::unique_ptr<ListingReader> m_reader;   // used by the thread only, closed here
    ConnectionLoan m_loan;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ListingValueBlock> m_ready;   // read, not yet taken
    std::vector<ListingValueBlock> m_spare;   // given back, to be filled again
    State m_state = State::Reading;
    std::exception_ptr m_failure;
    long long m_pauseAfter;
    long long m_read = 0;                   // rows read by the thread
    bool m_onUnreadRow = true;              // the reader stands on a row not yet read
    bool m_stop = false;

    std::thread m_thread;   // last: starts once everything above is set
};

} // namespace kestrel
