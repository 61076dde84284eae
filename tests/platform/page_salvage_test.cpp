// The repair's own reading of a damaged file's pages: truncated files, lost
// interior pages, long values on overflow pages, the cheap structure check,
// and bytes that are not a database at all.
#include "platform/page_reader.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "support/sql_values.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel {
namespace {

constexpr int LogRows = 5000;
constexpr int CacheRows = 800;
const QString LongNote = QStringLiteral("a note that needs overflow pages ").repeated(400);

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const TableRepair* tableOf(const RepairResult& r, const QString& name)
{
    for (const TableRepair& t : r.tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

// A file shaped like the program's: a log table with an index, the address
// cache and Settings, one of whose rows is too long for its page.
class PageSalvageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Kestrel.kdb"));
        SqliteDb db;
        db.open(m_path, true);
        db.exec(QStringLiteral(
            "CREATE TABLE Kestrel (ID INTEGER PRIMARY KEY AUTOINCREMENT, Type TEXT, Date DATETIME, Source TEXT, "
            "SourceDouble REAL);"
            "CREATE INDEX Kestrel_DateIdx ON Kestrel (Date);"
            "CREATE TABLE IPLookup (ID INTEGER PRIMARY KEY AUTOINCREMENT, IPAddress TEXT, DomainName TEXT);"
            "CREATE TABLE Settings (ID INTEGER PRIMARY KEY AUTOINCREMENT, LogName TEXT, LogDesc TEXT, Notes "
            "LONGTEXT);"));
        Transaction t(db);
        Statement log = db.prepare(
            QStringLiteral("INSERT INTO Kestrel (Type, Date, Source, SourceDouble) VALUES ('FWIN', ?, ?, ?)"));
        for (int i = 0; i < LogRows; ++i) {
            log.bind(1, QStringLiteral("2003-02-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            log.bind(2, QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256));
            log.bind(3, double(167837696 + i) + 0.5);
            log.run();
        }
        Statement cache = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES (?, ?)"));
        for (int i = 0; i < CacheRows; ++i) {
            cache.bind(1, QStringLiteral("10.2.%1.%2").arg(i / 256).arg(i % 256));
            cache.bind(2, QStringLiteral("host-%1.example.net").arg(i));
            cache.run();
        }
        Statement settings = db.prepare(QStringLiteral("INSERT INTO Settings (LogName, LogDesc, Notes) VALUES (?, ?, ?)"));
        settings.bind(1, QStringLiteral("Kestrel"));
        settings.bind(2, QStringLiteral("Default Log"));
        settings.bind(3, LongNote);
        settings.run();
        log = Statement();
        cache = Statement();
        settings = Statement();
        t.commit();
    }

    std::vector<qint64> pagesOf(const QString& name, const QString& type)
    {
        SqliteDb db;
        db.open(m_path, false);
        Statement st = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno"));
        st.bind(1, name);
        st.bind(2, type);
        std::vector<qint64> pages;
        while (st.step())
            pages.push_back(st.columnInt(0));
        return pages;
    }

    void overwritePage(qint64 page)
    {
        QByteArray bytes = readAll(m_path);
        for (int i = 0; i < 4096; ++i)
            bytes[(page - 1) * 4096 + i] = char(0xA5 ^ (i * 13));
        writeAll(m_path, bytes);
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(PageSalvageTest, TruncatedFileKeepsTheRowsOfItsRemainingPages)
{
    const QByteArray whole = readAll(m_path);
    // Cut inside a page. The log was written first, so the cut takes the
    // end of the log, and at 60 % the cache and Settings with it.
    for (const double keep : {0.6, 0.9}) {
        SCOPED_TRACE(keep);
        const QByteArray cut = whole.left(qsizetype(whole.size() * keep) + 1000);
        writeAll(m_path, cut);
        EXPECT_FALSE(QuickCheckDatabaseFile(m_path).isEmpty());

        const RepairResult r = RepairDatabase(m_path);
        EXPECT_FALSE(r.wasIntact);
        const TableRepair* log = tableOf(r, QStringLiteral("Kestrel"));
        ASSERT_NE(log, nullptr);
        EXPECT_GT(log->rowsSaved, LogRows * keep * 0.7);
        EXPECT_LT(log->rowsSaved, LogRows);
        EXPECT_TRUE(log->lost());
        EXPECT_TRUE(r.rowsLost > 0 || r.rowsMayBeLost);
        // The damaged file is kept as it was.
        EXPECT_EQ(readAll(r.damagedCopy), cut);

        SqliteDb db;
        db.open(m_path, false);
        EXPECT_TRUE(FullCheckDatabaseFile(m_path).isEmpty());
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel")), log->rowsSaved);
        // Saved rows are the rows that were written, value for value.
        EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel WHERE Source = '10.1.' || ((ID - 1) / 256) || "
                                            "'.' || ((ID - 1) % 256) AND SourceDouble = 167837696 + ID - 1 + 0.5")),
                  log->rowsSaved);
        // A new entry does not take the ID of a lost one.
        db.exec(QStringLiteral("INSERT INTO Kestrel (Type) VALUES ('FWIN')"));
        EXPECT_GT(db.lastInsertRowId(), LogRows);
        db.close();
        writeAll(m_path, whole);
        QFile::remove(r.damagedCopy);
    }
}

TEST_F(PageSalvageTest, LostInteriorPageLeavesItsLeavesToBeFound)
{
    const std::vector<qint64> interior = pagesOf(QStringLiteral("Kestrel"), QStringLiteral("internal"));
    ASSERT_FALSE(interior.empty());
    overwritePage(interior.front());

    const RepairResult r = RepairDatabase(m_path);
    const TableRepair* log = tableOf(r, QStringLiteral("Kestrel"));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->rowsSaved, LogRows);
    const TableRepair* cache = tableOf(r, QStringLiteral("IPLookup"));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->rowsSaved, CacheRows); // same width as nothing else damaged: not mixed in
    SqliteDb db;
    db.open(m_path, false);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT count(*) FROM Kestrel WHERE Date = '2003-02-02 10:00:00'")),
              LogRows / 28 + 1); // the index is made again
}

