// The import run as the user sees it: the window's part around the engine.
#include "import/import_run.h"

#include "browser/listing.h"
#include "browser/listing_query.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "core/text.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "import/import_lock.h"
#include "import/import_messages.h"
#include "import/import_window.h"
#include "import/importer.h"
#include "import/tracking.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>

namespace kestrel {

namespace {

// The screen is kept alive this often during a run; more often costs time
// for nothing, since only the dots change.
constexpr int kRepaintMs = 50;
constexpr qint64 kProgressBytes = 16 * 1024;

bool s_running = false;

void setAutoStatus(const QString& text)
{
    if (QLabel* status = ImportWindow().autoStatus)
        status->setText(text);
}

// Gives the main window the focus back if the progress window had it,
// closes the progress window and, timed, empties the status text.
void closeUp(bool timed)
{
    if (MsgVisible()) {
        if (QWidget* w = DialogOwner())
            w->activateWindow();
    }
    CloseMsg();
    if (timed)
        setAutoStatus(QString());
}

void message(const QString& text, MsgIcon icon) { Modal::message(DialogOwner(), text, icon); }

// The log's EmptyLog setting; unreadable counts as off.
bool emptyLogOn()
{
    try {
        return int(Val(GetDBSetting(App().CurrentLog, QStringLiteral("EmptyLog"), 0).toString())) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

void reportFailure(const ImportResult& r, const QString& logFile, bool timed)
{
    CloseMsg();
    SetBusy(false);
    if (timed)
        setAutoStatus(QString());
    const QString text = ImportFailureMessage(r);
    Modal::message(DialogOwner(), text, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("An error has occured"));
    LogDiagnostic(kImportLogLabel, text);
    LogDiagnostic(kImportLogLabel, ImportFailureDetails(r, logFile));
}

// The entries of this run are those after the last ID before it. These
// look-ups only shape the status line: a failure leaves it shorter, never
// stops the import's own work.
qint64 lastEntryId()
{
    if (!Db().LogLoaded())
        return 0;
    try {
        Statement st = Db().connection().prepare(QStringLiteral("SELECT MAX(ID) FROM ") + QuoteIdentifier(App().CurrentLog));
        return st.step() ? st.columnInt(0) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

QDateTime storedMoment(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The new entries' first and last moment, and whether the listing now on
// display holds any of them (the user's range stays as chosen).
void describeNewEntries(ImportSummary& s, qint64 idBefore)
{
    if (s.added <= 0 || !Db().LogLoaded())
        return;
    const QString table = App().CurrentLog;
    try {
        Statement span = Db().connection().prepare(QStringLiteral("SELECT MIN(Date || ' ' || Time), MAX(Date || ' ' || Time) FROM ")
                                                   + QuoteIdentifier(table) + QStringLiteral(" WHERE ID > ?1"));
        span.bind(1, idBefore);
        if (span.step()) {
            s.first = storedMoment(span.columnText(0));
            s.last = storedMoment(span.columnText(1));
        }
        // The listing's query is the base joins, its condition and its
        // sort; counting it with the new IDs added to the condition asks
        // exactly "does what is on display hold one of them".
        const QString base = BaseQuery(table);
        const QString shown = WithoutFinalSortClause(Listing().CurrentQuery);
        if (!shown.startsWith(base))
            return;
        QString condition = shown.mid(base.size());
        const QLatin1String where(" WHERE ");
        if (!condition.isEmpty() && !condition.startsWith(where))
            return;
        condition = condition.isEmpty() ? QString() : QStringLiteral("(") + condition.mid(where.size()) + QStringLiteral(") AND ");
        condition += table + QStringLiteral(".ID > ") + QString::number(idBefore);
        Statement listed = Db().connection().prepare(TranslateJetSql(CountQuery(table, condition)));
        s.noneListed = listed.step() && listed.columnInt(0) == 0;
    } catch (const std::exception&) {
        // Said without the dates or the remark.
    }
}

void sayWhatWasImported(const ImportResult& r, const QString& logFile, qint64 idBefore)
{
    ImportSummary s;
    s.added = r.entriesAdded;
    s.problems = r.problemCount - r.problemsNotSaved;
    s.problemFile = QFileInfo(r.problemFile.isEmpty() ? ProblemFilePath(logFile) : r.problemFile).fileName();
    s.passedOver = r.passedOver;
    s.eventsLost = r.eventsLost;
    describeNewEntries(s, idBefore);
    ShowStatusLine(ImportSummaryText(s));
}

// Step of the run after the file was read to its end: the listing, the
// tracking check, the note about problem lines.
void finish(const ImportResult& r, const QString& logFile, bool timed, qint64 idBefore)
{
    if (!timed)
        RefreshListing(false);
    else if (r.entriesAdded > 0)
        RefreshListing(true);
    sayWhatWasImported(r, logFile, idBefore);
    SetBusy(false);
    closeUp(timed);
    if (r.entriesAdded > 0)
        CheckTracked();
    if (r.problemCount >= 1)
        message(ImportProblemsText(r, logFile), MsgIcon::Exclamation);
    // Told when the user asked for the import; a timed one would ask for
    // a click every few minutes about the same kind of lines.
    if (const QString notes = ImportNotesText(r); !timed && !notes.isEmpty())
        message(notes, MsgIcon::Information);
}

class RunningFlag {
public:
    RunningFlag() { s_running = true; }
    ~RunningFlag() { s_running = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

} // namespace

bool ImportRunning() { return s_running; }

ImportOverrides& DoImportOverrides()
{
    static ImportOverrides overrides;
    return overrides;
}

void ResetImportOverrides() { DoImportOverrides() = ImportOverrides(); }

namespace {

// What the engine is asked to do, from the window's choice and the log's
// settings.
ImportOptions engineOptions(const QString& logFile, const DoImportOptions& how)
{
    const ImportOverrides& overrides = DoImportOverrides();
    ImportOptions options;
    options.logFile = logFile;
    options.logName = App().CurrentLog;
    options.alternate = how.alternate;
    options.emptying = how.mayEmpty && emptyLogOn();
    options.dateOrder = SystemDateOrder();
    // An alternate file is read in its own format; the log's file in the
    // one its settings force, if any.
    options.format = how.alternate ? LogFormat::Auto : GetLogFormat(options.logName);
    if (overrides.batchRows > 0)
        options.batchRows = overrides.batchRows;
    return options;
}

// The window's part of the run: the progress dots, a screen kept alive, the
// pause between rename attempts. `sinceRepaint` must outlive the run.
ImportHooks windowHooks(QElapsedTimer& sinceRepaint)
{
    const ImportOverrides& overrides = DoImportOverrides();
    ImportHooks hooks;
    hooks.files = overrides.files;
    // Looked at once per block of the file rather than per line: a block
    // is read in a few milliseconds, and a clock reading per line of a
    // million-line log shows.
    hooks.progress = [&sinceRepaint, nextLook = qint64(0)](qint64 position, qint64 size) mutable {
        // A run reads a leftover file before the log: a position that went
        // back is the next file's start.
        if (position < nextLook && position < size && position >= nextLook - kProgressBytes)
            return;
        nextLook = position + kProgressBytes;
        Progress(position, size);
        if (sinceRepaint.hasExpired(kRepaintMs)) {
            QCoreApplication::processEvents();
            sinceRepaint.restart();
        }
    };
    // XXX: the pause is 10,000 passes through the event loop, as long as the machine makes it; a timed wait would be the same on every machine.
    hooks.pause = overrides.pause ? overrides.pause : [] { YieldEvents(10000); };
    hooks.committed = overrides.committed;
    return hooks;
}

void refreshIfStored(const ImportResult& r, bool timed)
{
    if (r.entriesAdded == 0)
        return;
    // What the user did not ask for does not take their place in the grid.
    if (timed)
        RefreshListingInPlace();
    else
        RefreshListing(false);
}

void logNotOpened(const ImportResult& r, const QString& logFile, const DoImportOptions& how)
{
    LogStep(kImportLogLabel, ImportNotFoundText(logFile));
    SetBusy(false);
    // A location that is a folder or a device was a "not found" before it
    // was named as such, and stays as quiet as one for the timer, which
    // comes back every few minutes; the Import command says what it is.
    if (r.outcome == ImportResult::Outcome::OpenFailed && !(how.timed && r.logIsNotAFile))
        message(ImportOpenFailedText(logFile, r.openError), MsgIcon::Exclamation);
    if (how.fillIfNoLog)
        FillLog(false);
    else
        refreshIfStored(r, how.timed);
    closeUp(how.timed);
}

void logLocked(const ImportResult& r, bool timed)
{
    CloseMsg();
    SetBusy(false);
    message(ImportLockedText(), MsgIcon::Information);
    if (timed)
        setAutoStatus(QString());
    refreshIfStored(r, timed);
}

void logRefused(const ImportResult& r, bool timed)
{
    const bool noDelimiter = r.outcome == ImportResult::Outcome::NoDelimiter;
    message(noDelimiter ? ImportNoDelimiterText() : ImportNonStandardText(), MsgIcon::Exclamation);
    CloseMsg();
    SetBusy(false);
    if (!noDelimiter) {
        LogStep(QStringLiteral("Non-standard log"), QStringLiteral("Aborting"));
        LogStep(QStringLiteral("Field 7:"), r.field7);
    }
    if (timed)
        setAutoStatus(QString());
    refreshIfStored(r, timed);
}

} // namespace

void DoImport(const QString& logFile, const DoImportOptions& how)
{
    // The progress window and the rename pauses let timer ticks and other
    // events through; none of them may start a second run over this one.
    if (s_running)
        return;
    const RunningFlag running;
    // One import at a time per database file, kestrel-cli's included: a
    // second run over the same log would store its entries twice.
    LockAttempt importLock = TakeImportLock(App().DatabasePath);
    if (!importLock.taken()) {
        if (!how.timed)
            message(ImportLockRefusalText(importLock), MsgIcon::Information);
        if (how.fillIfNoLog)
            FillLog(false);
        return;
    }

    SetBusy(true);
    if (how.timed)
        setAutoStatus(QStringLiteral("Auto Importing"));
    else
        ShowMsg(QStringLiteral("Importing log..."));

    const qint64 idBefore = lastEntryId();
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    const ImportResult r = RunImport(engineOptions(logFile, how), windowHooks(sinceRepaint));
    // The log and the table are done with: what follows (messages that
    // wait for the user, the listing) must not keep kestrel-cli waiting.
    importLock.lock.reset();

    using Outcome = ImportResult::Outcome;
    switch (r.outcome) {
    case Outcome::Completed:
        finish(r, logFile, how.timed, idBefore);
        return;
    case Outcome::Failed:
        reportFailure(r, logFile, how.timed);
        return;
    case Outcome::NotFound:
    case Outcome::OpenFailed:
        logNotOpened(r, logFile, how);
        break;
    case Outcome::Locked:
        logLocked(r, how.timed);
        break;
    case Outcome::NoDelimiter:
    case Outcome::NonStandard:
        logRefused(r, how.timed);
        break;
    case Outcome::NotALog:
        CloseMsg();
        SetBusy(false);
        message(ImportNotALogText(r, logFile), MsgIcon::Exclamation);
        if (how.timed)
            setAutoStatus(QString());
        refreshIfStored(r, how.timed);
        break;
    }
    // A leftover of an earlier run may have been imported before the
    // current log turned out missing, locked or refused.
    if (r.entriesAdded > 0)
        CheckTracked();
    if (r.problemCount >= 1)
        message(ImportProblemsText(r, logFile), MsgIcon::Exclamation);
}

} // namespace kestrel
