/*
 * Reads cells of a statement's current row straight from SQLite, either as a view of its text or
 * as its storage class.
 */
#include "platform/statement_text.h"

#include <sqlite3.h>

namespace kestrel {

std::string_view ColumnTextView(const Statement& statement, int col)
{
    sqlite3_stmt* st = statement.handle();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (!text)
        return {};
    // The length is asked for after the text, since sqlite3_column_text may convert the value and
    // the count must be that of the UTF-8.
    return std::string_view(text, std::size_t(sqlite3_column_bytes(st, col)));
}

StorageClass StorageClassOf(const Statement& statement, int col)
{
    switch (sqlite3_column_type(statement.handle(), col)) {
    case SQLITE_INTEGER:
        return StorageClass::Integer;
    case SQLITE_FLOAT:
        return StorageClass::Real;
    case SQLITE_TEXT:
        return StorageClass::Text;
    case SQLITE_BLOB:
        return StorageClass::Blob;
    default:
        return StorageClass::Null;
    }
}

} // namespace kestrel
