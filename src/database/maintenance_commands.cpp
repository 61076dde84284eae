/*
 * Puts the questions and messages around the upkeep in maintenance.cpp and decides what follows
 * from the answers. At start, OpenDatabaseAtStart settles the file's name, an optional repair and
 * an empty file, then opens the database or makes a new one. Opening goes through OpenWithRepair,
 * which offers one repair if the file does not open or looks damaged. OpenWithRepair and RepairDB
 * call each other, but the former passes closedAlready as true, and with that RepairDB does not
 * open the file again, so the chain ends. App().DatabasePath names the file throughout.
 */
#include "database/maintenance_commands.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "core/status_line.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_tables.h"
#include "database/maintenance.h"
#include "platform/db_error.h"
#include "platform/modal.h"
#include "platform/recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrel {

namespace {

const QString Information = QStringLiteral("Information");
// Counts the repairs of this process that ran to the end, including those that found the file
// intact.
int repairsRun = 0;

// The callers go on only with Yes, so No and Cancel have the same effect.
MsgResult askToRepairUnopenable()
{
    return Modal::message(DialogOwner(),
                          QStringLiteral("Kestrel has encountered a problem opening it's database,\r\n%1\r\n"
                                         "Would you like to attempt a repair on this database?")
                              .arg(App().DatabasePath),
                          MsgIcon::Exclamation, MsgButtons::YesNoCancel);
}

} // namespace

int RepairsRun() { return repairsRun; }

// The database is closed whatever the answer, and stays closed after a successful repair: opening
// it again is left to the caller.
bool OfferRepairOfDamageMetAtStart()
{
    CloseSharedDatabase();
    return askToRepairUnopenable() == MsgResult::Yes && RepairDB(true);
}

// The order of the steps matters: each one may change which file, if any, stands at DatabasePath
// when the last step chooses between opening and creating.
bool OpenDatabaseAtStart(bool repairFirst)
{
    AppState& app = App();
    app.DatabasePath = ProgramFile(QStringLiteral("Kestrel.kdb"));

    if (const std::optional<FileError> error = RenameOldDatabaseFile(app.DatabasePath)) {
        Modal::message(DialogOwner(),
                       QStringLiteral("Kestrel needs to rename your database file from Kestrel.kdo to Kestrel.kdb\r\n"
                                      "to avoid confusion with a similar extension used by ZAPro.\r\n"
                                      "Unfortunately this operation has failed with error code %1\r\n'%2'\r\n"
                                      "Please take necessary action to correct the problem (possibly by having admin rights) \r\n"
                                      "or rename the file manually.")
                           .arg(error->code)
                           .arg(error->text),
                       MsgIcon::Exclamation);
        // Going on would make a new, empty database while the user's entries stay behind under the
        // old name.
        return false;
    }

    // Nothing is open yet, hence true. RepairDB gives false for a declined question as well as for
    // a failure, so the user may still try to load the file as it is.
    if (repairFirst && !RepairDB(true)) {
        const MsgResult answer = Modal::message(
            DialogOwner(),
            QStringLiteral("Repair was unsuccessful or cancelled.\r\nDo you wish to continue trying to load the database?"),
            MsgIcon::Exclamation, MsgButtons::YesNoCancel, QString(), 1);
        if (answer != MsgResult::Yes)
            return false;
    }

    // A file of no bytes (the disk was full, or a copy went wrong) is no
    // database: every start would fail on its missing tables.
    try {
        // Has to come before the test for the file below: once the empty file is moved away, that
        // test fails and a new database is made.
        const QString aside = SetAsideEmptyDatabase(app.DatabasePath);
        if (!aside.isEmpty())
            Modal::message(DialogOwner(),
                           QStringLiteral("The database file\r\n%1\r\nwas empty. It has been kept as\r\n%2\r\n"
                                          "and a new database is being made.")
                               .arg(QDir::toNativeSeparators(app.DatabasePath), QDir::toNativeSeparators(aside)),
                           MsgIcon::Information);
    } catch (const DbError& e) {
        Modal::message(DialogOwner(), e.description(), MsgIcon::Exclamation);
        return false;
    }

    if (QFile::exists(app.DatabasePath)) {
        if (!OpenWithRepair(app.DatabasePath))
            return false;
        // The result is not needed: the database counts as opened whether or not port data had to
        // be filled in.
        RefillEmptyPorts();
        return true;
    }
    Db().CreateLog(app.DatabasePath, AskMissingPortData);
    // CreateLog's success is read from the state of the connection.
    return Db().LogLoaded();
}

