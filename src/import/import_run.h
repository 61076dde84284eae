#pragma once

#include <QString>

#include <functional>

namespace kestrel {

class LogFiles;

// Imports the new entries of a firewall log file into the current log:
// the engine of import/importer.h with the progress window (or, timed, the
// status text), the busy state, the messages, the listing refresh and the
// tracking check around it. Does nothing while another import runs.
struct DoImportOptions {
    // Started by the update timer: no progress window, the status text
    // "Auto Importing" instead, and the listing refreshed quietly.
    bool timed = false;
    // When the log is not found, list what the database holds anyway (the
    // start-up import).
    bool fillIfNoLog = false;
    // A file the user named, not the current log's firewall log: every
    // entry counts as new.
    bool alternate = false;
    // The run may empty the file when the log's EmptyLog setting is on.
    bool mayEmpty = true;
};
void DoImport(const QString& logFile, const DoImportOptions& how);

// True while DoImport runs (the timer must not start a second one).
bool ImportRunning();

// What DoImport hands the engine besides the window's part. Tests replace
// the file operations, the pause between rename attempts and the batch
// size, and watch the commits; ResetImportOverrides() puts the real ones
// back.
struct ImportOverrides {
    LogFiles* files = nullptr;
    int batchRows = 0;                             // 0: the engine's own
    std::function<void()> pause;                   // empty: YieldEvents(10000)
    std::function<void(qint64 rowsStored)> committed;
};
ImportOverrides& DoImportOverrides();
void ResetImportOverrides();

} // namespace kestrel
