#include "browser/listing.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/log_tables.h"
#include "database/new_db_dialog.h"
#include "database/open_db_dialog.h"
#include "import/db_settings.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"
#include "platform/twips.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/startup.h"
#include "support/older_layout.h"
#include "support/test_env.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Start-up ends by filling the listing, which tells an empty log so, and
// with no firewall log known it says so and opens the Options dialog (left
// with Cancel here). These tests are about start-up, so those are let
// through wherever they come; every other question still has to be
// answered by the test.
class StartUpTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the dialog script and destroyed after it; its
    // constructor also switches Modal to scripted answers and clears what an earlier test left
    // there.
    test::TestHome home;
    DialogScript<frmOptions>::Scope optionsCancelled{[](frmOptions&) {}};

    void SetUp() override
    {
        // The lambda holds this, so TearDown has to put the earlier handler back before the
        // fixture is destroyed.
        m_previous = Modal::setUnansweredHandler([this](const ModalRecord& record) {
            if (letThrough(record))
                return;
            if (m_previous)
                m_previous(record);
        });
    }
    static bool letThrough(const ModalRecord& r)
    {
        return r.kind == ModalRecord::Message && (r.message.text == QLatin1String(NoData) || r.message.text == QLatin1String(NoLogLocation));
    }
    void TearDown() override { Modal::setUnansweredHandler(m_previous); }

    // Questions other than the empty-listing notice.
    static std::vector<ModalRecord> asked()
    {
        // Keeps the order of Modal::asked() but not its positions: with the location notice first
        // and a question second, that question is asked()[0] here and Modal::asked()[1] there.
        std::vector<ModalRecord> out;
        for (const auto& r : Modal::asked())
            if (!letThrough(r))
                out.push_back(r);
        return out;
    }

    static constexpr const char* NoData = "No data to display in current Range";
    static constexpr const char* NoLogLocation =
        "The ZoneAlarm log location has not yet been set,\r\nplease set the location in the program options.";
    std::function<void(const ModalRecord&)> m_previous;

    // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns the session.
    std::unique_ptr<Session> start(const QStringList& args = {})
    {
        auto s = StartUp(args);
        EXPECT_FALSE(s->ended) << "start-up ended with " << s->exitCode;
        return s;
    }
    QString setting(const char* key) { return ReadSetting(key); }
};

// A first run shows every column of the grid, or is as wide as the screen
// lets it be.
void ExpectEveryColumnInView(Main& window)
{
    QCoreApplication::processEvents();
    const int columns = ListingColumnsWidthPixels();
    const QRect room = window.screen()->availableGeometry();
    if (window.frameGeometry().width() < room.width() - 40) {
        EXPECT_GE(window.flxLog->viewport()->width(), columns);
    }
    EXPECT_TRUE(room.contains(window.frameGeometry()));
    EXPECT_GE(App().WinWidth, 9240);
}

TEST_F(StartUpTest, FirstRunCreatesTheDatabaseAndOpensAtDefaults)
{
    auto s = start();
    ASSERT_TRUE(s->window);
    EXPECT_TRUE(QFile::exists(home.file("Kestrel.kdb")));
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_EQ(App().CurrentLog, "Kestrel");
    ExpectEveryColumnInView(*s->window);
    EXPECT_EQ(App().WinHeight, 7680);
    EXPECT_EQ(Listing().SortColumn, 3);
    EXPECT_FALSE(Listing().SortDescending);
    EXPECT_TRUE(s->window->optDateRange[0]->isChecked());
    EXPECT_TRUE(s->window->optMode[0]->isChecked());
    EXPECT_TRUE(s->window->isVisible());
    EXPECT_EQ(s->window->windowTitle(), "Kestrel Analyser V1.01  [Default Log]");
    EXPECT_TRUE(App().PortsRecordset != nullptr);
    EXPECT_FALSE(s->window->mnuImport->isEnabled());
    EXPECT_FALSE(s->window->mnuUpdate->isEnabled());
    EXPECT_FALSE(s->window->mnuEmailReport->isEnabled());
    EXPECT_FALSE(s->window->mnuColourVisible->isVisible());
    EXPECT_TRUE(s->window->isEnabled()) << "busy state must end with start-up";
    EXPECT_TRUE(asked().empty());
    // No firewall log configured: the user is asked to set its location.
    ASSERT_FALSE(Modal::asked().empty());
    EXPECT_EQ(Modal::asked()[0].message.text, NoLogLocation);
}

