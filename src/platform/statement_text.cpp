#include "platform/statement_text.h"

#include "platform/connection_loan.h"

#include <sqlite3.h>

namespace kestrel {

namespace {

// As every Statement call does: a cell read is inside the engine (a number
// read as text is converted there), so the owning thread takes a lent
// connection back first. One atomic load while nothing is lent; on the
// helper's thread, a pointer and a thread-id compare.
sqlite3_stmt* claimedHandle(const Statement& statement)
{
    sqlite3_stmt* st = statement.handle();
    if (st && ConnectionLoan::anyLent())
        ConnectionLoan::claim(sqlite3_db_handle(st));
    return st;
}

} // namespace

std::string_view ColumnTextView(const Statement& statement, int col)
{
    sqlite3_stmt* st = claimedHandle(statement);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    if (!text)
        return {};
    return std::string_view(text, std::size_t(sqlite3_column_bytes(st, col)));
}

StorageClass StorageClassOf(const Statement& statement, int col)
{
    switch (sqlite3_column_type(claimedHandle(statement), col)) {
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
