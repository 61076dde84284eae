#include "cli/cli_run.h"

#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/program_folders.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_tables.h"
#include "database/maintenance_commands.h"
#include "database/maintenance_lock.h"
#include "database/upgrade.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace kestrel {

namespace {

// Nobody can answer a question here, so every question is told and answered
// with the choice that does the least: No, Cancel or Abort. A damaged
// database is therefore not repaired behind the user's back, and a missing
// DefPorts.dat discards the half-made file, as Abort does in the window.
MsgResult unattendedAnswer(const MessageRequest& request, std::FILE* err)
{
    QString text = request.text;
    if (!request.title.isEmpty() && request.title != QLatin1String("Kestrel"))
        text = request.title + QStringLiteral(": ") + text;
    Say(err, text);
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
        Say(err, QStringLiteral("No log is described as \"%1\". The logs are:\n%2").arg(description, known.join(QLatin1Char('\n'))));
    else
        Say(err, QStringLiteral("More than one log is described as \"%1\".").arg(description));
    return std::nullopt;
}

// The program folder of this run; every command needs it, whether or not
// it opens the database.
bool useProgramFolder(const CliArgs& args, std::FILE* err)
{
    const QString folder = args.home.isEmpty() ? ResolveProgramFolder() : FolderWithSeparator(args.home);
    if (!QFileInfo(folder).isDir()) {
        Say(err, QStringLiteral("The program folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    App().ProgramFolder = folder;
    App().DatabasePath = ProgramFile(QStringLiteral("Kestrel.kdb"));
    return true;
}

// The program folder's database, open, and the log of this command chosen.
bool openDatabase(const CliArgs& args, std::FILE* err)
{
    AppState& app = App();
    ProvidePortData(app.ProgramFolder);
    if (!OpenDatabaseAtStart(false) || !Db().LogLoaded())
        return false;
    // A file of an older version gets what it lacks, as the window does at
    // start, before any command reads or writes it.
    BringSchemaUpToDate();

    if (!args.logDesc.isEmpty()) {
        const auto log = logByDescription(args.logDesc, err);
        if (!log)
            return false;
        SetCurrentLog(*log);
    } else {
        const QString logName = ReadSetting(keys::LogName);
        SetCurrentLog(!logName.isEmpty() && Db().TableExists(logName) ? logName : QString::fromLatin1(defaults::LogName));
    }
    return true;
}

// What the engine's check of every page finds in the file, and what to do.
void sayDamage(std::FILE* err)
{
    constexpr int Shown = 5;
    const QStringList problems = FullCheckDatabaseFile(App().DatabasePath);
    QString text = QStringLiteral("The database file %1 is damaged: not everything could be read.")
                       .arg(QDir::toNativeSeparators(App().DatabasePath));
    for (const QString& problem : problems.mid(0, Shown))
        text += QStringLiteral("\n  ") + problem;
    if (problems.size() > Shown)
        text += QStringLiteral("\n  ... and %1 more").arg(problems.size() - Shown);
    text += QStringLiteral("\nRun \"kestrel-cli repair\" to save every row that can still be read.");
    Say(err, text);
}

} // namespace

int RunCli(const CliArgs& args, std::FILE* out, std::FILE* err)
{
    Modal::setUnattended([err](const MessageRequest& request) { return unattendedAnswer(request, err); });
    // The data layer's failures in the window's words, which the unattended
    // message layer writes to standard error.
    Db().setFailureHandler(ShowDataAccessFailure);
    int code = kExitFailed;
    // A read that met a damaged page ends early, and a count comes back
    // empty: the output is short, so the run must not end as a success.
    bool damageSeen = false;
    SetDamagedDatabaseListener([&damageSeen] { damageSeen = true; });
    try {
        if (useProgramFolder(args, err)) {
            // Held until the command is done.
            const DataWriterLock writer = args.command->writesData ? TakeDataWriterLock(App().DatabasePath) : DataWriterLock();
            if (args.command->writesData && !writer.taken())
                Say(err, writer.refusal);
            else if (!args.command->opensDatabase || openDatabase(args, err))
                code = args.command->run(args.invocation, out, err);
        }
    } catch (const std::exception& e) {
        // Whatever the commands did not expect (a damaged or foreign
        // database, say) ends the run with its message, never an abort.
        ReportError(QStringLiteral("Initialise"), e);
        code = kExitFailed;
    }
    if (damageSeen) {
        Db().CloseLog();
        sayDamage(err);
        code = kExitFailed;
    }
    SetDamagedDatabaseListener({});
    std::fflush(out);
    FlushSettings();
    Db().CloseLog();
    return code;
}

} // namespace kestrel
