/*
 * Drives the options dialog through its public controls and handlers and checks what it shows and
 * what it stores. The tests seed the settings, build a frmOptions, call OptionLoad(), change
 * controls, then save or cancel and read the results back. Those results lie in three places:
 * fields of the log database, the separate settings store, and App(), which holds the log location
 * in memory. Message boxes and pickers take answers queued in Modal beforehand and leave a record
 * in Modal::asked(); DialogScript steers whole dialogs in a similar way. An answer or script
 * therefore has to be in place before the action that needs it.
 */
#include "address/address_location.h"
#include "address/edit_whois.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/program_folders.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "platform/desktop.h"
#include "platform/help_window.h"
#include "platform/modal.h"
#include "platform/settings_store.h"
#include "platform/up_down.h"
#include "shell/options_dialog.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Reads back one field the dialog keeps in the log database. The default is an invalid QVariant,
// so a test can tell by isValid() that nothing was stored, as CancelSavesNothing does, instead of
// mistaking it for an empty or zero value.
QVariant db(const char* field) { return GetDBSetting(s("Kestrel"), s(field), QVariant()); }

// GoogleTest builds a new fixture object for every test, so a test starts with its own home and
// its own newly created log database and has to seed the settings it depends on.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on without
        // a loaded log.
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
    }
    // Runs before the members are destroyed, so the database is closed while the home still
    // exists.
    void TearDown() override { Db().CloseLog(); }

    // Looks a control up by object name and type together, so a control of the right name but
    // another class counts as missing. EXPECT_ is used because ASSERT_ can only return from a void
    // function; a miss is reported with its name and the null pointer goes back to the caller.
    template <typename T>
    T* child(QWidget& window, const char* name)
    {
        T* found = window.findChild<T*>(s(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    // Constructed before SetUp() and destroyed after TearDown(), so it spans the whole time the
    // database is open.
    test::TestHome home;
};

// Nothing is seeded here but the log location, so the checks fix the value each control falls back
// to when its setting has never been written.
TEST_F(OptionsTest, FirstOpeningShowsTheDefaults)
{
    // Set in memory alone: with no LogLoc stored in the database, the location box still has to
    // show this path.
    App().LogLocation = s("/var/log/zalog/ZAlog.txt");
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    EXPECT_EQ(w.windowTitle(), s("Options"));
    EXPECT_EQ(child<QLineEdit>(w, "txtLogLoc")->text(), s("/var/log/zalog/ZAlog.txt"));
    EXPECT_EQ(child<QComboBox>(w, "cmbLogFormat")->currentData().toString(), s("auto"));
    EXPECT_FALSE(child<QCheckBox>(w, "chkEmptyLog")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chkAutoImport")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chkAutoUpdate")->isChecked());
    EXPECT_EQ(child<QLabel>(w, "lblTimer")->text(), s("5"));
    EXPECT_FALSE(child<QCheckBox>(w, "chkColourKey")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chkSeverity")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chkCountry")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "chkNetwork")->isChecked());
    auto* sites = child<QComboBox>(w, "cmbWhoisSite");
    ASSERT_EQ(sites->count(), 3);
    EXPECT_EQ(sites->itemText(0), s("Hexillion"));
    EXPECT_EQ(sites->itemText(1), s("GeekTools"));
    EXPECT_EQ(sites->itemText(2), s("SamSpade"));
    EXPECT_EQ(sites->currentIndex(), 0);
    EXPECT_TRUE(child<QRadioButton>(w, "optWhoisSite")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(w, "txtWhoisApp")->text().isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(child<QLineEdit>(w, QStringLiteral("txtHeaderLocation_%1").arg(i).toLatin1())->text().isEmpty());
    // The dialog is never shown in this test, so isVisible() would be false for every control.
    // isVisibleTo() asks whether the button would appear if its page did; with DiagMode left unset
    // it must not. LoadReadsEverySetting checks the opposite case.
    EXPECT_FALSE(child<QPushButton>(w, "cmdDateSync")->isVisibleTo(child<QFrame>(w, "fraOptions_2")));
    // The list was made in the store.
    EXPECT_EQ(GetSetting(s("Whois"), s("Count")), s("3"));
    EXPECT_TRUE(Modal::asked().empty());
}

