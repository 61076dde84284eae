/*
 * Does the upkeep of the database file without asking the user anything: it locks, repairs,
 * compacts and checks the file, and hands back results, refusal texts or a DbError. A repair
 * expects the shared database to be closed and the locks of LockForMaintenance to be held by the
 * caller; compaction closes and re-opens the database itself. A marker file beside the database,
 * claimed while a run has it open, tells the next run whether the last one ended normally.
 * LastRunEndedUncleanly therefore has to be asked before ClaimOpenDatabase.
 */
#include "database/maintenance.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "database/import_lock.h"
#include "database/log_schema.h"
#include "database/maintenance_lock.h"
#include "database/program_tables.h"
#include "platform/file_lock.h"
#include "platform/recordset.h"
#include "platform/schema.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace kestrel {

namespace {

// Rounds to the nearest kilobyte: 1,536 bytes give 2, 500 bytes give 0. A missing file counts as
// 0.
qint64 sizeInKb(const QString& path)
{
    return std::llround(double(QFileInfo(path).size()) / 1024.0);
}

} // namespace

// QFile::rename does not overwrite, so when a file already stands at databasePath the result is an
// error and both files stay as they are.
std::optional<FileError> RenameOldDatabaseFile(const QString& databasePath)
{
    const QString old = ProgramFile(QStringLiteral("Kestrel.kdo"));
    if (!QFile::exists(old))
        return std::nullopt;
    // An object rather than the static QFile::rename, because the error code and text are read
    // from it afterwards.
    QFile file(old);
    if (file.rename(databasePath))
        return std::nullopt;
    return FileError{int(file.error()), file.errorString()};
}

// The recordsets go first, as they were read from the connection that is closed last.
void CloseSharedDatabase()
{
    App().PortsRecordset.reset();
    App().ListingRecordset.reset();
    Db().CloseLog();
}

// The maintenance lock is taken before looking for active writers: a writer that starts after the
// look then meets the lock. The locks last as long as the returned struct, so the caller must keep
// it for the whole job.
MaintenanceLocks LockForMaintenance(const QString& databasePath)
{
    MaintenanceLocks locks;
    locks.maintenance = TakeMaintenanceLock(databasePath);
    if (!locks.maintenance.taken()) {
        locks.refusal = MaintenanceLockRefusalText(locks.maintenance);
        return locks;
    }
    if (DataWritersActive(databasePath)) {
        locks.refusal = DataWritersRefusalText();
        // A refused result must not keep holding a lock, or other programs would be shut out by a
        // job that never runs.
        locks.maintenance = LockAttempt();
        return locks;
    }
    locks.import = TakeImportLock(databasePath);
    if (!locks.import.taken()) {
        // A running import gets wording that fits maintenance; other failures to take the lock use
        // the general text.
        locks.refusal = locks.import.outcome == LockAttempt::Outcome::HeldByAnother
            ? QStringLiteral("An import is running on this database; try again when it has finished.")
            : ImportLockRefusalText(locks.import);
        locks.maintenance = LockAttempt();
    }
    return locks;
}

// The fixed tables are handed over as finished definitions, the log table as a function, since log
// names are known only from the rows of Settings. The table and column names given here must match
// those that log_tables.cpp queries.
RepairKnowledge ProgramRepairKnowledge()
{
    RepairKnowledge knowledge;
    knowledge.tables = {SettingsTableDef(), PortsTableDef(), IPLookupTableDef(), IPLookup2TableDef()};
    knowledge.optionalTables = ProgramOwnTables();
    knowledge.logTable = LogTableDef;
    knowledge.primaryLog = QStringLiteral("Kestrel");
    knowledge.primaryLogDescription = QStringLiteral("Default Log");
    knowledge.logList = QStringLiteral("Settings");
    knowledge.logListName = QStringLiteral("LogName");
    knowledge.logListDescription = QStringLiteral("LogDesc");
    knowledge.recoveredLog = QStringLiteral("Recovered");
    knowledge.recoveredLogDescription = QStringLiteral("Recovered entries");
    return knowledge;
}

