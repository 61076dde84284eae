#include "browser/listing_check.h"

#include "browser/listing_query.h"
#include "core/diagnostics.h"
#include "database/read_check.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"

namespace kestrel {

bool ListingReadWasWhole(SqliteDb& db, const QString& label, const QString& listingSql, const QString& table)
{
    const QString base = BaseQuery(table);
    const QString unsorted = WithoutFinalSortClause(listingSql);
    const QLatin1String whereWord(" WHERE ");
    if (!unsorted.startsWith(base) || !unsorted.mid(base.size()).startsWith(whereWord))
        return true;   // every entry, or not a listing: no bound to end early at
    QString condition;
    try {
        condition = TranslateJetSql(unsorted.mid(base.size() + whereWord.size()));
    } catch (const DbError&) {
        return true;   // the listing itself could not have run
    }
    // The log table alone where the condition names only its fields: the
    // joins would cost three look-ups a row and change neither count.
    bool logFieldsOnly = true;
    try {
        db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table, condition));
    } catch (const DbError&) {
        logFieldsOnly = false;   // no such column: a field of a joined table
    }
    const QString from = logFieldsOnly ? table : TranslateJetSql(base).mid(QLatin1String("SELECT * FROM ").size());
    return ConfirmWholeRead(db, label, table, from, condition);
}

} // namespace kestrel