// The location database is named on the Misc page; a file that cannot be
// read is said there, and a new name is used from the next look-up on.
TEST_F(OptionsTest, TheLocationDatabaseIsNamedAndWhatKeepsItFromBeingReadIsSaid)
{
    // The folder "none" is not created, so the path cannot be opened, and the same text can be
    // looked for in the note.
    const QString missing = home.file(s("none/location.db"));
    WriteSetting(keys::LocationDatabase, missing);
    // The look-up object is reached through a global function, not through the fixture. It is
    // reset here after the name is written, and again at the end so that this test's database name
    // does not carry over.
    Locations().reset();
    {
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        EXPECT_EQ(child<QLineEdit>(w, "txtLocationDb")->text(), missing);
        EXPECT_TRUE(child<QLabel>(w, "lblLocationDb")->text().contains(missing));
        // The note is shown whole: the dialog, sized before it was written,
        // cut its first and last lines off.
        w.show();
        w.optOptions_Click(2);
        // Lets the layout settle after the page change; the label's height and width measured
        // below would otherwise be stale.
        QCoreApplication::processEvents();
        const QLabel* note = child<QLabel>(w, "lblLocationDb");
        // heightForWidth() gives the height the wrapped text needs at the width the label really
        // got. A smaller actual height means that lines are cut off; the width is printed to help
        // explain a failure.
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->width();
        child<QLineEdit>(w, "txtLocationDb")->setText(QLatin1String(defaults::LocationDatabase));
        ASSERT_TRUE(w.OptionSave());
    }
    EXPECT_EQ(ReadSetting(keys::LocationDatabase), QLatin1String(defaults::LocationDatabase));
    // The default database is a file of the machine, not of the test home, so whether it can be
    // used is checked only where it exists.
    if (QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
        EXPECT_TRUE(Locations().available()) << "the new name is used at once";
    Locations().reset();
}

// The values are chosen to differ from the defaults in FirstOpeningShowsTheDefaults, so a setting
// that is not read shows up as a failure. The country column is left unset as the counter-example.
TEST_F(OptionsTest, LoadReadsEverySetting)
{
    // Must be on before OptionLoad(): it decides whether the date button is offered, and the step
    // written during loading is looked for in the diagnostic log at the end.
    App().DiagMode = true;
    SetDBSetting(s("Kestrel"), s("EmptyLog"), 1);
    SetDBSetting(s("Kestrel"), s("AutoImport"), 1);
    SetDBSetting(s("Kestrel"), s("AutoUpdate"), 1);
    SetDBSetting(s("Kestrel"), s("UpdateInterval"), 17);
    WriteSetting(keys::Colour, s("2"));   // any non-zero number disables colouring
    WriteSetting(keys::Severity, s("1"));
    WriteSetting(keys::NetworkColumn, s("1"));
    WriteSetting(keys::ExternalWhois, s("/usr/bin/whois"));
    // "-1" stands for the external program and "0" for the web site; OkSavesEveryControl checks
    // both when they are written.
    WriteSetting(keys::ExternalApp, s("-1"));
    // The selection is stored as the site's key, which counts from 1, so "2" is the second site,
    // GeekTools, at index 1 of the list.
    SaveSetting(s("Whois"), s("Selected"), s("2"));
    // Header presets count from 0, unlike the site keys: Preset2 fills txtHeaderLocation[2].
    SaveSetting(s("Email"), s("Preset2"), s("/home/u/header.txt"));

    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    EXPECT_TRUE(w.chkEmptyLog->isChecked());
    EXPECT_TRUE(w.chkAutoImport->isChecked());
    EXPECT_TRUE(w.chkAutoUpdate->isChecked());
    EXPECT_EQ(w.lblTimer->text(), s("17"));
    EXPECT_TRUE(w.chkColourKey->isChecked());
    EXPECT_TRUE(w.chkSeverity->isChecked());
    EXPECT_FALSE(w.chkCountry->isChecked());
    EXPECT_TRUE(w.chkNetwork->isChecked());
    EXPECT_EQ(w.cmbWhoisSite->currentText(), s("GeekTools"));
    EXPECT_EQ(w.txtWhoisApp->text(), s("/usr/bin/whois"));
    EXPECT_TRUE(w.optWhoisApp->isChecked());
    EXPECT_EQ(w.txtHeaderLocation[2]->text(), s("/home/u/header.txt"));
    EXPECT_TRUE(w.cmdDateSync->isVisibleTo(w.fraOptions[2]));
    ASSERT_TRUE(w.OptionSave());
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray steps = log.readAll();
    EXPECT_TRUE(steps.contains("OptionLoad  Load options"));
    EXPECT_TRUE(steps.contains("OptionSave  Save settings"));
}

// The dialog is sized while the first page shows; the fullest page must
// still fit whole when chosen, not squeeze its boxes.
TEST_F(OptionsTest, EveryPageFitsWhenChosen)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    for (int page = 0; page < 3; ++page) {
        w.optOptions_Click(page);
        // Heights are valid only once the page change has been laid out, so pending events are
        // handled before measuring.
        QCoreApplication::processEvents();
        QList<QWidget*> boxes;
        for (QLineEdit* text : w.fraOptions[std::size_t(page)]->findChildren<QLineEdit*>())
            boxes << text;
        for (QCheckBox* check : w.fraOptions[std::size_t(page)]->findChildren<QCheckBox*>())
            boxes << check;
        for (QWidget* box : boxes) {
            // Controls that are hidden on their own page get no space in the layout, so their
            // height says nothing.
            if (!box->isVisibleTo(&w))
                continue;
            // minimumSizeHint() is the smallest height at which the control can still be drawn
            // properly; anything below it means the page was squeezed.
            EXPECT_GE(box->height(), box->minimumSizeHint().height()) << page << " " << box->objectName().toStdString();
        }
    }
}

