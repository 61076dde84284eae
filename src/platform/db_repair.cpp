// Compaction and repair of a closed database file. The repair reads the
// damaged file's pages itself (page_reader.h) and writes what it finds into a
// fresh file.
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include "platform/page_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>

#include <unistd.h>
#include <map>
#include <memory>

namespace kestrel {

namespace {

// Files SQLite may keep beside a database; they belong to it and must move
// with it, or a hot journal of the damaged file would be played into the
// repaired one at its next open.
const char* const Companions[] = {"-journal", "-wal", "-shm"};

QString freeName(const QString& base)
{
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + u'.' + QString::number(n);
    return name;
}

void moveFile(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Could not rename '%1' to '%2'.").arg(from, to));
}

// The number of rows the damaged table says it has, or -1 when that cannot
// be read. count(*) may be answered from an intact index.
qint64 claimedRows(SqliteDb& source, const QString& table)
{
    try {
        Statement st = source.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QuoteIdentifier(table)));
        return st.step() ? st.columnInt(0) : -1;
    } catch (const DbError&) {
        return -1;
    }
}

QStringList integrityProblems(SqliteDb& db)
{
    QStringList problems;
    try {
        Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check(100)"));
        while (st.step())
            problems << st.columnText(0);
    } catch (const DbError& e) {
        problems << e.description();
    }
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

// Write access to the file and to its folder (the fresh file is made there
// and renamed over the old one). Without it the repair could do nothing, and
// must not say it did.
void requireWriteAccess(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!file.isWritable())
        throw DbError(SQLITE_READONLY,
                      QStringLiteral("Kestrel may not change the database file '%1': it is read-only or belongs to "
                                     "another user. Nothing was repaired.")
                          .arg(QDir::toNativeSeparators(path)));
    if (!folder.isWritable())
        throw DbError(SQLITE_READONLY,
                      QStringLiteral("Kestrel may not write to the folder '%1', where the repaired database must be "
                                     "made. Nothing was repaired.")
                          .arg(QDir::toNativeSeparators(folder.filePath())));
}

// One table of the fresh file with the statements that fill it.
struct TargetTable {
    QString name;
    int columns = 0;
    int rowidColumn = -1; // the INTEGER PRIMARY KEY that is the row id, or -1
    std::map<int, Statement> inserts; // by the number of values given
    TableRepair repair;
    qint64 refused = 0;   // rows of the table's own tree the fresh file refused
};

// Writes rows read from the damaged file's pages into the fresh file.
class RowWriter {
public:
    RowWriter(SqliteDb& target, int textEncoding) : m_target(target), m_encoding(textEncoding) {}

    TargetTable* addTable(const QString& name, std::int64_t rootPage)
    {
        auto table = std::make_unique<TargetTable>();
        table->name = name;
        table->repair.name = name;
        m_columnNames[name] = ListFields(m_target, name);
        table->columns = int(m_columnNames[name].size());
        table->rowidColumn = RowidAliasColumn(m_target, name);
        m_tables.push_back(std::move(table));
        if (rootPage > 0)
            m_byRoot[rootPage] = m_tables.back().get();
        return m_tables.back().get();
    }

    void onRow(const PageRow& row)
    {
        if (row.rootPage != 0) {
            const auto found = m_byRoot.find(row.rootPage);
            if (found != m_byRoot.end()) {
                if (!write(*found->second, row))
                    ++found->second->refused;
            } else if (row.rootPage == m_sequenceRoot) {
                keepSequence(*row.values);
            }
            return;
        }
        // A leaf no tree leads to: its table is the one damaged table whose
        // rows have this shape.
        if (TargetTable* table = orphanTable(row))
            write(*table, row);
        else
            ++m_unplacedRows;
    }

