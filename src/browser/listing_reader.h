#pragma once

#include "browser/listing_rows.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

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
    // The storage class of each value of the current entry, as values()
    // last read them (the sort keys need to tell a Null from an empty text
    // and a number from a text).
    using Kinds = std::array<StorageClass, static_cast<int>(ListingValue::Count)>;
    const Kinds& kinds() const { return m_kinds; }
    // A number value of the current entry (the address numbers).
    double number(ListingValue value) const;

private:
    Statement m_statement;
    std::array<int, static_cast<int>(ListingValue::Count)> m_columns{};
    ListingValues m_values;
    Kinds m_kinds{};
};

// Whether the listing's joins can give an entry more than once: true when
// the port classes or an address cache hold one key twice. While they do
// not, the count of a listing is the count of the log table's own rows.
// Throws DbError.
bool JoinsCanRepeatRows(SqliteDb& db);

// The number of rows a listing would show (the count form of its query).
// Throws DbError.
qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql);

} // namespace kestrel
