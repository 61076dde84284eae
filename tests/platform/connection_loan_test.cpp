// A connection lent to a helper thread: the owner's calls and the helper's
// rows never overlap, and a closed connection ends the loan.
#include "platform/connection_loan.h"
#include "platform/sqlite_db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrel {
namespace {

constexpr int kSourceRows = 20000;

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
    Statement read = m_db.prepare(QStringLiteral("SELECT N FROM Source ORDER BY N"));
    std::vector<qint64> seen;
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    int written = 0;
    {
        ConnectionLoan loan(m_db);
        std::thread helper([&] {
            bool more = true;
            while (more && loan.acquire()) {
                inside = true;
                do {
                    more = read.step();
                    if (more)
                        seen.push_back(read.columnInt(0));
                } while (more && !loan.ownerWaiting());
                inside = false;
                loan.release();
            }
            finished = true;
        });
        // The owner writes and reads on the same connection meanwhile; each
        // call takes it back, so the helper is never inside then.
        while (!finished) {
            loan.handBack();
            std::this_thread::yield();
            m_db.exec(QStringLiteral("INSERT INTO Written VALUES (1)"));
            EXPECT_FALSE(inside.load());
            Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM Written"));
            ASSERT_TRUE(count.step());
            EXPECT_FALSE(inside.load());
            EXPECT_EQ(count.columnInt(0), ++written);
        }
        helper.join();
    }
    ASSERT_EQ(int(seen.size()), kSourceRows);
    for (int i = 0; i < kSourceRows; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i + 1);
    EXPECT_GT(written, 1);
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
