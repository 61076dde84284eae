#pragma once

// Connections are opened without the engine's own per-call locking (a
// listed row would pay some forty lock pairs for it), so only one thread may
// be inside the engine with a connection at a time. A ConnectionLoan lets one
// helper thread read through the program's connection meanwhile, with the
// owning thread still free to use it at any moment:
//
// - every call the owning thread makes through SqliteDb or Statement first
//   takes the connection back (claim): it waits until the helper is between
//   two of its rows, and keeps the connection from then on;
// - the helper goes on only when the owner hands the connection back, which
//   the owner does from its event loop, outside any call of its own.
//
// So the two threads never run inside the engine together, and the owner's
// calls cost one check while nothing is lent. One loan at a time in the
// process; it starts held by the owner.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTREL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KESTREL_THREAD_SANITIZER 1
#endif
#ifdef KESTREL_THREAD_SANITIZER
extern "C" void __tsan_write1(void* address);
#endif

namespace kestrel {

class SqliteDb;

class ConnectionLoan {
public:
    // Lends the open connection `db`; the calling thread is its owner.
    explicit ConnectionLoan(const SqliteDb& db);
    // Ends the loan. The helper thread must have stopped (joined).
    ~ConnectionLoan();
    ConnectionLoan(const ConnectionLoan&) = delete;
    ConnectionLoan& operator=(const ConnectionLoan&) = delete;

    // Helper side. Waits until the owner hands the connection over and takes
    // it; false once the loan has ended (the helper must not touch the
    // connection again).
    bool acquire();
    // Whether the owner wants the connection back: the helper releases it
    // after the row it is on.
    bool ownerWaiting() const { return m_ownerHolds.load(std::memory_order_relaxed); }
    void release();

    // Owner side. Lets the helper take the connection (until the owner's
    // next call claims it again).
    void handBack();
    // Ends the loan for good: waits until the helper is out of the engine;
    // acquire() returns false from now.
    void end();
    // Whether the loan ended through end() or because its connection closed.
    bool ended() const;

    // Run by every SqliteDb and Statement call on `connection`: on the
    // owner's thread, takes the connection back from a helper (waiting for
    // it to finish its row). Nothing happens on the helper's thread, for
    // another connection or when nothing is lent.
    static void claim(sqlite3* connection)
    {
        if (ConnectionLoan* loan = s_current.load(std::memory_order_acquire)) {
            loan->claimIfOwner(connection);
            noteEngineUse(connection);
        }
    }
    // Whether any connection is lent now (the check every call makes first).
    static bool anyLent() { return s_current.load(std::memory_order_relaxed) != nullptr; }
    // `connection` is closing: a loan of it ends.
    static void revoke(sqlite3* connection);

private:
    void claimIfOwner(sqlite3* connection);
    // The engine is not built with ThreadSanitizer, which so cannot see two
    // threads inside it with one connection. In such a build each use of a
    // lent connection counts as a write to its handle: a use that did not
    // take the connection back is then reported as a race. Nothing in any
    // other build.
    static void noteEngineUse(sqlite3* connection)
    {
#ifdef KESTREL_THREAD_SANITIZER
        __tsan_write1(connection);
#else
        (void)connection;
#endif
    }

    static std::atomic<ConnectionLoan*> s_current;

    sqlite3* const m_connection;
    const std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_ownerHolds{true};
    bool m_helperInside = false;
    bool m_ended = false;
};

} // namespace kestrel
