// Compaction and repair of a closed database file.
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>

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

struct SchemaEntry {
    QString type, name, sql;
};

// Copies what can be read of one table. A damaged page makes a scan fail
// where it lies; the rows behind it are reached by seeking past it (row ids
// in increasing steps, then narrowing to the first readable one) and by
// reading from the other end. Costs a few extra seeks per damaged region.
class TableSalvage {
public:
    TableSalvage(SqliteDb& source, SqliteDb& target, const QString& table) : m_source(source)
    {
        const QStringList fields = ListFields(source, table);
        QStringList quoted, marks{QStringLiteral("?")};
        for (const QString& f : fields) {
            quoted << QuoteIdentifier(f);
            marks << QStringLiteral("?");
        }
        m_columns = int(fields.size());
        const QString list = quoted.isEmpty() ? QString() : u',' + quoted.join(u',');
        m_select = QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid > ? AND rowid < ? ORDER BY rowid")
                       .arg(list, QuoteIdentifier(table));
        m_insert = target.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (rowid%2) VALUES (%3)")
                                      .arg(QuoteIdentifier(table), list, marks.join(u',')));
    }

    qint64 run()
    {
        constexpr qint64 Lowest = std::numeric_limits<qint64>::min();
        constexpr qint64 Highest = std::numeric_limits<qint64>::max();
        qint64 after = Lowest;
        qint64 before = Highest;
        for (int round = 0; round < 1000; ++round) {
            qint64 last = after;
            if (scan(after, before, false, last))
                return m_copied;
            if (last == Lowest)
                last = 0; // nothing read yet; the program's keys start at 1
            // Damage after `last`: read down from the top to where it ends.
            qint64 lowestFromTop = before;
            if (scan(last, before, true, lowestFromTop))
                return m_copied;
            before = lowestFromTop;
            const qint64 resume = firstReadableAfter(last, before);
            if (resume == Highest)
                return m_copied;
            after = resume - 1;
        }
        return m_copied;
    }

    int failures() const { return m_failures; }

private:
    // Reads rows in (from, to), copying each; true when the scan ran to its
    // end. `edge` is the last row id read (highest going up, lowest going
    // down).
    bool scan(qint64 from, qint64 to, bool downwards, qint64& edge)
    {
        QString sql = m_select;
        if (downwards)
            sql.replace(QStringLiteral("ORDER BY rowid"), QStringLiteral("ORDER BY rowid DESC"));
        try {
            Statement st = m_source.prepare(sql);
            st.bind(1, from);
            st.bind(2, to);
            while (st.step()) {
                edge = st.columnInt(0);
                copy(st.handle());
            }
            return true;
        } catch (const DbError&) {
            ++m_failures;
            return false;
        }
    }

    bool readableAt(qint64 after, qint64 before)
    {
        try {
            Statement st = m_source.prepare(m_select);
            st.bind(1, after);
            st.bind(2, before);
            st.step();
            return true;
        } catch (const DbError&) {
            return false;
        }
    }

    // The smallest row id in (after, before) from which a scan can start,
    // or max() when none is found.
    qint64 firstReadableAfter(qint64 after, qint64 before)
    {
        qint64 bad = after;
        qint64 step = 1;
        qint64 good = std::numeric_limits<qint64>::max();
        for (int probes = 0; probes < 62 && bad < before; ++probes, step *= 2) {
            const qint64 at = (before - bad > step) ? bad + step : before;
            if (readableAt(at - 1, before)) {
                good = at;
                break;
            }
            bad = at;
        }
        if (good == std::numeric_limits<qint64>::max())
            return good;
        while (good - bad > 1) {
            const qint64 mid = bad + (good - bad) / 2;
            if (readableAt(mid - 1, before))
                good = mid;
            else
                bad = mid;
        }
        return good;
    }

    void copy(sqlite3_stmt* row)
    {
        sqlite3_stmt* insert = m_insert.handle();
        for (int c = 0; c <= m_columns; ++c)
            sqlite3_bind_value(insert, c + 1, sqlite3_column_value(row, c));
        m_insert.step();
        m_insert.reset();
        m_copied += sqlite3_changes(sqlite3_db_handle(insert));
    }

    SqliteDb& m_source;
    QString m_select;
    Statement m_insert;
    int m_columns = 0;
    qint64 m_copied = 0;
    int m_failures = 0;
};

