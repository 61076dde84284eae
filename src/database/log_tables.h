#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrel {

// The databases as the user sees them: one log table each, with its row in
// Settings, known by its description. The window's New/Select dialogs and
// kestrel-cli's `logs` command are both faces of these routines; nothing
// here shows anything. Failures of the engine throw DbError.
//
// A table name read from Settings reaches SQL only as a quoted identifier:
// the row may come from a file someone else made.

inline constexpr int kMaxLogDescriptionLength = 250;

struct LogTableInfo {
    QString name;         // LogName
    QString description;  // LogDesc
    qint64 entries = -1;  // rows in the table; -1 when not counted or missing
};

// Every Settings row in the order of LogDesc; with EntryCount::Counted the
// rows of each table are counted too (a missing table counts -1).
enum class EntryCount { NotCounted, Counted };
std::vector<LogTableInfo> ListLogTables(EntryCount entries = EntryCount::NotCounted);

// The LogName of the first row with this description.
std::optional<QString> FindLogByDescription(const QString& description);

// A Settings row naming a table the program cannot paste into its SQL (a
// file made elsewhere): such a log is not made current.
inline const QString kUnusableLogTableText =
    QStringLiteral("The table of this database has a name Kestrel cannot use; it is not opened.");

// Makes `name` the log this process has open (App().CurrentLog) and tells
// other processes of this machine so, through a claim beside the database
// file: a log open in the window is not deleted by kestrel-cli, nor the
// reverse. Call it after App().DatabasePath names the file.
void SetCurrentLog(const QString& name);
// The file through which processes claim the logs of `databasePath`.
QString LogClaimsPath(const QString& databasePath);

// The description of the log table `name`; empty when it has no row.
QString DescriptionOfLog(const QString& name);

// What stops a description being used for a new or renamed database: empty
// text when it may be used. The dialog's key filter keeps *, ' and " out
// and its box holds 250 characters; the command line has neither, so those
// rules are checked here too.
QString DescriptionProblem(const QString& description);
inline const QString kEnterDescriptionText = QStringLiteral("Please enter a description");
inline const QString kDescriptionInUseText =
    QStringLiteral("Description already in use, please select a different description");

// The description without the characters the dialog's box refuses.
QString WithoutRefusedCharacters(const QString& text);

// A new table name: eight letters a-y, drawn by `randomBelow(25)`; while a
// table of that name exists, eight more letters are appended.
QString DrawLogTableName(const std::function<bool(const QString&)>& tableExists,
                         const std::function<quint32(quint32)>& randomBelow);

// Makes a new log table with its Settings row and returns its name. The
// description must have passed DescriptionProblem.
QString CreateLogTable(const QString& description);

// Gives the row of `oldDescription` the new one. False when no row has it.
bool RenameLogTable(const QString& oldDescription, const QString& newDescription);

enum class DeleteLogOutcome { Deleted, NotFound, Primary, Current, NotALogTable };
// Why the database of `description` may not be deleted; nothing when it may.
std::optional<DeleteLogOutcome> DeleteLogRefusal(const QString& description, const QString& currentLog);
// Drops the table of `description` and its Settings row, in one
// transaction. Refuses the primary log, `currentLog` and a row naming one of
// the program's own tables.
DeleteLogOutcome DeleteLogTable(const QString& description, const QString& currentLog);
// The message of a refusal ("This is the primary, default table and cannot
// be removed", ...); empty for Deleted.
QString DeleteLogRefusalText(DeleteLogOutcome outcome);

} // namespace kestrel
