#include "shell/startup.h"

#include "platform/flex_grid.h"

#include "browser/listing.h"
#include "core/app_state.h"
#include "core/program_folders.h"
#include "core/progress_window.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/instance_lock.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_tables.h"
#include "database/maintenance_commands.h"
#include "database/upgrade.h"
#include "import/db_settings.h"
#include "import/find_log.h"
#include "import/import_run.h"
#include "import/timed_import.h"
#include "platform/db_error.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "platform/modal_dialogs.h"
#include "platform/printer.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace kestrel {

namespace {

const QString Label = QStringLiteral("Initialise");

// Exactly one argument, exactly as written: "-D" or "-d -R" switch on
// nothing.
struct CommandLine {
    bool diagMode = false;
    bool repairFirst = false;
};

CommandLine readCommandLine(const QStringList& arguments)
{
    return {.diagMode = arguments == QStringList{QStringLiteral("-d")},
            .repairFirst = arguments == QStringList{QStringLiteral("-R")}};
}

// The window exists (hidden) before anything can fail, so that every
// message of start-up, the data layer's among them, has its owner.
Main& createMainWindow(Session& session)
{
    session.window = std::make_unique<Main>();
    SetWindowHost(session.window.get());
    Db().setFailureHandler(ShowDataAccessFailure);
    SetBusy(true);
    return *session.window;
}

void startDiagnostics(const CommandLine& commandLine)
{
    App().DiagMode = commandLine.diagMode;
    if (!App().DiagMode)
        return;
    LogDiagnostic(QString(), QString(), true);
    LogDiagnostic(Label, QStringLiteral("Kestrel started in diag mode"));
    LogDiagnostic(QStringLiteral("AppVer:"), AppVersionText());
}

// The saved log when its table is still there, else the primary one.
void chooseCurrentLog()
{
    const QString logName = ReadSetting(keys::LogName);
    SetCurrentLog(!logName.isEmpty() && Db().TableExists(logName) ? logName : QString::fromLatin1(defaults::LogName));
}

// After the schema is up to date: a file of an older version has no
// Settings table before it.
void logClientInDiagMode()
{
    const AppState& app = App();
    if (app.DiagMode) {
        LogDiagnostic(QStringLiteral("Client"), GetDBSetting(app.CurrentLog, QStringLiteral("Client"), QString()).toString());
        LogDiagnostic(QStringLiteral("WinVer"), GetDBSetting(app.CurrentLog, QStringLiteral("WinVer"), QString()).toString());
    }
}

// Window sizing waits while StartingUp: the saved size is applied before
// the window may react to it.
void applySettings(Main& main)
{
    App().StartingUp = true;
    main.LoadDBSettings();
    main.LoadSettings();
    FindLog();

    LogStep(Label, QStringLiteral("Check for database updates"));
    if (QFile::exists(ProgramFile(QStringLiteral("pdupdate.dat"))))
        main.mnuUpdate->setEnabled(true);
    App().StartingUp = false;
}

void showMainWindow(Main& main)
{
    SetUpGrid();
    main.FitFirstRunSize();
    main.show();
    // The listing is what the keys work on first (Enter opens an entry).
    main.flxLog->setFocus();
    YieldEvents(1);
}

// The automatic import fills the listing itself; without it the raw
// listing is filled.
void fillFirstListing()
{
    AppState& app = App();
    LogStep(Label, QStringLiteral("Begin AutoImport"));
    const int autoImport = GetDBSetting(app.CurrentLog, QStringLiteral("AutoImport"), 0).toInt();
    if (autoImport == 1 && !app.LogLocation.isEmpty())
        DoImport(app.LogLocation, DoImportOptions{.fillIfNoLog = true});
    else
        FillLog(false);
}

void finishStartUp()
{
    SetUpdateTimer();
    App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    SetBusy(false);
}

// Start-up ended the program: nothing of the window stays.
std::unique_ptr<Session> endSession(std::unique_ptr<Session> session, int exitCode)
{
    SetBusy(false);
    session->window.reset();
    session->ended = true;
    session->exitCode = exitCode;
    return session;
}

} // namespace

Session::Session() = default;

Session::~Session()
{
    // The window goes before the database it reads, and both before the
    // lock that keeps a second instance out.
    window.reset();
    App().PortsRecordset.reset();
    App().ListingRecordset.reset();
}

std::unique_ptr<Session> StartUp(const QStringList& arguments)
{
    auto session = std::make_unique<Session>();
    AppState& app = App();
    app.ProgramFolder = ResolveProgramFolder();

    LockAttempt instance = TakeInstanceLock(app.ProgramFolder);
    if (!instance.taken()) {
        // Another window on this folder: end silently. No lock file at all:
        // the database could not be guarded, so say so.
        session->ended = true;
        if (instance.outcome == LockAttempt::Outcome::CannotLock) {
            Modal::message(nullptr, InstanceLockFailureText(instance), MsgIcon::Exclamation);
            session->exitCode = 1;
        }
        return session;
    }
    // A first run of an installed program starts with the shipped port data.
    ProvidePortData(app.ProgramFolder);
    session->lock = std::move(instance.lock);

    try {
        Main& main = createMainWindow(*session);
        const CommandLine commandLine = readCommandLine(arguments);
        startDiagnostics(commandLine);
        bool repairFirst = commandLine.repairFirst;
        for (bool repairedAtStart = false;; repairedAtStart = true) {
            try {
                if (!OpenDatabaseAtStart(repairFirst))
                    return endSession(std::move(session), 1);
                chooseCurrentLog();
                CheckPreviousVersion(app.ProgramFolder);
                BringSchemaUpToDate();
                break;
            } catch (const DbError& e) {
                // The check at open reads a few pages; a damaged page these
                // steps read (an upgrade goes through every row) is offered
                // the repair, once, and the start begins again on the
                // repaired file, instead of ending the program.
                if (repairedAtStart || !IsDamagedFileFailure(e.number()))
                    throw;
                ReportOptions options;
                options.extraLineBreak = true;
                options.closeProgress = true;
                ReportError(Label, e, options);
                if (!OfferRepairOfDamageMetAtStart())
                    return endSession(std::move(session), 1);
                repairFirst = false;
            }
        }
        logClientInDiagMode();
        applySettings(main);
        showMainWindow(main);
        fillFirstListing();
        finishStartUp();
    } catch (const std::exception& e) {
        ReportOptions options;
        options.extraLineBreak = true;
        options.closeProgress = true;
        ReportError(Label, e, options);
        return endSession(std::move(session), 1);
    }
    return session;
}

int RunProgram(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Kestrel"));
    // The engine's questions and progress are shown by the windows.
    InstallModalDialogs();
    InstallProgressWindow();
    InstallSystemPdfPage();
    QStringList arguments = app.arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    auto session = StartUp(arguments);
    if (session->ended)
        return session->exitCode;
    const int code = app.exec();
    Db().CloseLog();
    return code;
}

} // namespace kestrel
