#include "platform/sqlite_db.h"

#include "platform/connection_loan.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <sqlite3.h>

#include <utility>

namespace kestrel {

namespace {

// Another program (a backup tool, a second copy of ours, the sqlite3 shell)
// may hold the file for a moment; wait rather than fail at once.
constexpr int BusyTimeoutMs = 5000;

[[noreturn]] void raiseFrom(sqlite3* db, int code)
{
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DbError(code & 0xff, QString::fromUtf8(message ? message : sqlite3_errstr(code)));
}

// Every call takes a connection lent to a helper thread back first (it
// waits for the helper's row to end); nothing happens while none is lent.
void claim(sqlite3* db) { ConnectionLoan::claim(db); }
void claim(sqlite3_stmt* st)
{
    if (st && ConnectionLoan::anyLent())
        ConnectionLoan::claim(sqlite3_db_handle(st));
}

int digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : -1; }

// Reads `count` digits at `p`; -1 when any is not a digit.
int number(const char* p, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = digit(p[i]);
        if (d < 0)
            return -1;
        value = value * 10 + d;
    }
    return value;
}

QDate dateAt(const char* p)
{
    if (p[4] != '-' || p[7] != '-')
        return {};
    const int y = number(p, 4), m = number(p + 5, 2), d = number(p + 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return {};
    return QDate(y, m, d);
}

QTime timeAt(const char* p)
{
    if (p[2] != ':' || p[5] != ':')
        return {};
    const int h = number(p, 2), m = number(p + 3, 2), s = number(p + 6, 2);
    if (h < 0 || m < 0 || s < 0)
        return {};
    return QTime(h, m, s);
}

} // namespace

// ---------------------------------------------------------------- SqliteDb

SqliteDb::~SqliteDb() { close(); }

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)),
      m_depth(std::exchange(other.m_depth, 0))
{
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_depth = std::exchange(other.m_depth, 0);
    }
    return *this;
}

namespace {

// Before the engine's first use: no memory statistics, which nothing here
// reads and which cost a global lock around every allocation the engine
// makes (millions in an import). Too late when the engine is already
// running; it then keeps its defaults.
void configureEngine()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

} // namespace

void SqliteDb::open(const QString& path, bool create)
{
    configureEngine();
    close();
    if (!create && !QFileInfo::exists(path))
        throw DbError(ErrFileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));

    // A connection is only ever used from the thread that opened it, so
    // the engine's own per-call locking buys nothing; without it a listing
    // of a million rows saves some forty lock pairs per row.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DbError(rc & 0xff, message);
    }
    m_db = db;
    m_path = path;
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    try {
        // Rollback journal, not WAL: compaction and repair copy and replace
        // the one file, and WAL would leave committed data in a -wal file
        // beside it. synchronous=NORMAL keeps commits cheap (the program
        // deletes selected rows one statement at a time); bulk work runs in
        // one transaction anyway. Reading the schema here also makes a file
        // that is no database fail now rather than at its first query.
        exec(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL; "
                            "PRAGMA foreign_keys=OFF; PRAGMA cache_size=-16000; "
                            "SELECT count(*) FROM sqlite_master;"));
    } catch (...) {
        close();
        throw;
    }
}

void SqliteDb::checkReadable()
{
    Statement probe = prepare(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"));
    probe.step();
}

void SqliteDb::close()
{
    if (!m_db)
        return;
    // A helper reading through the connection stops first.
    ConnectionLoan::revoke(m_db);
    // close_v2: a statement someone still holds keeps the handle alive as a
    // zombie until it is finalised, instead of failing the close.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
    m_depth = 0;
}

void SqliteDb::raise(int code) const { raiseFrom(m_db, code); }

void SqliteDb::exec(const QString& sql)
{
    if (!m_db)
        throw DbError(SQLITE_MISUSE, QStringLiteral("No database is open."));
    claim(m_db);
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw DbError(rc & 0xff, message);
    }
}

void SqliteDb::executeAtomic(const QString& sql)
{
    Transaction transaction(*this);
    exec(sql);
    transaction.commit();
}

Statement SqliteDb::prepare(const QString& sql)
{
    if (!m_db)
        throw DbError(SQLITE_MISUSE, QStringLiteral("No database is open."));
    claim(m_db);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    if (!stmt) // only blanks or a comment
        throw DbError(ErrSyntax, QStringLiteral("The SQL text holds no statement."));
    return Statement(this, stmt);
}

void SqliteDb::begin()
{
    // IMMEDIATE takes the write lock at once, so two writers wait on the
    // busy timeout instead of deadlocking when both upgrade from reading.
    exec(m_depth == 0 ? QStringLiteral("BEGIN IMMEDIATE")
                      : QStringLiteral("SAVEPOINT nest%1").arg(m_depth));
    ++m_depth;
}

void SqliteDb::commit()
{
    if (m_depth <= 0)
        throw DbError(SQLITE_MISUSE, QStringLiteral("Commit without a transaction."));
    if (m_depth == 1) {
        claim(m_db);
        if (sqlite3_get_autocommit(m_db)) {
            // The engine already rolled the transaction back (disk full, I/O
            // error); reporting success here would lose data silently.
            m_depth = 0;
            throw DbError(SQLITE_ABORT, QStringLiteral("The transaction was rolled back by the database engine."));
        }
        exec(QStringLiteral("COMMIT"));
    } else {
        exec(QStringLiteral("RELEASE nest%1").arg(m_depth - 1));
    }
    --m_depth;
}

void SqliteDb::rollback()
{
    if (m_depth <= 0)
        return;
    --m_depth;
    claim(m_db);
    if (!m_db || sqlite3_get_autocommit(m_db)) {
        m_depth = 0; // already gone as a whole
        return;
    }
    if (m_depth == 0)
        exec(QStringLiteral("ROLLBACK"));
    else
        exec(QStringLiteral("ROLLBACK TO nest%1; RELEASE nest%1").arg(m_depth));
}

