// The damaged-database salvage reader over any bytes. Besides no crash (and
// no endless loop or unbounded memory: the runs use -timeout and
// -rss_limit_mb), the work is bounded by the input: every row comes from a
// cell pointer of its own, so there are at most half as many rows as bytes;
// a row's values never hold more bytes than the file; and overflow pages are
// read at most twice the file's page count.
//
// And it agrees with the engine: when the bytes are a database the engine
// reads and finds intact (integrity_check ok), the structure check finds no
// problem, the walk finds no bad page and no orphan page, and every table's
// rows are the engine's, value for value, in rowid order, but for one row per
// cell the walk refused as a malformed record (which integrity_check does
// not look at). A file cut short (shorter than its header says, or ending
// in part of a page) is the exception: the structure check may say so, and
// nothing more is compared.
#include "fuzz_support.h"
#include "platform/db_error.h"
#include "platform/page_reader.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <map>

using namespace kestrel;

namespace {

// The engine's storage classes, as Statement::columnType gives them.
constexpr int EngineInteger = 1;
constexpr int EngineFloat = 2;
constexpr int EngineText = 3;
constexpr int EngineBlob = 4;
constexpr int EngineNull = 5;

struct Row {
    std::int64_t rowid = 0;
    std::vector<PageValue> values;
};

// One engine value against the record's. A REAL column may store a whole
// number as an integer; the engine reads a stored NaN as NULL.
bool sameValue(const PageValue& stored, Statement& st, int column, int encoding)
{
    const int type = st.columnType(column);
    switch (stored.kind) {
    case PageValue::Kind::Null:
        return type == EngineNull;
    case PageValue::Kind::Integer:
        return (type == EngineInteger && st.columnInt(column) == stored.integer)
            || (type == EngineFloat && st.columnDouble(column) == double(stored.integer));
    case PageValue::Kind::Real:
        if (std::isnan(stored.real))
            return type == EngineNull;
        return type == EngineFloat && st.columnDouble(column) == stored.real;
    case PageValue::Kind::Text:
        // Text in a UTF-16 file is compared by kind only: the engine
        // converts it, malformed pairs included.
        return type == EngineText && (encoding != 1 || st.columnUtf8(column) == stored.bytes);
    case PageValue::Kind::Blob:
        return type == EngineBlob && st.columnValue(column).toByteArray() == stored.bytes;
    }
    return false;
}

void compareWithEngine(const QByteArray& bytes, const PageScan& scan, const std::map<std::int64_t, std::vector<Row>>& rows)
{
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/kestrel-fuzz-XXXXXX")
                                                                        : QString());
    const QString path = dir.filePath(QStringLiteral("salvage.db"));
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    {
        QFile file(path);
        fuzz::Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                    QStringLiteral("the file could not be written"));
    }
    SqliteDb db;
    try {
        db.open(path, false);
        Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        if (!check.step() || check.columnText(0) != QLatin1String("ok"))
            return;
    } catch (const DbError&) {
        return; // the engine cannot read it either: damage, not a disagreement
    }

    const QStringList problems
        = CheckDatabaseStructure(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    // A file shorter than its header says, or ending in part of a page, has
    // lost its tail even when the engine, reading zeros in its place, finds
    // nothing wrong: saying so is the one problem such a file may have.
    const bool cutShort = scan.pagesExpected > scan.pageCount || bytes.size() % scan.pageSize != 0;
    fuzz::Check(problems.isEmpty() || (cutShort && problems.size() == 1 && problems[0].contains(QLatin1String("cut short"))),
                QStringLiteral("the structure check finds problems in an intact file: %1").arg(problems.join(QStringLiteral("; "))));
    if (cutShort)
        return; // the walk reads no part page; the engine reads zeros for the rest of it
    fuzz::Check(scan.schemaComplete, QStringLiteral("the schema of an intact file is incomplete"));
    fuzz::Check(scan.orphanRows == 0, QStringLiteral("orphan rows in an intact file"));

    int tree = 0;
    for (const PageSchemaEntry& entry : scan.schema) {
        if (entry.type != QLatin1String("table"))
            continue;
        const PageTreeReport& report = scan.trees[std::size_t(tree++)];
        if (entry.rootPage <= 0)
            continue; // a virtual table
        Statement st;
        try {
            st = db.prepare(QStringLiteral("SELECT _rowid_, * FROM %1 ORDER BY _rowid_").arg(QuoteIdentifier(entry.name)));
        } catch (const DbError&) {
            continue; // no rowid (or no such name to the engine): nothing to compare by
        }
        // The engine reads the rowid alias as the rowid whatever the record
        // stores there, and the repair writes the rowid into it too.
        const int alias = RowidAliasColumn(db, entry.name);
        fuzz::Check(report.badPages == 0, QStringLiteral("a bad page in the intact table %1").arg(entry.name));
        const auto found = rows.find(entry.rootPage);
        const std::vector<Row> none;
        const std::vector<Row>& read = found == rows.end() ? none : found->second;
        // The walk refuses a record whose header and values do not fill its
        // payload exactly; the engine checks no record in integrity_check and
        // reads such a one as best it can (a header of size 0 as a row of
        // defaults). So the engine may have a row the walk has not, one for
        // each cell the walk counted as damaged, and no other difference.
        std::size_t i = 0;
        std::int64_t engineOnly = 0;
        while (st.step()) {
            if (i == read.size() || st.columnInt(0) != read[i].rowid) {
                if (i < read.size())
                    fuzz::Check(st.columnInt(0) < read[i].rowid,
                                QStringLiteral("table %1: rowid %2 is not the engine's").arg(entry.name).arg(read[i].rowid));
                ++engineOnly;
                continue;
            }
            const Row& row = read[i++];
            const int columns = std::min<int>(st.columnCount() - 1, int(row.values.size()));
            for (int c = 0; c < columns; ++c)
                fuzz::Check(c == alias || sameValue(row.values[std::size_t(c)], st, c + 1, scan.textEncoding),
                            QStringLiteral("table %1, rowid %2: column %3 differs").arg(entry.name).arg(row.rowid).arg(c));
        }
        fuzz::Check(engineOnly == report.badCells,
                    QStringLiteral("table %1: the engine has %2 rows the walk has not, the walk counted %3 damaged cells")
                        .arg(entry.name)
                        .arg(engineOnly)
                        .arg(report.badCells));
        fuzz::Check(i == read.size(), QStringLiteral("table %1: the engine has fewer rows").arg(entry.name));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const std::span<const std::uint8_t> file(data, size);

    std::map<std::int64_t, std::vector<Row>> rows;
    std::int64_t visited = 0;
    const PageScan scan = ScanDatabasePages(file, [&](const PageRow& row) {
        ++visited;
        fuzz::Check(row.values != nullptr && row.page >= 1 && row.page <= row.scan->pageCount,
                    QStringLiteral("a row from a page outside the file"));
        std::int64_t bytes = 0;
        for (const PageValue& value : *row.values)
            bytes += value.bytes.size();
        fuzz::Check(bytes <= std::int64_t(size), QStringLiteral("a row larger than the file"));
        if (row.rootPage > 0)
            rows[row.rootPage].push_back(Row{row.rowid, *row.values});
    });
    fuzz::Check(visited <= std::int64_t(size / 2), QStringLiteral("%1 rows from %2 bytes").arg(visited).arg(size));
    std::int64_t counted = scan.orphanRows;
    std::size_t tables = 0;
    for (const PageSchemaEntry& entry : scan.schema)
        tables += entry.type == QLatin1String("table");
    fuzz::Check(scan.trees.size() == tables, QStringLiteral("a tree report per table"));
    for (const PageTreeReport& report : scan.trees)
        counted += report.rowsRead;
    fuzz::Check(counted == visited, QStringLiteral("the reports count %1 rows, %2 were visited").arg(counted).arg(visited));
    fuzz::Check(scan.overflowPagesRead <= 2 * scan.pageCount,
                QStringLiteral("%1 overflow pages read in a file of %2").arg(scan.overflowPagesRead).arg(scan.pageCount));

    const QStringList problems = CheckDatabaseStructure(file);
    fuzz::Check(problems.size() <= 21, QStringLiteral("%1 problems reported").arg(problems.size()));

    if (scan.headerValid)
        compareWithEngine(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), scan, rows);
    return 0;
}
