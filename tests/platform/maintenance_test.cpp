// Compaction and repair on real files, including one with damaged pages.
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "support/sql_values.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Enough rows to spread the table over more than 20 leaf pages, which the damage test asserts. IDs
// start at 1, so this is also the highest ID.
constexpr int Rows = 6000;

// Describes the log table: a counted key, an indexed date, a text and a memo. The tests depend on
// there being exactly two indexes.
TableDef logTable()
{
    TableDef t;
    t.name = QStringLiteral("Kestrel");
    FieldDef id;
    id.name = QStringLiteral("ID");
    id.type = FieldType::Long;
    id.autoIncrement = id.required = true;
    FieldDef date;
    date.name = QStringLiteral("Date");
    date.type = FieldType::DateTime;
    FieldDef source;
    source.name = QStringLiteral("Source");
    source.size = 255;
    FieldDef notes;
    notes.name = QStringLiteral("Notes");
    notes.type = FieldType::Memo;
    t.fields = {id, date, source, notes};
    IndexDef pk;
    pk.name = QStringLiteral("PK");
    pk.fields = {QStringLiteral("ID")};
    pk.primary = pk.unique = pk.required = true;
    IndexDef dateIdx;
    dateIdx.name = QStringLiteral("DateIdx");
    dateIdx.fields = {QStringLiteral("Date")};
    dateIdx.required = true;
    t.indexes = {pk, dateIdx};
    return t;
}

class MaintenanceTest : public ::testing::Test {
protected:
    // Leaves a closed database file with the IDs 1 to Rows. The connection is local to this
    // function, so the tests can open, copy or overwrite the file afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Kestrel.kdb"));
        SqliteDb db;
        db.open(m_path, true);
        CreateTable(db, logTable());
        // One transaction covers all the inserts; otherwise SQLite would commit to disk once for
        // each row.
        Transaction t(db);
        Statement insert = db.prepare(QStringLiteral("INSERT INTO Kestrel (Date, Source, Notes) VALUES (?, ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            // Days run from 01 to 28 and start again, padded to two digits: i = 30 gives
            // 2002-01-03.
            insert.bind(1, QStringLiteral("2002-01-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            // i = 300 gives 10.0.1.44.
            insert.bind(2, QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256));
            insert.bind(3, QStringLiteral("entry %1 ").arg(i).repeated(4));
            insert.run();
        }
        t.commit();
    }

    // Pages (1-based) of one b-tree, from the engine's own page map.
    std::vector<qint64> pagesOf(const QString& name, const QString& type)
    {
        SqliteDb db;
        db.open(m_path, false);
        // dbstat is a virtual table of SQLite that an engine has only when it is built with it. It
        // has a row for each page, with the name of the table or index that owns it.
        Statement st = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno"));
        st.bind(1, name);
        st.bind(2, type);
        std::vector<qint64> pages;
        while (st.step())
            pages.push_back(st.columnInt(0));
        return pages;
    }

    // Overwrites one whole page behind the engine's back. Pages count from 1, so page 3 starts at
    // byte 8192; the sum holds only for 4096-byte pages. No connection should be open on the file
    // meanwhile.
    void overwritePage(qint64 page, char fill)
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * 4096));
        QByteArray garbage(4096, fill);
        // Breaks up the even fill. At i = 0 it also sets the page's first byte to 0, which is not
        // a b-tree page type in SQLite, so the damage shows whatever the fill.
        for (int i = 0; i < garbage.size(); i += 7)
            garbage[i] = char(i * 31);
        f.write(garbage);
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(MaintenanceTest, CompactionCopiesIntoASmallerFile)
{
    {
        // The inner scope closes this connection before the file is compacted.
        SqliteDb db;
        db.open(m_path, false);
        db.exec(QStringLiteral("DELETE FROM Kestrel WHERE ID > 100"));
    }
    const QString target = m_dir.filePath(QStringLiteral("Kestrel.~bk"));
    CompactDatabase(m_path, target);
    // By default SQLite keeps deleted rows' pages in the file for reuse, so the source is still at
    // its full size while the copy holds 100 of 6000 rows.
    EXPECT_LT(QFileInfo(target).size(), QFileInfo(m_path).size() / 4);
    SqliteDb copy;
    copy.open(target, false);
    EXPECT_EQ(scalar(copy, QStringLiteral("SELECT count(*) FROM Kestrel")), 100);
    EXPECT_EQ(ListIndexes(copy, QStringLiteral("Kestrel")).size(), 2u);
    // The key counter survives: a new row does not reuse a deleted ID.
    copy.exec(QStringLiteral("INSERT INTO Kestrel (Date) VALUES ('2003-01-01')"));
    // The highest ID left is 100, so a copy without the counter would hand out 101 here and not
    // 6001.
    EXPECT_EQ(copy.lastInsertRowId(), Rows + 1);

    EXPECT_THROW(CompactDatabase(m_path, target), DbError); // target exists
    EXPECT_THROW(CompactDatabase(m_dir.filePath(QStringLiteral("none.kdb")), m_dir.filePath(QStringLiteral("x"))), DbError);
    // A failed compaction must not leave an empty target behind, since an existing target makes
    // the next attempt fail.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
}

