#pragma once

#include "browser/listing_rows.h"
#include "platform/sqlite_db.h"

#include <QString>

namespace kestrel {

// Reads a listing query (Jet text over the joined log table) straight from
// the engine and turns each entry into its grid row text, with no QVariant
// or QString per cell: a million rows cost little more than the engine's own
// stepping. The statement stays open on the connection until the reader
// goes.
class ListingReader {
public:
    // Translates and prepares the query. Throws DbError (a syntax error, a
    // missing table or a result without the listing's fields).
    ListingReader(SqliteDb& db, const QString& jetSql, const QString& table);

    // Moves to the next entry; false after the last. Throws DbError.
    bool next();
    // The values of the current entry (views into the engine's row).
    const ListingValues& values();

private:
    Statement m_statement;
    std::array<int, static_cast<int>(ListingValue::Count)> m_columns{};
    ListingValues m_values;
};

// The number of rows a listing would show (the count form of its query).
// Throws DbError.
qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql);

} // namespace kestrel