    void setSequenceRoot(std::int64_t root) { m_sequenceRoot = root; }
    void setTreeReports(const std::vector<std::pair<TargetTable*, std::size_t>>& reports) { m_reportIndex = reports; }
    qint64 unplacedRows() const { return m_unplacedRows; }
    std::vector<std::unique_ptr<TargetTable>>& tables() { return m_tables; }
    const std::vector<std::pair<QString, qint64>>& sequences() const { return m_sequences; }

private:
    bool write(TargetTable& table, const PageRow& row)
    {
        const std::vector<PageValue>& values = *row.values;
        const int given = std::min<int>(int(values.size()), table.columns);
        Statement& insert = insertFor(table, given);
        int parameter = 1;
        if (table.rowidColumn < 0)
            insert.bind(parameter++, qint64(row.rowid));
        for (int c = 0; c < given; ++c, ++parameter) {
            if (c == table.rowidColumn)
                insert.bind(parameter, qint64(row.rowid));
            else
                bind(insert, parameter, values[std::size_t(c)]);
        }
        // A row id column beyond the values given still needs its key.
        if (table.rowidColumn >= given)
            insert.bind(parameter, qint64(row.rowid));
        try {
            insert.run();
        } catch (const DbError& e) {
            insert.reset();
            if (!IsRowLevelFailure(e))
                throw;
            return false;
        }
        if (m_target.changes() == 0)
            return false;
        ++table.repair.rowsSaved;
        return true;
    }

