// The connection, statements, transactions and the stored date texts.
#include "platform/sqlite_db.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kestrel {
namespace {

// Each test gets its own file with one small table. V is NOT NULL so that inserting a Null gives a
// simple, certain engine failure.
class SqliteDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("t.kdb")), true);
        m_db.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, V TEXT NOT NULL)"));
    }
    // Counts over the same connection, so rows of a transaction still open are included. The
    // result of step() can be ignored because count(*) yields one row even for an empty table.
    qint64 rows()
    {
        Statement st = m_db.prepare(QStringLiteral("SELECT count(*) FROM T"));
        st.step();
        return st.columnInt(0);
    }
    void insert(const QString& value)
    {
        Statement st = m_db.prepare(QStringLiteral("INSERT INTO T (V) VALUES (?)"));
        // Parameters are numbered from 1, while result columns are numbered from 0.
        st.bind(1, value);
        st.run();
    }

    // Must stay above m_db: members are destroyed in reverse order, so the database object goes
    // before the folder is removed.
    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(SqliteDbTest, OpeningAMissingFileWithoutCreateFails)
{
    // A second connection object, because the fixture's own is already open.
    SqliteDb other;
    const QString missing = m_dir.filePath(QStringLiteral("missing.kdb"));
    try {
        other.open(missing, false);
        FAIL() << "opened a missing file";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), ErrFileNotFound);
        EXPECT_TRUE(e.description().contains(missing));
    }
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(QFile::exists(missing)); // and nothing was created
}

TEST_F(SqliteDbTest, AFileThatIsNoDatabaseFailsAtOpen)
{
    const QString path = m_dir.filePath(QStringLiteral("text.kdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // SQLite does not read a file's header until it is first used, so opening alone would succeed
    // on these bytes. Open has to touch the content for the failure to appear here and not at a
    // later statement.
    f.write(QByteArray(8192, 'x'));
    f.close();
    SqliteDb other;
    try {
        other.open(path, false);
        FAIL() << "opened a text file";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), SQLITE_NOTADB);
        EXPECT_FALSE(e.description().isEmpty());
    }
    // A failed open must not leave the object holding a half-open connection.
    EXPECT_FALSE(other.isOpen());
}

