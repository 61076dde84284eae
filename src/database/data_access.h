#pragma once

#include "platform/sqlite_db.h"

#include <QString>

#include <memory>

namespace kestrel {

class Recordset;

// The program's one way into its database file. Operations report their own
// failures through ReportError under their routine names ("OpenLog",
// "CloseLog", "ExecuteQuery", "ExecuteCommand"); the schema operations leave
// failures (DbError) to their caller.
class CDataAccess {
public:
    CDataAccess();
    ~CDataAccess();
    CDataAccess(const CDataAccess&) = delete;
    CDataAccess& operator=(const CDataAccess&) = delete;

    // Creates a new file with every table and the port data; may end up not
    // loaded when the port data is missing and the user aborts.
    void CreateLog(const QString& path);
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
    bool FieldExists(const QString& table, const QString& field);
    bool TableExists(const QString& name);

    // Copies the port reference data from DefPorts.dat (update off) or from
    // pdupdate.dat, which then replaces DefPorts.dat (update on).
    void AddPorts(bool update);

    // The connection itself, for bulk work that needs prepared statements
    // (the import). Only valid while loaded.
    SqliteDb& connection() { return m_db; }

private:
    void CreateTables();
    // Closes and deletes a file this object has just created.
    void DiscardFile();

    SqliteDb m_db;
    QString m_path;
};

// The one shared data-access object of the run.
CDataAccess& Db();
// Back to a fresh program state (tests, benchmarks): drops the recordsets,
// closes the database and resets the shared state.
void ResetDb();

} // namespace kestrel
