// A connection lent to a helper thread: the owner's calls and the helper's
// rows never overlap, and a closed connection ends the loan.
#include "platform/connection_loan.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

constexpr int kSourceRows = 20000;
// The owner's calls while the helper reads, and the helper's rows between
// two of them: together well short of the source, so every call meets the
// helper mid-statement.
constexpr int kOwnerPasses = 200;
constexpr std::size_t kRowsAPass = 50;

// Longer than any wait of these tests but a fault's.
constexpr std::chrono::seconds kNeverThatLong{30};

class ConnectionLoanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("loan.kdb")), true);
        m_db.exec(QStringLiteral("CREATE TABLE Source (N INTEGER); CREATE TABLE Written (N INTEGER);"
                                 "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1)"
                                 " INSERT INTO Source SELECT n FROM c;")
                      .arg(kSourceRows));
        // The owner's writes only have to land; without a sync each costs
        // microseconds, not a disk flush.
        m_db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    }

    // A helper reads Source through the lent connection while the owner
    // makes `ownerCall(pass)` kOwnerPasses times. The helper stops between
    // two rows once it has read its share of a pass and waits there, still
    // holding the connection, until the owner comes to claim it: so each
    // call meets a helper that has the connection, whatever the scheduler
    // does. Checks that every call took the connection back (the helper is
    // out and read nothing meanwhile) and that the helper still read every
    // row in order. The threads wait for each other blocked, not spinning,
    // as the only processor may have other work.
    void readBesideTheOwner(const std::function<void(int pass)>& ownerCall)
    {
        Statement read = m_db.prepare(QStringLiteral("SELECT N FROM Source ORDER BY N"));
        std::vector<qint64> seen;
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t quota = 0;       // rows the helper may read so far
        std::size_t readSoFar = 0;   // as the helper last told
        bool finished = false;
        std::atomic<bool> calling{false};   // the owner is on its way into a call
        std::atomic<bool> inside{false};    // the helper has the connection
        {
            ConnectionLoan loan(m_db);
            std::thread helper([&] {
                bool more = true;
                while (more && loan.acquire()) {
                    inside = true;
                    do {
                        more = read.step();
                        if (!more)
                            break;
                        seen.push_back(read.columnInt(0));
                        std::unique_lock lock(mutex);
                        if (seen.size() < quota)
                            continue;
                        readSoFar = seen.size();
                        changed.notify_all();
                        changed.wait(lock, [&] { return calling || quota > readSoFar; });
                        lock.unlock();
                        // Its claim follows at once.
                        while (calling && !loan.ownerWaiting())
                            std::this_thread::yield();
                    } while (!loan.ownerWaiting());
                    inside = false;
                    loan.release();
                }
                std::lock_guard lock(mutex);
                finished = true;
                changed.notify_all();
            });
            for (int pass = 1; pass <= kOwnerPasses; ++pass) {
                std::unique_lock lock(mutex);
                quota += kRowsAPass;
                changed.notify_all();
                loan.handBack();
                if (!changed.wait_for(lock, kNeverThatLong, [&] { return readSoFar >= quota; })) {
                    ADD_FAILURE() << "the helper never read on after the hand-back";
                    break;
                }
                EXPECT_TRUE(inside.load());
                calling = true;
                changed.notify_all();
                lock.unlock();
                ownerCall(pass);
                calling = false;
                lock.lock();
                EXPECT_FALSE(inside.load()) << "pass " << pass << ": the owner's call ran beside the helper";
                EXPECT_EQ(readSoFar, quota) << "the helper read on while the owner had the connection";
            }
            // The rest without interruption; a helper that never got the
            // connection is told the loan is over.
            std::unique_lock lock(mutex);
            quota = std::size_t(kSourceRows) + 1;
            changed.notify_all();
            loan.handBack();
            if (!changed.wait_for(lock, kNeverThatLong, [&] { return finished; }))
                loan.end();
            lock.unlock();
            helper.join();
        }
        ASSERT_EQ(int(seen.size()), kSourceRows);
        for (int i = 0; i < kSourceRows; ++i)
            ASSERT_EQ(seen[std::size_t(i)], i + 1);
    }

    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(ConnectionLoanTest, TheOwnersCallsAndTheHelpersRowsNeverOverlap)
{
    // The owner writes and reads on the same connection meanwhile.
    readBesideTheOwner([this](int pass) {
        m_db.exec(QStringLiteral("INSERT INTO Written VALUES (1)"));
        Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM Written"));
        EXPECT_TRUE(count.step());
        EXPECT_EQ(count.columnInt(0), pass);
    });
}

TEST_F(ConnectionLoanTest, RawColumnReadsTakeTheConnectionBackToo)
{
    // A row the owner stepped to before it lent the connection, read cell by
    // cell later, as a scan does after its progress callback let the event
    // loop hand the connection over. Reading a number as text converts it in
    // place, inside the engine.
    Statement row = m_db.prepare(QStringLiteral("SELECT 'text', 42, 2.5, NULL"));
    ASSERT_TRUE(row.step());
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"ColumnTextView", [&] { EXPECT_EQ(ColumnTextView(row, 0), "text"); }},
        {"ColumnTextView of a number", [&] { EXPECT_EQ(ColumnTextView(row, 1), "42"); }},
        {"StorageClassOf", [&] { EXPECT_EQ(StorageClassOf(row, 2), StorageClass::Real); }},
        {"StorageClassOf a Null", [&] { EXPECT_EQ(StorageClassOf(row, 3), StorageClass::Null); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readBesideTheOwner([&](int) { c.read(); });
    }
}

TEST_F(ConnectionLoanTest, ClosingTheConnectionEndsTheLoan)
{
    ConnectionLoan loan(m_db);
    EXPECT_FALSE(loan.ended());
    m_db.close();
    EXPECT_TRUE(loan.ended());
    // A helper asking for it now is told to stop; handing back changes
    // nothing.
    loan.handBack();
    EXPECT_FALSE(loan.acquire());
}

TEST_F(ConnectionLoanTest, ASecondLoanIsRefused)
{
    // Calls take back only the loan they know of: two at once would let a
    // second thread in unseen.
    ConnectionLoan loan(m_db);
    EXPECT_THROW(ConnectionLoan second(m_db), std::logic_error);
}

TEST_F(ConnectionLoanTest, AnotherConnectionIsNotHeldUp)
{
    // The helper holds the lent connection for good; the owner's calls on
    // another connection go on without waiting for it.
    ConnectionLoan loan(m_db);
    loan.handBack();
    ASSERT_TRUE(loan.acquire());
    SqliteDb other;
    other.open(m_dir.filePath(QStringLiteral("other.kdb")), true);
    other.exec(QStringLiteral("CREATE TABLE T (N INTEGER); INSERT INTO T VALUES (1);"));
    loan.release();
}

} // namespace
} // namespace kestrel
