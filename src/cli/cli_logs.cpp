// kestrel-cli logs: the databases (log tables) of the program folder, and
// making, renaming, deleting and choosing them.
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/log_tables.h"
#include "database/maintenance_lock.h"
#include "import/db_settings.h"
#include "import/journal_import.h"
#include "import/log_discovery.h"
#include "import/log_files.h"
#include "import/log_places.h"
#include "import/log_rotations.h"
#include "platform/journal_reader.h"

#include <QFileInfo>

namespace kestrel {

namespace {

// These constants are the only link between the option table in LogsCommand, the checks in
// checkLogs and the branches in runLogs, so a new option has to appear in all three. The messages
// and help texts spell the names out and do not follow a change made here.
const QString kNew = QStringLiteral("--new");
const QString kRename = QStringLiteral("--rename");
const QString kDelete = QStringLiteral("--delete");
const QString kUse = QStringLiteral("--use");
const QString kFormat = QStringLiteral("--format");
const QString kLocation = QStringLiteral("--location");
const QString kFind = QStringLiteral("--find");

// Returns the mistake as text, or an empty string when the invocation is sound. runLogs leans on
// these checks: it dereferences the format and takes the first operand without testing either
// again.
QString checkLogs(const CliInvocation& invocation)
{
    // Counts the actions asked for. --new with --use gives 2 and is refused; --format with
    // --location adds only 1 and passes; no option at all gives 0, which runLogs takes as a
    // request for the listing.
    int actions = 0;
    for (const QString& option : {kNew, kRename, kDelete, kUse, kFind})
        actions += invocation.has(option) ? 1 : 0;
    // Where a log is and how it is read go together.
    actions += invocation.has(kFormat) || invocation.has(kLocation) ? 1 : 0;
    if (actions > 1)
        return QStringLiteral("logs takes one of --new, --rename, --delete, --use, --find and --format/--location.");
    // Trimmed as runLogs trims it, so a path of blanks alone is caught here and does not get as
    // far as being made absolute.
    if (invocation.has(kLocation) && invocation.value(kLocation).trimmed().isEmpty())
        return QStringLiteral("--location needs the path of the log file.");
    if (invocation.has(kFormat) && !LogFormatFromName(invocation.value(kFormat)))
        return QStringLiteral("--format takes auto, zalog, netfilter or pfirewall.");
    // One comparison catches both mistakes: --rename without an operand (true against false) and
    // an operand without --rename (false against true). The second message therefore also answers
    // "--new A B".
    if (invocation.has(kRename) != (invocation.operands.size() == 1))
        return invocation.has(kRename) ? QStringLiteral("--rename OLD needs the new description after it.")
                                       : QStringLiteral("logs takes a description only after --rename OLD.");
    return {};
}

// "journal:" or "journal:PATH": a path made whole (the window and the timer
// read it from another folder), which must be a journal file or a folder.
// The system journal is set even for a user who may not yet read its
// kernel messages, who is told what to do.
bool setJournalLocation(const QString& asked, std::FILE* err)
{
    // An empty path stands for the system journal. It skips the check for existence and later
    // picks which access test is made.
    QString path = JournalPathOf(asked);
    if (!path.isEmpty()) {
        path = QFileInfo(path).absoluteFilePath();
        if (KindOfPath(path) == PathKind::Missing) {
            Say(err, QStringLiteral("%1 is not there: name a journal file or a folder of them.").arg(path));
            return false;
        }
    }
    // The prefix is put back before storing, so the setting still reads as a journal location and
    // not as a plain file path.
    const QString location = kJournalLocationPrefix + path;
    SetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), location);
    if (path.isEmpty()) {
        // The setting is already written at this point. Both probes only tell the user of a
        // problem; neither undoes the setting nor changes the result, so a journal that exists but
        // cannot be opened still counts as set.
        if (const QString problem = SystemJournalAccessProblem(); !problem.isEmpty())
            Say(err, problem);
    } else if (QString error; !JournalReader::open(path, &error)) {
        // The opened reader is dropped at once: opening it serves only to learn whether it works
        // and to fill the error text.
        Say(err, error);
    }
    return true;
}

