// kestrel-cli import: the start-up import of the log's firewall log, or an
// alternate import of a file named on the command line.
#include "browser/listing_query.h"
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "import/db_settings.h"
#include "import/import_lock.h"
#include "import/import_messages.h"
#include "import/importer.h"
#include "import/journal_import.h"
#include "import/log_format.h"
#include "import/log_location.h"
#include "platform/change_watch.h"

#include <QFileInfo>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace kestrel {

namespace {

const QString kEmpty = QStringLiteral("--empty");
const QString kWait = QStringLiteral("--wait");
const QString kFollow = QStringLiteral("--follow");

// How long a follow waits at most before it looks again, and so how soon
// an interrupt is noticed when the wait itself is not ended by it.
constexpr std::chrono::milliseconds kFollowWait(500);

// 5 seconds without the option; null when the value is no number or above the limit, so 3600
// passes and 3601 does not. The limit also makes the cast to int fit.
std::optional<int> waitSeconds(const CliInvocation& invocation)
{
    if (!invocation.has(kWait))
        return 5;
    const auto seconds = ParseWholeNumber(invocation.value(kWait));
    if (!seconds || *seconds > 3600)
        return std::nullopt;
    return int(*seconds);
}

QString checkImport(const CliInvocation& invocation)
{
    if (!waitSeconds(invocation))
        return QStringLiteral("--wait needs a number of seconds from 0 to 3600, not \"%1\".").arg(invocation.value(kWait));
    if (!invocation.operands.isEmpty() && invocation.operands.front().isEmpty())
        return QStringLiteral("The file name is empty.");
    if (invocation.has(kFollow) && !invocation.operands.isEmpty())
        return QStringLiteral("--follow follows the log's own location, not a file named here.");
    if (invocation.has(kFollow) && invocation.has(kEmpty))
        return QStringLiteral("--follow reads the log as it is written and cannot empty it.");
    return {};
}

// The log's EmptyLog setting; unreadable counts as off.
bool emptyLogOn()
{
    try {
        // The setting is read as text and turned into a number; 1 means on and other values mean
        // off, as does a missing setting through the default of 0.
        return int(Val(GetDBSetting(App().CurrentLog, QStringLiteral("EmptyLog"), 0).toString())) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

// What one run did, as the user is told it; the exit code it gives.
int report(const ImportResult& r, const QString& logFile, std::FILE* out, std::FILE* err)
{
    const QString label = QStringLiteral("Import");
    int code = kExitFailed;
    using Outcome = ImportResult::Outcome;
    switch (r.outcome) {
    case Outcome::Completed:
        code = kExitOk;
        break;
    case Outcome::NotFound:
        Say(err, ImportNotFoundText(logFile));
        break;
    case Outcome::OpenFailed:
        Say(err, ImportOpenFailedText(logFile, r.openError));
        break;
    case Outcome::Locked:
        Say(err, ImportLockedText());
        break;
    case Outcome::NoDelimiter:
        Say(err, ImportNoDelimiterText());
        break;
    case Outcome::NonStandard:
        Say(err, ImportNonStandardText());
        break;
    case Outcome::NotALog:
        Say(err, ImportNotALogText(r, logFile));
        break;
    case Outcome::Failed: {
        const QString text = ImportFailureMessage(r);
        Say(err, text);
        LogDiagnostic(label, text);
        LogDiagnostic(label, ImportFailureDetails(r, logFile));
        break;
    }
    }
    if (r.outcome == Outcome::Completed || r.entriesAdded > 0)
        WriteBytes(out, QStringLiteral("%1 entries imported, %2 problem lines\n").arg(r.entriesAdded).arg(r.problemCount).toUtf8());
    if (r.problemCount >= 1)
        Say(err, ImportProblemsText(r, logFile));
    if (const QString notes = ImportNotesText(r); !notes.isEmpty())
        Say(err, notes);
    return code;
}

// Runs the import again each time the log changes, until interrupted: a
// line per run that stored or set aside something. The import lock is
// taken for each run only, so the window's own imports go on meanwhile.
int follow(const ImportOptions& options, LockAttempt firstLock, std::FILE* err, std::FILE* out)
{
    CatchInterrupt();
    std::unique_ptr<JournalImport> journal;
    std::unique_ptr<FileChangeWatch> watch;
    if (IsJournalLocation(options.logFile)) {
        journal = std::make_unique<JournalImport>(options, ImportHooks{});
    } else {
        QString error;
        watch = FileChangeWatch::open(options.logFile, &error);
        if (!watch) {
            Say(err, error);
            return kExitFailed;
        }
    }
    std::optional<LockAttempt> lock(std::move(firstLock));
    bool first = true;
    while (!Interrupted()) {
        if (!lock) {
            lock.emplace(TakeImportLock(App().DatabasePath, std::chrono::seconds(5)));
            if (!lock->taken()) {
                // Another import of this database is under way: it stores
                // the same entries; look again after it.
                lock.reset();
                std::this_thread::sleep_for(kFollowWait);
                continue;
            }
        }
        const ImportResult r = journal ? journal->run() : RunImport(options);
        lock.reset();
        const bool stored = r.entriesAdded > 0 || r.problemCount > 0;
        if (first || stored || (r.outcome != ImportResult::Outcome::Completed && r.outcome != ImportResult::Outcome::NotFound)) {
            const int code = report(r, options.logFile, out, err);
            std::fflush(out);
            // A log that cannot be opened at all is not followed; one not
            // written yet is waited for.
            if (code != kExitOk && r.outcome != ImportResult::Outcome::NotFound)
                return code;
        }
        first = false;
        while (!Interrupted() && !(journal ? journal->wait(kFollowWait) : watch->wait(kFollowWait))) {
        }
    }
    return kExitOk;
}

int runImport(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    const AppState& app = App();
    const bool alternate = !invocation.operands.isEmpty();
    const bool emptyAsked = invocation.has(kEmpty);
    QString logFile;
    if (!alternate) {
        // The log's own location, else where the firewall says it writes.
        try {
            logFile = GetDBSetting(app.CurrentLog, QStringLiteral("LogLoc"), QString()).toString();
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("FindLog"), e);
            return kExitFailed;
        }
        if (logFile.isEmpty())
            logFile = FirewallLogPath();
        if (logFile.isEmpty()) {
            Say(err, QStringLiteral("The ZoneAlarm log location has not yet been set,\r\nplease set the location in the program options."));
            return kExitFailed;
        }
    } else {
        logFile = QFileInfo(invocation.operands.front()).absoluteFilePath();
    }

    LockAttempt lock = TakeImportLock(app.DatabasePath, std::chrono::seconds(waitSeconds(invocation).value_or(5)));
    if (!lock.taken()) {
        Say(err, ImportLockRefusalText(lock));
        return kExitFailed;
    }

    // The start-up import's rules for the log's own file; a file named on
    // the command line is the alternate import, emptied only when asked.
    ImportOptions options;
    options.logFile = logFile;
    options.logName = app.CurrentLog;
    options.alternate = alternate;
    const bool mayEmpty = alternate ? emptyAsked : true;
    options.emptying = mayEmpty && (emptyAsked || emptyLogOn());
    options.dateOrder = SystemDateOrder();
    // A file named here is read in its own format; the log's file in the
    // one its settings force, if any.
    options.format = alternate ? LogFormat::Auto : GetLogFormat(options.logName);

    if (invocation.has(kFollow)) {
        // A log being followed is read as it grows; emptying it under the
        // writer each time would race every line written meanwhile.
        options.emptying = false;
        return follow(options, std::move(lock), err, out);
    }

    ProgressBar bar(err, QStringLiteral("Importing"));
    ImportHooks hooks;
    hooks.progress = [&bar](qint64 position, qint64 size) { bar.show(position, size); };
    const ImportResult r = RunImport(options, hooks);
    bar.finish();
    return report(r, logFile, out, err);
}

} // namespace

const CliCommandEntry& ImportCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("import");
        s.operandsUsage = QStringLiteral("[FILE]");
        s.maxOperands = 1;
        s.tooManyOperands = QStringLiteral("import takes one file at most.");
        s.summary = QStringLiteral("Without FILE, the new entries of the log's firewall log; with FILE, every entry of that file.");
        s.description = s.summary
            + QStringLiteral("\nThe firewall log is read with the rules of the window's start-up import: only entries later "
                             "than the newest one stored, emptied afterwards when the log's setting says so. Prints "
                             "\"N entries imported, M problem lines\".");
        s.options = {
            {kEmpty, QString(), QStringLiteral("Empty the file after importing it.")},
            {kWait, QStringLiteral("SECONDS"), QStringLiteral("How long to wait for another import of the same database (default 5).")},
            {kFollow, QString(),
             QStringLiteral("Go on importing as the log is written, until interrupted (Ctrl+C): the journal is waited on, a "
                            "file's folder watched (also through its rotation). Prints a line per run that stored entries.")},
        };
        s.check = checkImport;
        s.run = runImport;
        return s;
    }();
    return entry;
}

} // namespace kestrel