bool SqliteDb::inTransaction() const
{
    claim(m_db);
    return m_db && !sqlite3_get_autocommit(m_db);
}

qint64 SqliteDb::lastInsertRowId() const
{
    claim(m_db);
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDb::changes() const
{
    claim(m_db);
    return m_db ? sqlite3_changes(m_db) : 0;
}

// --------------------------------------------------------------- Statement

Statement::~Statement()
{
    claim(m_stmt);
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        claim(m_stmt);
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

namespace {
void checkBind(sqlite3_stmt* stmt, int rc)
{
    if (rc != SQLITE_OK)
        raiseFrom(sqlite3_db_handle(stmt), rc);
}
} // namespace

void Statement::bindNull(int index)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_null(m_stmt, index));
}

void Statement::bind(int index, qint64 value)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bind(int index, double value)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_double(m_stmt, index, value));
}

void Statement::bind(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    bindUtf8(index, utf8.constData(), int(utf8.size()));
}

void Statement::bindUtf8(int index, const char* text, int bytes)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_text(m_stmt, index, text ? text : "", bytes, SQLITE_TRANSIENT));
}

void Statement::bindUtf8InPlace(int index, const char* text, int bytes)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_text(m_stmt, index, text ? text : "", bytes, SQLITE_STATIC));
}

void Statement::bindBlob(int index, const void* bytes, int size)
{
    claim(m_stmt);
    checkBind(m_stmt, sqlite3_bind_blob(m_stmt, index, bytes ? bytes : "", size, SQLITE_TRANSIENT));
}

void Statement::bindVariant(int index, const QVariant& value)
{
    if (value.isNull() || !value.isValid()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        bind(index, qint64(value.toBool() ? 1 : 0));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        bind(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bind(index, value.toDouble());
        break;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        bind(index, DateTimeToStorage(value));
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        bindBlob(index, bytes.constData(), int(bytes.size()));
        break;
    }
    default:
        bind(index, value.toString());
        break;
    }
}

int Statement::parameterCount() const
{
    claim(m_stmt);
    return sqlite3_bind_parameter_count(m_stmt);
}

bool Statement::step()
{
    claim(m_stmt);
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Read the message before reset() can replace it.
    const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    sqlite3_reset(m_stmt);
    throw DbError(rc & 0xff, message);
}

void Statement::reset()
{
    claim(m_stmt);
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int col) const
{
    claim(m_stmt);
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

QString Statement::columnTable(int col) const
{
    claim(m_stmt);
    return QString::fromUtf8(sqlite3_column_table_name(m_stmt, col));
}

QString Statement::columnDeclType(int col) const
{
    claim(m_stmt);
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, col));
}

int Statement::columnType(int col) const
{
    claim(m_stmt);
    return sqlite3_column_type(m_stmt, col);
}

bool Statement::isNull(int col) const
{
    claim(m_stmt);
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 Statement::columnInt(int col) const
{
    claim(m_stmt);
    return sqlite3_column_int64(m_stmt, col);
}

double Statement::columnDouble(int col) const
{
    claim(m_stmt);
    return sqlite3_column_double(m_stmt, col);
}

QString Statement::columnText(int col) const
{
    claim(m_stmt);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, col));
}

QByteArray Statement::columnUtf8(int col) const
{
    claim(m_stmt);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QByteArray(text, sqlite3_column_bytes(m_stmt, col));
}

std::span<const std::uint8_t> Statement::columnBytes(int col) const
{
    claim(m_stmt);
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, col));
    return {bytes, std::size_t(sqlite3_column_bytes(m_stmt, col))};
}

QVariant Statement::columnValue(int col) const
{
    claim(m_stmt);
    const ColumnKind kind = ColumnKindOf(columnDeclType(col));
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        if (kind == ColumnKind::Boolean)
            return QVariant(sqlite3_column_int64(m_stmt, col) != 0);
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, col));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
                                   sqlite3_column_bytes(m_stmt, col)));
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        const int bytes = sqlite3_column_bytes(m_stmt, col);
        if (kind == ColumnKind::DateTime)
            return StorageToDateTime(text, bytes);
        return QVariant(QString::fromUtf8(text, bytes));
    }
    }
}

// ------------------------------------------------------------- date texts

QString QuoteIdentifier(const QString& name)
{
    QString out = name;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString DateTimeToStorage(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value.toString();
    }
}

QVariant StorageToDateTime(const char* p, int bytes)
{
    if (bytes == 10) {
        const QDate d = dateAt(p);
        if (d.isValid())
            return QVariant(d);
    } else if (bytes == 8) {
        const QTime t = timeAt(p);
        if (t.isValid())
            return QVariant(t);
    } else if (bytes == 19 && (p[10] == ' ' || p[10] == 'T')) {
        const QDate d = dateAt(p);
        const QTime t = timeAt(p + 11);
        if (d.isValid() && t.isValid())
            return QVariant(QDateTime(d, t));
    }
    return QVariant(QString::fromUtf8(p, bytes));
}

QVariant StorageToDateTime(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return StorageToDateTime(utf8.constData(), int(utf8.size()));
}

ColumnKind ColumnKindOf(const QString& declType)
{
    if (declType.compare(QLatin1String("DATETIME"), Qt::CaseInsensitive) == 0)
        return ColumnKind::DateTime;
    if (declType.compare(QLatin1String("BOOLEAN"), Qt::CaseInsensitive) == 0)
        return ColumnKind::Boolean;
    return ColumnKind::Plain;
}

bool IsRowLevelFailure(const DbError& error)
{
    switch (error.number()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

} // namespace kestrel
