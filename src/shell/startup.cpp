#include "shell/startup.h"

#include "browser/listing.h"
#include "database/data_access.h"
#include "database/maintenance.h"
#include "database/upgrade.h"
#include "import/db_settings.h"
#include "import/find_log.h"
#include "import/import_run.h"
#include "import/timed_import.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/instance_lock.h"
#include "core/helpers.h"
#include "shell/main_window.h"
#include "core/settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>

namespace kestrel {

namespace {

const QString Label = QStringLiteral("Initialise");

void bringSchemaUpToDate()
{
    CDataAccess& db = Db();
    if (!db.FieldExists(QStringLiteral("IPLookup"), QStringLiteral("Tagged")))
        db.AddTrackingFields();
    if (!db.FieldExists(QStringLiteral("Kestrel"), QStringLiteral("SourceDouble"))) {
        db.AddIPDouble();
        db.AddSettingsTable();
        FillIPDoubles();
        MigrateSettings();
    }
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
    session->lock = std::move(instance.lock);

    const auto end = [&](int code) {
        SetBusy(false);
        session->window.reset();
        session->ended = true;
        session->exitCode = code;
        return std::move(session);
    };

    try {
        session->window = std::make_unique<Main>();
        Main* main = session->window.get();
        app.MainWindow = main;
        SetBusy(true);

        // Exactly one argument, exactly as written: "-D" or "-d -R" switch
        // on nothing.
        app.DiagMode = arguments == QStringList{QStringLiteral("-d")};
        const bool repair = arguments == QStringList{QStringLiteral("-R")};
        if (app.DiagMode) {
            LogDiagnostic(QString(), QString(), true);
            LogDiagnostic(Label, QStringLiteral("Kestrel started in diag mode"));
            LogDiagnostic(QStringLiteral("AppVer:"), AppVersionText());
        }

        if (!OpenDatabaseAtStart(repair))
            return end(1);

        const QString logName = ReadSetting(keys::LogName);
        app.CurrentLog = !logName.isEmpty() && Db().TableExists(logName) ? logName : QString::fromLatin1(defaults::LogName);

        if (app.DiagMode) {
            LogDiagnostic(QStringLiteral("Client"), GetDBSetting(app.CurrentLog, QStringLiteral("Client"), QString()).toString());
            LogDiagnostic(QStringLiteral("WinVer"), GetDBSetting(app.CurrentLog, QStringLiteral("WinVer"), QString()).toString());
        }

        CheckPreviousVersion(app.ProgramFolder);
        bringSchemaUpToDate();

        app.StartingUp = true;
        main->LoadDBSettings();
        main->LoadSettings();
        FindLog();

        LogStep(Label, QStringLiteral("Check for database updates"));
        if (QFile::exists(ProgramFile(QStringLiteral("pdupdate.dat"))))
            main->mnuUpdate->setEnabled(true);

        app.StartingUp = false;
        SetUpGrid();
        main->show();
        YieldEvents(1);

        LogStep(Label, QStringLiteral("Begin AutoImport"));
        const int autoImport = GetDBSetting(app.CurrentLog, QStringLiteral("AutoImport"), 0).toInt();
        if (autoImport == 1 && !app.LogLocation.isEmpty())
            DoImport(app.LogLocation, DoImportOptions{.fillIfNoLog = true});
        else
            FillLog(false);

        SetUpdateTimer();
        app.PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
        SetBusy(false);
    } catch (const std::exception& e) {
        ReportOptions options;
        options.extraLineBreak = true;
        options.closeProgress = true;
        ReportError(Label, e, options);
        return end(1);
    }
    return session;
}

int RunProgram(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("Kestrel"));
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