// The stored text is read as a number and the box, which turns colouring off, is ticked for
// anything but zero. "-1" ticks it; "off" and the empty text are not numbers, count as zero and
// leave it clear.
TEST_F(OptionsTest, ColouringSettingReadings)
{
    const struct {
        const char* stored;
        bool disabled;
    } cases[] = {{"1", true}, {"2", true}, {"-1", true}, {"0", false}, {"", false}, {"off", false}};
    for (const auto& c : cases) {
        WriteSetting(keys::Colour, s(c.stored));
        // A new dialog for each reading, so the tick of the case before cannot be taken for the
        // result of this one.
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        EXPECT_EQ(w.chkColourKey->isChecked(), c.disabled) << c.stored;
    }
}

TEST_F(OptionsTest, OkSavesEveryControl)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    // The surrounding blanks are there to be trimmed: the path must arrive without them both in
    // App() and in the database.
    w.txtLogLoc->setText(s("  /data/fw/ZAlog.txt  "));
    auto* format = child<QComboBox>(w, "cmbLogFormat");
    // Picks the entry by the data it carries, which is what gets saved, so the test does not
    // depend on its position or caption.
    format->setCurrentIndex(format->findData(s("netfilter")));
    w.chkEmptyLog->setChecked(true);
    w.chkAutoImport->setChecked(true);
    w.udTimer->setValue(12);
    w.chkColourKey->setChecked(true);
    w.chkSeverity->setChecked(true);
    w.chkCountry->setChecked(true);
    // Index 2 is the third site of the default list, whose keys run from 1, so "3" is expected as
    // the stored selection.
    w.cmbWhoisSite->setCurrentIndex(2);
    w.txtWhoisApp->setText(s("/opt/whois/bin/lookup"));
    w.txtHeaderLocation[0]->setText(s("/h/one.txt"));
    w.txtHeaderLocation[3]->setText(s("/h/four.txt"));
    QTest::mouseClick(w.cmdOK, Qt::LeftButton);

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(App().LogLocation, s("/data/fw/ZAlog.txt"));
    EXPECT_EQ(db("LogLoc").toString(), s("/data/fw/ZAlog.txt"));
    EXPECT_EQ(db("LogFormat").toString(), s("netfilter"));
    EXPECT_EQ(db("EmptyLog").toInt(), 1);
    EXPECT_EQ(db("AutoImport").toInt(), 1);
    EXPECT_EQ(db("AutoUpdate").toInt(), 1);   // stepping the interval ticked it
    EXPECT_EQ(db("UpdateInterval").toInt(), 12);
    EXPECT_EQ(ReadSetting(keys::Colour), s("1"));
    EXPECT_EQ(ReadSetting(keys::Severity), s("1"));
    EXPECT_EQ(ReadSetting(keys::CountryColumn), s("1"));
    // This box was never touched, yet saving writes "0" for it instead of leaving the setting
    // absent.
    EXPECT_EQ(ReadSetting(keys::NetworkColumn), s("0"));
    EXPECT_EQ(GetSetting(s("Whois"), s("Selected")), s("3"));
    EXPECT_EQ(ReadSetting(keys::ExternalWhois), s("/opt/whois/bin/lookup"));
    EXPECT_EQ(ReadSetting(keys::ExternalApp), s("-1"));   // typing a program chose it
    EXPECT_EQ(GetSetting(s("Email"), s("Preset0")), s("/h/one.txt"));
    EXPECT_EQ(GetSetting(s("Email"), s("Preset3")), s("/h/four.txt"));

    // Off again, and the web site chosen.
    frmOptions again;
    // Loads from what the first dialog saved, so the checks that follow cover the round trip from
    // control to store and back.
    ASSERT_TRUE(again.OptionLoad());
    EXPECT_TRUE(again.optWhoisApp->isChecked());
    auto* formatAgain = child<QComboBox>(again, "cmbLogFormat");
    EXPECT_EQ(formatAgain->currentData().toString(), s("netfilter"));
    formatAgain->setCurrentIndex(formatAgain->findData(s("auto")));
    again.chkEmptyLog->setChecked(false);
    again.chkColourKey->setChecked(false);
    // Ticking one of the two radio buttons clears the other, so the stored choice must go from
    // "-1" to "0" although the program's path is still in its box.
    again.optWhoisSite->setChecked(true);
    ASSERT_TRUE(again.OptionSave());
    EXPECT_EQ(db("EmptyLog").toInt(), 0);
    EXPECT_EQ(db("LogFormat").toString(), s("auto"));
    EXPECT_EQ(ReadSetting(keys::Colour), s("0"));
    EXPECT_EQ(ReadSetting(keys::ExternalApp), s("0"));
}