int listLogs(std::FILE* out)
{
    // The whole listing is gathered before anything is written, so an exception while the tables
    // are read leaves no half listing on the output.
    std::string text;
    text += "description,table,entries,current\n";
    for (const LogTableInfo& log : ListLogTables(EntryCount::Counted)) {
        // The views passed to DelimitedRecord point into these arrays, which must stay alive until
        // it returns.
        const QByteArray description = log.description.toUtf8();
        const QByteArray name = log.name.toUtf8();
        // A negative count becomes an empty field, while a log without entries still shows 0.
        const QByteArray entries = log.entries < 0 ? QByteArray() : QByteArray::number(log.entries);
        // Compared without regard to case, so a current log kept as LOG1 still marks the table
        // listed as Log1.
        const bool current = log.name.compare(App().CurrentLog, Qt::CaseInsensitive) == 0;
        text += DelimitedRecord({std::string_view(description.constData(), std::size_t(description.size())),
                                 std::string_view(name.constData(), std::size_t(name.size())),
                                 std::string_view(entries.constData(), std::size_t(entries.size())),
                                 current ? std::string_view("*") : std::string_view()},
                                ListFormat::Csv);
    }
    WriteBytes(out, QByteArray::fromStdString(text));
    return kExitOk;
}

// A description given here obeys the dialog's rules.
bool acceptable(const QString& description, std::FILE* err)
{
    // An empty text means no objection. The reason is printed here, so callers only have to return
    // failure.
    const QString problem = DescriptionProblem(description);
    if (problem.isEmpty())
        return true;
    Say(err, problem);
    return false;
}

// What this machine has to offer as a firewall log, best first, and what
// to run when the firewall logs nothing.
int findLogs(std::FILE* out)
{
    const LogDiscovery found = DiscoverLogSources();
    QString text;
    // The order is the one the discovery gives. An access problem takes the place of the remark on
    // entries, so a source that cannot be read is not described as having none.
    for (const LogSourceOffer& offer : found.sources) {
        text += QStringLiteral("%1 \u2014 %2: ").arg(offer.location, offer.title);
        if (!offer.accessProblem.isEmpty())
            text += offer.accessProblem;
        else
            text += offer.showsEntries ? QStringLiteral("firewall entries found") : QStringLiteral("no firewall entries seen yet");
        text += u'\n';
    }
    // The two closing parts are independent: advice can follow a list of sources as well as the
    // line saying none was found. Finding nothing is still a success for the exit status.
    if (found.sources.empty())
        text += QStringLiteral("No firewall log was found on this machine.\n");
    if (!found.advice.isEmpty())
        text += found.advice + u'\n';
    WriteBytes(out, text.toUtf8());
    return kExitOk;
}

// Runs the one action checkLogs let through. Finding, choosing, setting the location or format,
// and listing all return before the maintenance lock is asked for; making, renaming and deleting
// come after it. An exception from any of them ends as a message and a failed exit status.
int runLogs(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    try {
        if (invocation.has(kFind))
            return findLogs(out);
        if (invocation.has(kUse)) {
            const std::optional<QString> name = FindLogByDescription(invocation.value(kUse));
            if (!name) {
                Say(err, DeleteLogRefusalText(DeleteLogOutcome::NotFound));
                return kExitFailed;
            }
            // Tested before the setting is written, so an unusable table name does not become the
            // log that later commands open.
            if (!IsPlainLogTableName(*name)) {
                Say(err, kUnusableLogTableText);
                return kExitFailed;
            }
            // The log the window and the next commands open.
            WriteSetting(keys::LogName, *name);
            return kExitOk;
        }
        if (invocation.has(kLocation)) {
            // What a headless machine has instead of the Options dialog: the
            // same rules. A path named from a shell is made whole, since the
            // window and the timer read it from another folder.
            const QString asked = invocation.value(kLocation).trimmed();
            if (IsJournalLocation(asked)) {
                if (!setJournalLocation(asked, err))
                    return kExitFailed;
            } else {
                const QString location = QFileInfo(asked).absoluteFilePath();
                // A missing file passes this test on purpose; only a folder or a special file is
                // refused, and then the earlier setting stays as it was.
                if (const PathKind kind = KindOfPath(location); kind == PathKind::Folder || kind == PathKind::Special) {
                    Say(err, NotAFileText(location, kind) + QStringLiteral(" Name the log file itself."));
                    return kExitFailed;
                }
                SetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), location);
                // Set even so: the firewall may write it later, or the user join
                // the group that may read it. But said now, not at the first import.
                if (const QString problem = LogAccessProblem(location); !problem.isEmpty())
                    Say(err, problem);
                else if (KindOfPath(location) == PathKind::Missing && LogRotationSet(location).isEmpty())
                    Say(err, QStringLiteral("%1 is not there yet; it is imported once the firewall writes it.").arg(location));
            }
        }
        // Comes after the location, so a refused location returns first and leaves the format
        // unchanged too. The dereference relies on checkLogs having turned away unknown names.
        if (invocation.has(kFormat)) {
            // The log's Settings row: the window's Options and every later
            // import of this log read it.
            SetLogFormat(App().CurrentLog, *LogFormatFromName(invocation.value(kFormat)));
        }
        if (invocation.has(kFormat) || invocation.has(kLocation))
            return kExitOk;
        // The listing changes nothing and so is not held up by a running purge or repair.
        if (!invocation.has(kNew) && !invocation.has(kRename) && !invocation.has(kDelete))
            return listLogs(out);

        // Not while a purge, compaction or repair rewrites the file.
        const LockAttempt lock = TakeMaintenanceLock(App().DatabasePath);
        // The attempt stays in scope until the action below has returned, so the lock object
        // outlives the change it covers.
        if (!lock.taken()) {
            Say(err, MaintenanceLockRefusalText(lock));
            return kExitFailed;
        }
        if (invocation.has(kNew)) {
            const QString description = invocation.value(kNew);
            if (!acceptable(description, err))
                return kExitFailed;
            // Only the table name goes to standard output, so a script can read it back as it
            // stands.
            const QString name = CreateLogTable(description);
            WriteBytes(out, QStringLiteral("%1\n").arg(name).toUtf8());
            return kExitOk;
        }
        if (invocation.has(kRename)) {
            const QString from = invocation.value(kRename);
            const QString to = invocation.operands.front();
            // The old description is looked up first, so a mistyped name is reported before any
            // objection to the new one. The table found is not kept, as the rename works by
            // description.
            if (!FindLogByDescription(from)) {
                Say(err, DeleteLogRefusalText(DeleteLogOutcome::NotFound));
                return kExitFailed;
            }
            if (!acceptable(to, err))
                return kExitFailed;
            RenameLogTable(from, to);
            return kExitOk;
        }
        // By now --delete is the only action left. The current log is passed along so that
        // deleting it can be refused.
        const DeleteLogOutcome outcome = DeleteLogTable(invocation.value(kDelete), App().CurrentLog);
        if (outcome != DeleteLogOutcome::Deleted) {
            Say(err, DeleteLogRefusalText(outcome));
            return kExitFailed;
        }
        return kExitOk;
    } catch (const std::exception& e) {
        Say(err, QString::fromUtf8(e.what()));
        return kExitFailed;
    }
}

} // namespace