TEST_F(PageSalvageTest, LongValuesComeBackFromTheirOverflowPages)
{
    const std::vector<qint64> leaves = pagesOf(QStringLiteral("Kestrel"), QStringLiteral("leaf"));
    overwritePage(leaves[leaves.size() / 2]);
    const RepairResult r = RepairDatabase(m_path);
    EXPECT_EQ(tableOf(r, QStringLiteral("Settings"))->rowsSaved, 1);
    EXPECT_EQ(tableOf(r, QStringLiteral("IPLookup"))->rowsSaved, CacheRows);
    const TableRepair* log = tableOf(r, QStringLiteral("Kestrel"));
    EXPECT_EQ(log->rowsSaved + log->rowsLost, LogRows); // counted through the intact index
    SqliteDb db;
    db.open(m_path, false);
    Statement st = db.prepare(QStringLiteral("SELECT Notes, LogDesc FROM Settings"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), LongNote);
    EXPECT_EQ(st.columnText(1), QStringLiteral("Default Log"));
}

TEST_F(PageSalvageTest, StructureCheckFindsDamageWithoutReadingRows)
{
    {
        // A table without row ids is an index b-tree, and sound.
        SqliteDb db;
        db.open(m_path, false);
        db.exec(QStringLiteral("CREATE TABLE Pairs (A TEXT PRIMARY KEY, B TEXT) WITHOUT ROWID;"
                               "INSERT INTO Pairs SELECT Source, Type FROM Kestrel;"));
    }
    EXPECT_TRUE(QuickCheckDatabaseFile(m_path).isEmpty()) << QuickCheckDatabaseFile(m_path).join(' ').toStdString();
    const std::vector<qint64> leaves = pagesOf(QStringLiteral("IPLookup"), QStringLiteral("leaf"));
    overwritePage(leaves[1]);
    const QStringList problems = QuickCheckDatabaseFile(m_path);
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems.join(u' ').contains(QStringLiteral("IPLookup")));
    EXPECT_FALSE(FullCheckDatabaseFile(m_path).isEmpty());
}