TEST_F(StartUpTest, WindowSizeSettingsFallBackToDefaults)
{
    SaveSetting("Settings", "MainWinHeight", "0");
    auto s = start();
    EXPECT_EQ(App().WinHeight, 7680);
    ExpectEveryColumnInView(*s->window);
}

// A place saved on another screen (larger, or less scaled) and a size
// larger than this one: the window opens whole on this screen.
TEST_F(StartUpTest, ARestoredPlaceOffTheScreenIsBroughtOntoIt)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        int left, top, width, height;   // pixels, saved as twips
    } cases[] = {
        {"right of the screen", room.right() + 400, 100, 700, 500},
        {"above and left of it", -3000, -2000, 700, 500},
        {"taller and wider than it", 10, 10, room.width() * 2, room.height() * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget probe;
        SaveSetting("Settings", "MainWinLeft", QString::number(PixelsToTwips(c.left, &probe)));
        SaveSetting("Settings", "MainWinTop", QString::number(PixelsToTwips(c.top, &probe)));
        SaveSetting("Settings", "MainWinWidth", QString::number(PixelsToTwips(c.width, &probe)));
        SaveSetting("Settings", "MainWinHeight", QString::number(PixelsToTwips(c.height, &probe)));
        auto s = start();
        ASSERT_TRUE(s->window);
        const QRect frame = s->window->frameGeometry();
        EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        s->window->close();
        s.reset();
        ResetDb();
    }
}

TEST_F(StartUpTest, LogNameOfAVanishedTableFallsBackToTheDefaultLog)
{
    SaveSetting("Settings", "LogName", "qwertyui");
    auto s = start();
    EXPECT_EQ(App().CurrentLog, "Kestrel");
}

TEST_F(StartUpTest, CommandLineSwitchesOnlyExactly)
{
    // A switch counts only when it is the sole argument and matches character for character: the
    // capital, the leading space and a second switch each leave diagnostic mode off.
    const struct {
        QStringList args;
        bool diag;
    } cases[] = {
        {{"-d"}, true},
        {{"-D"}, false},
        {{"-d", "-R"}, false},
        {{"-R", "-d"}, false},
        {{" -d"}, false},
    };
    for (const auto& c : cases) {
        // A home for each pass gives every case its own folder, a fresh database and a cleared
        // list of questions, so asked() below speaks for this case alone. It is declared before
        // the session, which therefore ends first.
        test::TestHome caseHome;
        auto s = StartUp(c.args);
        ASSERT_FALSE(s->ended) << c.args.join(' ').toStdString();
        EXPECT_EQ(App().DiagMode, c.diag) << c.args.join(' ').toStdString();
        // No repair question: -R was never alone on the line here.
        EXPECT_TRUE(asked().empty()) << c.args.join(' ').toStdString();
    }
}

TEST_F(StartUpTest, DiagnosticModeWritesTheStartLines)
{
    auto s = start({"-d"});
    QFile log(DiagnosticLogPath());
    // Opened without QIODevice::Text, which would turn each CR LF into a plain LF and make the
    // searches below fail. The session still exists, so the lines must reach the file without
    // waiting for its end.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const int started = text.indexOf("  Initialise  Kestrel started in diag mode\r\n");
    const int version = text.indexOf("  AppVer:  1.01\r\n");
    const int autoImport = text.indexOf("  Initialise  Begin AutoImport\r\n");
    EXPECT_TRUE(text.startsWith("\r\n"));
    // indexOf gives -1 for a missing line. With started at 0 or more, each later position has to
    // be greater than the one before, so the chain proves that all three lines are there as well
    // as their order.
    EXPECT_GE(started, 0);
    EXPECT_GT(version, started);
    EXPECT_GT(autoImport, version);
    EXPECT_TRUE(text.contains("  LoadSettings  Get colour settings\r\n"));
}

