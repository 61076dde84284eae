#include "platform/connection_loan.h"

#include "platform/sqlite_db.h"

#include <stdexcept>

namespace kestrel {

std::atomic<ConnectionLoan*> ConnectionLoan::s_current{nullptr};

ConnectionLoan::ConnectionLoan(const SqliteDb& db)
    : m_connection(db.handle())
    , m_owner(std::this_thread::get_id())
{
    // A second loan would not be seen by the calls that must take the
    // connection back: refuse it rather than let two threads in.
    ConnectionLoan* none = nullptr;
    if (!s_current.compare_exchange_strong(none, this, std::memory_order_acq_rel))
        throw std::logic_error("A connection is already lent to another thread.");
}

ConnectionLoan::~ConnectionLoan()
{
    end();
    ConnectionLoan* self = this;
    s_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

bool ConnectionLoan::acquire()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended || !m_ownerHolds.load(std::memory_order_relaxed); });
    if (m_ended)
        return false;
    m_helperInside = true;
    return true;
}

void ConnectionLoan::release()
{
    {
        std::lock_guard lock(m_mutex);
        m_helperInside = false;
    }
    m_changed.notify_all();
}

void ConnectionLoan::handBack()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_ownerHolds.store(false, std::memory_order_relaxed);
    }
    m_changed.notify_all();
}

void ConnectionLoan::end()
{
    {
        std::unique_lock lock(m_mutex);
        m_ended = true;
        m_ownerHolds.store(true, std::memory_order_relaxed);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_helperInside; });
    }
    m_changed.notify_all();
}

bool ConnectionLoan::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void ConnectionLoan::claimIfOwner(sqlite3* connection)
{
    if (connection != m_connection || std::this_thread::get_id() != m_owner)
        return;
    // Only the owner sets this, and it then waits for the helper to leave:
    // seen set here, the helper is already out.
    if (m_ownerHolds.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(m_mutex);
    m_ownerHolds.store(true, std::memory_order_relaxed);
    m_changed.wait(lock, [this] { return !m_helperInside; });
}

void ConnectionLoan::revoke(sqlite3* connection)
{
    ConnectionLoan* loan = s_current.load(std::memory_order_acquire);
    if (loan && loan->m_connection == connection && std::this_thread::get_id() == loan->m_owner)
        loan->end();
}

} // namespace kestrel