TEST_F(PageSalvageTest, ASchemaTypeTheEngineReadsAsTableIsATable)
{
    // The engine goes by an entry's SQL, not its type text, and reads that
    // text as text whatever its case or storage class: a file whose schema
    // says "TABLE", or "table" stored as a blob, reads and checks as sound,
    // and so must it here.
    const QByteArray original = readAll(m_path);
    for (const char* type : {"'TABLE'", "CAST('table' AS BLOB)"}) {
        SCOPED_TRACE(type);
        writeAll(m_path, original);
        {
            SqliteDb db;
            db.open(m_path, false);
            db.exec(QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET type = %1 WHERE name = 'IPLookup';"
                                   "PRAGMA writable_schema=OFF;")
                        .arg(QLatin1String(type)));
            Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
            ASSERT_TRUE(check.step());
            ASSERT_EQ(check.columnText(0), QStringLiteral("ok"));
        }
        EXPECT_TRUE(CheckDatabaseFileStructure(m_path).isEmpty()) << CheckDatabaseFileStructure(m_path).join(' ').toStdString();
        qint64 cacheRows = 0;
        const PageScan scan = ScanDatabaseFile(m_path, [&](const PageRow& row) {
            if (row.values->size() == 3 && (*row.values)[1].bytes.startsWith("10.2."))
                ++cacheRows;
        });
        EXPECT_EQ(cacheRows, CacheRows);
    }
}

// Pointers that lead back where they came from end the walk; they do not
// loop.
TEST_F(PageSalvageTest, LoopingPagePointersEndTheWalk)
{
    const std::vector<qint64> interior = pagesOf(QStringLiteral("Kestrel"), QStringLiteral("internal"));
    ASSERT_FALSE(interior.empty());
    const qint64 root = interior.front();
    QByteArray bytes = readAll(m_path);
    // The interior page's right-most child becomes the page itself.
    const qsizetype rightMost = (root - 1) * 4096 + 8;
    for (int i = 0; i < 4; ++i)
        bytes[rightMost + i] = char((root >> (24 - 8 * i)) & 0xff);
    // The Settings row's overflow chain leads back to its own first page.
    const std::vector<qint64> overflow = pagesOf(QStringLiteral("Settings"), QStringLiteral("overflow"));
    ASSERT_GE(overflow.size(), 2u);
    const qsizetype next = (overflow[1] - 1) * 4096;
    for (int i = 0; i < 4; ++i)
        bytes[next + i] = char((overflow[0] >> (24 - 8 * i)) & 0xff);
    writeAll(m_path, bytes);

    qint64 rows = 0;
    const PageScan scan = ScanDatabaseFile(m_path, [&](const PageRow&) { ++rows; });
    EXPECT_GT(rows, LogRows / 2);
    EXPECT_FALSE(CheckDatabaseFileStructure(m_path).isEmpty());
    const RepairResult r = RepairDatabase(m_path);
    EXPECT_EQ(tableOf(r, QStringLiteral("Settings"))->rowsSaved, 0);
    EXPECT_TRUE(tableOf(r, QStringLiteral("Settings"))->lost());
}

// A file built byte by byte, 512-byte pages: the schema names table t on
// page 2, whose leaf holds 200 cell pointers to one cell; that cell's value
// goes on through every later page, one chain that ends a page too soon, so
// the record never reads. Each of the 200 cells used to follow the whole
// chain again: time growing with the square of the file's size.
TEST(PageSalvageBytes, ManyCellsLeadingIntoOneBrokenChainReadItOnlyTwice)
{
    constexpr int PageSize = 512;
    constexpr int Pages = 400;
    constexpr int Cells = 200;
    QByteArray file(PageSize * Pages, '\0');
    const auto put32 = [&file](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    const auto put16 = [&file](qsizetype at, int value) {
        file[at] = char(value >> 8);
        file[at + 1] = char(value & 0xff);
    };
    file.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    put16(16, PageSize);
    file[18] = file[19] = 1;
    file[21] = 64, file[22] = 32, file[23] = 32;
    put32(24, 1);      // change counter
    put32(28, Pages);
    put32(44, 4);      // schema format
    put32(56, 1);      // UTF-8
    put32(92, 1);      // the page count is current
    // Page 1: the schema leaf with one row (table t, root page 2).
    const QByteArray sql = "CREATE TABLE t(x)";
    QByteArray record = QByteArray::fromHex("06170f0f01") + char(13 + 2 * sql.size()) + "table" + "t" + "t" + char(2) + sql;
    const QByteArray schemaCell = char(record.size()) + QByteArray(1, char(1)) + record;
    const int schemaAt = PageSize - int(schemaCell.size());
    file[100] = 13;
    put16(103, 1);
    put16(105, schemaAt);
    put16(108, schemaAt);
    file.replace(schemaAt, schemaCell.size(), schemaCell);
    // Page 2: every cell pointer leads to one cell of 39 local bytes whose
    // payload claims one page more than the chain holds.
    const qsizetype page2 = PageSize;
    const quint32 payload = 39 + 508 * (Pages - 1);
    const QByteArray head = QByteArray(1, char(0x80 | (payload >> 14))) + char(0x80 | ((payload >> 7) & 0x7f))
        + char(payload & 0x7f) + char(1);
    const int cellAt = PageSize - int(head.size()) - 39 - 4;
    file[page2] = 13;
    put16(page2 + 3, Cells);
    put16(page2 + 5, cellAt);
    for (int i = 0; i < Cells; ++i)
        put16(page2 + 8 + 2 * i, cellAt);
    file.replace(page2 + cellAt, head.size(), head);
    file[page2 + cellAt + head.size()] = 2; // a record header that cannot be complete
    put32(page2 + cellAt + head.size() + 39, 3);
    // Pages 3 .. Pages: the chain, each page naming the next, the last none.
    for (int p = 3; p <= Pages; ++p)
        put32(qsizetype(p - 1) * PageSize, p < Pages ? quint32(p + 1) : 0);

    const auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.constData()),
                                                    std::size_t(file.size()));
    qint64 rows = 0;
    const PageScan scan = ScanDatabasePages(span, [&](const PageRow&) { ++rows; });
    ASSERT_EQ(scan.schema.size(), 1u);
    ASSERT_EQ(scan.trees.size(), 1u);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(scan.trees[0].badCells, Cells);
    EXPECT_GE(scan.overflowPagesRead, Pages - 2);
    EXPECT_LE(scan.overflowPagesRead, 2 * scan.pageCount);
}