namespace {

// The marks of how far each log was read by position, when the repair could
// not vouch for them (rows of theirs lost, or the list of tables damaged
// and none of theirs found): without them the next import would read every
// file of a log from its start and store each entry a second time. Each log
// gets the mark that sends its next import by date instead.
void noteLostMarks(const QString& path, RepairResult& result)
{
    if (result.wasIntact)
        return;
    bool schemaDamaged = false;
    for (const TableRepair& table : result.tables)
        schemaDamaged = schemaDamaged || table.rebuilt;
    // Whether the marks kept in `table` may not be whole.
    const auto mayBeLost = [&](const QString& table) {
        // A table the repair reports on answers for itself. One it does not mention may never have
        // existed or may have vanished with a damaged table list, so it counts as lost only if
        // some table had to be made again.
        for (const TableRepair& repaired : result.tables)
            if (repaired.name.compare(table, Qt::CaseInsensitive) == 0)
                return repaired.lost();
        return schemaDamaged;
    };
    const bool sourceMarks = mayBeLost(SourceMarksTableDef().name);
    const bool journalMarks = mayBeLost(JournalMarksTableDef().name);
    const bool problemMarks = mayBeLost(ProblemMarksTableDef().name);
    if (!sourceMarks && !journalMarks && !problemMarks)
        return;
    const QString said = QStringLiteral("How far the logs were read could not all be saved");
    // The repair itself has succeeded by now, so a failure here adds a warning to the details
    // instead of being thrown.
    try {
        SqliteDb db;
        db.open(path, false);
        QStringList logs;
        Statement listed = db.prepare(QStringLiteral("SELECT LogName FROM Settings WHERE LogName IS NOT NULL ORDER BY ID"));
        while (listed.step())
            logs << listed.columnText(0);
        // The listing is finished before the marks are written through the same connection.
        listed = Statement();
        if (sourceMarks)
            NoteSourceMarksLost(db, logs);
        if (journalMarks)
            NoteJournalMarksLost(db, logs);
        if (problemMarks)
            NoteProblemMarksLost(db, logs);
        result.details += (result.details.isEmpty() ? QString() : QStringLiteral("\n")) + said
            + QStringLiteral(": the next import of each goes by the date of its newest entry, so that no entry is stored "
                             "twice.");
    } catch (const DbError& e) {
        result.details += QStringLiteral("\n%1 (%2): the next import may store entries of rotated files or of the "
                                         "journal a second time.")
                              .arg(said, e.description());
    }
}

} // namespace

// The marks are noted second because they are written into the repaired file; when the repair
// throws, that step is not reached.
RepairResult RepairDatabaseFile(const QString& path)
{
    RepairResult result = RepairDatabase(path, ProgramRepairKnowledge());
    noteLostMarks(path, result);
    return result;
}

