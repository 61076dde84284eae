#pragma once

#include "platform/db_error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <span>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrel {

class Statement;

// One open SQLite connection. Owns the handle; closing happens in the
// destructor. All SQL given here is SQLite's own dialect: translate Jet text
// with TranslateJetSql first.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;

    // Opens (create=false: the file must exist) read-write. Throws DbError.
    void open(const QString& path, bool create);
    // The engine reads nothing at open, so a file that is not a database
    // would only fail at the first query, far from its cause: this reads
    // the file's schema now. Throws DbError.
    void checkReadable();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }

    // Runs one or more statements with no result. Throws DbError.
    void exec(const QString& sql);
    Statement prepare(const QString& sql);

    // Runs `sql` (one or more statements) all-or-nothing: when any of them
    // fails, what the earlier ones did is undone before DbError is thrown.
    void executeAtomic(const QString& sql);

    // Transactions around bulk work. They nest: an inner begin() is a
    // savepoint, so an inner rollback() undoes only the inner work.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    qint64 lastInsertRowId() const;
    int changes() const;

    sqlite3* handle() const { return m_db; }
    [[noreturn]] void raise(int code) const;

private:
    sqlite3* m_db = nullptr;
    QString m_path;
    int m_depth = 0; // begin() calls not yet committed or rolled back
};

// A prepared statement: bind, step, read columns, reset. RAII over
// sqlite3_stmt.
class Statement {
public:
    Statement() = default;
    Statement(SqliteDb* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are 1-based, as in SQLite.
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, static_cast<qint64>(value)); }
    void bind(int index, double value);
    void bind(int index, const QString& text);
    void bindUtf8(int index, const char* text, int bytes); // copied (SQLITE_TRANSIENT)
    // Not copied (SQLITE_STATIC), for a statement run very many times: the
    // bytes must stay where they are, unchanged, until reset().
    void bindUtf8InPlace(int index, const char* text, int bytes);
    void bindBlob(int index, const void* bytes, int size); // copied
    // A QVariant: null/invalid -> NULL, integers, doubles, bool -> 0/1,
    // QDate/QTime/QDateTime -> ISO text, QByteArray -> blob, everything
    // else as text.
    void bindVariant(int index, const QVariant& value);
    int parameterCount() const;

    // true while a row is available; false when done. Throws DbError.
    bool step();
    void reset(); // also clears bindings
    // Executes a statement that returns no rows.
    void run() { step(); reset(); }

    int columnCount() const;
    QString columnName(int col) const;
    QString columnTable(int col) const;    // origin table, empty for expressions
    QString columnDeclType(int col) const; // declared type of the origin column
    int columnType(int col) const;         // SQLITE_INTEGER, ...
    bool isNull(int col) const;
    qint64 columnInt(int col) const;
    double columnDouble(int col) const;
    QString columnText(int col) const;
    QByteArray columnUtf8(int col) const;
    // The bytes of a blob (of a text: its UTF-8), valid until the next step.
    std::span<const std::uint8_t> columnBytes(int col) const;
    // The value as the program sees it: see Recordset for the mapping of
    // DATETIME columns to QDate/QTime/QDateTime.
    QVariant columnValue(int col) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    SqliteDb* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// A failure of one statement that leaves the transaction and the connection
// sound (a constraint, a value of the wrong kind or too big, a parameter out
// of range): the caller may skip that one row and go on. Anything else (disk
// full, I/O error, a transaction the engine rolled back) would fail every
// following statement as well.
bool IsRowLevelFailure(const DbError& error);

// A table, field or index name for SQLite's SQL: in double quotes, every
// embedded double quote doubled.
QString QuoteIdentifier(const QString& name);

// Texts of the program's Date/Time fields: a date "YYYY-MM-DD", a time
// "HH:MM:SS", a date and time "YYYY-MM-DD HH:MM:SS".
QString DateTimeToStorage(const QVariant& value);
// Reads a stored text back; anything that is not one of the three shapes is
// returned unchanged as text.
QVariant StorageToDateTime(const QString& text);
QVariant StorageToDateTime(const char* utf8, int bytes);

// How a column's declared type maps its values (shared by Statement and
// Recordset): DATETIME text becomes QDate/QTime/QDateTime by its shape,
// BOOLEAN (the Yes/No fields) becomes bool.
enum class ColumnKind : unsigned char { Plain, DateTime, Boolean };
ColumnKind ColumnKindOf(const QString& declType);

// Begins on construction; rolls back on scope exit unless commit() ran.
class Transaction {
public:
    explicit Transaction(SqliteDb& db) : m_db(db) { m_db.begin(); }
    ~Transaction() { if (!m_done) { try { m_db.rollback(); } catch (...) {} } }
    void commit() { m_db.commit(); m_done = true; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    SqliteDb& m_db;
    bool m_done = false;
};

} // namespace kestrel
