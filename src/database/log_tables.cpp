/*
 * Keeps the register of log tables in the open database: a Settings row ties a table's name
 * (LogName) to the text the user sees (LogDesc). A caller checks a new text with
 * DescriptionProblem before CreateLogTable or RenameLogTable, which do not check it again.
 * SetCurrentLog records the open log in App() and claims it beside the database file;
 * DeleteLogTable consults those claims through DeleteLogRefusal before it drops anything. Queries
 * go through connection(), which throws when no database is open.
 */
#include "database/log_tables.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/file_lock.h"
#include "platform/db_error.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QRandomGenerator>

namespace kestrel {

namespace {

// Must stay the same name as primaryLog in ProgramRepairKnowledge; DeleteLogRefusal protects the
// table by it.
const QString kPrimaryLog = QStringLiteral("Kestrel");

SqliteDb& connection()
{
    CDataAccess& db = Db();
    if (!db.LogLoaded())
        throw DbError(ErrFileNotFound, QStringLiteral("The database is not open."));
    return db.connection();
}

// The one place that defines the refused set: both the filter and DescriptionProblem rely on it.
bool isRefusedCharacter(QChar c) { return c == u'*' || c == u'\'' || c == u'"'; }

bool descriptionInUse(SqliteDb& db, const QString& description)
{
    Statement find = db.prepare(QStringLiteral("SELECT 1 FROM Settings WHERE LogDesc = ? LIMIT 1"));
    find.bind(1, description);
    return find.step();
}

// Table names compare as the engine compares them: "kestrel" is Kestrel.
bool sameTable(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A Settings row naming one of these would have Delete drop the program's
// own data.
bool isProgramTable(const QString& name)
{
    for (const char* own : {"Settings", "Ports", "IPLookup", "IPLookup2"})
        if (sameTable(name, QLatin1String(own)))
            return true;
    // SQLite reserves the sqlite_ prefix for its internal tables; names with a leading underscore
    // are kept from deletion as well.
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) || name.startsWith(u'_');
}

} // namespace

// Counting runs one COUNT(*) per table, which takes longer as the logs grow, so it is left to
// callers that ask for it.
std::vector<LogTableInfo> ListLogTables(EntryCount entries)
{
    SqliteDb& db = connection();
    std::vector<LogTableInfo> logs;
    Statement rows = db.prepare(QStringLiteral("SELECT LogName, LogDesc FROM Settings ORDER BY LogDesc"));
    while (rows.step())
        logs.push_back({rows.columnText(0), rows.columnText(1), -1});
    rows = Statement();
    if (entries == EntryCount::Counted) {
        for (LogTableInfo& log : logs) {
            // Checked first because a query on a missing table would throw and lose the whole
            // list; the row stays listed with -1.
            if (log.name.isEmpty() || !TableExists(db, log.name))
                continue;
            Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(log.name));
            if (count.step())
                log.entries = count.columnInt(0);
        }
    }
    return logs;
}

// Should several rows share a description, the lowest ID wins, the same choice RenameLogTable
// makes.
std::optional<QString> FindLogByDescription(const QString& description)
{
    Statement find = connection().prepare(QStringLiteral("SELECT LogName FROM Settings WHERE LogDesc = ? ORDER BY ID LIMIT 1"));
    find.bind(1, description);
    if (!find.step())
        return std::nullopt;
    return find.columnText(0);
}

// An empty result can also mean a row whose description is empty.
QString DescriptionOfLog(const QString& name)
{
    Statement find = connection().prepare(QStringLiteral("SELECT LogDesc FROM Settings WHERE LogName = ? ORDER BY ID LIMIT 1"));
    find.bind(1, name);
    return find.step() ? find.columnText(0) : QString();
}

QString WithoutRefusedCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!isRefusedCharacter(c))
            kept += c;
    return kept;
}

// The checks that need no database come first; the last one queries Settings and so throws DbError
// when none is open. A text of 250 UTF-16 units passes, one of 251 is refused.
QString DescriptionProblem(const QString& description)
{
    if (description.isEmpty())
        return kEnterDescriptionText;
    if (description.size() > kMaxLogDescriptionLength)
        return QStringLiteral("A description holds at most %1 characters.").arg(kMaxLogDescriptionLength);
    // Any difference from the filtered copy means a refused character was there: "Bob's log" would
    // become "Bobs log".
    if (WithoutRefusedCharacters(description) != description)
        return QStringLiteral("A description cannot contain *, ' or \".");
    if (descriptionInUse(connection(), description))
        return kDescriptionInUseText;
    return QString();
}

