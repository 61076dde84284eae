// kestrel-cli purge: entries removed for good, archived first when asked,
// then the file compacted.
#include "cli/cli_command.h"
#include "cli/cli_file_locks.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "database/maintenance.h"
#include "database/maintenance_commands.h"
#include "database/purge.h"
#include "platform/user_file.h"

#include <QDir>

#include <QFileInfo>

namespace kestrel {

namespace {

const QString kThrough = QStringLiteral("--through");
const QString kDisplayed = QStringLiteral("--displayed");
const QString kArchive = QStringLiteral("--archive");

// Goes by the shared option list, so a filter added there is noticed here without a change.
bool filtersGiven(const CliInvocation& invocation)
{
    for (const CliOption& option : ListingFilterOptions())
        if (invocation.has(option.name))
            return true;
    return false;
}

// Returns the first refusal, or an empty string when the invocation is fit to run. runPurge relies
// on it, as it uses the date and the filters without testing them again.
QString checkPurge(const CliInvocation& invocation)
{
    // The two answers are equal when both options are given and when neither is, so one comparison
    // refuses both cases.
    if (invocation.has(kThrough) == invocation.has(kDisplayed))
        return QStringLiteral("purge takes either --through DATE or --displayed.");
    if (invocation.has(kThrough) && !ReadCliDate(invocation.value(kThrough)))
        return QStringLiteral("--through needs a date as YYYY-MM-DD, not \"%1\".").arg(invocation.value(kThrough));
    // runPurge does not look at the filters with --through. Accepting them would remove more
    // entries than the user meant to select.
    if (invocation.has(kThrough) && filtersGiven(invocation))
        return QStringLiteral("The listing filters go with --displayed only.");
    if (invocation.has(kArchive) && invocation.value(kArchive).isEmpty())
        return QStringLiteral("The archive file name is empty.");
    QString error;
    if (invocation.has(kDisplayed) && !ReadListingFilters(invocation, error))
        return error;
    return {};
}

// The refusals, over the query, the archive file and the locks, come before PurgeEntries, so they
// leave the log as it was. Once the purge has succeeded, a failure can come only from the
// compaction.
int runPurge(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    AppState& app = App();
    // With --through just the date is set and the mode keeps its initial value; --displayed sets
    // the mode and the query instead.
    PurgeSelection selection;
    if (invocation.has(kThrough)) {
        selection.through = *ReadCliDate(invocation.value(kThrough));
    } else {
        QString error;
        const std::optional<CliListArgs> filters = ReadListingFilters(invocation, error);
        const std::optional<QString> sql = CliListingQuery(*filters);
        if (!sql)
            return kExitFailed;
        selection.mode = PurgeMode::Displayed;
        selection.listingQuery = *sql;
    }
    PurgeOptions options;
    // The log that openDatabase chose. The count and the purge must both use this table, or the
    // test for an empty selection would be about another log.
    options.table = app.CurrentLog;
    options.defaultZone = ReadSetting(keys::GMT);
    if (invocation.has(kArchive)) {
        // Resolved once: the file written is the one looked at here, and
        // nothing is purged when it may not be replaced.
        const UserFileTarget target = ResolveUserFile(invocation.value(kArchive));
        // An existing file is refused before target.problem is read, so the advice to give
        // --overwrite comes first.
        if (target.exists && !invocation.has(kOverwriteOption)) {
            Say(err, AlreadyExistsText(target));
            return kExitFailed;
        }
        if (!target.problem.isEmpty()) {
            // Both values go in with one call, so a percent sign and digit in the file name are
            // not taken for a place to fill.
            Say(err, QStringLiteral("The archive file %1 could not be written: %2")
                         .arg(QDir::toNativeSeparators(target.named), target.problem));
            return kExitFailed;
        }
        options.archivePath = target.named;
        options.archiveTarget = target;
    }

    // Nothing else may rewrite the file meanwhile, nor import into it; and
    // the compaction at the end replaces the file, which a window open on
    // the folder would go on using.
    const std::optional<FileReplacementLocks> locks = LockForFileReplacement(err);
    if (!locks)
        return kExitFailed;

    // Failures are told and written to the diagnostic log under the
    // window's routine labels.
    try {
        // Counted first so that an empty selection ends as a success, with no archive begun and no
        // compaction.
        if (CountPurgeEntries(selection, options.table) == 0) {
            Say(out, QStringLiteral("No records to purge."));
            return kExitOk;
        }
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    // Lives outside the try block because the messages after the compaction still give the count.
    qint64 purged = 0;
    try {
        // Lives inside the try block: when the purge throws, the bar's destructor clears its line
        // before the handler reports the error.
        ProgressBar bar(err, QStringLiteral("Archiving"));
        // Holds a reference to bar, which ends with this block while options lives on; the
        // callback must not be used after PurgeEntries has returned.
        options.progress = [&bar](qint64 done, qint64 total) { bar.show(done, total); };
        purged = PurgeEntries(selection, options);
        bar.finish();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Purge"), e);
        return kExitFailed;
    }
    try {
        // Runs under the locks taken above, which last until the function returns. The sizes it
        // returns are not printed, unlike in the compact command.
        CompactDatabaseFile(app.DatabasePath);
    } catch (const std::exception& e) {
        // The entries are gone for good, which must not read as a failure
        // of the purge; the compaction's failure decides the exit status.
        WriteBytes(out, QStringLiteral("%1 records purged, but the database was not compacted.\n").arg(purged).toUtf8());
        // Say turns the CR LF into a line feed. The count has gone to out, and this message goes
        // to err.
        Say(err, QStringLiteral("An error occured whilst compacting the database!\r\n") + QString::fromUtf8(e.what()));
        LogDiagnostic(CompactionRoutine, CompactionFailureText(e));
        return kExitFailed;
    }
    WriteBytes(out, QStringLiteral("%1 records purged.\n").arg(purged).toUtf8());
    return kExitOk;
}

} // namespace

const CliCommandEntry& PurgeCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("purge");
        s.summary = QStringLiteral("Remove entries for good: every entry through a date, or those a listing shows; then compact.");
        s.description = s.summary
            + QStringLiteral("\n--through removes every entry of the log dated on or before DATE. --displayed removes the entries "
                             "that `list` with the same filters shows. With --archive the entries are first written to FILE in "
                             "the firewall's own line format (an existing FILE, or a link of that name, only with --overwrite), and nothing is removed unless it "
                             "was written whole. Prints \"N records purged.\". Nothing is asked; it refuses while the window "
                             "is open on the folder (the compaction replaces the file) and while another purge, "
                             "compaction, repair or import runs on the same database.\n")
            + ListingFilterHelp();
        s.options = {
            {kThrough, QStringLiteral("DATE"), QStringLiteral("Remove every entry dated on or before DATE (YYYY-MM-DD).")},
            {kDisplayed, QString(), QStringLiteral("Remove the entries the listing filters select.")},
            {kArchive, QStringLiteral("FILE"), QStringLiteral("Write the entries to FILE first.")},
            {kOverwriteOption, QString(), QStringLiteral("Replace the archive FILE when it exists.")},
        };
        // Must follow the assignment above, which would otherwise wipe out the filters.
        s.options += ListingFilterOptions();
        s.check = checkPurge;
        s.run = runPurge;
        return s;
    }();
    return entry;
}

} // namespace kestrel