// A database of the older layout (no Settings table yet) started in
// diagnostic mode: the log's client is written once the schema is up to
// date, and the primary log keeps its settings.
TEST_F(StartUpTest, AnOlderLayoutStartsInDiagnosticModeWithItsSettingsMoved)
{
    test::WriteOlderLayoutDatabase(home.file("Kestrel.kdb"));
    // The client is put in the program's settings store; the check below reads it back from the
    // database's own settings, so start-up must have carried it over.
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("Client"), QStringLiteral("ZoneAlarm 2.6"));
    auto s = start({"-d"});
    EXPECT_TRUE(asked().empty()) << asked().front().message.text.toStdString();
    EXPECT_EQ(GetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("Client"), QString()).toString(), QStringLiteral("ZoneAlarm 2.6"));
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("  Client  ZoneAlarm 2.6\r\n")));
}

// File > New Database makes the new log current and shows it in the
// caption; Select Database goes back and lists it.
TEST_F(StartUpTest, NewAndSelectDatabaseChangeTheCurrentLogAndTheCaption)
{
    auto s = start();
    Main& main = *s->window;
    {
        // The script has to be in place before the menu action, since trigger() brings up the
        // dialog and the checks after it need the dialog finished. The block ends this script
        // before the next one is made.
        DialogScript<frmNewDB>::Scope script([](frmNewDB& w) {
            QTest::keyClicks(w.txtDesc, QStringLiteral("Laptop"));
            w.cmdAction->click();
        });
        main.mnuNewDB->trigger();
    }
    EXPECT_NE(App().CurrentLog, QStringLiteral("Kestrel"));
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral("[Laptop]"))) << main.windowTitle().toStdString();

    {
        DialogScript<frmOpenDB>::Scope script([](frmOpenDB& w) {
            w.listDatabases->setCurrentItem(w.listDatabases->findItems(QStringLiteral("Default Log"), Qt::MatchExactly).front());
            w.cmdOpen->click();
        });
        main.mnuOpenDB->trigger();
    }
    EXPECT_EQ(App().CurrentLog, QStringLiteral("Kestrel"));
    EXPECT_TRUE(main.windowTitle().endsWith(QStringLiteral("[Default Log]"))) << main.windowTitle().toStdString();
    EXPECT_TRUE(asked().empty());
}

TEST_F(StartUpTest, SecondInstanceInTheSameFolderEndsSilently)
{
    // Must stay alive across the second call: it is the running instance the second one has to
    // notice. start() is not used for the second, as it would report the end as a failure.
    auto first = start();
    auto second = StartUp({});
    EXPECT_TRUE(second->ended);
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_FALSE(second->window);
    EXPECT_TRUE(asked().empty());
}

TEST_F(StartUpTest, CloseSavesAndNextStartRestores)
{
    {
        auto s = start();
        Main* m = s->window.get();
        Listing().SortColumn = 5;
        Listing().SortDescending = true;
        m->optDateRange[3]->setChecked(true);
        m->lblDays->setText("7");
        m->flxLog->setColWidth(5, 2000);
        m->close();
    }
    EXPECT_EQ(setting("Sort"), "5");
    EXPECT_EQ(setting("Descend"), "True");
    EXPECT_EQ(setting("Range"), "3");
    EXPECT_EQ(setting("Days"), "7");
    EXPECT_EQ(setting("LogName"), "Kestrel");
    EXPECT_EQ(setting("ColWidths").split(',').size(), 10);
    // Grid column 5 is the fourth of the ten saved widths, so a position in this list is not the
    // grid's column number.
    EXPECT_EQ(setting("ColWidths").split(',').at(3), "2000");
    EXPECT_EQ(setting("LogFont").split('|').size(), 6);

    // Drops the first run's database object before the second start; home is the same, so the file
    // and the settings are those the first run left.
    ResetDb();
    App().ProgramFolder = home.folder();
    auto s = start();
    EXPECT_EQ(Listing().SortColumn, 5);
    EXPECT_TRUE(Listing().SortDescending);
    EXPECT_TRUE(s->window->optDateRange[3]->isChecked());
    EXPECT_EQ(s->window->lblDays->text(), "7");
    EXPECT_TRUE(s->window->cmdRefresh[1]->isEnabled());
    EXPECT_FALSE(s->window->cmdRefresh[0]->isEnabled());
}

