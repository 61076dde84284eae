#include "database/data_access.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/text.h"
#include "database/log_schema.h"
#include "platform/jet_sql.h"
#include "platform/recordset.h"
#include "platform/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrel {

namespace {


// Log table names end up pasted into SQL all over the program (every
// listing, import and purge builds "FROM " + CurrentLog), so only plain
// identifiers are accepted as names.
void checkTableName(const QString& name)
{
    if (!IsPlainLogTableName(name))
        throw DbError(ErrSyntax, QStringLiteral("'%1' is not a valid log table name.").arg(name));
}

const FieldDef& fieldOf(const TableDef& table, const QString& name)
{
    for (const FieldDef& f : table.fields)
        if (f.name == name)
            return f;
    throw DbError(ErrFieldNotFound, QStringLiteral("Field '%1' is not part of table %2.").arg(name, table.name));
}

void appendFields(SqliteDb& db, const TableDef& table, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        AppendField(db, table.name, fieldOf(table, QString::fromLatin1(name)));
}

} // namespace

namespace {

std::unique_ptr<CDataAccess>& sharedDatabase()
{
    static std::unique_ptr<CDataAccess> db;
    return db;
}

} // namespace

bool IsPlainLogTableName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    return plain.match(name).hasMatch();
}

CDataAccess& Db()
{
    auto& db = sharedDatabase();
    if (!db)
        db = std::make_unique<CDataAccess>();
    return *db;
}

void ResetDb()
{
    // Recordsets first: they read the connection the data-access object owns.
    App().PortsRecordset.reset();
    App().ListingRecordset.reset();
    sharedDatabase().reset();
    ResetAppState();
}

QString FailureReport(const DataAccessFailure& failure)
{
    if (failure.kind != DataAccessFailure::Kind::Error)
        return failure.text;
    const QString description = failure.text.isEmpty() ? QStringLiteral("Unexpected failure") : failure.text;
    return description + QStringLiteral("\r\nRoutine: ") + failure.routine;
}

void LogFailure(const DataAccessFailure& failure)
{
    LogDiagnostic(failure.routine, FailureReport(failure));
}

// SQLite has no workspace and no separate engine start-up that could fail:
// the object starts closed, with an empty path.
CDataAccess::CDataAccess() = default;
CDataAccess::~CDataAccess() = default;

void CDataAccess::setFailureHandler(DataAccessFailureHandler handler)
{
    m_failureHandler = std::move(handler);
}

void CDataAccess::fail(DataAccessFailure::Kind kind, const QString& routine, const QString& text) const
{
    const DataAccessFailure failure{kind, routine, text};
    if (m_failureHandler)
        m_failureHandler(failure);
    else
        LogFailure(failure);
}

void CDataAccess::CreateLog(const QString& path, const MissingPortDataQuestion& askMissingPortData)
{
    CloseLog();
    ShowMsg(QStringLiteral("Creating New Kestrel Database"));
    try {
        // Never build over an existing file: the clean-up below would then
        // delete the user's data.
        if (QFileInfo::exists(path))
            throw DbError(ErrSyntax, QStringLiteral("The file %1 already exists.").arg(path));
        m_db.open(path, true);
        m_path = path;
        CreateTables();
    } catch (const std::exception& e) {
        // A half-made file would be taken for a real database at the next
        // start (it exists, so it is opened, not created), so it goes.
        DiscardFile();
        CloseMsg();
        fail(DataAccessFailure::Kind::Error, QStringLiteral("CreateLog"), DescribeException(e));
        return;
    }
    AddPorts(false, askMissingPortData);
    // AddPorts closes it on its own paths, except when the user answers
    // Ignore to the missing-file question.
    CloseMsg();
}

void CDataAccess::DiscardFile()
{
    const QString path = m_db.isOpen() ? m_db.path() : m_path;
    m_db.close();
    m_path.clear();
    if (path.isEmpty())
        return;
    QFile::remove(path);
    // Left behind only by a connection that did not close cleanly.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void CDataAccess::CreateTables()
{
    // One transaction: one disk sync instead of one per table (a new
    // program folder's first start and its first import wait for them), and
    // a file interrupted half-way holds no tables at all rather than some.
    Transaction tables(m_db);
    CreateTable(m_db, PortsTableDef());
    CreateTable(m_db, IPLookupTableDef());
    CreateTable(m_db, IPLookup2TableDef());
    AddSettingsTable();
    NewLogTable(QStringLiteral("Kestrel"), QStringLiteral("Default Log"));
    // Nothing in a new file needs the start-up's updates: marked so, its
    // first open writes nothing (a refused command leaves it as it was).
    m_db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseUserVersion));
    tables.commit();
}