// The range is 1 to 99 and stepping stops at the ends instead of wrapping: 98 goes to 99 and stays
// there on the second click, and 2 goes to 1 and stays there.
TEST_F(OptionsTest, IntervalSpinnerStepsWithinItsRangeAndTicksAutoUpdate)
{
    SetDBSetting(s("Kestrel"), s("UpdateInterval"), 98);
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    EXPECT_FALSE(w.chkAutoUpdate->isChecked());   // loading is not stepping
    // The spinner's arrows are child buttons named "up" and "down"; clicking them takes the path a
    // user's step takes.
    auto* up = w.udTimer->findChild<QToolButton*>(s("up"));
    auto* down = w.udTimer->findChild<QToolButton*>(s("down"));
    ASSERT_TRUE(up && down);
    up->click();
    EXPECT_EQ(w.lblTimer->text(), s("99"));
    EXPECT_TRUE(w.chkAutoUpdate->isChecked());
    up->click();
    EXPECT_EQ(w.lblTimer->text(), s("99"));
    w.udTimer->setValue(2);
    down->click();
    down->click();
    EXPECT_EQ(w.lblTimer->text(), s("1"));
}

// A stored interval of 0 means no timed import: the dialog shows it as it
// is, and an OK that did not touch it keeps it (the spinner's own range
// starts at 1, which must not turn it into a timed import).
TEST_F(OptionsTest, AStoredIntervalOutsideTheSpinnerRangeIsShownAndKept)
{
    // One value below the range of 1 to 99 and one above it. Clamping on load or on save would
    // turn 0 into 1 or 150 into 99.
    for (const int stored : {0, 150}) {
        SCOPED_TRACE(stored);
        SetDBSetting(s("Kestrel"), s("UpdateInterval"), stored);
        SetDBSetting(s("Kestrel"), s("AutoUpdate"), 1);
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        EXPECT_EQ(w.lblTimer->text(), QString::number(stored));
        // Saved without touching the spinner, so the number written back has to be the stored one
        // and not the spinner's own position.
        ASSERT_TRUE(w.OptionSave());
        EXPECT_EQ(db("UpdateInterval").toInt(), stored);
    }

    // Stepping from 0 goes into the spinner's range.
    SetDBSetting(s("Kestrel"), s("UpdateInterval"), 0);
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.udTimer->findChild<QToolButton*>(s("up"))->click();
    EXPECT_EQ(w.lblTimer->text(), s("1"));
    ASSERT_TRUE(w.OptionSave());
    EXPECT_EQ(db("UpdateInterval").toInt(), 1);
}

TEST_F(OptionsTest, PageButtonsShowOnePageAndMoveTheFocus)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    w.activateWindow();
    const char* pageFocus[] = {"txtLogLoc", "cmbWhoisSite", "chkColourKey"};
    const char* titles[] = {"Log Import Settings", "WHOIS Settings", "Misc Settings"};
    // Starts away from the first page and never repeats a page, so every click has to bring about
    // a real change.
    for (int page : {2, 0, 1}) {
        QTest::mouseClick(w.optOptions[page], Qt::LeftButton);
        EXPECT_EQ(w.optOptions[page]->text(), s(titles[page]));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w.fraOptions[i]->isVisible(), i == page) << page;
            EXPECT_EQ(w.optOptions[i]->isChecked(), i == page) << page;
        }
        // QWidget::focusWidget() names the child that has the focus within this window, or would
        // get it once the window is active. The check therefore does not depend on the desktop
        // having activated the window.
        ASSERT_TRUE(w.focusWidget());
        EXPECT_EQ(w.focusWidget()->objectName(), s(pageFocus[page]));
    }
}

