// A connection lent to a helper thread: the owner's calls and the helper's
// rows never overlap, and a closed connection ends the loan.
#include "platform/connection_loan.h"
#include "platform/sqlite_db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Waits (yielding the processor, as the other thread may need the only
// one) until `done` holds; false if it still does not after half a minute,
// which only a fault explains.
template <typename Done>
bool eventually(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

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
    }

    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(ConnectionLoanTest, TheOwnersCallsAndTheHelpersRowsNeverOverlap)
{
    // The owner's writes only have to land; without a sync each costs
    // microseconds, not a disk flush.
    m_db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    Statement read = m_db.prepare(QStringLiteral("SELECT N FROM Source ORDER BY N"));
    std::vector<qint64> seen;
    // Rows the helper may read before it stops between two of them, still
    // holding the connection, until the owner claims it. So every call of
    // the owner below meets a helper that has the connection, whatever the
    // scheduler does, and each pass moves the reading on.
    std::atomic<std::size_t> quota{0};
    std::atomic<std::size_t> readSoFar{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    {
        ConnectionLoan loan(m_db);
        std::thread helper([&] {
            bool more = true;
            while (more && loan.acquire()) {
                inside = true;
                do {
                    more = read.step();
                    if (more) {
                        seen.push_back(read.columnInt(0));
                        readSoFar = seen.size();
                    }
                    while (more && readSoFar >= quota && !loan.ownerWaiting())
                        std::this_thread::yield();
                } while (more && !loan.ownerWaiting());
                inside = false;
                loan.release();
            }
            finished = true;
        });
        // The owner writes and reads on the same connection meanwhile; each
        // call takes it back, so the helper is never inside then.
        for (int written = 1; written <= kOwnerPasses; ++written) {
            quota += kRowsAPass;
            loan.handBack();
            if (!eventually([&] { return readSoFar >= quota; })) {
                ADD_FAILURE() << "the helper never read on after the hand-back";
                break;
            }
            EXPECT_TRUE(inside.load());
            m_db.exec(QStringLiteral("INSERT INTO Written VALUES (1)"));
            EXPECT_FALSE(inside.load());
            Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM Written"));
            EXPECT_TRUE(count.step());
            EXPECT_FALSE(inside.load());
            EXPECT_EQ(count.columnInt(0), written);
            EXPECT_EQ(readSoFar.load(), quota.load()) << "the helper read on while the owner had the connection";
        }
        // The rest without interruption; a helper that never got the
        // connection is told the loan is over.
        quota = std::size_t(kSourceRows) + 1;
        loan.handBack();
        if (!eventually([&] { return finished.load(); }))
            loan.end();
        helper.join();
    }
    ASSERT_EQ(int(seen.size()), kSourceRows);
    for (int i = 0; i < kSourceRows; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i + 1);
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
