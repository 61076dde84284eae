#include "import/find_log.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/text.h"
#include "core/window_host.h"
#include "import/db_settings.h"
#include "import/import_window.h"
#include "import/log_discovery.h"
#include "import/log_files.h"
#include "import/log_location.h"
#include "platform/modal.h"

#include <QAction>

#include <algorithm>

namespace kestrel {

namespace {

const QString kLabel = QStringLiteral("FindLog");

void enableImport(bool on)
{
    if (QAction* command = ImportWindow().importCommand)
        command->setEnabled(on);
}

// The firewall's folder is meant to carry its own trailing separator; one
// written without it still names the folder, not a file beside it.
QString joinLogPath(const QString& directory, const QString& fileName)
{
    if (directory.isEmpty() || directory.endsWith(u'/') || directory.endsWith(u'\\'))
        return directory + fileName;
    return directory + u'/' + fileName;
}

} // namespace

void FindLog()
{
    AppState& app = App();
    QWidget* main = DialogOwner();
    try {
        LogStep(kLabel, QStringLiteral("Find ZA log"));
        app.LogLocation = GetDBSetting(app.CurrentLog, QStringLiteral("LogLoc"), QString()).toString();

        const QString directory = GetMiniLogValue(QStringLiteral("Directory"));
        if (app.LogLocation.isEmpty()) {
            app.LogLocation = joinLogPath(directory, GetMiniLogValue(QStringLiteral("Filename")));
            SetDBSetting(app.CurrentLog, QStringLiteral("LogLoc"), app.LogLocation);
        }

        if (!directory.isEmpty() && GetMiniLogValue(QStringLiteral("EnableLog")) == QLatin1String("0")) {
            SetBusy(false);
            Modal::message(main,
                           QStringLiteral("ZoneAlarm has not been configured to log alerts to a text file.") + kCrLf
                               + QStringLiteral("Kestrel will be of little use without a log file to analyse.") + kCrLf + kCrLf
                               + QStringLiteral("To enable ZoneAlarm logging you need to open the ZA Control Center,") + kCrLf
                               + QStringLiteral("select the 'Alerts' tab, and check the box marked 'Log alerts to a text file'")
                               + kCrLf,
                           MsgIcon::Information);
            SetBusy(true);
        }

        // A location that names a folder or a device can never be imported:
        // said as such, and the Options open for a better one, as when none
        // is set. One that does not exist yet may still be written.
        const PathKind kind = KindOfPath(app.LogLocation);
        const bool notAFile = kind == PathKind::Folder || kind == PathKind::Special;
        if (!app.LogLocation.isEmpty() && !notAFile) {
            enableImport(true);
            return;
        }

        SetBusy(false);
        if (notAFile) {
            LogStep(kLabel, QStringLiteral("Log location is not a file"));
            Modal::message(main,
                           NotAFileText(app.LogLocation, kind) + kCrLf
                               + QStringLiteral("Please set the location of the log file in the program options."),
                           MsgIcon::Information);
        } else {
            // Before asking for a location, what this machine has: a log
            // the firewall is writing (the journal's kernel entries, ufw's
            // log, kern.log, pfirewall.log ...) is offered as it is.
            const LogDiscovery found = DiscoverLogSources();
            const auto best = std::find_if(found.sources.begin(), found.sources.end(), [](const LogSourceOffer& o) {
                return o.showsEntries && o.accessProblem.isEmpty();
            });
            if (best != found.sources.end()) {
                LogStep(kLabel, QStringLiteral("Offer ") + best->location);
                const MsgResult use = Modal::message(
                    main,
                    QStringLiteral("Kestrel found a firewall log on this machine:") + kCrLf + best->title
                        + QStringLiteral(" (") + best->location + QStringLiteral(")") + kCrLf + kCrLf
                        + QStringLiteral("Read it as the log of this database?")
                        + (found.advice.isEmpty() ? QString() : kCrLf + kCrLf + found.advice),
                    MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("Kestrel"));
                if (use == MsgResult::Yes) {
                    app.LogLocation = best->location;
                    SetDBSetting(app.CurrentLog, QStringLiteral("LogLoc"), app.LogLocation);
                    enableImport(true);
                    SetBusy(true);
                    return;
                }
            }
            LogStep(kLabel, QStringLiteral("No log found"));
            // When the firewall logs nothing, say how to turn it on.
            Modal::message(main,
                           QStringLiteral("The ZoneAlarm log location has not yet been set,") + kCrLf
                               + QStringLiteral("please set the location in the program options.")
                               + (best == found.sources.end() && !found.advice.isEmpty() ? kCrLf + kCrLf + found.advice
                                                                                          : QString()),
                           MsgIcon::Information);
        }
        if (ImportWindow().askForLogLocation)
            ImportWindow().askForLogLocation();
        SetBusy(true);
        // Still a folder or a device after the Options (Cancel): the
        // command stays off, as no import from there can succeed.
        const PathKind after = KindOfPath(app.LogLocation);
        enableImport(!app.LogLocation.isEmpty() && after != PathKind::Folder && after != PathKind::Special);
    } catch (const std::exception& e) {
        ReportOptions options;
        options.clearBusy = true;
        ReportError(kLabel, e, options);
    }
}

} // namespace kestrel