TEST_F(OptionsTest, LogBrowseLooksForTheLogInTheChosenFolder)
{
    QDir(home.folder()).mkpath(s("empty"));
    QDir(home.folder()).mkpath(s("fw"));
    // Written in a different case from the "ZAlog.txt" named in the message, so an exact
    // comparison of names would miss it.
    home.writeFile(s("fw/ZALog.TXT"), "x");

    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.txtLogLoc->setText(s("/before"));
    // Answers are used in the order they are queued: the folder picker takes the path, then the
    // message saying that no log was found takes the Ok.
    Modal::queuePath(home.file(s("empty")));
    Modal::queueButton(MsgResult::Ok);
    w.cmdLogBrowse_Click();
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[0].file.kind, FileRequest::Folder);
    EXPECT_EQ(Modal::asked()[0].title,
              s("Select the location of the ZoneAlarm Log file\r\nNormally 'C:\\Windows\\Internet Logs'"));
    EXPECT_EQ(Modal::asked()[1].message.text, s("Could not find ZAlog.txt in the folder specified"));
    EXPECT_EQ(Modal::asked()[1].message.title, s("Path Error?"));
    EXPECT_EQ(Modal::asked()[1].message.icon, MsgIcon::Information);
    EXPECT_EQ(w.txtLogLoc->text(), s("/before"));

    // The firewall's own file system ignores case; the file is found in
    // whatever case it was written.
    Modal::clear();
    // The trailing separator checks that joining folder and file name does not double it in the
    // resulting path.
    Modal::queuePath(home.file(s("fw")) + QDir::separator());
    w.cmdLogBrowse_Click();
    EXPECT_EQ(w.txtLogLoc->text(), QDir::toNativeSeparators(home.file(s("fw/ZALog.TXT"))));

    // Cancelled: nothing changes, nothing more is asked.
    Modal::clear();
    // An empty path is the picker's way of saying it was cancelled. It must not be treated as a
    // folder without a log, which would bring up a second request.
    Modal::queuePath(QString());
    w.cmdLogBrowse_Click();
    EXPECT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(w.txtLogLoc->text(), QDir::toNativeSeparators(home.file(s("fw/ZALog.TXT"))));
}

// A folder of another firewall's logs: its log is found as the firewall's
// own would be, the firewall's own first.
TEST_F(OptionsTest, LogBrowseFindsTheOtherFirewallsLogs)
{
    struct Case {
        const char* name;
        QStringList present;
        const char* found;
    };
    // Each row sets one name against another: ufw.log wins over syslog and kern.log, messages is
    // taken where there is no better match, the rotated pfirewall.log.old is passed over, and in
    // "mixed" ZALog.txt comes before ufw.log.
    const Case cases[] = {
        {"var-log", {"syslog", "kern.log", "ufw.log", "auth.log"}, "ufw.log"},
        {"fedora", {"messages", "secure"}, "messages"},
        {"windows", {"pfirewall.log", "pfirewall.log.old"}, "pfirewall.log"},
        {"mixed", {"ufw.log", "ZALog.txt"}, "ZALog.txt"},
    };
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.folder()).mkpath(s(c.name));
        for (const QString& file : c.present)
            home.writeFile(s(c.name) + u'/' + file, "x");
        Modal::clear();
        Modal::queuePath(home.file(s(c.name)));
        w.cmdLogBrowse_Click();
        // The one request is the folder picker itself; a second would be the message that no log
        // was found.
        EXPECT_EQ(Modal::asked().size(), 1u);
        EXPECT_EQ(w.txtLogLoc->text(), QDir::toNativeSeparators(home.file(s(c.name) + u'/' + s(c.found))));
    }
}

// OK refuses a log location that is a folder or a device, saying which;
// one that does not exist yet is kept (the firewall may not have written it).
TEST_F(OptionsTest, OkRefusesALogLocationThatIsNotAFile)
{
    QDir(home.folder()).mkpath(s("Logs"));
    const QString folder = home.file(s("Logs"));
    // The old location is put both in the database and in App(), so that the checks after a
    // refusal can show that neither was changed.
    SetDBSetting(s("Kestrel"), s("LogLoc"), s("/before/ZAlog.txt"));
    App().LogLocation = s("/before/ZAlog.txt");
    struct Case {
        QString typed;
        QString told;
    };
    const Case cases[] = {
        {folder, folder + s(" is a folder, not a file.\r\nPlease enter the location of the log file itself.")},
        {s("/dev/null"), s("/dev/null is a device or other special file, not a file.\r\n"
                           "Please enter the location of the log file itself.")},
    };
    for (const Case& c : cases) {
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        w.show();
        w.txtLogLoc->setText(c.typed);
        Modal::clear();
        // Answers the message that the click on OK brings up; the dialog must then still be open,
        // for the location to be corrected.
        Modal::queueButton(MsgResult::Ok);
        QTest::mouseClick(w.cmdOK, Qt::LeftButton);
        ASSERT_EQ(Modal::asked().size(), 1u);
        EXPECT_EQ(Modal::asked()[0].message.text, c.told);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(db("LogLoc").toString(), s("/before/ZAlog.txt"));
        EXPECT_EQ(App().LogLocation, s("/before/ZAlog.txt"));
    }

    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    // The path lies in an existing folder but the file is never created, so saving must succeed
    // without asking anything.
    w.txtLogLoc->setText(home.file(s("NotYetWritten.txt")));
    Modal::clear();
    ASSERT_TRUE(w.OptionSave());
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_EQ(db("LogLoc").toString(), home.file(s("NotYetWritten.txt")));
}

