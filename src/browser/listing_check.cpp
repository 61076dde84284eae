#include "browser/listing_check.h"

#include "browser/listing_query.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"

namespace kestrel {

ListingCheckQuery ListingCheckQueryOf(const QString& listingSql, const QString& table)
{
    ListingCheckQuery query;
    query.table = table;
    const QString base = BaseQuery(table);
    const QString unsorted = WithoutFinalSortClause(listingSql);
    const QLatin1String whereWord(" WHERE ");
    if (!unsorted.startsWith(base) || !unsorted.mid(base.size()).startsWith(whereWord))
        return query;   // every entry, or not a listing
    try {
        query.condition = TranslateJetSql(unsorted.mid(base.size() + whereWord.size()));
        query.joinedFrom = TranslateJetSql(base).mid(QLatin1String("SELECT * FROM ").size());
    } catch (const DbError&) {
        query.condition.clear();   // the listing itself could not have run
    }
    return query;
}

IndexedReadCheck CheckListingRead(SqliteDb& db, const ListingCheckQuery& query)
{
    if (query.condition.isEmpty())
        return {};
    // The log table alone where the condition names only its fields: the
    // joins would cost three look-ups a row and change neither count.
    bool logFieldsOnly = true;
    try {
        db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(query.table, query.condition));
    } catch (const DbError&) {
        logFieldsOnly = false;   // no such column: a field of a joined table
    }
    return CheckIndexedRead(db, query.table, logFieldsOnly ? query.table : query.joinedFrom, query.condition);
}

bool ListingReadWasWhole(SqliteDb& db, const QString& label, const QString& listingSql, const QString& table)
{
    try {
        return TellReadCheck(label, table, CheckListingRead(db, ListingCheckQueryOf(listingSql, table)));
    } catch (const DbError& e) {
        return TellReadCheckFailure(label, e);
    }
}

} // namespace kestrel
