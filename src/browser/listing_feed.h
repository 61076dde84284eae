#pragma once

// Reads a listing on a thread of its own while the window thread stores and
// shows the rows: the engine's stepping, the row texts and the sort keys
// (most of a fill) run beside the grid's work instead of before it. The
// statement stays on the program's connection, lent to the thread through a
// ConnectionLoan: any call the window thread makes on the connection takes
// it back at once, and the thread reads on only when take() hands it back.
// No window here.

#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_sort.h"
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

// Rows read in one go: their grid texts, colour groups and sort keys.
struct ListingRowBlock {
    std::string text;                   // the rows' texts, back to back
    std::vector<std::uint32_t> ends;    // where each row's text ends in `text`
    std::vector<std::uint8_t> groups;   // each row's colour group
    std::vector<ListingSortKey> keys;
    bool exact = true;                  // every key orders its entry exactly

    std::size_t rows() const { return ends.size(); }
    std::string_view row(std::size_t i) const
    {
        const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(from, ends[i] - from);
    }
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
        std::vector<ListingRowBlock> blocks;
        State state = State::Reading;
        std::exception_ptr failure;
    };

    // Starts reading `reader` on its own thread, from the row it stands on
    // (already stepped to). It pauses after `pauseAfter` rows.
    ListingFeed(SqliteDb& db, std::unique_ptr<ListingReader> reader, ListingRowBuilder builder, long long pauseAfter);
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

private:
    void run();
    void readRow(ListingRowBlock& block);
    void publish(ListingRowBlock&& block, State state, std::exception_ptr failure = {});

    std::unique_ptr<ListingReader> m_reader;   // used by the thread only, closed here
    ListingRowBuilder m_builder;               // the thread's
    ConnectionLoan m_loan;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ListingRowBlock> m_ready;   // read, not yet taken
    State m_state = State::Reading;
    std::exception_ptr m_failure;
    long long m_pauseAfter;
    long long m_read = 0;                   // rows read by the thread
    bool m_stop = false;

    std::thread m_thread;   // last: starts once everything above is set
};

} // namespace kestrel