TEST_F(SqliteDbTest, EngineFailuresCarryCodeAndMessage)
{
    try {
        m_db.exec(QStringLiteral("INSERT INTO T (V) VALUES (NULL)"));
        FAIL();
    } catch (const DbError& e) {
        // The number is the primary result code; SQLite's extended code for a NOT NULL failure
        // would be a different value.
        EXPECT_EQ(e.number(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(e.description().contains(QStringLiteral("NOT NULL"))) << e.what();
    }
    try {
        // The error must come from prepare itself, since SQLite compiles the text there; no step
        // is needed.
        m_db.prepare(QStringLiteral("SELEC nonsense"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), SQLITE_ERROR);
        EXPECT_TRUE(e.description().contains(QStringLiteral("syntax error"))) << e.what();
    }
}

TEST_F(SqliteDbTest, TransactionRollsBackOnScopeExitAndCommitsWhenTold)
{
    {
        // The inner braces matter: t is destroyed at their end without a commit, and that
        // destruction undoes the insert before rows() is asked.
        Transaction t(m_db);
        insert(QStringLiteral("a"));
        EXPECT_TRUE(m_db.inTransaction());
    }
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(m_db.inTransaction());
    {
        Transaction t(m_db);
        insert(QStringLiteral("b"));
        t.commit();
    }
    EXPECT_EQ(rows(), 1);
}

// SQLite refuses a BEGIN inside an open transaction, so the inner level must work by other means.
// Of three inserts, "inner" is undone alone, while "outer" and "kept" survive the last commit,
// which gives 2 rows.
TEST_F(SqliteDbTest, NestedTransactionUndoesOnlyItsOwnWork)
{
    Transaction outer(m_db);
    insert(QStringLiteral("outer"));
    {
        Transaction inner(m_db);
        insert(QStringLiteral("inner"));
    } // rolled back
    {
        Transaction inner(m_db);
        insert(QStringLiteral("kept"));
        inner.commit();
    }
    outer.commit();
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(m_db.inTransaction());
}

TEST_F(SqliteDbTest, ExecuteAtomicLeavesNothingWhenAStatementFails)
{
    // The first insert is valid and the second is not; the count of 0 shows that the valid one was
    // undone as well.
    EXPECT_THROW(m_db.executeAtomic(QStringLiteral("INSERT INTO T (V) VALUES ('1'); INSERT INTO T (V) VALUES (NULL)")),
                 DbError);
    EXPECT_EQ(rows(), 0);
    m_db.executeAtomic(QStringLiteral("INSERT INTO T (V) VALUES ('1'); INSERT INTO T (V) VALUES ('2')"));
    EXPECT_EQ(rows(), 2);
}

TEST_F(SqliteDbTest, BindVariantStoresProgramValues)
{
    // SQLite has no storage class for dates or booleans, so the declared column types are part of
    // what is tested: they let a value come back as the type the program stored.
    m_db.exec(QStringLiteral("CREATE TABLE V (D DATETIME, B BOOLEAN, N INTEGER, R REAL, S TEXT)"));
    Statement insert = m_db.prepare(QStringLiteral("INSERT INTO V VALUES (?, ?, ?, ?, ?)"));
    // Column counts from 0, as when reading. The expected value is separate because the type may
    // change: an int 42 comes back as a 64-bit integer.
    const struct {
        QVariant value;
        int column;
        QVariant read;
    } rows[] = {
        {QDate(2002, 1, 31), 0, QDate(2002, 1, 31)},
        {QTime(22, 5, 9), 0, QTime(22, 5, 9)},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0)), 0, QDateTime(QDate(1980, 1, 1), QTime(0, 0))},
        {true, 1, true},
        {42, 2, qlonglong(42)},
        {2.5, 3, 2.5},
        {QStringLiteral("t"), 4, QStringLiteral("t")},
        {QVariant(), 4, QVariant()},
    };
    for (const auto& row : rows) {
        // SQLite keeps bindings when a statement is run again, so all five are cleared first;
        // otherwise a value from an earlier round would be stored again in this row.
        for (int c = 1; c <= 5; ++c)
            insert.bindNull(c);
        insert.bindVariant(row.column + 1, row.value);
        insert.run();
    }
    // Rowid order is insertion order here, so the second pass over the array meets each row with
    // its own case.
    Statement st = m_db.prepare(QStringLiteral("SELECT * FROM V ORDER BY rowid"));
    for (const auto& row : rows) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnValue(row.column), row.read) << row.value.toString().toStdString();
    }
}

TEST(DateTimeStorage, ShapesRoundTripAndOthersStayText)
{
    EXPECT_EQ(DateTimeToStorage(QDate(2002, 1, 31)), QStringLiteral("2002-01-31"));
    EXPECT_EQ(DateTimeToStorage(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    EXPECT_EQ(DateTimeToStorage(QDateTime(QDate(2002, 1, 31), QTime(23, 0, 1))), QStringLiteral("2002-01-31 23:00:01"));
    EXPECT_EQ(StorageToDateTime(QStringLiteral("2002-01-31")), QVariant(QDate(2002, 1, 31)));
    EXPECT_EQ(StorageToDateTime(QStringLiteral("23:00:01")), QVariant(QTime(23, 0, 1)));
    EXPECT_EQ(StorageToDateTime(QStringLiteral("2002-01-31 23:00:01")), QVariant(QDateTime(QDate(2002, 1, 31), QTime(23, 0, 1))));
    // Month 13, hour 25, slashes or trailing text do not fit a stored shape exactly, so the input
    // must come back unchanged as a string and not as an invalid date.
    for (const char* text : {"2002-13-01", "2002/01/31", "25:00:00", "hello", "", "2002-01-31 x"})
        EXPECT_EQ(StorageToDateTime(QString::fromUtf8(text)), QVariant(QString::fromUtf8(text))) << text;
}

TEST(QuoteIdentifier, DoublesQuotes)
{
    // The name a"b gains outer quotes and its inner quote is doubled, giving "a""b", so a quote in
    // a name cannot end the identifier.
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

} // namespace
} // namespace kestrel