void CDataAccess::OpenLog(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        fail(DataAccessFailure::Kind::Notice, QStringLiteral("OpenLog"), QStringLiteral("Database File not found"));
        return;
    }
    // The read-only attribute of the original platform is the owner's write
    // permission here: without it SQLite would open the file read-only and
    // every write of the run would fail.
    if (!(info.permissions() & QFileDevice::WriteOwner)) {
        QFile file(path);
        if (!file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser)) {
            fail(DataAccessFailure::Kind::Error, QStringLiteral("OpenLog"), file.errorString());
            return;
        }
    }
    if (m_db.isOpen())
        CloseLog();
    try {
        m_db.open(path, false);
        m_db.checkReadable();
        m_path = path;
    } catch (const std::exception& e) {
        m_db.close();
        m_path.clear();
        fail(DataAccessFailure::Kind::Notice, QStringLiteral("OpenLog"),
             QStringLiteral("Error opening database file") + kCrLf + DescribeException(e));
    }
}

void CDataAccess::CloseLog()
{
    if (!m_db.isOpen())
        return;
    try {
        m_db.close();
    } catch (const std::exception& e) {
        fail(DataAccessFailure::Kind::Error, QStringLiteral("CloseLog"), DescribeException(e));
    }
    m_path.clear();
}

std::unique_ptr<Recordset> CDataAccess::ExecuteQuery(const QString& sql)
{
    if (!m_db.isOpen())
        return nullptr;
    try {
        return std::make_unique<Recordset>(m_db, sql);
    } catch (const std::exception& e) {
        fail(DataAccessFailure::Kind::Error, QStringLiteral("ExecuteQuery"), DescribeException(e));
        return nullptr;
    }
}

bool CDataAccess::ExecuteCommand(const QString& sql)
{
    if (!m_db.isOpen())
        return false;
    // Prepared rather than exec'd: only one statement of the text can run,
    // so a stray ";" in pasted text cannot start a second command. The
    // transaction (a savepoint inside a caller's) makes a statement that
    // fails half-way, in a trigger or on its hundredth row, leave the tables
    // as they were.
    try {
        const QString translated = TranslateJetSql(sql);
        m_db.begin();
        try {
            Statement statement = m_db.prepare(translated);
            while (statement.step()) {
            }
            statement = Statement();
            m_db.commit();
        } catch (...) {
            try {
                m_db.rollback();
            } catch (...) {
            }
            throw;
        }
    } catch (const std::exception& e) {
        fail(DataAccessFailure::Kind::Error, QStringLiteral("ExecuteCommand"), DescribeException(e));
        return false;
    }
    return true;
}

void CDataAccess::NewLogTable(const QString& name, const QString& description)
{
    checkTableName(name);
    CreateTable(m_db, LogTableDef(name));
    Statement insert = m_db.prepare(QStringLiteral("INSERT INTO Settings (LogName, LogDesc) VALUES (?, ?)"));
    insert.bind(1, name);
    insert.bind(2, description);
    insert.run();
}

void CDataAccess::AddSettingsTable()
{
    CreateTable(m_db, SettingsTableDef());
}

void CDataAccess::AddTrackingFields()
{
    appendFields(m_db, IPLookupTableDef(), {"Tagged", "Friendly", "Flags"});
}

void CDataAccess::AddIPDouble()
{
    // Files of the age that lacks these fields hold only the primary log.
    appendFields(m_db, LogTableDef(QStringLiteral("Kestrel")), {"SourceDouble", "DestDouble"});
    appendFields(m_db, IPLookupTableDef(), {"IPDouble"});
}

void CDataAccess::AddReaderFields(const QString& logTable)
{
    appendFields(m_db, LogTableDef(logTable), {"Rule", "Detail"});
}

void CDataAccess::AddLogFormatField()
{
    appendFields(m_db, SettingsTableDef(), {"LogFormat"});
}

bool CDataAccess::FieldExists(const QString& table, const QString& field)
{
    if (!m_db.isOpen())
        return false;
    return kestrel::FieldExists(m_db, table, field);
}

bool CDataAccess::TableExists(const QString& name)
{
    if (!m_db.isOpen())
        return false;
    try {
        return kestrel::TableExists(m_db, name);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kestrel