namespace {

// Opened, and the look at the file's pages found nothing wrong: a damaged
// file would otherwise open without a word and fail later, in the middle of
// an import or a listing.
bool openSound(const QString& path)
{
    CDataAccess& db = Db();
    db.CloseLog();
    // Asked before the claim below: once this run holds the marker, the answer is false.
    const bool unclean = LastRunEndedUncleanly(path);
    db.OpenLog(path);
    if (!db.LogLoaded())
        return false;
    // The claim stays in place during a repair, so the second openSound of OpenWithRepair takes
    // the marker for its own and makes the light check.
    ClaimOpenDatabase(path);
    // Reading every interior page of a large file costs its size in memory
    // and a cold start its reading time: only a file the last run did not
    // close gets that; damage the light check misses is found when a read
    // fails.
    if (!DatabaseFileLooksSound(path, unclean ? OpenCheck::Thorough : OpenCheck::Light))
        db.CloseLog();
    return db.LogLoaded();
}

// An intact file gets the short message alone; otherwise the text lists the rows saved per table,
// the findings and where the damaged file was kept.
void showRepairResult(QWidget* owner, const RepairResult& result)
{
    if (result.wasIntact) {
        Modal::message(owner, QStringLiteral("Database Repair Successful!"), MsgIcon::Information, MsgButtons::Ok,
                       Information);
        return;
    }
    // A loss that could not be counted weighs as much as a counted one: either changes the heading
    // and the icon.
    const bool lost = result.rowsLost > 0 || result.rowsMayBeLost;
    const QString head = lost ? QStringLiteral("The database has been repaired, but not every row could be saved.")
                              : QStringLiteral("Database Repair Successful!");
    // The details separate their lines with \n and the dialog text uses \r\n, so a copy is
    // converted; result itself is const.
    const QString text = head + QStringLiteral("\r\n\r\nRows saved:\r\n") + RepairTableLines(result, QStringLiteral("\r\n"))
        + (result.details.isEmpty() ? QString()
                                    : QStringLiteral("\r\n\r\nWhat the check found:\r\n")
                   + QString(result.details).replace(u'\n', QStringLiteral("\r\n")))
        + QStringLiteral("\r\n\r\nThe damaged file has been kept as\r\n") + QDir::toNativeSeparators(result.damagedCopy);
    // Line breaks become two spaces, which keeps the report on one line of the log.
    LogDiagnostic(QStringLiteral("Repair DB"), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("  ")));
    Modal::message(owner, text, lost ? MsgIcon::Exclamation : MsgIcon::Information, MsgButtons::Ok, Information);
}

} // namespace

// Expects path to be App().DatabasePath, as the callers in this file pass it, because the question
// and the repair work on that member. It tries twice at most: open, repair if agreed, open again.
bool OpenWithRepair(const QString& path)
{
    if (!openSound(path)) {
        // openSound has left the database closed on failure, so the repair is told so.
        if (askToRepairUnopenable() != MsgResult::Yes || !RepairDB(true))
            return false;
        if (!openSound(path)) {
            Modal::message(DialogOwner(),
                           QStringLiteral("Kestrel still has a problem opening it's database,\r\n%1\r\n"
                                          "You may need to delete the file and start from scratch.")
                               .arg(App().DatabasePath),
                           MsgIcon::Exclamation);
            return false;
        }
    }
    App().DatabasePath = path;
    SetCurrentLog(App().CurrentLog); // its claim moves to the file now open
    return true;
}

// With closedAlready the caller has closed the database and opens it afterwards; without it this
// routine does both. The user is asked here in either case, even after agreeing to a repair in an
// earlier question.
bool RepairDB(bool closedAlready)
{
    QWidget* owner = DialogOwner();
    if (Modal::message(owner, QStringLiteral("Attempt database repair?"), MsgIcon::Question, MsgButtons::YesNo)
        != MsgResult::Yes)
        return false;
    // Declared outside the block because it is shown after the locks have been given up.
    RepairResult result;
    {
        // Held for the rewrite only: the re-open below may come back here.
        const MaintenanceLocks locks = LockForMaintenance(App().DatabasePath);
        if (!locks.taken()) {
            Modal::message(owner, locks.refusal, MsgIcon::Exclamation);
            return false;
        }
        // Closed only once the locks are held, so a refusal leaves the open database usable.
        if (!closedAlready)
            CloseSharedDatabase();
        // A large file takes a while: its every page is read, maybe twice.
        ShowMsg(QStringLiteral("Repairing database..."));
        try {
            result = RepairDatabaseFile(App().DatabasePath);
            // Not reached when the repair throws, so failed attempts are not counted.
            ++repairsRun;
            CloseMsg();
        } catch (const DbError& e) {
            // The progress message is taken down on this path too, before the error dialog
            // appears.
            CloseMsg();
            Modal::message(owner,
                           QStringLiteral("Repair unsuccessful!\rError number: %1\r%2").arg(e.number()).arg(e.description()),
                           MsgIcon::Exclamation, MsgButtons::Ok, Information);
            return false;
        }
    }
    if (!closedAlready) {
        if (!OpenWithRepair(App().DatabasePath)) {
            // Asks the event loop to end with code 1. The call returns at once, so the false below
            // still reaches the caller.
            QCoreApplication::exit(1);
            return false;
        }
        // CloseSharedDatabase dropped this recordset, and it belongs to the connection just
        // opened.
        App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    }
    // Comes after the re-open, so success is not announced for a file that cannot be opened.
    showRepairResult(owner, result);
    return true;
}

// Success always reaches the status line and, with showResult, a dialog too. A failure is shown
// whatever showResult says and is also logged; a DbError does not reach the caller.
void CompactDB(const QString& path, bool showResult)
{
    try {
        const CompactionSizes sizes = CompactDatabaseFile(path);
        ShowStatusLine(QStringLiteral("Compacted %1: %2 KB before, %3 KB after")
                           .arg(QFileInfo(path).fileName(), CountText(sizes.beforeKb), CountText(sizes.afterKb)));
        if (showResult)
            Modal::message(DialogOwner(),
                           QStringLiteral("The database has been compacted\r\nBefore: %1Kb    After: %2Kb")
                               .arg(sizes.beforeKb)
                               .arg(sizes.afterKb),
                           MsgIcon::Information, MsgButtons::Ok, Information);
    } catch (const DbError& e) {
        const QString text = CompactionFailureText(e);
        Modal::message(DialogOwner(), text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Error"));
        LogDiagnostic(CompactionRoutine, text);
    }
}

// Takes any exception so that a caller can word other failures alike: a DbError adds its number
// and description, anything else goes through DescribeException.
QString CompactionFailureText(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return QStringLiteral("An error occured whilst compacting the database!\rError number: %1\r%2")
            .arg(db->number())
            .arg(db->description());
    return QStringLiteral("An error occured whilst compacting the database!\r") + DescribeException(e);
}

} // namespace kestrel
