#pragma once

#include "import/log_reader.h"

#include <QString>

#include <functional>

namespace kestrel {

class LogFiles;

// The import run without any window: reads a firewall log through the
// reader, decides per line whether it is old, new or a problem, stores the
// new ones in the current log table and keeps the log's settings. Messages,
// the progress window, the busy state and the listing belong to DoImport,
// which turns the result into what the user sees.
//
// Nothing lost, nothing twice: rows go in through one prepared INSERT in
// transactions of a batch of rows each, and every transaction also carries
// the LastNew that covers its rows. A run that dies half-way (power cut,
// disk full, a line the engine refuses) leaves whole batches and a LastNew
// from which the next run goes on at the first line not yet stored.

struct ImportOptions {
    QString logFile;             // the file to import (the name the firewall writes)
    QString logName;             // the log table and its Settings row
    bool alternate = false;      // every entry, whatever its date; LastNew stays
    // Rename to .tmp, read that, delete it at the end. A LogFile + ".tmp"
    // left by an emptying run that did not finish holds entries that may
    // never have been stored: an emptying run imports it first, then
    // removes it; any other run leaves a file of that name alone.
    bool emptying = false;
    DateOrder dateOrder = DateOrder::DayMonthYear;
    // Auto: each file is read in the format its content shows.
    LogFormat format = LogFormat::Auto;
    // What tells the new lines: by format, the firewall's own log by the
    // last-date reference and the kernel firewall's and Windows Firewall's
    // (whose entries share seconds) by how far each file of the log's
    // rotation set was read; or by position whatever the format.
    enum class NewLines { ByFormat, ByPosition };
    NewLines newLines = NewLines::ByFormat;
    // Rows per transaction. A commit waits for the first entry later than
    // everything read so far, so a batch never ends inside a second.
    int batchRows = 20000;
    int renameAttempts = 11;     // the first try and ten more
};

struct ImportHooks {
    LogFiles* files = nullptr;   // null: the disk
    // Called for every line read: bytes consumed against the file's size.
    std::function<void(qint64 position, qint64 size)> progress;
    // Between two attempts to rename a file the firewall holds.
    std::function<void()> pause;
    // After each commit, with the rows stored so far (tests stop a run here).
    std::function<void(qint64 rowsStored)> committed;
};

struct ImportResult {
    enum class Outcome {
        Completed,
        NotFound,     // no file of that name: nothing is said
        OpenFailed,   // there, but cannot be read
        Locked,       // the firewall kept the file through every attempt
        NoDelimiter,  // refused: "Unable to determine log file delimiter."
        NonStandard,  // refused: a seventh field
        NotALog,      // emptying refused: no line of notALog is an entry, and it is left as it is
        Failed,       // anything else: the import-error report
    };
    Outcome outcome = Outcome::Completed;

    qint64 entriesAdded = 0;     // rows committed by this run
    qint64 entriesSkipped = 0;   // not later than the last-date reference
    qint64 problemCount = 0;     // lines set aside
    // Lines that are neither entries nor problems (the rest of a kernel
    // log, copies of a decision logged twice), and events the firewall
    // reported it could not log.
    qint64 passedOver = 0;
    qint64 eventsLost = 0;
    LogFormat format = LogFormat::Auto; // the format the (last) file was read in
    // Read by position: the files of the rotation set opened, and whether
    // emptying was asked for but not done (another program writes and
    // rotates these files).
    int filesRead = 0;
    bool emptyingNotApplied = false;
    QStringList unreadableRotations; // packed by xz, bzip2 ...: not read
    // Problem lines that could not be written to the problem file, and why.
    // They are still in the log (an emptied log's temporary copy is kept).
    qint64 problemsNotSaved = 0;
    QString problemFileError;
    QString problemFile;         // where the problem lines went (ProblemFileFor)
    bool leftoverImported = false;

    QString field7;              // NonStandard
    QString notALog;             // NotALog: the file (the log, or a leftover of that name)
    QString openError;           // OpenFailed
    bool logIsNotAFile = false;  // OpenFailed: the location is a folder or a device

    // Failed: what the report names.
    QString section;
    QString description;
    QString currentLine;
    LogEntry values;             // with their read marks
    QString delimiter;
    bool problemLine = false;
};

// The label of the import's lines in the diagnostic log.
inline const QString kImportLogLabel = QStringLiteral("Import");

// Section names the failure report gives.
namespace section {
inline constexpr const char* CheckDatabase = "Check Database";
inline constexpr const char* CheckForLog = "Check for log";
inline constexpr const char* OpenLog = "Open log";
inline constexpr const char* HeaderInfo = "Get header info";
inline constexpr const char* ImportingEntries = "Importing entries";
inline constexpr const char* ImportLogEntry = "Import log entry";
inline constexpr const char* AddEntry = "Add new entry to Database";
inline constexpr const char* CleanLog = "Clean log";
} // namespace section

// Runs one import into the open database (Db()).
ImportResult RunImport(const ImportOptions& options, const ImportHooks& hooks = {});

// The import-error report: the message box text and the block of values
// written to the diagnostic log after it.
QString ImportFailureMessage(const ImportResult& result);
QString ImportFailureDetails(const ImportResult& result, const QString& logFile);

// The temporary name of an emptied log and the problem-entry file.
QString TempLogPath(const QString& logFile);
QString ProblemFilePath(const QString& logFile);
// Where the problem lines of `logFile` go: ProblemFilePath beside it, or,
// when that cannot be written there (a system log in /var/log, which a
// member of the group adm may read but not write beside), the same name in
// the program folder.
QString ProblemFileFor(const QString& logFile);

} // namespace kestrel