    Statement& insertFor(TargetTable& table, int given)
    {
        const auto found = table.inserts.find(given);
        if (found != table.inserts.end())
            return found->second;
        const QStringList& names = m_columnNames[table.name];
        QStringList columns, marks;
        if (table.rowidColumn < 0)
            columns << QStringLiteral("rowid");
        for (int c = 0; c < given; ++c)
            columns << QuoteIdentifier(names[c]);
        if (table.rowidColumn >= given)
            columns << QuoteIdentifier(names[table.rowidColumn]);
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        Statement st = m_target.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                            .arg(QuoteIdentifier(table.name), columns.join(u','), marks.join(u',')));
        return table.inserts.emplace(given, std::move(st)).first->second;
    }

    void bind(Statement& st, int parameter, const PageValue& value)
    {
        sqlite3_stmt* h = st.handle();
        switch (value.kind) {
        case PageValue::Kind::Null:
            sqlite3_bind_null(h, parameter);
            break;
        case PageValue::Kind::Integer:
            sqlite3_bind_int64(h, parameter, value.integer);
            break;
        case PageValue::Kind::Real:
            sqlite3_bind_double(h, parameter, value.real);
            break;
        case PageValue::Kind::Blob:
            sqlite3_bind_blob(h, parameter, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        case PageValue::Kind::Text:
            if (m_encoding == 1)
                sqlite3_bind_text(h, parameter, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text64(h, parameter, value.bytes.constData(), sqlite3_uint64(value.bytes.size()),
                                    SQLITE_TRANSIENT, m_encoding == 2 ? SQLITE_UTF16LE : SQLITE_UTF16BE);
            break;
        }
    }

    TargetTable* orphanTable(const PageRow& row)
    {
        const int width = int(row.values->size());
        TargetTable* exact = nullptr;
        TargetTable* narrower = nullptr;
        int exactCount = 0, narrowerCount = 0;
        for (const auto& [table, report] : m_reportIndex) {
            const PageTreeReport& tree = row.scan->trees[report];
            if (tree.badPages == 0)
                continue;
            if (width == table->columns) {
                exact = table;
                ++exactCount;
            } else if (width < table->columns && width > 0) {
                narrower = table;
                ++narrowerCount;
            }
        }
        if (exactCount == 1)
            return exact;
        if (exactCount == 0 && narrowerCount == 1)
            return narrower;
        return nullptr;
    }

    void keepSequence(const std::vector<PageValue>& values)
    {
        constexpr std::size_t MostTables = 100000;
        if (values.size() < 2 || values[1].kind != PageValue::Kind::Integer || m_sequences.size() >= MostTables)
            return;
        m_sequences.emplace_back(values[0].kind == PageValue::Kind::Text ? QString::fromUtf8(values[0].bytes) : QString(),
                                 values[1].integer);
    }

    SqliteDb& m_target;
    int m_encoding = 1;
    std::vector<std::unique_ptr<TargetTable>> m_tables;
    std::map<std::int64_t, TargetTable*> m_byRoot;
    std::map<QString, QStringList> m_columnNames;
    std::vector<std::pair<TargetTable*, std::size_t>> m_reportIndex;
    std::int64_t m_sequenceRoot = -1;
    std::vector<std::pair<QString, qint64>> m_sequences;
    qint64 m_unplacedRows = 0;
};

// Builds the fresh file at `fresh` from the pages of `path`. `engine` is the
// damaged file opened by the engine, when it could be opened, for the row
// counts an intact index may still give.
void salvage(const QString& path, const QString& fresh, SqliteDb* engine, RepairResult& result, QStringList& notes)
{
    // The schema is read on its own first: the tables must exist before the
    // rows of the same walk arrive.
    const PageScan first = ScanDatabaseFile(path, [](const PageRow&) {});
    if (first.schema.empty())
        throw DbError(SQLITE_NOTADB,
                      QStringLiteral("Nothing of the database '%1' can be read: the list of its tables is lost.")
                          .arg(QDir::toNativeSeparators(path)));
    if (!first.schemaComplete)
        notes << QStringLiteral("Part of the list of tables could not be read; tables missing from it are lost.");

    SqliteDb target;
    target.open(fresh, true);
    Transaction transaction(target);
    RowWriter writer(target, first.textEncoding);
    std::vector<std::pair<TargetTable*, std::size_t>> reports;
    std::size_t treeIndex = 0;
    for (const PageSchemaEntry& entry : first.schema) {
        if (entry.type != QLatin1String("table"))
            continue;
        const std::size_t index = treeIndex++;
        if (entry.name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0) {
            writer.setSequenceRoot(entry.rootPage);
            continue;
        }
        if (entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) || entry.sql.isEmpty())
            continue;
        try {
            target.exec(entry.sql);
        } catch (const DbError& e) {
            notes << QStringLiteral("Table %1 could not be made again: %2").arg(entry.name, e.description());
            continue;
        }
        reports.emplace_back(writer.addTable(entry.name, entry.rootPage), index);
    }
    writer.setTreeReports(reports);

    const PageScan scan = ScanDatabaseFile(path, [&](const PageRow& row) { writer.onRow(row); });

    for (const auto& [table, index] : reports) {
        const PageTreeReport& tree = index < scan.trees.size() ? scan.trees[index] : PageTreeReport{};
        TableRepair& repair = table->repair;
        const qint64 claimed = engine ? claimedRows(*engine, table->name) : -1;
        if (claimed >= 0) {
            repair.rowsLost = std::max<qint64>(0, claimed - repair.rowsSaved);
        } else {
            repair.rowsLost = tree.badCells + table->refused;
            // Pages that could not be read held rows nobody can count, unless
            // their leaves were all found on their own and nothing is missing.
            repair.lossUncounted = tree.badPages > 0;
        }
        if (tree.badPages > 0 || tree.badCells > 0)
            notes << QStringLiteral("Table %1: %2 unreadable pages, %3 damaged rows.")
                         .arg(table->name)
                         .arg(tree.badPages)
                         .arg(tree.badCells);
        ++result.tablesRecovered;
        result.rowsRecovered += repair.rowsSaved;
        result.rowsLost += repair.rowsLost;
        result.rowsMayBeLost = result.rowsMayBeLost || repair.lossUncounted;
        result.tables.push_back(repair);
    }
    if (writer.unplacedRows() > 0) {
        notes << QStringLiteral("%1 rows were found on pages whose table cannot be told; they were left out.")
                     .arg(writer.unplacedRows());
        result.rowsMayBeLost = true;
    }

    // Keep the counters of the numbered keys, so that no ID of a lost row is
    // handed out again.
    Statement raise = target.prepare(QStringLiteral(
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE "
        "type = 'table' AND name = ?1) AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"));
    Statement update = target.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
    for (const auto& [name, seq] : writer.sequences()) {
        for (Statement* st : {&update, &raise}) {
            st->bind(1, name);
            st->bind(2, qint64(seq));
            st->run();
        }
    }
    raise = Statement();
    update = Statement();
    for (auto& table : writer.tables())
        table->inserts.clear();

    for (const PageSchemaEntry& entry : first.schema) {
        if (entry.type == QLatin1String("table") || entry.sql.isEmpty()
            || entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        try {
            target.exec(entry.sql);
        } catch (const DbError& e) {
            notes << QStringLiteral("%1 %2 could not be made again: %3").arg(entry.type, entry.name, e.description());
        }
    }
    transaction.commit();
}

// Keeps the damaged file beside the original under a free name: a second
// name for the same file where the system allows, a copy elsewhere. The
// original stays in place until the repaired file replaces it in one step.
QString keepDamagedCopy(const QString& path)
{
    const QString damaged = freeName(path + QStringLiteral(".damaged"));
    std::error_code error;
    std::filesystem::create_hard_link(path.toStdString(), damaged.toStdString(), error);
    if (error && !QFile::copy(path, damaged)) {
        QFile::remove(damaged);
        throw DbError(SQLITE_CANTOPEN,
                      QStringLiteral("Could not keep a copy of the damaged file as '%1'; nothing was changed.")
                          .arg(QDir::toNativeSeparators(damaged)));
    }
    return damaged;
}

} // namespace