TEST_F(StartUpTest, ClosingMaximisedKeepsTheSavedNormalGeometry)
{
    SaveSetting("Settings", "MainWinHeight", "8000");
    SaveSetting("Settings", "MainWinWidth", "10000");
    SaveSetting("Settings", "MainWinTop", "300");
    SaveSetting("Settings", "MainWinLeft", "450");
    auto s = start();
    s->window->showMaximized();
    QTest::qWait(20);
    s->window->close();
    // Compared as text, so a trip through pixels would show: at 15 twips to the pixel 10000 is
    // 666.67 pixels, and 667 pixels would come back as 10005.
    EXPECT_EQ(setting("MainWinHeight"), "8000");
    EXPECT_EQ(setting("MainWinWidth"), "10000");
    EXPECT_EQ(setting("MainWinTop"), "300");
    EXPECT_EQ(setting("MainWinLeft"), "450");
}

TEST_F(StartUpTest, MinimumSizeAndColourKeyInReportMode)
{
    auto s = start();
    Main* m = s->window.get();
    m->resize(TwipsToPixels(5000, m), TwipsToPixels(3000, m));
    // Both sizes asked for are below the minimum. One pixel is allowed for rounding between twips
    // and pixels: at 15 twips to the pixel the width may be 9225.
    EXPECT_GE(PixelsToTwips(m->width(), m), 9240 - TwipsPerPixel(m));
    EXPECT_GE(PixelsToTwips(m->height(), m), 4100 - TwipsPerPixel(m));

    m->optMode[1]->click();
    m->resize(TwipsToPixels(12000, m), TwipsToPixels(7680, m));
    EXPECT_TRUE(m->fraColourKey->isHidden());
    // In this mode the key is hidden at 12000 twips and shown past 12390; the extra pixel keeps
    // rounding from landing short of the limit.
    m->resize(TwipsToPixels(12390, m) + 1, TwipsToPixels(7680, m));
    EXPECT_FALSE(m->fraColourKey->isHidden());
    m->optMode[0]->click();
    m->resize(TwipsToPixels(9300, m), TwipsToPixels(7680, m));
    EXPECT_FALSE(m->fraColourKey->isHidden());
}

TEST_F(StartUpTest, PortUpdateCommandFollowsTheUpdateFile)
{
    QFile::copy(test::BuiltDefPorts(), home.file("pdupdate.dat"));
    auto s = start();
    EXPECT_TRUE(s->window->mnuUpdate->isEnabled());
}