// The usual places of this machine's firewall logs are offered; choosing
// one fills the location. What keeps a location from being read, and that
// emptying does not apply to a log another program writes and rotates, is
// said beside it as it is typed.
TEST_F(OptionsTest, UsualPlacesAndWhatTheLocationAllows)
{
    // Plays the part of the machine's root folder: the logs are created below it at their usual
    // relative paths.
    QTemporaryDir root;
    const QByteArray ufw = "Jan  5 10:01:02 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=1.2.3.4 DST=5.6.7.8 LEN=40 "
                           "PROTO=TCP SPT=1 DPT=2 SYN URGP=0\n";
    for (const char* name : {"var/log/ufw.log", "var/log/kern.log"}) {
        QDir().mkpath(QFileInfo(root.filePath(name)).absolutePath());
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ufw);
    }
    // Set before the dialog is built, so that the usual places are looked for below this folder
    // and not on the real machine.
    qputenv("KESTREL_SYSTEM_ROOT", root.path().toUtf8());
    const QString zalog = home.writeFile(s("ZAlog.txt"), "FWIN,2003/01/02,10:00:00 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n");
    App().LogLocation = zalog;
    // Emptying is on from the start, so the note about it depends on the location alone: hidden
    // for ZAlog.txt, shown once kern.log is chosen.
    SetDBSetting(s("Kestrel"), s("EmptyLog"), 1);
    {
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        w.show();
        auto* places = child<QComboBox>(w, "cmbLogPlaces");
        auto* notApplied = child<QLabel>(w, "lblEmptyLogNotApplied");
        auto* access = child<QLabel>(w, "lblLogAccess");
        ASSERT_EQ(places->count(), 2);
        EXPECT_TRUE(places->isVisible());
        EXPECT_TRUE(places->itemText(0).startsWith(root.filePath("var/log/ufw.log")));
        EXPECT_FALSE(notApplied->isVisible());
        EXPECT_FALSE(access->isVisible());

        places->setCurrentIndex(1);
        // QComboBox sends activated() when a user picks an entry, not when the index is set from
        // code, so the test has to send it itself.
        emit places->activated(1);
        EXPECT_EQ(w.txtLogLoc->text(), QDir::toNativeSeparators(root.filePath("var/log/kern.log")));
        // Emptying is ticked: said not to apply to the kernel's log ...
        EXPECT_TRUE(notApplied->isVisible());
        EXPECT_TRUE(notApplied->text().contains(s("without emptying it"))) << notApplied->text().toStdString();
        // ... and nothing while it is not ticked.
        w.chkEmptyLog->setChecked(false);
        EXPECT_FALSE(notApplied->isVisible());

        // A folder is entered, not a file: the note appears as soon as the text changes, without
        // OK being pressed, and goes away again with a readable log.
        w.txtLogLoc->setText(root.filePath("var/log"));
        EXPECT_TRUE(access->isVisible());
        EXPECT_TRUE(access->text().endsWith(s("is a folder, not a file."))) << access->text().toStdString();
        w.txtLogLoc->setText(zalog);
        EXPECT_FALSE(access->isVisible());
    }
    // A machine without any of them: no row for them.
    qputenv("KESTREL_SYSTEM_ROOT", home.file(s("nothing-here")).toUtf8());
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    EXPECT_FALSE(child<QComboBox>(w, "cmbLogPlaces")->isVisible());
    EXPECT_FALSE(child<QLabel>(w, "lblLogPlaces")->isVisible());
    // The environment belongs to the process and outlives this test, so the variable is pointed at
    // a path that does not exist instead of at this test's home.
    qputenv("KESTREL_SYSTEM_ROOT", "/nonexistent/kestrel-test-system-root");
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(OptionsTest, StarIsNotTypedIntoTheLogLocation)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    w.txtLogLoc->clear();
    QTest::keyClicks(w.txtLogLoc, s("/a*b/*c"));
    EXPECT_EQ(w.txtLogLoc->text(), s("/ab/c"));
    EXPECT_EQ(w.txtLogLoc->maxLength(), 255);
    EXPECT_EQ(w.txtWhoisApp->maxLength(), 255);
    EXPECT_EQ(w.txtHeaderLocation[1]->maxLength(), 255);
}

TEST_F(OptionsTest, FileBrowseButtonsFillTheirBoxes)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    // The present text matters beyond being replaced: it is handed to the picker as the place to
    // start from, which is checked below.
    w.txtHeaderLocation[1]->setText(s("/h/old.txt"));
    Modal::queuePath(s("/h/new.txt"));
    w.cmdHeaderBrowse_Click(1);
    EXPECT_EQ(w.txtHeaderLocation[1]->text(), s("/h/new.txt"));
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].file.title, s("Select email header file"));
    EXPECT_EQ(Modal::asked()[0].file.kind, FileRequest::Open);
    EXPECT_EQ(Modal::asked()[0].file.directory, s("/h/old.txt"));
    EXPECT_TRUE(Modal::asked()[0].file.filter.startsWith(s("Text Files (*.txt)")));

    Modal::queuePath(QString());
    w.cmdHeaderBrowse_Click(1);
    EXPECT_EQ(w.txtHeaderLocation[1]->text(), s("/h/new.txt"));

    // Empties the record of requests, so the count and index 0 below refer to the program picker
    // alone.
    Modal::clear();
    EXPECT_TRUE(w.optWhoisSite->isChecked());
    Modal::queuePath(s("/usr/local/bin/mywhois"));
    w.cmdAppBrowse_Click();
    EXPECT_EQ(w.txtWhoisApp->text(), s("/usr/local/bin/mywhois"));
    EXPECT_TRUE(w.optWhoisApp->isChecked());
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].file.title, s("Select external lookup application"));
    EXPECT_TRUE(Modal::asked()[0].file.filter.startsWith(s("Program Files")));

    // Choosing a site chooses the web site again.
    w.cmbWhoisSite->setCurrentIndex(1);
    w.cmbWhoisSite_Click();
    EXPECT_TRUE(w.optWhoisSite->isChecked());
}

