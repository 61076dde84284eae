#include "cli/cli_run.h"

#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/maintenance_commands.h"
#include "database/upgrade.h"
#include "import/db_settings.h"
#include "import/import_lock.h"
#include "import/import_messages.h"
#include "import/importer.h"
#include "import/log_format.h"
#include "import/log_location.h"
#include "platform/console.h"
#include "platform/modal.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <optional>

namespace kestrel {

namespace {

const QString kDefPorts = QStringLiteral("DefPorts.dat");

// The window's texts use CR LF (and a lone CR now and then); a terminal
// wants line feeds.
QByteArray consoleText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.toUtf8() + '\n';
}

void write(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void say(std::FILE* err, const QString& text) { write(err, consoleText(text)); }

// Nobody can answer a question here, so every question is told and answered
// with the choice that does the least: No, Cancel or Abort. A damaged
// database is therefore not repaired behind the user's back, and a missing
// DefPorts.dat discards the half-made file, as Abort does in the window.
MsgResult unattendedAnswer(const MessageRequest& request, std::FILE* err)
{
    QString text = request.text;
    if (!request.title.isEmpty() && request.title != QLatin1String("Kestrel"))
        text = request.title + QStringLiteral(": ") + text;
    say(err, text);
    switch (request.buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::OkCancel: return MsgResult::Cancel;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::YesNoCancel: return MsgResult::Cancel;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::RetryCancel: return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

QString withSeparator(const QString& folder)
{
    QString f = QDir::toNativeSeparators(QDir(folder).absolutePath());
    if (!f.endsWith(QDir::separator()))
        f += QDir::separator();
    return f;
}

// A folder that is about to get its first database needs the port data.
// The build puts DefPorts.dat beside the executables; a folder of its own
// (--home, KESTREL_HOME) gets a copy from there, so that the new database
// is made as the window makes it and the folder is complete for the window
// afterwards. Without either, the window's own "missing file" message says
// what is wrong.
void provideDefPorts(const QString& folder)
{
    if (QFileInfo::exists(folder + QStringLiteral("Kestrel.kdb")) || QFileInfo::exists(folder + QStringLiteral("Kestrel.kdo"))
        || QFileInfo::exists(folder + kDefPorts))
        return;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kDefPorts);
    if (!QFileInfo(beside).isFile())
        return;
    if (QFile::copy(beside, folder + kDefPorts)) {
        // Its date is the port data's version, which the About box shows.
        QFile copy(folder + kDefPorts);
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(QFileInfo(beside).lastModified(), QFileDevice::FileModificationTime);
    }
}

// The log a description names: exactly one Settings row with that LogDesc
// whose table exists.
std::optional<QString> logByDescription(const QString& description, std::FILE* err)
{
    SqliteDb& db = Db().connection();
    Statement select = db.prepare(QStringLiteral("SELECT LogName, LogDesc FROM Settings ORDER BY ID"));
    QStringList matches, known;
    while (select.step()) {
        const QString name = select.columnText(0);
        const QString desc = select.columnText(1);
        if (!Db().TableExists(name))
            continue;
        known << QStringLiteral("  ") + desc;
        if (desc == description)
            matches << name;
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.isEmpty())
        say(err, QStringLiteral("No log is described as \"%1\". The logs are:\n%2").arg(description, known.join(QLatin1Char('\n'))));
    else
        say(err, QStringLiteral("More than one log is described as \"%1\".").arg(description));
    return std::nullopt;
}

// The program folder's database, open, and the log of this command chosen.
bool openDatabase(const CliArgs& args, std::FILE* err)
{
    AppState& app = App();
    const QString folder = args.home.isEmpty() ? ResolveProgramFolder() : withSeparator(args.home);
    if (!QFileInfo(folder).isDir()) {
        say(err, QStringLiteral("The program folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    app.ProgramFolder = folder;
    provideDefPorts(folder);
    if (!OpenDatabaseAtStart(false) || !Db().LogLoaded())
        return false;
    // A file of an older version gets what it lacks, as the window does at
    // start, before any command reads or writes it.
    BringSchemaUpToDate();

    if (!args.logDesc.isEmpty()) {
        const auto log = logByDescription(args.logDesc, err);
        if (!log)
            return false;
        app.CurrentLog = *log;
    } else {
        const QString logName = ReadSetting(keys::LogName);
        app.CurrentLog = !logName.isEmpty() && Db().TableExists(logName) ? logName : QString::fromLatin1(defaults::LogName);
    }
    return true;
}

// A bar of 40 cells on the terminal, redrawn only when it grows.
class ProgressBar {
public:
    explicit ProgressBar(std::FILE* err) : m_err(err), m_on(StandardErrorIsTerminal()) {}
    ~ProgressBar() { finish(); }
    void show(qint64 position, qint64 size)
    {
        if (!m_on || size <= 0)
            return;
        const int percent = int(std::clamp<qint64>(position * 100 / size, 0, 100));
        if (percent == m_percent)
            return;
        m_percent = percent;
        const int cells = percent * 40 / 100;
        const QByteArray bar = "\rImporting [" + QByteArray(cells, '#') + QByteArray(40 - cells, ' ') + "] "
            + QByteArray::number(percent) + "%";
        write(m_err, bar);
        std::fflush(m_err);
    }
    void finish()
    {
        if (m_on && m_percent >= 0) {
            // The bar's line is cleared for whatever comes next.
            write(m_err, "\r" + QByteArray(60, ' ') + "\r");
            std::fflush(m_err);
        }
        m_percent = -1;
    }

private:
    std::FILE* m_err;
    bool m_on;
    int m_percent = -1;
};

// The log's EmptyLog setting; unreadable counts as off.
bool emptyLogOn()
{
    try {
        return int(Val(GetDBSetting(App().CurrentLog, QStringLiteral("EmptyLog"), 0).toString())) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

int runImport(const CliArgs& args, std::FILE* out, std::FILE* err)
{
    const AppState& app = App();
    const bool alternate = !args.import.file.isEmpty();
    QString logFile = args.import.file;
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
            say(err, QStringLiteral("The ZoneAlarm log location has not yet been set,\r\nplease set the location in the program options."));
            return kExitFailed;
        }
    } else {
        logFile = QFileInfo(logFile).absoluteFilePath();
    }

    const LockAttempt lock = TakeImportLock(app.DatabasePath, std::chrono::seconds(args.import.waitSeconds));
    if (!lock.taken()) {
        say(err, ImportLockRefusalText(lock));
        return kExitFailed;
    }

    // The start-up import's rules for the log's own file; a file named on
    // the command line is the alternate import, emptied only when asked.
    ImportOptions options;
    options.logFile = logFile;
    options.logName = app.CurrentLog;
    options.alternate = alternate;
    const bool mayEmpty = alternate ? args.import.empty : true;
    options.emptying = mayEmpty && (args.import.empty || emptyLogOn());
    options.dateOrder = SystemDateOrder();

    ProgressBar bar(err);
    ImportHooks hooks;
    hooks.progress = [&bar](qint64 position, qint64 size) { bar.show(position, size); };
    const ImportResult r = RunImport(options, hooks);
    bar.finish();

    const QString label = QStringLiteral("Import");
    int code = kExitFailed;
    using Outcome = ImportResult::Outcome;
    switch (r.outcome) {
    case Outcome::Completed:
        code = kExitOk;
        break;
    case Outcome::NotFound:
        say(err, ImportNotFoundText(logFile));
        break;
    case Outcome::OpenFailed:
        say(err, ImportOpenFailedText(logFile, r.openError));
        break;
    case Outcome::Locked:
        say(err, ImportLockedText());
        break;
    case Outcome::NoDelimiter:
        say(err, ImportNoDelimiterText());
        break;
    case Outcome::NonStandard:
        say(err, ImportNonStandardText());
        break;
    case Outcome::Failed: {
        const QString text = ImportFailureMessage(r);
        say(err, text);
        LogDiagnostic(label, text);
        LogDiagnostic(label, ImportFailureDetails(r, logFile));
        break;
    }
    }
    if (r.outcome == Outcome::Completed || r.entriesAdded > 0)
        write(out, QStringLiteral("%1 entries imported, %2 problem lines\n").arg(r.entriesAdded).arg(r.problemCount).toUtf8());
    if (r.problemCount >= 1)
        say(err, ImportProblemsText(r, logFile));
    return code;
}

ReportCriteria reportCriteriaOf(const CliListArgs& list, const QDate& from, const QDate& to)
{
    ReportCriteria c;
    c.dateRange = list.datesGiven();
    c.dateFrom = from;
    c.dateTo = to;
    c.timeRange = !list.timeFrom.isEmpty();
    c.timeFrom = list.timeFrom;
    c.timeTo = list.timeTo;
    c.sourcePort = !list.sourcePort.isEmpty();
    c.sourcePortText = list.sourcePort;
    c.destPort = !list.destPort.isEmpty();
    c.destPortText = list.destPort;
    c.sourceIP = !list.sourcePattern.isEmpty();
    c.sourceIPText = list.sourcePattern;
    c.destIP = !list.destPattern.isEmpty();
    c.destIPText = list.destPattern;
    c.excludeFriendly = list.excludeFriendly;
    c.group = list.group.value_or(-1);
    return c;
}

// The WHERE condition of the listing the options ask for: the report's
// criteria, the dates given, or the window's saved range. Empty optional
// when a criterion cannot be put into SQL (already reported).
std::optional<QString> listingCondition(const CliListArgs& list, const SavedListing& saved, const QString& table)
{
    const QDate today = QDate::currentDate();
    // One bound alone leaves the other end open: the widest dates there are.
    const QDate from = list.from.value_or(QDate(1, 1, 1));
    const QDate to = list.to.value_or(QDate(9999, 12, 31));
    if (list.isReport()) {
        const ReportCondition report = BuildReportCondition(reportCriteriaOf(list, from, to), table);
        if (!report.error.isEmpty()) {
            ReportError(QStringLiteral("ReportFill"), report.error);
            return std::nullopt;
        }
        return report.condition;
    }
    if (list.datesGiven())
        return DateRangeCondition(DateRange::Specified, today, from, to, 0);
    return saved.dateCondition(today);
}

// The shown cells of a grid row (columns Type .. lastColumn of the
// tab-joined row; no TAB inside a cell), replacing `fields`.
void visibleCells(std::string_view row, int lastColumn, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    for (int c = 0; c <= lastColumn; ++c) {
        const std::size_t tab = row.find('\t', start);
        const std::string_view cell = row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (c >= col::Type)
            fields.push_back(cell);
        start = tab == std::string_view::npos ? row.size() : tab + 1;
    }
    while (int(fields.size()) < lastColumn - col::Type + 1)
        fields.emplace_back();
}

int runList(const CliArgs& args, std::FILE* out, std::FILE* err)
{
    const CliListArgs& list = args.list;
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    const QString& table = App().CurrentLog;
    const std::optional<QString> condition = listingCondition(list, saved, table);
    if (!condition)
        return kExitFailed;
    const QString sql = ListingQuery(table, *condition, SortClause(table, saved.sortColumn, saved.sortDescending));

    const int lastColumn = saved.severityColumn ? col::Severity : col::Transport;
    std::vector<QByteArray> titleBytes;
    for (int c = col::Type; c <= lastColumn; ++c)
        titleBytes.push_back(GridTitle(c).toUtf8());
    std::vector<std::string_view> fields;
    for (const QByteArray& t : titleBytes)
        fields.emplace_back(t.constData(), std::size_t(t.size()));

    qint64 rows = 0;
    try {
        ListingReader reader(Db().connection(), GridFieldsQuery(sql, table), table);
        ListingRowBuilder builder(saved.severityColumn, ReadSetting(keys::GMT), DefaultGroupNames(), QLocale::c(),
                                  ListingTextStyle::Iso);
        std::string chunk = DelimitedRecord(fields, list.format);
        while (reader.next()) {
            visibleCells(builder.build(reader.values()), lastColumn, fields);
            chunk += DelimitedRecord(fields, list.format);
            ++rows;
            if (chunk.size() > (1 << 16)) {
                std::fwrite(chunk.data(), 1, chunk.size(), out);
                chunk.clear();
            }
        }
        std::fwrite(chunk.data(), 1, chunk.size(), out);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    if (rows == 0)
        say(err, QStringLiteral("No data to display in current Range"));
    return kExitOk;
}

} // namespace

int RunCli(const CliArgs& args, std::FILE* out, std::FILE* err)
{
    Modal::setUnattended([err](const MessageRequest& request) { return unattendedAnswer(request, err); });
    // The data layer's failures in the window's words, which the unattended
    // message layer writes to standard error.
    Db().setFailureHandler(ShowDataAccessFailure);
    int code = kExitFailed;
    try {
        if (openDatabase(args, err))
            code = args.command == CliCommand::Import ? runImport(args, out, err) : runList(args, out, err);
    } catch (const std::exception& e) {
        // Whatever the commands did not expect (a damaged or foreign
        // database, say) ends the run with its message, never an abort.
        ReportError(QStringLiteral("Initialise"), e);
        code = kExitFailed;
    }
    std::fflush(out);
    FlushSettings();
    Db().CloseLog();
    return code;
}

} // namespace kestrel