// The name is not cleared between rounds, so it has 8, then 16, then 24 letters, and a clash grows
// less likely with each round. A draw of 0 gives a, 24 gives y.
QString DrawLogTableName(const std::function<bool(const QString&)>& tableExists,
                         const std::function<quint32(quint32)>& randomBelow)
{
    QString name;
    do {
        for (int i = 0; i < 8; ++i)
            name += QChar(u'a' + char16_t(randomBelow(25)));
    } while (tableExists(name));
    return name;
}

QString CreateLogTable(const QString& description)
{
    SqliteDb& db = connection();
    const QString name = DrawLogTableName([&db](const QString& n) { return TableExists(db, n); },
                                          [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); });
    // The table and its row come together or not at all.
    Transaction transaction(db);
    Db().NewLogTable(name, description);
    transaction.commit();
    return name;
}

// The inner SELECT narrows the update to one row even when descriptions repeat. Only LogDesc
// changes; the table keeps its name, so claims and App().CurrentLog stay valid.
bool RenameLogTable(const QString& oldDescription, const QString& newDescription)
{
    SqliteDb& db = connection();
    Statement rename = db.prepare(QStringLiteral(
        "UPDATE Settings SET LogDesc = ? WHERE ID = (SELECT ID FROM Settings WHERE LogDesc = ? ORDER BY ID LIMIT 1)"));
    rename.bind(1, newDescription);
    rename.bind(2, oldDescription);
    rename.step();
    // Read straight after the update, since a later writing statement on this connection would
    // replace the count.
    return db.changes() > 0;
}

QString LogClaimsPath(const QString& databasePath)
{
    return CanonicalLocation(databasePath) + QStringLiteral(".logs.lock");
}

void SetCurrentLog(const QString& name)
{
    // Static, so the claim outlives the call and lasts until the next call or the end of the
    // process.
    static NameClaim claim;
    App().CurrentLog = name;
    claim = NameClaim(); // the previous log is no longer open here
    // The claims file follows DatabasePath as it is now: after another file is opened this must be
    // called again, even for the same log name.
    claim = NameClaim(LogClaimsPath(App().DatabasePath), name);
}

std::optional<DeleteLogOutcome> DeleteLogRefusal(const QString& description, const QString& currentLog)
{
    const std::optional<QString> name = FindLogByDescription(description);
    if (!name)
        return DeleteLogOutcome::NotFound;
    if (sameTable(*name, kPrimaryLog))
        return DeleteLogOutcome::Primary;
    // currentLog covers the log open in this process, the claims cover those open in others.
    if (sameTable(*name, currentLog) || ClaimedElsewhere(LogClaimsPath(App().DatabasePath), *name))
        return DeleteLogOutcome::Current;
    if (isProgramTable(*name))
        return DeleteLogOutcome::NotALogTable;
    return std::nullopt;
}

DeleteLogOutcome DeleteLogTable(const QString& description, const QString& currentLog)
{
    SqliteDb& db = connection();
    if (const std::optional<DeleteLogOutcome> refusal = DeleteLogRefusal(description, currentLog))
        return *refusal;
    const QString name = *FindLogByDescription(description);
    Transaction transaction(db);
    // IF EXISTS lets a row whose table is already gone be removed too.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdentifier(name));
    Statement remove = db.prepare(QStringLiteral("DELETE FROM Settings WHERE LogDesc = ?"));
    remove.bind(1, description);
    remove.run();
    // Lets go of the statement before the commit, so that it is not still alive when the
    // transaction ends.
    remove = Statement();
    transaction.commit();
    return DeleteLogOutcome::Deleted;
}

QString DeleteLogRefusalText(DeleteLogOutcome outcome)
{
    switch (outcome) {
    case DeleteLogOutcome::Deleted:
        return QString();
    case DeleteLogOutcome::NotFound:
        return QStringLiteral("No database has that description.");
    case DeleteLogOutcome::Primary:
        return QStringLiteral("This is the primary, default table and cannot be removed");
    case DeleteLogOutcome::Current:
        return QStringLiteral("Cannot delete this database as it's currently open.");
    case DeleteLogOutcome::NotALogTable:
        return QStringLiteral("This entry names one of the program's own tables, not a log; it is not removed.");
    }
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // warn when a new outcome is not handled.
    return QString();
}

} // namespace kestrel