// A counted loss takes precedence over an uncounted one. With one row saved, an uncounted loss and
// a rebuilt table the line reads "Ports: 1 row saved, an unknown number lost (table made again)".
QString RepairTableLines(const RepairResult& result, const QString& lineBreak)
{
    const QLocale locale;
    QStringList lines;
    for (const TableRepair& table : result.tables) {
        QString line = QStringLiteral("%1: %2 %3 saved")
                           .arg(table.name, locale.toString(table.rowsSaved),
                                table.rowsSaved == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
        if (table.rowsLost > 0)
            line += QStringLiteral(", %1 lost").arg(locale.toString(table.rowsLost));
        else if (table.lossUncounted)
            line += QStringLiteral(", an unknown number lost");
        if (table.rebuilt)
            line += QStringLiteral(" (table made again)");
        lines << line;
    }
    return lines.join(lineBreak);
}

namespace {

QString openMarker(const QString& path) { return path + QStringLiteral(".open"); }
const QString OpenClaimName = QStringLiteral("open");

// This run's claim on the database it has open; given up when the run ends
// normally, and the marker removed when no other run claims it.
struct OpenClaim {
    NameClaim claim;
    // Empty while this run holds no claim; otherwise the path of the marker file it holds.
    QString marker;
    // The own claim is given up before looking for others, and the marker is removed only if
    // nobody else claims it; otherwise a crash of that other run would leave no trace. A second
    // call finds marker empty and does nothing.
    void release()
    {
        if (marker.isEmpty())
            return;
        claim = NameClaim();
        if (!ClaimedElsewhere(marker, OpenClaimName))
            QFile::remove(marker);
        marker.clear();
    }
    // Runs at a normal exit, as the object is static. A killed process skips it and leaves the
    // marker behind, which is the sign LastRunEndedUncleanly looks for.
    ~OpenClaim() { release(); }
};

OpenClaim& openClaim()
{
    static OpenClaim claim;
    return claim;
}

} // namespace

bool LastRunEndedUncleanly(const QString& path)
{
    const QString marker = openMarker(path);
    if (openClaim().marker == marker)
        return false; // this run's own
    return QFileInfo::exists(marker) && !ClaimedElsewhere(marker, OpenClaimName);
}

// A run claims one database at a time: claiming another path releases the first, and repeating the
// same path changes nothing.
void ClaimOpenDatabase(const QString& path)
{
    const QString marker = openMarker(path);
    if (openClaim().marker == marker)
        return;
    openClaim().release();
    openClaim().claim = NameClaim(marker, OpenClaimName);
    // Without a held claim marker stays empty, so release() will not remove a file this run does
    // not own.
    if (openClaim().claim.held())
        openClaim().marker = marker;
}

void ReleaseOpenDatabase()
{
    openClaim().release();
}

// Every problem found goes to the log, not just the first.
bool DatabaseFileLooksSound(const QString& path, OpenCheck check)
{
    const QStringList problems = check == OpenCheck::Light ? LightCheckDatabaseFile(path) : QuickCheckDatabaseFile(path);
    for (const QString& problem : problems)
        LogDiagnostic(QStringLiteral("OpenLog"), problem);
    return problems.isEmpty();
}

QString SetAsideEmptyDatabase(const QString& path)
{
    const QFileInfo info(path);
    // A missing file or a directory ends here too and is left alone.
    if (!info.isFile() || info.size() != 0)
        return QString();
    QString aside = path + QStringLiteral(".empty");
    // Looks for a free name so that files kept earlier survive: Kestrel.kdb.empty, then
    // Kestrel.kdb.empty.1, then .empty.2.
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".empty.") + QString::number(n);
    if (!QFile::rename(path, aside))
        throw DbError(ErrFileNotFound, QStringLiteral("The empty database file %1 cannot be moved aside.")
                                           .arg(QDir::toNativeSeparators(path)));
    return aside;
}

bool RefillEmptyPorts()
{
    CDataAccess& db = Db();
    if (!db.LogLoaded() || !db.TableExists(QStringLiteral("Ports")))
        return false;
    {
        // EXISTS stops at the first row instead of counting them all. The inner block ends the
        // statement before AddPorts writes to the table.
        Statement count = db.connection().prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Ports)"));
        if (count.step() && count.columnInt(0) != 0)
            return false;
    }
    // Without the file there is nothing to fill it from; the user was told
    // when the database was made.
    if (!QFileInfo::exists(ProgramFile(QStringLiteral("DefPorts.dat"))))
        return false;
    LogDiagnostic(QStringLiteral("AddPorts"), QStringLiteral("The Ports table is empty: filling it from DefPorts.dat"));
    db.AddPorts(false);
    return true;
}

CompactionSizes CompactDatabaseFile(const QString& path)
{
    // Swaps the last four characters, so the path must end in a dot and three letters: Kestrel.kdb
    // becomes Kestrel.~bk in the same folder.
    const QString temp = path.left(path.size() - 4) + QStringLiteral(".~bk");
    CloseSharedDatabase();
    CompactionSizes sizes;
    sizes.beforeKb = sizeInKb(path);
    // A copy left by an interrupted run has to go before a new one is written.
    if (QFile::exists(temp) && !QFile::remove(temp))
        throw DbError(ErrFileNotFound, QStringLiteral("Cannot remove %1").arg(temp));
    CompactDatabase(path, temp);
    // One rename replaces the original: killed at any moment, the program
    // leaves either the original or the compacted copy at `path`.
    ReplaceFile(temp, path);
    sizes.afterKb = sizeInKb(path);
    Db().OpenLog(path);
    if (!Db().LogLoaded())
        throw DbError(ErrFileNotFound, QStringLiteral("Cannot open %1 after compacting").arg(path));
    // CloseSharedDatabase dropped both recordsets; this one is needed again at once, while
    // ListingRecordset stays empty until a listing is made.
    App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    return sizes;
}

} // namespace kestrel