// Any bytes at all: damaged copies of a real file and plain noise. The
// reader must end on each without a crash.
TEST_F(PageSalvageTest, AnyBytesAreReadSafely)
{
    const QByteArray original = readAll(m_path).left(40 * 4096);
    QRandomGenerator random(20261215);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = original;
        if (round % 3 == 0)
            bytes.truncate(random.bounded(qsizetype(bytes.size())));
        const int flips = 1 + random.bounded(200);
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
            bytes[random.bounded(qsizetype(bytes.size()))] = char(random.bounded(256));
        if (round % 10 == 0)
            for (char& c : bytes)
                c = char(random.bounded(256));
        const auto span = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                        std::size_t(bytes.size()));
        qint64 rows = 0;
        const PageScan scan = ScanDatabasePages(span, [&](const PageRow& row) {
            ++rows;
            ASSERT_NE(row.values, nullptr);
        });
        EXPECT_LE(rows, 40 * 4096);
        CheckDatabaseStructure(span);
    }
    EXPECT_EQ(ScanDatabasePages({}, [](const PageRow&) {}).pageCount, 0);
    EXPECT_FALSE(CheckDatabaseStructure({}).isEmpty());
}

TEST_F(PageSalvageTest, NothingToRepairIsAFailureNotASuccess)
{
    const QString empty = m_dir.filePath(QStringLiteral("empty.kdb"));
    writeAll(empty, QByteArray());
    EXPECT_THROW(RepairDatabase(empty), DbError);
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    const QString noise = m_dir.filePath(QStringLiteral("noise.kdb"));
    writeAll(noise, QByteArray(20000, 'n'));
    EXPECT_THROW(RepairDatabase(noise), DbError);
    EXPECT_EQ(readAll(noise), QByteArray(20000, 'n'));
    EXPECT_FALSE(QFileInfo::exists(noise + QStringLiteral(".damaged")));
}

// A file that belongs to another user, run as an ordinary user: the repair
// says it could not change it, for an intact file as for a damaged one.
TEST_F(PageSalvageTest, FileOfAnotherUserIsReportedNotRepaired)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root to act as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0644), 0);
    for (const bool damaged : {false, true}) {
        if (damaged)
            overwritePage(pagesOf(QStringLiteral("Kestrel"), QStringLiteral("leaf"))[3]);
        const QByteArray contents = readAll(m_path);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            try {
                RepairDatabase(m_path);
            } catch (const DbError& e) {
                ::_exit(e.number() == 8 /* SQLITE_READONLY */ && e.description().contains("another user") ? 0 : 2);
            }
            ::_exit(1); // reported success
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "damaged " << damaged;
        EXPECT_EQ(readAll(m_path), contents);
    }
}

} // namespace
} // namespace kestrel
