#include "database/read_check.h"

#include "core/diagnostics.h"
#include "platform/db_error.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

namespace kestrel {

namespace {

// Whether the engine's plan for `countSql` searches `table` through one of
// its indexes (a bounded walk that a wrong key can end early). A search by
// row id or a scan of the whole table or index has no bound to stop at.
bool searchesThroughIndex(SqliteDb& db, const QString& countSql, const QString& table,
                          const std::function<void(Statement&)>& bind)
{
    Statement plan = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + countSql);
    if (bind)
        bind(plan);
    const QString search = QStringLiteral("SEARCH ") + table + QLatin1Char(' ');
    while (plan.step()) {
        const QString detail = plan.columnText(3);
        if (detail.startsWith(search, Qt::CaseInsensitive) && detail.contains(QLatin1String(" INDEX ")))
            return true;
    }
    return false;
}

// The keys of `index` (on the address field, compared as its collation
// does: ASCII letters without regard to case) in the order it keeps them.
void requireInOrder(SqliteDb& db, const QString& table, const QString& index)
{
    // A file without the index (or the table) has nothing to mislead.
    Statement exists = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"));
    exists.bind(1, index);
    if (!exists.step())
        return;
    exists = Statement();
    Statement keys = db.prepare(QStringLiteral("SELECT IPAddress FROM %1 INDEXED BY %2 WHERE IPAddress IS NOT NULL ORDER BY IPAddress")
                                    .arg(QuoteIdentifier(table), QuoteIdentifier(index)));
    const auto fold = [](QByteArray text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    QByteArray before;
    bool first = true;
    while (keys.step()) {
        QByteArray key = fold(keys.columnUtf8(0));
        if (!first && key < before)
            throw DbError(kDamagedFileError,
                          QStringLiteral("database disk image is malformed: the index %1 keeps its keys out of order (\"%2\" after "
                                         "\"%3\"), so addresses in it cannot be found.")
                              .arg(index, QString::fromUtf8(key), QString::fromUtf8(before)));
        before = std::move(key);
        first = false;
    }
}

} // namespace

void RequireAddressCachesInOrder(SqliteDb& db)
{
    requireInOrder(db, QStringLiteral("IPLookup"), QStringLiteral("IPLookup_IPIdx"));
    requireInOrder(db, QStringLiteral("IPLookup2"), QStringLiteral("IPLookup2_IPIdx"));
}

IndexedReadCheck CheckIndexedRead(SqliteDb& db, const QString& table, const QString& from, const QString& condition,
                                  const std::function<void(Statement&)>& bind)
{
    IndexedReadCheck check;
    // The log table comes first in `from`, after the brackets of its joins,
    // as its name or quoted.
    qsizetype at = 0;
    while (at < from.size() && from[at] == QLatin1Char('('))
        ++at;
    const QString quoted = QuoteIdentifier(table);
    const qsizetype length = from.mid(at, quoted.size()).compare(quoted, Qt::CaseInsensitive) == 0 ? quoted.size()
        : from.mid(at, table.size()).compare(table, Qt::CaseInsensitive) == 0                      ? table.size()
                                                                                                   : -1;
    const qsizetype end = at + length;
    if (condition.isEmpty() || length < 0 || (end < from.size() && from[end] != QLatin1Char(' ')))
        return check;
    const QString where = QStringLiteral(" WHERE ") + condition;
    const QString indexed = QStringLiteral("SELECT COUNT(*) FROM ") + from + where;
    if (!searchesThroughIndex(db, indexed, table, bind))
        return check;
    // NOT INDEXED binds the log table only: the joined tables are found by
    // their keys as in the read itself.
    const QString scanned = QStringLiteral("SELECT COUNT(*) FROM ") + from.left(end) + QStringLiteral(" NOT INDEXED")
        + from.mid(end) + where;
    Statement both = db.prepare(QStringLiteral("SELECT (%1), (%2)").arg(indexed, scanned));
    if (bind)
        bind(both);
    if (!both.step())
        return check;
    check.checked = true;
    check.throughIndex = both.columnInt(0);
    check.withoutIndex = both.columnInt(1);
    return check;
}

bool TellReadCheck(const QString& label, const QString& table, const IndexedReadCheck& check)
{
    if (check.agrees())
        return true;
    LogDiagnostic(label, QStringLiteral("An index of %1 gives %2 entries where the table holds %3: the read ended early.")
                             .arg(table)
                             .arg(check.throughIndex)
                             .arg(check.withoutIndex));
    NotifyDamagedDatabase();
    return false;
}

bool TellReadCheckFailure(const QString& label, const DbError& error)
{
    LogDiagnostic(label, QStringLiteral("The count that checks the read failed: ") + error.description());
    if (!IsDamagedFileFailure(error.number()) && !IsDamagedDatabaseText(error.description()))
        return true;
    NotifyDamagedDatabase();
    return false;
}

bool ConfirmWholeRead(SqliteDb& db, const QString& label, const QString& table, const QString& from,
                      const QString& condition, const std::function<void(Statement&)>& bind)
{
    try {
        return TellReadCheck(label, table, CheckIndexedRead(db, table, from, condition, bind));
    } catch (const DbError& e) {
        return TellReadCheckFailure(label, e);
    }
}

} // namespace kestrel
