// What the Options dialog does: load, save, the browse buttons, the font,
// the WHOIS site list.
#include "shell/options_dialog.h"

#include "address/address_location.h"
#include "address/edit_whois.h"
#include "address/whois_sites.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/file_dialogs.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/text.h"
#include "import/date_fixer.h"
#include "import/db_settings.h"
#include "import/log_files.h"
#include "import/log_places.h"
#include "import/follow_import.h"
#include "import/timed_import.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "platform/up_down.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace kestrel {

namespace {

constexpr int DefaultInterval = 5;
constexpr int MinInterval = 1;
constexpr int MaxInterval = 99;

// A per-log setting as a number: 0 when it is missing, Null or not numeric.
int dbNumber(const QString& field, int fallback)
{
    const QVariant value = GetDBSetting(App().CurrentLog, field, fallback);
    return int(Val(value.toString()));
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

QString presetKey(int i) { return QLatin1String(keys::PresetN) + QString::number(i); }

// The firewall's log in `folder`, found whatever the case of its name (the
// firewall's own file system ignores case; this one does not). ZAlog.txt
// first, then the logs of the other firewalls read (a folder such as
// /var/log or Windows' LogFiles\Firewall).
QString findLogFile(const QString& folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const char* wanted : {"ZAlog.txt", "pfirewall.log", "ufw.log", "kern.log", "messages", "syslog"}) {
        const QString name = QString::fromLatin1(wanted);
        if (dir.exists(name))
            return dir.filePath(name);
        for (const QString& there : names) {
            if (there.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(there);
        }
    }
    return QString();
}

// Windows programs end in .exe; here a program is any file.
QString programPattern()
{
#ifdef Q_OS_WIN
    return QStringLiteral("*.exe");
#else
    return QStringLiteral("*");
#endif
}

} // namespace

bool frmOptions::OptionLoad()
{
    const QString label = QStringLiteral("OptionLoad");
    try {
        LogStep(label, QStringLiteral("Load options"));
        cmdDateSync->setVisible(App().DiagMode);
        centreOverMain();

        // The usual places first, so that the notes below are right for
        // the location as soon as it is shown.
        cmbLogPlaces->clear();
        for (const UsualLogPlace& place : UsualLogPlaces())
            cmbLogPlaces->addItem(QStringLiteral("%1 \u2014 %2").arg(QDir::toNativeSeparators(place.path), place.title), place.path);
        cmbLogPlaces->setCurrentIndex(-1);
        cmbLogPlaces->setPlaceholderText(cmbLogPlaces->count() == 1
                                             ? QStringLiteral("one found on this machine")
                                             : QStringLiteral("%1 found on this machine").arg(cmbLogPlaces->count()));
        lblLogPlaces->setVisible(cmbLogPlaces->count() > 0);
        cmbLogPlaces->setVisible(cmbLogPlaces->count() > 0);
        txtLogLoc->setText(App().LogLocation);
        cmbLogFormat->setCurrentIndex(std::max(0, cmbLogFormat->findData(LogFormatName(GetLogFormat(App().CurrentLog)))));
        m_loadedAutoUpdate = dbNumber(QStringLiteral("AutoUpdate"), 0);
        chkEmptyLog->setChecked(dbNumber(QStringLiteral("EmptyLog"), 0) == 1);
        showLocationNotes();
        chkAutoImport->setChecked(dbNumber(QStringLiteral("AutoImport"), 0) == 1);
        chkFollowLog->setChecked(FollowLogOn(App().CurrentLog));
        chkAutoUpdate->setChecked(m_loadedAutoUpdate == 1);
        QString interval = GetDBSetting(App().CurrentLog, QStringLiteral("UpdateInterval"), QString()).toString();
        interval.remove(QLatin1Char(' '));
        m_loadedInterval = interval.isEmpty() ? DefaultInterval : int(Val(interval));
        {
            // Showing the stored interval is not the user stepping it, so it
            // must not tick chkAutoUpdate.
            const QSignalBlocker quiet(udTimer);
            // The spinner steps between 1 and 99, but a stored interval
            // outside that (0: no timed import) is shown as it is, so that an
            // OK that did not touch it saves it unchanged.
            udTimer->setRange(std::min(MinInterval, std::max(0, m_loadedInterval)),
                              std::max(MaxInterval, m_loadedInterval));
            udTimer->setValue(m_loadedInterval);
        }
        chkColourKey->setChecked(Val(ReadSettingOrDefault(keys::Section, QLatin1String(keys::Colour))) != 0);
        chkSeverity->setChecked(Val(ReadSettingOrDefault(keys::Section, QLatin1String(keys::Severity))) != 0);
        chkCountry->setChecked(Val(ReadSettingOrDefault(keys::Section, QLatin1String(keys::CountryColumn))) != 0);
        chkNetwork->setChecked(Val(ReadSettingOrDefault(keys::Section, QLatin1String(keys::NetworkColumn))) != 0);

        MakeDefaultWhoisSites();
        LoadWhoisSites();

        txtWhoisApp->setText(ReadSetting(keys::ExternalWhois));
        const bool external = Val(ReadSettingOrDefault(keys::Section, QLatin1String(keys::ExternalApp))) != 0;
        (external ? optWhoisApp : optWhoisSite)->setChecked(true);

        for (int i = 0; i < defaults::EmailPresets; ++i)
            txtHeaderLocation[i]->setText(ReadSettingIn(keys::EmailSection, presetKey(i)));
        txtLocationDb->setText(ReadSettingOrDefault(keys::Section, QLatin1String(keys::LocationDatabase)));
        lblLocationDb->setText(Locations().problem());
        // The note about the location database takes lines the designed
        // size has no room for: the dialog grows for it. Its page is hidden
        // unless chosen, and a hidden widget's new size reaches the layouts
        // above it only at the next event loop pass, so it is passed up here.
        for (QWidget* w = lblLocationDb->parentWidget(); w && w != this; w = w->parentWidget())
            w->updateGeometry();
        fitToContents();
        if (m_grid)
            m_gridFontAtLoad = m_grid->font();
        return true;
    } catch (const std::exception& e) {
        ReportError(label, e);
        return false;
    }
}

bool frmOptions::OptionSave()
{
    const QString label = QStringLiteral("OptionSave");
    try {
        AppState& app = App();
        // A folder or a device can never be imported from; a file that does
        // not exist yet may still be written by the firewall.
        const QString location = txtLogLoc->text().trimmed();
        if (const PathKind kind = KindOfPath(location); kind == PathKind::Folder || kind == PathKind::Special) {
            Modal::message(this,
                           NotAFileText(location, kind) + kCrLf
                               + QStringLiteral("Please enter the location of the log file itself."),
                           MsgIcon::Exclamation);
            optOptions_Click(0);   // the page of the box, with the focus in it
            return false;
        }
        app.LogLocation = location;
        LogStep(label, QStringLiteral("Save settings"));

        const int autoUpdate = chkAutoUpdate->isChecked() ? 1 : 0;
        const int interval = int(Val(lblTimer->text()));
        SetDBSetting(app.CurrentLog, QStringLiteral("LogLoc"), app.LogLocation);
        if (const auto format = LogFormatFromName(cmbLogFormat->currentData().toString()))
            SetLogFormat(app.CurrentLog, *format);
        SetDBSetting(app.CurrentLog, QStringLiteral("EmptyLog"), chkEmptyLog->isChecked() ? 1 : 0);
        SetDBSetting(app.CurrentLog, QStringLiteral("AutoImport"), chkAutoImport->isChecked() ? 1 : 0);
        SetFollowLogOn(app.CurrentLog, chkFollowLog->isChecked());
        SetDBSetting(app.CurrentLog, QStringLiteral("AutoUpdate"), autoUpdate);
        SetDBSetting(app.CurrentLog, QStringLiteral("UpdateInterval"), interval);

        WriteSetting(keys::Colour, flag(chkColourKey->isChecked()));
        WriteSetting(keys::Severity, flag(chkSeverity->isChecked()));
        WriteSetting(keys::CountryColumn, flag(chkCountry->isChecked()));
        WriteSetting(keys::NetworkColumn, flag(chkNetwork->isChecked()));
        SaveWhoisSelectedKey(cmbWhoisSite->currentIndex() < 0 ? 0 : cmbWhoisSite->currentData().toInt());
        WriteSetting(keys::ExternalWhois, txtWhoisApp->text());
        WriteSetting(keys::ExternalApp, optWhoisApp->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
        for (int i = 0; i < defaults::EmailPresets; ++i)
            WriteSettingIn(keys::EmailSection, presetKey(i), txtHeaderLocation[i]->text());
        const QString locationDb = txtLocationDb->text().trimmed();
        if (locationDb != ReadSettingOrDefault(keys::Section, QLatin1String(keys::LocationDatabase))) {
            WriteSetting(keys::LocationDatabase, locationDb);
            Locations().reset();   // the next look-up opens the file named now
        }

        if (autoUpdate != m_loadedAutoUpdate || interval != m_loadedInterval)
            SetUpdateTimer();
        // The location or the setting may have changed: follow what is set now.
        SetLogFollower();
        m_loadedAutoUpdate = autoUpdate;
        m_loadedInterval = interval;
        accept();
        return true;
    } catch (const std::exception& e) {
        ReportError(label, e);
        return false;
    }
}

void frmOptions::LoadWhoisSites()
{
    cmbWhoisSite->clear();
    for (const WhoisSite& site : ReadWhoisSites())
        cmbWhoisSite->addItem(site.name, site.key);
    if (cmbWhoisSite->count() == 0)
        return;
    // Selected holds the site's key; "0" means none chosen, and a key that
    // is not in the list falls back to the first site.
    const QString stored = ReadSettingIn(keys::WhoisSection, QLatin1String(keys::WhoisSelected));
    int index = 0;
    if (!stored.isEmpty()) {
        const int key = WhoisSelectedKey();
        index = key == 0 ? -1 : std::max(0, cmbWhoisSite->findData(key));
    }
    cmbWhoisSite->setCurrentIndex(index);
}

void frmOptions::cmbLogPlaces_Click(int index)
{
    if (index < 0)
        return;
    txtLogLoc->setText(QDir::toNativeSeparators(cmbLogPlaces->itemData(index).toString()));
    txtLogLoc->setFocus();
}

void frmOptions::showLocationNotes()
{
    const QString location = txtLogLoc->text().trimmed();
    // The usual place shown is the one typed, if it is one.
    cmbLogPlaces->setCurrentIndex(cmbLogPlaces->findData(QDir::fromNativeSeparators(location)));
    const QString access = LogAccessProblem(location);
    lblLogAccess->setText(access);
    lblLogAccess->setVisible(!access.isEmpty());
    const bool notApplied = chkEmptyLog->isChecked() && !EmptyingApplies(location, GetLogFormat(App().CurrentLog));
    lblEmptyLogNotApplied->setText(notApplied ? EmptyingNotAppliedText() : QString());
    lblEmptyLogNotApplied->setVisible(notApplied);
    fitToContents();
}

void frmOptions::cmbWhoisSite_Click()
{
    optWhoisSite->setChecked(true);
}

void frmOptions::txtWhoisApp_Change()
{
    if (!txtWhoisApp->text().isEmpty())
        optWhoisApp->setChecked(true);
}

void frmOptions::cmdEditSite_Click()
{
    if (cmbWhoisSite->currentIndex() < 0)
        return;
    const int key = cmbWhoisSite->currentData().toInt();
    frmEditWhois editor(this);
    if (editor.Edit(key))
        LoadWhoisSites();
}

void frmOptions::cmdAddSite_Click()
{
    frmEditWhois editor(this);
    if (editor.Add())
        LoadWhoisSites();
}

void frmOptions::cmdLogBrowse_Click()
{
    const QString label = QStringLiteral("LogBrowse");
    if (m_browsing)
        return;
    m_browsing = true;
    try {
        const QString folder = BrowseForFolder(this, QStringLiteral("Select the location of the ZoneAlarm Log file\r\n"
                                                                    "Normally 'C:\\Windows\\Internet Logs'"));
        if (!folder.isEmpty()) {
            const QString found = findLogFile(folder);
            if (found.isEmpty())
                Modal::message(this, QStringLiteral("Could not find ZAlog.txt in the folder specified"),
                               MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Path Error?"));
            else
                txtLogLoc->setText(QDir::toNativeSeparators(found));
        }
    } catch (const std::exception& e) {
        ReportError(label, e);
    }
    m_browsing = false;
}

void frmOptions::cmdHeaderBrowse_Click(int index)
{
    if (m_browsing || index < 0 || index >= defaults::EmailPresets)
        return;
    m_browsing = true;
    QLineEdit* row = txtHeaderLocation[index];
    const QString chosen = GetFileName(this, FileDialogMode::Open, QStringLiteral("Select email header file"), row->text(),
                                       {{QStringLiteral("Text Files"), QStringLiteral("*.txt")},
                                        {QStringLiteral("All Files"), QStringLiteral("*.*")}});
    if (!chosen.isEmpty())
        row->setText(chosen);
    row->setFocus();
    m_browsing = false;
}

void frmOptions::cmdLocationDbBrowse_Click()
{
    if (m_browsing)
        return;
    m_browsing = true;
    const QString chosen = GetFileName(this, FileDialogMode::Open, QStringLiteral("Select the location database"),
                                       txtLocationDb->text(),
                                       {{QStringLiteral("Location Databases"), QStringLiteral("*.db")},
                                        {QStringLiteral("All Files"), QStringLiteral("*.*")}});
    if (!chosen.isEmpty())
        txtLocationDb->setText(chosen);
    txtLocationDb->setFocus();
    m_browsing = false;
}

void frmOptions::cmdAppBrowse_Click()
{
    if (m_browsing)
        return;
    m_browsing = true;
    const QString chosen = GetFileName(this, FileDialogMode::Open, QStringLiteral("Select external lookup application"),
                                       txtWhoisApp->text(),
                                       {{QStringLiteral("Program Files"), programPattern()},
                                        {QStringLiteral("All Files"), QStringLiteral("*.*")}});
    if (!chosen.isEmpty())
        txtWhoisApp->setText(chosen);
    txtWhoisApp->setFocus();
    m_browsing = false;
}

void frmOptions::cmdFont_Click()
{
    if (!m_grid)
        return;
    QFont font = m_grid->font();
    if (ChooseGridFont(font, this))
        m_grid->setFont(font);
}

void frmOptions::cmdHelp_Click()
{
    ShowHelpTopic(HelpTopic::Options);
}

void frmOptions::cmdOK_Click()
{
    OptionSave();
}

void frmOptions::cmdCancel_Click()
{
    reject();
}

void frmOptions::reject()
{
    // Undo "Set Font". The font the grid had when the dialog opened is the
    // one to return to: the stored LogFont lags behind a font accepted by an
    // earlier OK until the program closes, and may not exist at all yet.
    if (m_grid)
        m_grid->setFont(m_gridFontAtLoad);
    QDialog::reject();
}

void frmOptions::cmdDateSync_Click()
{
    ShowDateFixer(this);
}

} // namespace kestrel
