// The import as the main window drives it: the Import command, the update
// timer, the alternate-log dialog and finding the log at start.
#include "import/import_fixture.h"

#include "browser/listing.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "import/alternate_log.h"
#include "import/find_log.h"
#include "import/import_run.h"
#include "import/importer.h"
#include "import/log_location.h"
#include "import/timed_import.h"
#include "platform/flex_grid.h"
#include "platform/settings_store.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace kestrel {
namespace {

using test::Entry;
using test::kColumns;
using test::StoredKeys;
using test::StoredSetting;
using test::StoreSetting;

// The tests drive a live Main window that is registered as the window host, with App() holding the
// state they share with the import: log location, countdown and the flag for an open details
// window. A test writes a log and some settings, sets off a menu command, a timer tick or FindLog,
// and then reads the outcome from the stored keys, the grid and the record of messages. Those
// calls return after their dialogs have closed, so answers and dialog scripts have to be in place
// before the call.
class ImportWindow : public test::ImportFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the window is created and
        // destroyed while it is in place.
        ImportFixture::SetUp();
        m_main = std::make_unique<Main>();
        // The host receives a bare pointer and m_main keeps the ownership, so TearDown has to
        // clear the host along with the window.
        SetWindowHost(m_main.get());
        // StartingUp is raised around the loading of the settings and the choice of range; the
        // status line tests use the same bracket when they switch the range.
        App().StartingUp = true;
        m_main->LoadSettings();
        // Every entry in the listing, whatever its date.
        m_main->optDateRange[1]->setChecked(true);
        App().StartingUp = false;
        SetUpGrid();
        m_main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // FindLog leaves the busy state on, as the start-up wants it.
        SetBusy(false);
        m_main.reset();
        SetWindowHost(nullptr);
        ImportFixture::TearDown();
    }

    Main& main() { return *m_main; }
    // The grid counts its heading row too: with two entries rows() is 3 and this gives 2.
    int listed() { return main().flxLog->rows() - 1; }
    QString autoStatus() { return main().lblStatus[2]->text(); }
    // Calls the tick handler directly, so each pass stands for one minute of the timer without any
    // waiting.
    void tick(int times)
    {
        for (int i = 0; i < times; ++i)
            UpdateTimerTick();
    }

private:
    std::unique_ptr<Main> m_main;
};

