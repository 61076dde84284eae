#pragma once

#include "platform/sqlite_db.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestrel {

class Recordset;

// A failure that a data-access operation hands to the owner of the object
// instead of telling anyone itself. `text` is the failure's own wording;
// how it reaches the user is the owner's business (the window shows a
// message box, kestrel-cli writes to standard error).
struct DataAccessFailure {
    enum class Kind {
        Error,       // a routine failed: told as "text CR LF Routine: routine"
        Notice,      // a text complete in itself ("Database File not found")
        Warning,     // complete in itself; the operation stopped part-way
        Information, // complete in itself; nothing was lost
    };
    Kind kind = Kind::Error;
    // "CreateLog", "OpenLog", "CloseLog", "ExecuteQuery", "ExecuteCommand",
    // "AddPorts": also the label of the failure's diagnostic-log line.
    QString routine;
    QString text;
};
using DataAccessFailureHandler = std::function<void(const DataAccessFailure&)>;

// The whole text of a failure: an Error gets "CR LF Routine: " and the
// routine after its text, the others are their text.
QString FailureReport(const DataAccessFailure& failure);
// The handler of an object whose owner installed none: one diagnostic-log
// line under the routine, nothing shown.
void LogFailure(const DataAccessFailure& failure);

// When a new database's port data file (DefPorts.dat) is missing: look
// again, keep the database without port data, or delete the new file.
enum class MissingPortData { Retry, Ignore, Abort };
// Asked for as long as the file stays missing; `folder` is where it belongs.
using MissingPortDataQuestion = std::function<MissingPortData(const QString& folder)>;
// "Unable to find default Port data for the database." and where to put it.
QString MissingDefPortsText(const QString& folder);

// The program's one way into its database file. Operations keep their
// results (none, false, not loaded) and hand their failures to the failure
// handler under their routine names; the schema operations leave failures
// (DbError) to their caller. Nothing here shows a message box.
class CDataAccess {
public:
    CDataAccess();
    ~CDataAccess();
    CDataAccess(const CDataAccess&) = delete;
    CDataAccess& operator=(const CDataAccess&) = delete;

    // Who hears of failures from now on; an empty handler puts LogFailure
    // back.
    void setFailureHandler(DataAccessFailureHandler handler);

    // Creates a new file with every table and the port data. When
    // DefPorts.dat is missing `askMissingPortData` decides; without one the
    // database is kept without port data and a Warning says so. May end up
    // not loaded (a failure, or the answer Abort).
    void CreateLog(const QString& path, const MissingPortDataQuestion& askMissingPortData = {});
    void OpenLog(const QString& path);
    void CloseLog();
    bool LogLoaded() const { return m_db.isOpen(); }
    const QString& Path() const { return m_path; }

    // A recordset on Jet SQL, or null when not loaded or on a failure.
    std::unique_ptr<Recordset> ExecuteQuery(const QString& sql);
    // Runs a statement all-or-nothing. Returns false when not loaded or on
    // a failure (already reported).
    bool ExecuteCommand(const QString& sql);

    void NewLogTable(const QString& name, const QString& description);
    void AddSettingsTable();
    void AddTrackingFields();
    void AddIPDouble();
    // The rule and detail fields of one log table, and the Settings row's
    // format, which files of earlier versions lack.
    void AddReaderFields(const QString& logTable);
    void AddLogFormatField();
    bool FieldExists(const QString& table, const QString& field);
    bool TableExists(const QString& name);

    // Copies the port reference data from DefPorts.dat (update off) or from
    // pdupdate.dat, which then replaces DefPorts.dat (update on). With update
    // off a missing DefPorts.dat goes to `askMissingPortData` as in CreateLog.
    void AddPorts(bool update, const MissingPortDataQuestion& askMissingPortData = {});

    // The connection itself, for bulk work that needs prepared statements
    // (the import). Only valid while loaded.
    SqliteDb& connection() { return m_db; }

private:
    void fail(DataAccessFailure::Kind kind, const QString& routine, const QString& text) const;
    void CreateTables();
    // Closes and deletes a file this object has just created.
    void DiscardFile();

    SqliteDb m_db;
    QString m_path;
    DataAccessFailureHandler m_failureHandler;
};

// A name the program accepts for a log table: a letter, then letters,
// digits or "_", at most 64 in all. The routines paste CurrentLog into their
// SQL, so no other name may become current.
bool IsPlainLogTableName(const QString& name);

// The one shared data-access object of the run.
CDataAccess& Db();
// Back to a fresh program state (tests, benchmarks): drops the recordsets,
// closes the database and resets the shared state.
void ResetDb();

} // namespace kestrel
