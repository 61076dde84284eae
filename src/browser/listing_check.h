#pragma once

#include <QString>

namespace kestrel {

class SqliteDb;

// After a listing query (Jet text, a ListingQuery of `table`) has been read
// to its end: whether an index its condition reads through gave every row
// the table holds (ConfirmWholeRead). False, logged under `label` and told
// to the damage listener, when it did not. Never throws.
bool ListingReadWasWhole(SqliteDb& db, const QString& label, const QString& listingSql, const QString& table);

} // namespace kestrel