void CompactDatabase(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("The file '%1' already exists.").arg(target));
    SqliteDb db;
    db.open(source, false);
    // The copy streams page by page: the program's large cache only costs
    // here (measured: a third slower than the engine's default on a
    // million entries).
    db.exec(QStringLiteral("PRAGMA cache_size=-2000"));
    try {
        Statement st = db.prepare(QStringLiteral("VACUUM INTO ?"));
        st.bind(1, target);
        st.run();
        // On disk before it replaces the original: a crash after the
        // replacement must not leave a file whose pages never got there.
        QFile written(target);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            throw DbError(SQLITE_IOERR, QStringLiteral("Could not write '%1' to disk.").arg(QDir::toNativeSeparators(target)));
    } catch (...) {
        QFile::remove(target); // a partial copy is worth nothing
        throw;
    }
}

RepairResult RepairDatabase(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(SQLITE_CANTOPEN,
                      QStringLiteral("There is no database file '%1' to repair.").arg(QDir::toNativeSeparators(path)));
    if (info.size() == 0)
        throw DbError(SQLITE_NOTADB,
                      QStringLiteral("The database file '%1' is empty: there is nothing in it to repair.")
                          .arg(QDir::toNativeSeparators(path)));
    requireWriteAccess(path);

    RepairResult result;
    SqliteDb engine;
    QStringList problems;
    try {
        engine.open(path, false);
        engine.checkReadable();
        problems = integrityProblems(engine);
    } catch (const DbError& e) {
        engine.close();
        problems << e.description();
    }
    if (problems.isEmpty()) {
        result.wasIntact = true;
        result.details = QStringLiteral("ok");
        return result;
    }

    const QString fresh = path + QStringLiteral(".repair");
    QFile::remove(fresh);
    QStringList notes = problems;
    try {
        salvage(path, fresh, engine.isOpen() ? &engine : nullptr, result, notes);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    engine.close();

    try {
        result.damagedCopy = keepDamagedCopy(path);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // A journal left by the damaged file would be played into the repaired
    // one at its next open.
    for (const char* suffix : Companions)
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            moveFile(path + QLatin1String(suffix), result.damagedCopy + QLatin1String(suffix));
    ReplaceFile(fresh, path);
    result.details = notes.join(u'\n');
    return result;
}

QStringList QuickCheckDatabaseFile(const QString& path)
{
    // A hot journal means the file is between two states; the engine puts it
    // right at the next read, so only a file without one is judged.
    if (QFileInfo::exists(path + QStringLiteral("-journal")))
        return {};
    return CheckDatabaseFileStructure(path);
}

QStringList FullCheckDatabaseFile(const QString& path)
{
    try {
        SqliteDb db;
        db.open(path, false);
        db.checkReadable();
        return integrityProblems(db);
    } catch (const DbError& e) {
        return {e.description()};
    }
}

bool IsDamagedFileFailure(int errorNumber)
{
    return (errorNumber & 0xff) == SQLITE_CORRUPT || (errorNumber & 0xff) == SQLITE_NOTADB;
}

void ReplaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    if (error)
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Could not replace '%1' with '%2': %3")
                                           .arg(QDir::toNativeSeparators(to), QDir::toNativeSeparators(from),
                                                QString::fromStdString(error.message())));
}

} // namespace kestrel