// The number of rows the damaged table says it has, or -1 when that cannot
// be read either. count(*) may be answered from an intact index.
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

void recover(SqliteDb& source, SqliteDb& target, RepairResult& result, QStringList& notes)
{
    std::vector<SchemaEntry> schema;
    try {
        Statement st = source.prepare(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
        while (st.step())
            schema.push_back({st.columnText(0), st.columnText(1), st.columnText(2)});
    } catch (const DbError& e) {
        if (schema.empty())
            throw;
        notes << QStringLiteral("Part of the schema could not be read: %1").arg(e.description());
    }

    Transaction transaction(target);
    for (const SchemaEntry& entry : schema) {
        if (entry.type != QLatin1String("table") || entry.name.startsWith(QLatin1String("sqlite_")))
            continue;
        try {
            target.exec(entry.sql);
        } catch (const DbError& e) {
            notes << QStringLiteral("Table %1 could not be created: %2").arg(entry.name, e.description());
            continue;
        }
        TableSalvage salvage(source, target, entry.name);
        const qint64 copied = salvage.run();
        const qint64 claimed = claimedRows(source, entry.name);
        ++result.tablesRecovered;
        result.rowsRecovered += copied;
        if (claimed > copied)
            result.rowsLost += claimed - copied;
        if (salvage.failures() > 0)
            notes << QStringLiteral("Table %1: %2 rows read, %3").arg(entry.name).arg(copied)
                         .arg(claimed >= 0 ? QStringLiteral("%1 counted").arg(claimed) : QStringLiteral("row count unreadable"));
    }
    // Keep the counters of the numbered keys, so that no ID of a lost row is
    // handed out again.
    try {
        Statement st = source.prepare(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        Statement raise = target.prepare(QStringLiteral(
            "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
        while (st.step()) {
            raise.bind(1, st.columnText(0));
            raise.bind(2, st.columnInt(1));
            raise.run();
        }
    } catch (const DbError&) {
    }
    for (const SchemaEntry& entry : schema) {
        if (entry.type == QLatin1String("table"))
            continue;
        try {
            target.exec(entry.sql);
        } catch (const DbError& e) {
            notes << QStringLiteral("%1 %2 could not be created: %3").arg(entry.type, entry.name, e.description());
        }
    }
    transaction.commit();
}

} // namespace

void CompactDatabase(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("The file '%1' already exists.").arg(target));
    SqliteDb db;
    db.open(source, false);
    try {
        Statement st = db.prepare(QStringLiteral("VACUUM INTO ?"));
        st.bind(1, target);
        st.run();
    } catch (...) {
        QFile::remove(target); // a partial copy is worth nothing
        throw;
    }
}

RepairResult RepairDatabase(const QString& path)
{
    RepairResult result;
    SqliteDb source;
    source.open(path, false); // a file whose schema cannot be read fails here
    const QStringList problems = integrityProblems(source);
    if (problems.isEmpty()) {
        result.wasIntact = true;
        result.details = QStringLiteral("ok");
        return result;
    }

    const QString fresh = path + QStringLiteral(".repair");
    QFile::remove(fresh);
    QStringList notes = problems;
    try {
        SqliteDb target;
        target.open(fresh, true);
        recover(source, target, result, notes);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    source.close();

    const QString damaged = freeName(path + QStringLiteral(".damaged"));
    moveFile(path, damaged);
    for (const char* suffix : Companions)
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            moveFile(path + QLatin1String(suffix), damaged + QLatin1String(suffix));
    try {
        moveFile(fresh, path);
    } catch (...) {
        QFile::rename(damaged, path);
        throw;
    }
    result.details = notes.join(u'\n');
    return result;
}

} // namespace kestrel