// The entry is built on the first call and lives until the program ends, so callers may keep the
// reference.
const CliCommandEntry& LogsCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("logs");
        s.operandsUsage = QStringLiteral("[NEW]");
        s.maxOperands = 1;
        s.summary = QStringLiteral("The databases (log tables) as CSV description,table,entries,current; or make, rename, delete "
                                   "or choose one, or set where its firewall log is and how it is read.");
        // Starts from the summary, which must therefore be set before this line.
        s.description = s.summary
            + QStringLiteral("\nWithout options, one line per database in the order of their descriptions; the current one (the "
                             "one the window opens, or --log's) is marked \"*\". A description is not empty, unique, at most 250 "
                             "characters, and holds no *, ' or \". The primary log and the current one cannot be deleted. Nothing "
                             "is asked; --new, --rename and --delete refuse while a purge, compaction or repair runs.");
        // Each entry holds the option, the placeholder for its value and its help. The empty
        // placeholder of --find marks an option without a value; runLogs only asks whether it is
        // present.
        s.options = {
            {kNew, QStringLiteral("DESC"), QStringLiteral("Make a new database of that description; prints its table name.")},
            {kRename, QStringLiteral("OLD"), QStringLiteral("Give the database OLD the description NEW (the operand).")},
            {kDelete, QStringLiteral("DESC"), QStringLiteral("Delete that database and its entries.")},
            {kUse, QStringLiteral("DESC"), QStringLiteral("Make that database the one the window and later commands open.")},
            {kFind, QString(),
             QStringLiteral("List the firewall logs this machine has (the journal's kernel firewall entries, the usual "
                            "files), best first, and say how to turn the firewall's logging on when it logs nothing.")},
            {kLocation, QStringLiteral("PATH"),
             QStringLiteral("Set where the firewall log of the current database (or --log's) is: a file such as "
                            "/var/log/ufw.log, read with its rotations beside it (ufw.log.1, ufw.log.2.gz ...; "
                            "pfirewall.log.old); or journal: for the kernel firewall entries of the system journal, journal:PATH for "
                            "a journal file or a folder of them. Says so when its permissions keep you from reading it.")},
            {kFormat, QStringLiteral("FORMAT"),
             QStringLiteral("Read the firewall log of the current database (or --log's) as auto (the format its content shows, "
                            "the default), zalog, netfilter (ufw, firewalld, nftables, iptables) or pfirewall (Windows "
                            "Firewall).")},
        };
        s.check = checkLogs;
        s.run = runLogs;
        return s;
    }();
    return entry;
}

} // namespace kestrel
