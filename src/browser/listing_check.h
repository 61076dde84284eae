#pragma once

#include "database/read_check.h"

#include <QString>

namespace kestrel {

class SqliteDb;

// The condition of a listing query (Jet text, a ListingQuery of a log
// table) in the engine's SQL, with the joined FROM clause it may need.
// Empty condition: the listing reads every entry, with no bound to end
// early at. Touches no database.
struct ListingCheckQuery {
    QString table;
    QString condition;
    QString joinedFrom;
};
ListingCheckQuery ListingCheckQueryOf(const QString& listingSql, const QString& table);

// The counts of that condition through the index and without it
// (CheckIndexedRead); nothing counted when no index serves it. Throws
// DbError. Usable on any thread with a connection of its own.
IndexedReadCheck CheckListingRead(SqliteDb& db, const ListingCheckQuery& query);

// After a listing query has been read to its end: whether an index its
// condition reads through gave every row the table holds (ConfirmWholeRead).
// False, logged under `label` and told to the damage listener, when it did
// not. Never throws.
bool ListingReadWasWhole(SqliteDb& db, const QString& label, const QString& listingSql, const QString& table);

} // namespace kestrel