// Runs the same font choice twice, once ended with Cancel and once with OK. Both times the grid
// changes at once; Cancel must then bring back Serif 9, while OK leaves Mono 14.
TEST_F(OptionsTest, CancelPutsTheGridFontBackAndOkKeepsIt)
{
    // An ordinary widget is enough, since the dialog reads and sets nothing here but its font.
    // QFont::family() returns the family asked for, so the named fonts need not be installed.
    QWidget grid;
    QFont saved(s("Serif"));
    saved.setPointSize(9);
    grid.setFont(saved);
    QFont chosen(s("Mono"));
    chosen.setPointSize(14);
    chosen.setBold(true);

    for (bool ok : {false, true}) {
        // Both passes have to begin with the saved font, as it is the one Cancel must restore.
        grid.setFont(saved);
        frmOptions w;
        w.setGridWidget(&grid);
        ASSERT_TRUE(w.OptionLoad());
        w.show();
        ModalAnswer answer;
        answer.font = chosen;
        Modal::queue(answer);
        QTest::mouseClick(w.cmdFont, Qt::LeftButton);
        EXPECT_EQ(grid.font().family(), s("Mono"));   // at once
        EXPECT_TRUE(grid.font().bold());
        QTest::mouseClick(ok ? w.cmdOK : w.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(grid.font().family(), ok ? s("Mono") : s("Serif")) << ok;
        EXPECT_EQ(grid.font().pointSize(), ok ? 14 : 9) << ok;
    }
    // Neither writes the font: it is saved when the program closes.
    EXPECT_TRUE(ReadSetting(keys::LogFont).isEmpty());
}

TEST_F(OptionsTest, CancelSavesNothing)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    w.chkSeverity->setChecked(true);
    w.txtLogLoc->setText(s("/changed"));
    // QDialog treats Escape as a rejection, so this covers leaving the dialog without the Cancel
    // button. The three checks after it look at the settings store, App() and the database in
    // turn.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(ReadSetting(keys::Severity).isEmpty());
    EXPECT_TRUE(App().LogLocation.isEmpty());
    EXPECT_FALSE(db("LogLoc").isValid());
}

TEST_F(OptionsTest, AddAndEditSiteReloadTheList)
{
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    {
        // The script must be set up before the call that opens the site editor, and it closes the
        // editor itself by clicking a button. The block ends its Scope before the next script is
        // installed.
        DialogScript<frmEditWhois>::Scope script([](frmEditWhois& e) {
            e.txtName->setText(s("Mine"));
            e.txtURL->setPlainText(s("https://who.example.org/?q=[ip]"));
            e.cmdOK->click();
        });
        w.cmdAddSite_Click();
    }
    // Three default sites and the new one; additions go to the end, at index 3.
    ASSERT_EQ(w.cmbWhoisSite->count(), 4);
    EXPECT_EQ(w.cmbWhoisSite->itemText(3), s("Mine"));

    w.cmbWhoisSite->setCurrentIndex(1);
    {
        DialogScript<frmEditWhois>::Scope script([](frmEditWhois& e) {
            EXPECT_EQ(e.txtName->text(), s("GeekTools"));
            e.txtName->setText(s("Geeks"));
            e.cmdOK->click();
        });
        w.cmdEditSite_Click();
    }
    EXPECT_EQ(w.cmbWhoisSite->itemText(1), s("Geeks"));
    // An edit stays under the site's own key: index 1 is key 2. The stored value is the name and
    // the address joined by a semicolon, so the first section is the name.
    EXPECT_EQ(GetSetting(s("Whois"), s("2")).section(QLatin1Char(';'), 0, 0), s("Geeks"));

    // A cancelled edit leaves the list as it was.
    {
        DialogScript<frmEditWhois>::Scope script([](frmEditWhois& e) {
            e.txtName->setText(s("Nope"));
            e.cmdCancel->click();
        });
        w.cmdEditSite_Click();
    }
    EXPECT_EQ(w.cmbWhoisSite->itemText(1), s("Geeks"));
}