TEST_F(ImportWindow, TheImportCommandImportsTheLogLocation)
{
    // The two entries differ by one second, which is enough to make them two separate keys in the
    // store.
    App().LogLocation = writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01"));
    main().mnuImport->setEnabled(true);
    main().mnuImport->trigger();
    EXPECT_EQ(StoredKeys().size(), 2);
    EXPECT_EQ(listed(), 2);
    // The window has to accept input again once trigger() has returned, and the run must have
    // ended without a message.
    EXPECT_TRUE(main().isEnabled());
    EXPECT_FALSE(MsgVisible());
    EXPECT_EQ(main().mnuImport->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST_F(ImportWindow, SetUpdateTimerArmsOnlyWithAnIntervalAndAutoUpdate)
{
    struct Case {
        int interval;
        int autoUpdate;
        bool running;
    };
    // Both settings are needed: an interval of 0 or AutoUpdate at 0 each leave the timer stopped.
    // The cases run in one window, so the second also shows that a timer started by the first is
    // stopped again.
    for (const Case c : {Case{5, 1, true}, Case{0, 1, false}, Case{5, 0, false}, Case{12, 1, true}}) {
        StoreSetting("UpdateInterval", c.interval);
        StoreSetting("AutoUpdate", c.autoUpdate);
        SetUpdateTimer();
        EXPECT_EQ(main().Timer1->isActive(), c.running) << c.interval << " " << c.autoUpdate;
        // The timer's period stays at one minute whatever the interval. The minutes are counted in
        // UpdateCountdown, so an interval of 12 means twelve ticks and not one period of 720000
        // ms.
        EXPECT_EQ(main().Timer1->interval(), 60000);
        // The countdown is loaded even when the timer is left stopped, as in the case with 5 and
        // 0.
        EXPECT_EQ(App().UpdateCountdown, c.interval);
    }
}

TEST_F(ImportWindow, TheTimerImportsEveryIntervalMinutes)
{
    StoreSetting("UpdateInterval", 3);
    StoreSetting("AutoUpdate", 1);
    const QString path = writeLog(kColumns + Entry("10:00:00"));
    App().LogLocation = path;
    SetUpdateTimer();

    QString statusDuring;
    // This hook is called from inside the import, the one moment when the status text can be
    // caught; by the time tick() returns it is blank again.
    DoImportOverrides().committed = [&](qint64) { statusDuring = autoStatus(); };
    // With an interval of 3 the first two ticks import nothing. The third runs the import and puts
    // the countdown back to 3.
    tick(2);
    EXPECT_TRUE(StoredKeys().isEmpty());
    tick(1);
    EXPECT_EQ(StoredKeys().size(), 1);
    EXPECT_EQ(statusDuring, "Auto Importing");
    EXPECT_EQ(autoStatus(), "");
    EXPECT_EQ(App().UpdateCountdown, 3);
    EXPECT_EQ(listed(), 1);
    EXPECT_FALSE(MsgVisible());

    // Nothing new: the listing is left as it is.
    main().flxLog->setTextMatrix(1, 2, "untouched");
    // The text written into the cell by hand acts as a marker: refilling the grid would overwrite
    // it, so its survival shows that a run without new entries leaves the listing alone.
    tick(3);
    EXPECT_EQ(main().flxLog->textMatrix(1, 2), "untouched");
    EXPECT_EQ(autoStatus(), "");

    // The log is rewritten at the path already in App().LogLocation, with the old entry still in
    // it. Only the second entry is new, giving two keys in all, and this time the grid is refilled
    // and the marker disappears.
    writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01"));
    tick(3);
    EXPECT_EQ(StoredKeys().size(), 2);
    EXPECT_EQ(listed(), 2);
    EXPECT_NE(main().flxLog->textMatrix(1, 2), "untouched");
}

TEST_F(ImportWindow, ADueImportWaitsForTheDetailsWindow)
{
    StoreSetting("UpdateInterval", 2);
    StoreSetting("AutoUpdate", 1);
    App().LogLocation = writeLog(kColumns + Entry("10:00:00"));
    SetUpdateTimer();
    App().DetailsOpen = true;
    // Five ticks are more than the interval of 2. The countdown stops at 0 while the details
    // window is open, neither going negative nor starting over, so the import stays due.
    tick(5);
    EXPECT_TRUE(StoredKeys().isEmpty());
    EXPECT_EQ(App().UpdateCountdown, 0);
    App().DetailsOpen = false;
    // Because the countdown waited at 0, the first tick after closing imports at once instead of
    // after another two minutes.
    tick(1);
    EXPECT_EQ(StoredKeys().size(), 1);
    EXPECT_EQ(App().UpdateCountdown, 2);
}

TEST_F(ImportWindow, ATickDuringAnImportStartsNothing)
{
    StoreSetting("UpdateInterval", 1);
    StoreSetting("AutoUpdate", 1);
    App().LogLocation = writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01") + Entry("10:00:02"));
    SetUpdateTimer();
    // One row per batch makes every entry its own commit, so the hook below runs three times for
    // the three entries.
    DoImportOverrides().batchRows = 1;
    int nested = 0;
    DoImportOverrides().committed = [&](qint64) {
        // The progress window lets the timer through in the middle of a run.
        EXPECT_TRUE(ImportRunning());
        // Both ways of starting an import are tried from within the running one. An unchanged
        // countdown shows that the nested tick returned without counting a minute.
        const int before = App().UpdateCountdown;
        UpdateTimerTick();
        main().mnuImport->trigger();
        EXPECT_EQ(App().UpdateCountdown, before);
        ++nested;
    };
    tick(1);
    // Without this count the checks inside the hook could pass simply by never having run.
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(StoredKeys().size(), 3);
    EXPECT_FALSE(ImportRunning());
}

TEST_F(ImportWindow, AlternateBrowseStartsWhereTheBoxPoints)
{
    struct Case {
        const char* typed;
        QString start;
    };
    // An empty box falls back to the log path given as the second argument. A bare drive such as
    // "D:" gets a slash and the file name, a path ending in either kind of slash gets the file
    // name alone, and a path that already names a file is used unchanged.
    const Case cases[] = {
        {"", "/var/log/za/ZALog.txt"},
        {"D:", "D:/ZALog.txt"},
        {"/home/me/logs/", "/home/me/logs/ZALog.txt"},
        {"C:\\Logs\\", "C:\\Logs\\ZALog.txt"},
        {"/home/me/old.txt", "/home/me/old.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlternateBrowseStart(c.typed, "/var/log/za/ZALog.txt"), c.start) << c.typed;

    frmAlternateLog dialog(&main());
    dialog.txtAlternate->setText("D:");
    // The path has to be queued before the click, since the file request is answered while click()
    // is still running.
    Modal::queuePath(home.file("Chosen.txt"));
    dialog.cmdBrowse->click();
    ASSERT_EQ(Modal::asked().size(), 1u);
    const FileRequest& asked = Modal::asked()[0].file;
    EXPECT_EQ(asked.title, "Select Alternate ZA Log");
    EXPECT_EQ(asked.filter, "Text Files (*.txt);;All Files (*)");
    // Just the file name is compared here; the folder part is covered by the table above.
    EXPECT_TRUE(asked.directory.endsWith("ZALog.txt"));
    EXPECT_EQ(dialog.txtAlternate->text(), home.file("Chosen.txt"));
}

TEST_F(ImportWindow, TheAlternateDialogImportsEveryEntryOfTheChosenFile)
{
    // Importing a 12:00:00 entry first sets LastNew later than both entries of the other file.
    // They must be imported all the same, so the alternate import cannot skip entries for being
    // older than LastNew.
    importLog(writeLog(kColumns + Entry("12:00:00")));
    const QString other = writeLog(kColumns + Entry("08:00:00") + Entry("09:00:00"), "Other.txt");
    WriteSetting(keys::AlternateLog, other);
    StoreSetting("EmptyLog", 1);
    StoreSetting("UpdateInterval", 5);
    StoreSetting("AutoUpdate", 1);
    SetUpdateTimer();

    bool timerDuring = true;
    // The script runs while the dialog is open, inside trigger() below, so the scope and the
    // variables it captures must outlive that call.
    DialogScript<frmAlternateLog>::Scope script([&](frmAlternateLog& w) {
        EXPECT_EQ(w.windowTitle(), "Import Alternate ZA Log File");
        EXPECT_EQ(w.txtAlternate->text(), other);
        EXPECT_TRUE(w.chkDelete->isChecked());
        EXPECT_EQ(w.txtAlternate->maxLength(), 255);
        EXPECT_EQ(w.cmdBrowse->toolTip(), "Browse");
        // The timer state is copied out here because it is running again by the time the dialog
        // has closed; an automatic import must not start behind the open dialog.
        timerDuring = main().Timer1->isActive();
        // The box opened ticked, with EmptyLog stored as 1. Clearing it is what keeps the other
        // file on disk.
        w.chkDelete->setChecked(false);
        w.cmdImport->click();
    });
    main().mnuImportAlternate->trigger();
    EXPECT_FALSE(timerDuring);
    EXPECT_TRUE(main().Timer1->isActive());
    EXPECT_EQ(StoredKeys().size(), 3);
    // LastNew still names the 12:00:00 entry: importing 08:00:00 and 09:00:00 afterwards must not
    // move it back.
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 12:00:00");
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(ReadSetting(keys::AlternateLog), other);
    EXPECT_EQ(listed(), 3);
}

TEST_F(ImportWindow, DeleteAfterImportEmptiesOnlyWhenTheLogIsEmptied)
{
    struct Case {
        int emptyLog;
        bool deleteTicked;
        bool fileStays;
    };
    // The file goes only when EmptyLog is 1 and the box is ticked. The second case ticks the box
    // with EmptyLog at 0, and the file stays.
    for (const Case c : {Case{1, true, false}, Case{0, true, true}, Case{1, false, true}}) {
        // The file is written anew in each round, since the first case deletes it.
        const QString other = writeLog(kColumns + Entry("08:00:00"), "Other.txt");
        StoreSetting("EmptyLog", c.emptyLog);
        DialogScript<frmAlternateLog>::Scope script([&](frmAlternateLog& w) {
            w.txtAlternate->setText(other);
            w.chkDelete->setChecked(c.deleteTicked);
            w.cmdImport->click();
        });
        ShowAlternateLogDialog(&main());
        EXPECT_EQ(QFile::exists(other), c.fileStays) << c.emptyLog << c.deleteTicked;
        // The temporary copy must be gone in every case, including those where the log itself is
        // kept.
        EXPECT_FALSE(QFile::exists(TempLogPath(other)));
    }
}

TEST_F(ImportWindow, TheAlternateDialogStaysOpenOnAFileItCannotTake)
{
    const QString empty = writeLog("", "Empty.txt");
    struct Case {
        QString typed;
        QString message;   // empty: nothing is said
    };
    // An empty box is ignored silently, while an empty file gives the bare prefix "Error: " with
    // nothing after it. Reading /dev/zero never reaches an end, so it has to be turned down for
    // what it is and not after an attempt to read it through.
    const Case cases[] = {
        {"", ""},
        {home.file("Missing.txt"), "Error: No such file or directory"},
        {empty, "Error: "},
        {home.folder(), "Error: " + home.folder() + " is a folder, not a file."},
        {"/dev/zero", "Error: /dev/zero is a device or other special file, not a file."},
    };
    for (const Case& c : cases) {
        frmAlternateLog dialog(&main());
        dialog.show();
        dialog.txtAlternate->setText(c.typed);
        // Clearing the record in each round makes entry 0 below the message of this case and not
        // of an earlier one.
        Modal::clear();
        if (!c.message.isEmpty())
            Modal::queueButton(MsgResult::Ok);
        dialog.cmdImport->click();
        EXPECT_TRUE(dialog.isVisible()) << c.typed.toStdString();
        if (c.message.isEmpty())
            EXPECT_TRUE(Modal::asked().empty());
        else
            EXPECT_EQ(Modal::asked().at(0).message.text, c.message);
    }
    // None of the refused paths may leave a trace: no entries are stored, and the path is not
    // remembered for the next opening of the dialog.
    EXPECT_TRUE(StoredKeys().isEmpty());
    EXPECT_EQ(ReadSetting(keys::AlternateLog), "");
}

// --- finding the log at start ---

class FindTheLog : public ImportWindow {
protected:
    // Writes the firewall's own settings as FindLog reads them. EnableLog is text of eight digits:
    // "00000001" stands for logging on and "00000000" for off.
    void firewall(const char* directory, const char* fileName, const char* enableLog)
    {
        cRegReadWrite registry;
        registry.WriteValue(kMiniLogKey, "Directory", directory);
        registry.WriteValue(kMiniLogKey, "Filename", fileName);
        registry.WriteValue(kMiniLogKey, "EnableLog", enableLog);
    }
    // Runs FindLog with the given number of OK answers and returns the message texts in order. An
    // answer left over fails the test, so the number must match the messages expected. Questions
    // with Yes and No need their own queue and call FindLog directly.
    QStringList findLog(int answers)
    {
        Modal::clear();
        for (int i = 0; i < answers; ++i)
            Modal::queueButton(MsgResult::Ok);
        FindLog();
        QStringList texts;
        for (const ModalRecord& r : Modal::asked())
            texts << r.message.text;
        EXPECT_EQ(Modal::pendingAnswers(), 0);
        return texts;
    }
};

// Compared as a whole, so the \r\n breaks count, including the one at the end.
const QString kNotLogging = "ZoneAlarm has not been configured to log alerts to a text file.\r\n"
                            "Kestrel will be of little use without a log file to analyse.\r\n\r\n"
                            "To enable ZoneAlarm logging you need to open the ZA Control Center,\r\n"
                            "select the 'Alerts' tab, and check the box marked 'Log alerts to a text file'\r\n";
// Serves as the complete message when nothing else is known, and as the opening of the longer one
// that adds how to turn on logging.
const QString kNotSet = "The ZoneAlarm log location has not yet been set,\r\nplease set the location in the program options.";

TEST_F(FindTheLog, TheLogsOwnLocationComesFirst)
{
    // The firewall names a different folder from the stored location, so the result shows which of
    // the two wins.
    firewall("/var/za/", "ZALog.txt", "00000001");
    StoreSetting("LogLoc", "/home/me/ZALog.txt");
    EXPECT_TRUE(findLog(0).isEmpty());
    EXPECT_EQ(App().LogLocation, "/home/me/ZALog.txt");
    EXPECT_TRUE(main().mnuImport->isEnabled());
}

TEST_F(FindTheLog, TheFirewallSaysWhereItWrites)
{
    struct Case {
        const char* directory;
        const char* enableLog;
        QString location;
        QStringList told;
    };
    // The folder gives the same location with or without its final slash. With logging off the
    // location is still taken over and Import still enabled; the difference is the added message.
    const Case cases[] = {
        {"/var/za/", "00000001", "/var/za/ZALog.txt", {}},
        {"/var/za", "00000001", "/var/za/ZALog.txt", {}},
        {"/var/za/", "00000000", "/var/za/ZALog.txt", {kNotLogging}},
    };
    for (const Case& c : cases) {
        // Each round stores the location it found, so it has to be removed again or the next round
        // would find it there and never ask the firewall.
        StoreSetting("LogLoc", QVariant());
        firewall(c.directory, "ZALog.txt", c.enableLog);
        // Switched off first, so that finding it on afterwards is the work of FindLog.
        main().mnuImport->setEnabled(false);
        EXPECT_EQ(findLog(c.told.size()), c.told);
        EXPECT_EQ(App().LogLocation, c.location);
        EXPECT_EQ(StoredSetting("LogLoc"), c.location);
        EXPECT_TRUE(main().mnuImport->isEnabled());
        if (!c.told.isEmpty()) {
            EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Information);
        }
    }
}

TEST_F(FindTheLog, NoLocationAnywhereOpensTheOptions)
{
    for (bool entered : {true, false}) {
        // -1 is no page number, so it would show that the options never opened.
        int page = -1;
        DialogScript<frmOptions>::Scope script([&](frmOptions& w) {
            page = w.currentPage();
            // In the second round the script enters nothing and does not press OK, so the location
            // stays empty.
            if (entered) {
                w.txtLogLoc->setText("/home/me/ZALog.txt");
                w.cmdOK->click();
            }
        });
        StoreSetting("LogLoc", QVariant());
        App().LogLocation.clear();
        EXPECT_EQ(findLog(1), QStringList{kNotSet});
        EXPECT_EQ(page, 0);
        // The first round leaves Import enabled, so the second also checks that it is turned off
        // when no location was given.
        EXPECT_EQ(main().mnuImport->isEnabled(), entered);
        EXPECT_EQ(App().LogLocation, entered ? "/home/me/ZALog.txt" : "");
    }
}

// Before asking for a location, the start offers a log the firewall is
// writing on this machine; and when the firewall logs nothing, the message
// says how to turn its logging on (as text, never run).
TEST_F(FindTheLog, ALogTheFirewallWritesIsOfferedFirst)
{
    QTemporaryDir root;
    // Opening a file for writing does not create its folders, so both are made beforehand.
    QDir(root.path()).mkpath(s("var/log"));
    QDir(root.path()).mkpath(s("etc/ufw"));
    const QString ufwLog = root.filePath(s("var/log/ufw.log"));
    QFile log(ufwLog);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("Jan 20 08:00:01 host kernel: [UFW BLOCK] IN=eth0 OUT= MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:08:00 "
              "SRC=203.0.113.42 DST=192.168.1.15 LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=1 PROTO=TCP SPT=40000 DPT=22 WINDOW=1 "
              "RES=0x00 SYN URGP=0\n");
    // Closing flushes the line to disk, so that FindLog can read it from there.
    log.close();
    // Points the search for system logs at the temporary folder, so the result does not depend on
    // what the machine running the test has in its own /var/log.
    qputenv("KESTREL_SYSTEM_ROOT", root.path().toUtf8());

    for (const MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        bool optionsShown = false;
        DialogScript<frmOptions>::Scope script([&](frmOptions& w) {
            optionsShown = true;
            w.cmdCancel->click();
        });
        StoreSetting("LogLoc", QVariant());
        App().LogLocation.clear();
        Modal::clear();
        Modal::queueButton(answer);
        // Yes settles the location with a single answer. No leads on to the message that none is
        // set, which takes an OK, and then to the options.
        if (answer == MsgResult::No)
            Modal::queueButton(MsgResult::Ok);
        FindLog();
        ASSERT_GE(Modal::asked().size(), 1u);
        EXPECT_TRUE(Modal::asked()[0].message.text.contains(ufwLog)) << Modal::asked()[0].message.text.toStdString();
        EXPECT_EQ(Modal::asked()[0].message.buttons, MsgButtons::YesNo);
        EXPECT_EQ(App().LogLocation, answer == MsgResult::Yes ? ufwLog : QString());
        EXPECT_EQ(optionsShown, answer == MsgResult::No);
        EXPECT_EQ(Modal::pendingAnswers(), 0);
    }

    // No log, and ufw set to log nothing: the message says how to turn it on.
    QFile::remove(ufwLog);
    // With the log removed, ufw.conf is the remaining source. LOGLEVEL=off in it is what brings
    // the advice into the message.
    QFile conf(root.filePath(s("etc/ufw/ufw.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("ENABLED=yes\nLOGLEVEL=off\n");
    conf.close();
    DialogScript<frmOptions>::Scope script([](frmOptions& w) { w.cmdCancel->click(); });
    StoreSetting("LogLoc", QVariant());
    App().LogLocation.clear();
    // One answer is enough: the advice is part of the usual message and not a second one.
    const QStringList told = findLog(1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(kNotSet));
    EXPECT_TRUE(told[0].contains(s("sudo ufw logging low"))) << told[0].toStdString();
    // The environment belongs to the whole process and outlasts this test, while the temporary
    // folder is deleted at its end. A path that does not exist keeps later tests from finding a
    // system log.
    qputenv("KESTREL_SYSTEM_ROOT", "/nonexistent/kestrel-test-system-root");
}

// A location that names a folder or a device is said to be one, and the
// Options open for a better one, as when none is set.
TEST_F(FindTheLog, ALocationThatIsNotAFileIsNamedAndTheOptionsOpen)
{
    ASSERT_TRUE(QDir(home.folder()).mkdir("Logs"));
    const QString folder = home.file("Logs");
    struct Case {
        QString location;
        QString told;
    };
    const Case cases[] = {
        {folder, folder + " is a folder, not a file.\r\nPlease set the location of the log file in the program options."},
        {"/dev/null", "/dev/null is a device or other special file, not a file.\r\n"
                      "Please set the location of the log file in the program options."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        bool opened = false;
        DialogScript<frmOptions>::Scope script([&](frmOptions& w) {
            opened = true;
            // This test writes no file at that path. The new location is accepted and Import
            // enabled all the same, so what counts here is that it names neither a folder nor a
            // device.
            w.txtLogLoc->setText(home.file("ZALog.txt"));
            w.cmdOK->click();
        });
        // The location is stored and not just set in App(), since FindLog starts from the stored
        // one.
        StoreSetting("LogLoc", c.location);
        EXPECT_EQ(findLog(1), QStringList{c.told});
        EXPECT_TRUE(opened);
        EXPECT_EQ(App().LogLocation, home.file("ZALog.txt"));
        EXPECT_TRUE(main().mnuImport->isEnabled());
    }
}

// Cancel in the Options keeps the folder: no import from there can succeed,
// so the Import command stays off.
TEST_F(FindTheLog, AFolderKeptAfterCancelLeavesImportOff)
{
    ASSERT_TRUE(QDir(home.folder()).mkdir("Logs"));
    const QString folder = home.file("Logs");
    DialogScript<frmOptions>::Scope script([&](frmOptions& w) { w.cmdCancel->click(); });
    StoreSetting("LogLoc", folder);
    // Off beforehand, so the check is that FindLog does not turn it on for a location that is set
    // but is a folder.
    main().mnuImport->setEnabled(false);
    findLog(1);
    EXPECT_EQ(App().LogLocation, folder);
    EXPECT_FALSE(main().mnuImport->isEnabled());
}

} // namespace
} // namespace kestrel

namespace kestrel {
namespace {

// After each run the status line says what it brought, and whether the
// listing the user chose shows any of it.
class ImportStatusLine : public ImportWindow {
protected:
    // This label is separate from lblStatus[2], which shows "Auto Importing" during a timed run.
    QString statusLine() { return main().lblStatusLine->text(); }
};

TEST_F(ImportStatusLine, SaysWhatEachRunBrought)
{
    // The line between the two entries lacks the fields of an entry, so it goes to the .err file
    // and the run carries on with the entry after it.
    const QString path = writeLog(kColumns + Entry("14:57:00", "1.2.3.4:1025", "2006/11/15") + "FWIN,garbage\r\n"
                                  + Entry("09:12:30", "1.2.3.5:1025", "2006/11/16"));
    App().LogLocation = path;
    main().mnuImport->setEnabled(true);
    importLog(path, 1);
    // The span runs from the earliest to the latest new entry with the seconds dropped: 09:12:30
    // is shown as 09:12.
    EXPECT_EQ(statusLine(), QString::fromUtf8("2 new entries (15 Nov 2006 14:57 \u2013 16 Nov 2006 09:12), "
                                              "1 line set aside in ZALog.txt.err"));

    // The same log again: nothing new, nothing set aside a second time.
    importLog(path, -1);
    EXPECT_EQ(statusLine(), "No new entries");

    // Two of the three entries are known already, so the count and the time describe the third
    // alone. A single entry gives the singular and one time in place of a span.
    writeLog(kColumns + Entry("14:57:00", "1.2.3.4:1025", "2006/11/15") + Entry("09:12:30", "1.2.3.5:1025", "2006/11/16")
             + Entry("10:00:00", "1.2.3.6:1025", "2006/11/16"));
    importLog(path, -1);
    EXPECT_EQ(statusLine(), "1 new entry (16 Nov 2006 10:00)");
}

TEST_F(ImportStatusLine, SaysWhenTheChosenRangeShowsNoneOfTheNewEntries)
{
    // "Today Only" stays chosen; the log's entries are from 2003.
    App().StartingUp = true;
    main().optDateRange[0]->setChecked(true);
    App().StartingUp = false;
    const QString path = writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01"));
    // The entries are stored although the listing stays empty; the message is about the range and
    // does not mean that the import failed.
    EXPECT_EQ(importLog(path, -1), QStringList{"No data to display in current Range"});
    EXPECT_TRUE(main().optDateRange[0]->isChecked());
    // 10:00:00 and 10:00:01 fall in the same minute, so one time is shown for both and not a span
    // with equal ends.
    EXPECT_EQ(statusLine(), "2 new entries (2 Jan 2003 10:00); none of them is in the listing's range");

    // With every entry listed the remark goes.
    App().StartingUp = true;
    main().optDateRange[1]->setChecked(true);
    App().StartingUp = false;
    // The log still holds the two earlier entries, yet the line speaks of 11:30 alone: it
    // describes the latest run and not everything in the listing.
    writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01") + Entry("11:30:00"));
    importLog(path);
    EXPECT_EQ(statusLine(), "1 new entry (2 Jan 2003 11:30)");
}

} // namespace
} // namespace kestrel