TEST_F(StartUpTest, ColouringSettingDisablesTheKeyLabels)
{
    SaveSetting("Settings", "Colour", "1");
    SaveSetting("Settings", "Colour2", "255");
    auto s = start();
    EXPECT_FALSE(App().ColouringOn);
    EXPECT_FALSE(s->window->lblColour[0]->isEnabled());
    EXPECT_EQ(App().GroupColours[2], 255u);
    // Slot 7 is the Allowed group's; slot 8 keeps the Outgoing default.
    EXPECT_EQ(App().GroupColours[7], kDefaultGroupColours[7]);
    EXPECT_EQ(App().GroupNames[7], "Allowed");
    EXPECT_EQ(App().GroupColours[8], 6553600u);
    EXPECT_EQ(App().GroupNames[8], "Outgoing");
    EXPECT_EQ(s->window->lblColour[2]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(StartUpTest, OldFileNameIsRenamed)
{
    {
        // A real database under the old name, since start-up goes on to open it after renaming.
        // The block ends db before that, so two objects do not hold the file at once.
        CDataAccess db;
        db.CreateLog(home.file("Kestrel.kdo"));
        ASSERT_TRUE(db.LogLoaded());
    }
    auto s = start();
    EXPECT_TRUE(QFile::exists(home.file("Kestrel.kdb")));
    EXPECT_FALSE(QFile::exists(home.file("Kestrel.kdo")));
}

TEST_F(StartUpTest, OldAndNewFileTogetherEndTheProgramAfterTheMessage)
{
    home.writeFile("Kestrel.kdo", "old");
    home.writeFile("Kestrel.kdb", "new");
    Modal::queueButton(MsgResult::Ok);
    auto s = StartUp({});
    EXPECT_TRUE(s->ended);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_TRUE(Modal::asked()[0].message.text.startsWith("Kestrel needs to rename your database file from Kestrel.kdo to Kestrel.kdb"));
}

TEST_F(StartUpTest, RepairWithoutAFileAsksToContinueThenCreates)
{
    Modal::queueButton(MsgResult::Yes);   // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);    // Repair unsuccessful!
    Modal::queueButton(MsgResult::Yes);   // continue trying to load?
    auto s = start({"-R"});
    // The filtered list is needed, as this start goes through and also brings up the location
    // notice.
    ASSERT_EQ(asked().size(), 3u);
    EXPECT_EQ(asked()[0].message.text, "Attempt database repair?");
    EXPECT_TRUE(asked()[1].message.text.startsWith("Repair unsuccessful!"));
    EXPECT_EQ(asked()[2].message.defaultButton, 1);
    EXPECT_TRUE(Db().LogLoaded());
}

TEST_F(StartUpTest, RefusedRepairQuestionEndsTheProgram)
{
    Modal::queueButton(MsgResult::No);    // Attempt database repair?
    Modal::queueButton(MsgResult::No);    // continue trying to load?
    auto s = StartUp({"-R"});
    EXPECT_TRUE(s->ended);
    // The file is created only after the user agrees to go on, so refusing leaves the folder
    // without one.
    EXPECT_FALSE(QFile::exists(home.file("Kestrel.kdb")));
}

TEST_F(StartUpTest, UnreadableDatabaseOffersARepair)
{
    home.writeFile("Kestrel.kdb", QByteArray(8192, 'x'));
    Modal::queueButton(MsgResult::Ok);    // Error opening database file
    Modal::queueButton(MsgResult::No);    // attempt a repair?
    auto s = StartUp({});
    EXPECT_TRUE(s->ended);
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_TRUE(Modal::asked()[0].message.text.startsWith("Error opening database file\r\n"));
    EXPECT_TRUE(Modal::asked()[1].message.text.startsWith("Kestrel has encountered a problem opening it's database,"));
    // The user may only send the log: the reason the file would not open
    // has to be in it.
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Start-up was not given -d, so this line has to be logged outside diagnostic mode as well.
    EXPECT_TRUE(log.readAll().contains("  OpenLog  Error opening database file\r\n"));
}

// The check at open reads a few pages; a damaged page that start-up itself
// reads (here the upgrade of a file made before the log table had its rule
// and detail fields, which goes through every row) used to end the program
// after its message. Now the repair is offered, the start goes on with the
// rows saved, and nothing is asked again once the program is idle.
TEST_F(StartUpTest, DamageThatStartUpMeetsIsOfferedTheRepairAndTheStartGoesOn)
{
    {
        CDataAccess db;
        db.CreateLog(home.file("Kestrel.kdb"));
        ASSERT_TRUE(db.LogLoaded());
        SqliteDb& c = db.connection();
        c.exec(QStringLiteral("ALTER TABLE Kestrel DROP COLUMN Rule; ALTER TABLE Kestrel DROP COLUMN Detail"));
        Transaction t(c);
        Statement insert = c.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) VALUES ('FWIN', ?, '10:00:00', ?, "
            "'192.168.0.1')"));
        for (int i = 0; i < 20000; ++i) {
            insert.bind(1, QStringLiteral("2003-02-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            insert.bind(2, QStringLiteral("10.9.%1.%2").arg(i / 256 % 256).arg(i % 256));
            insert.run();
        }
        insert = Statement();
        t.commit();
        Statement page = c.prepare(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name = 'Kestrel' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5"));
        ASSERT_TRUE(page.step());
        const qint64 number = page.columnInt(0);
        page = Statement();
        db.CloseLog();
        QFile f(home.file("Kestrel.kdb"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((number - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    Modal::queueButton(MsgResult::Ok);  // database disk image is malformed
    Modal::queueButton(MsgResult::Yes); // ... attempt a repair on this database?
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // the rows saved
    auto s = start();
    ASSERT_EQ(asked().size(), 4u);
    EXPECT_TRUE(asked()[0].message.text.contains("database disk image is malformed")) << asked()[0].message.text.toStdString();
    EXPECT_TRUE(asked()[1].message.text.startsWith("Kestrel has encountered a problem opening it's database"));
    EXPECT_EQ(asked()[2].message.text, "Attempt database repair?");
    EXPECT_TRUE(asked()[3].message.text.contains(QRegularExpression(QStringLiteral("Kestrel: 19,[\\d,]+ rows saved"))))
        << asked()[3].message.text.toStdString();
    ASSERT_TRUE(Db().LogLoaded());
    EXPECT_TRUE(Db().FieldExists(QStringLiteral("Kestrel"), QStringLiteral("Rule")));
    // The failure's own offer, once idle, has been answered by the repair.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(asked().size(), 4u);
}

} // namespace