// List positions and keys part ways as soon as a key is empty. Here index 0 is key 1 and index 1
// is key 3. A stored "3" selects index 1, "0" selects nothing, and a missing or unknown key such
// as "9" falls back to the first row.
TEST_F(OptionsTest, SelectedSiteIsKnownByItsKey)
{
    const struct {
        const char* selected;
        int index;
    } cases[] = {{"", 0}, {"0", -1}, {"3", 1}, {"9", 0}};
    // Count is the highest key to look at, not the number of sites: it is 3 although two sites are
    // filled in.
    SaveSetting(s("Whois"), s("Count"), s("3"));
    SaveSetting(s("Whois"), s("1"), s("One;http://a/[ip]"));
    SaveSetting(s("Whois"), s("3"), s("Three;http://c/[ip]"));   // 2 is empty
    for (const auto& c : cases) {
        SaveSetting(s("Whois"), s("Selected"), s(c.selected));
        frmOptions w;
        ASSERT_TRUE(w.OptionLoad());
        ASSERT_EQ(w.cmbWhoisSite->count(), 2);
        EXPECT_EQ(w.cmbWhoisSite->currentIndex(), c.index) << c.selected;
        ASSERT_TRUE(w.OptionSave());
        // Turns the index back into the key that saving must write: -1 gives 0, 0 gives 1 and 1
        // gives 3. The empty selection and "9" are therefore both replaced by "1".
        const int expectedKey = c.index < 0 ? 0 : (c.index == 0 ? 1 : 3);
        EXPECT_EQ(GetSetting(s("Whois"), s("Selected")), QString::number(expectedKey)) << c.selected;
    }
}

TEST_F(OptionsTest, ShowOptionsDialogOpensAtTheAskedPage)
{
    // No page has this number, so the value stays recognisable if the script never runs.
    int shownPage = -1;
    DialogScript<frmOptions>::Scope script([&](frmOptions& w) {
        shownPage = w.currentPage();
        EXPECT_TRUE(w.fraOptions[2]->isVisible());
        w.chkSeverity->setChecked(true);
        w.cmdOK->click();
    });
    // Returns after the script has clicked OK, so the page and the saved setting can be checked
    // straight away.
    ShowOptionsDialog(nullptr, 2);
    EXPECT_EQ(shownPage, 2);
    EXPECT_EQ(ReadSetting(keys::Severity), s("1"));
}

TEST_F(OptionsTest, FailuresAreReportedUnderTheirLabels)
{
    // A Settings table without the field the dialog writes: an older or
    // damaged file.
    Db().connection().exec(s("ALTER TABLE Settings RENAME COLUMN EmptyLog TO Gone"));

    frmOptions w;
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(w.OptionLoad());
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.title, s("An error has occured"));
    // The message ends with the name of the method that failed, which is how the load error is
    // told from the save error further down.
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith(s("Routine: OptionLoad")));

    // The dialog is not shown over settings it could not read.
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    bool shown = false;
    {
        // Would set the flag if the dialog were opened; ShowOptionsDialog() must give up after the
        // failed load and its one message.
        DialogScript<frmOptions>::Scope script([&](frmOptions&) { shown = true; });
        ShowOptionsDialog(nullptr);
    }
    EXPECT_FALSE(shown);

    Modal::clear();
    // Shown by hand although loading failed, to reach the saving path, which meets the same
    // missing field.
    w.show();
    w.chkSeverity->setChecked(true);
    Modal::queueButton(MsgResult::Ok);
    QTest::mouseClick(w.cmdOK, Qt::LeftButton);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith(s("Routine: OptionSave")));
    EXPECT_TRUE(w.isVisible());   // stays open
}

TEST_F(OptionsTest, HelpAndDateSync)
{
    // Needed for the date button to be offered; it has to be set before the dialog loads.
    App().DiagMode = true;
    frmOptions w;
    ASSERT_TRUE(w.OptionLoad());
    w.show();
    // Help opens the program's help window at the dialog's page.
    QTest::mouseClick(w.cmdHelp, Qt::LeftButton);
    // Asks for the help window of the same folder to get hold of it; the address checked below
    // shows that it stands at the page the click asked for.
    auto* help = OpenHelpWindow(HelpFolder());
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->currentUrl().fileName(), s("options.html"));
    EXPECT_EQ(help->currentUrl().fragment(), s("context-50"));
    help->close();

    // The Date Fixer opens from the dialog; on a log without entries it
    // says so and closes.
    w.optOptions_Click(2);
    // The database made in SetUp() holds no entries, so the Date Fixer asks just this one
    // question, and its answer has to be waiting before the click.
    Modal::queueButton(MsgResult::Ok);
    QTest::mouseClick(w.cmdDateSync, Qt::LeftButton);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, s("No entries found in database."));
    EXPECT_TRUE(w.isVisible());
}

} // namespace