TEST_F(MaintenanceTest, IntactFileIsLeftAlone)
{
    const qint64 size = QFileInfo(m_path).size();
    const RepairResult r = RepairDatabase(m_path);
    EXPECT_TRUE(r.wasIntact);
    EXPECT_EQ(QFileInfo(m_path).size(), size);
    // The .damaged file appears when a repair replaces the database, so its absence shows that no
    // replacement took place.
    EXPECT_FALSE(QFileInfo::exists(m_path + QStringLiteral(".damaged")));
}

TEST_F(MaintenanceTest, DamagedTablePagesLoseOnlyTheirRows)
{
    const std::vector<qint64> leaves = pagesOf(QStringLiteral("Kestrel"), QStringLiteral("leaf"));
    // The highest leaf used below is number 15, so sound pages remain on both sides of the damage,
    // and the lowest and highest IDs can be expected to survive.
    ASSERT_GT(leaves.size(), 20u);
    // Two separate damaged regions in the middle of the table.
    overwritePage(leaves[5], 'x');
    overwritePage(leaves[6], 'y');
    overwritePage(leaves[15], 'z');

    const RepairResult r = RepairDatabase(m_path);
    EXPECT_FALSE(r.wasIntact);
    EXPECT_EQ(r.tablesRecovered, 1);
    EXPECT_LT(r.rowsRecovered, Rows);
    // Three pages hold well under a tenth of the rows; the rest is kept,
    // on both sides of each damaged region.
    EXPECT_GT(r.rowsRecovered, Rows * 9 / 10);
    EXPECT_EQ(r.rowsLost, Rows - r.rowsRecovered); // counted through the intact index
    EXPECT_FALSE(r.details.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m_path + QStringLiteral(".damaged")));

    SqliteDb db;
    db.open(m_path, false);
    Statement ok = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    // integrity_check gives the single row "ok" for a sound file, and otherwise rows that describe
    // the problems.
    ASSERT_TRUE(ok.step());
    EXPECT_EQ(ok.columnText(0), QStringLiteral("ok"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel")), r.rowsRecovered);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT min(ID) FROM Kestrel")), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT max(ID) FROM Kestrel")), Rows);
    // Rows between the damaged regions are there.
    EXPECT_GT(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel WHERE ID BETWEEN %1 AND %2")
                             .arg(Rows / 4).arg(Rows / 2)),
              0);
    EXPECT_EQ(ListIndexes(db, QStringLiteral("Kestrel")).size(), 2u);
    db.exec(QStringLiteral("INSERT INTO Kestrel (Date) VALUES ('2003-01-01')"));
    // The counter must survive the repair as well, so the next ID follows the highest one ever
    // given.
    EXPECT_EQ(db.lastInsertRowId(), Rows + 1);
}

// An index only repeats what the table holds, so with the table's pages intact no row may be lost.
TEST_F(MaintenanceTest, DamagedIndexLosesNothing)
{
    const std::vector<qint64> pages = pagesOf(QStringLiteral("Kestrel_DateIdx"), QStringLiteral("leaf"));
    ASSERT_GT(pages.size(), 3u);
    overwritePage(pages[2], 'q');
    const RepairResult r = RepairDatabase(m_path);
    EXPECT_FALSE(r.wasIntact);
    EXPECT_EQ(r.rowsRecovered, Rows);
    EXPECT_EQ(r.rowsLost, 0);
    SqliteDb db;
    db.open(m_path, false);
    // Day 03 belongs to the rows with i % 28 == 2. 6000 is 214 full rounds of 28 and 8 over, and
    // that remainder reaches day 03 once more: 215 rows.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel WHERE Date = '2002-01-03'")), Rows / 28 + 1);
}

TEST_F(MaintenanceTest, UnreadableFileFailsAndStaysInPlace)
{
    // Page 1 holds SQLite's file header and the root of the schema; without them the file is not
    // recognised as a database.
    overwritePage(1, 'h');
    // Read inside a lambda so that the file is closed again before the repair starts.
    const QByteArray before = [&] {
        QFile f(m_path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(RepairDatabase(m_path), DbError);
    QFile f(m_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(m_path + QStringLiteral(".damaged")));
    // A failed repair must not leave its own files beside the original either.
    EXPECT_FALSE(QFileInfo::exists(m_path + QStringLiteral(".repair")));
    EXPECT_THROW(RepairDatabase(m_dir.filePath(QStringLiteral("missing.kdb"))), DbError);
}

} // namespace
} // namespace kestrel
