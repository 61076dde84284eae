// The Tools menu's Compact and Repair Database in the running window, and
// the repair offered when a failure says the database file is damaged.
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "browser/listing.h"
#include "browser/listing_state.h"
#include "core/dialog_script.h"
#include "database/data_access.h"
#include "database/about_stats.h"
#include "database/maintenance_lock.h"
#include "platform/date_picker.h"
#include "platform/sqlite_db.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/startup.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QAction>
#include <QFile>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class MaintenanceMenuTest : public ::testing::Test {
protected:
    test::TestHome home;
    DialogScript<frmOptions>::Scope optionsCancelled{[](frmOptions&) {}};
    std::unique_ptr<Session> session;

    void SetUp() override
    {
        // Start-up's own notices (empty listing, no firewall log) pass.
        Modal::setUnansweredHandler([](const ModalRecord&) {});
        session = StartUp({});
        ASSERT_FALSE(session->ended);
        Modal::clear();
    }
    void TearDown() override
    {
        session.reset();
        Modal::setUnansweredHandler({});
    }

    // The program idle in its main loop for a moment, as after an event.
    static void idleInMainLoop()
    {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The program in its main loop until `done` holds (a fill and what
    // follows it take several turns of the loop), at most ten seconds.
    static bool idleInMainLoopUntil(const std::function<bool()>& done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return done();
    }

    static QStringList texts()
    {
        QStringList out;
        for (const ModalRecord& r : Modal::asked())
            out << r.message.text;
        return out;
    }
};

TEST_F(MaintenanceMenuTest, CompactShowsTheSizesAndRefusesWhileAnotherMaintains)
{
    Modal::queueButton(MsgResult::Ok);
    session->window->mnuCompact->trigger();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].startsWith("The database has been compacted\r\nBefore: ")) << texts()[0].toStdString();
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_TRUE(session->window->isEnabled());

    const LockAttempt other = TakeMaintenanceLock(App().DatabasePath);
    ASSERT_TRUE(other.taken());
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    session->window->mnuCompact->trigger();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].contains("being purged, compacted or repaired"));
    EXPECT_TRUE(Db().LogLoaded());
}

// A listing that fails on a damaged page used to fail the same way at every
// step: now the repair is offered, once, when the failing step has ended.
TEST_F(MaintenanceMenuTest, DamagedFileReportedLaterIsOfferedTheRepairOnce)
{
    Modal::queueButton(MsgResult::Ok);
    Modal::queueButton(MsgResult::Ok);
    ReportError(QStringLiteral("FillLog"), QStringLiteral("database disk image is malformed"));
    ReportError(QStringLiteral("FillLog"), QStringLiteral("database disk image is malformed"));
    EXPECT_EQ(texts().size(), 2); // not while the failing step runs
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // Database Repair Successful!
    QTest::qWait(50); // events handled inside a running step offer nothing
    EXPECT_EQ(texts().size(), 2);
    idleInMainLoop();
    ASSERT_EQ(texts().size(), 4);
    EXPECT_EQ(texts()[2], "Attempt database repair?");
    EXPECT_EQ(texts()[3], "Database Repair Successful!");
    EXPECT_TRUE(Db().LogLoaded());

    // Any other failure offers nothing.
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    ReportError(QStringLiteral("FillLog"), QStringLiteral("no such column: Foo"));
    idleInMainLoop();
    EXPECT_EQ(texts().size(), 1);
}

// A count over a damaged page comes back empty without a message of its
// own: the window checks the file, says what the check found, and offers
// the repair, which saves the rows.
TEST_F(MaintenanceMenuTest, CountThatComesBackEmptyIsCheckedAndOfferedTheRepair)
{
    SqliteDb& db = Db().connection();
    {
        Transaction t(db);
        Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) VALUES ('FWIN', ?, '10:00:00', ?, "
            "'192.168.0.1')"));
        for (int i = 0; i < 20000; ++i) {
            insert.bind(1, QStringLiteral("2003-02-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            insert.bind(2, QStringLiteral("10.9.%1.%2").arg(i / 256 % 256).arg(i % 256));
            insert.run();
        }
        insert = Statement();
        t.commit();
    }
    qint64 page = 0;
    {
        Statement st = db.prepare(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name = 'Kestrel_DateIdx' AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 5"));
        ASSERT_TRUE(st.step());
        page = st.columnInt(0);
    }
    const QString path = App().DatabasePath;
    Db().CloseLog();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((page - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    Db().OpenLog(path);
    ASSERT_TRUE(Db().LogLoaded());

    const AboutStatistics stats = ReadAboutStatistics(Db().connection(), QStringLiteral("Kestrel"), App().ProgramFolder);
    EXPECT_FALSE(stats.logEntries.has_value());
    EXPECT_TRUE(texts().isEmpty()); // nothing while the reading step runs
    Modal::queueButton(MsgResult::Ok);  // what the check found
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // the rows saved
    idleInMainLoop();
    ASSERT_EQ(texts().size(), 3);
    EXPECT_TRUE(texts()[0].startsWith("Kestrel's database file is damaged: a read ended early")) << texts()[0].toStdString();
    EXPECT_GT(texts()[0].count("\r\n"), 1) << "the check's findings are shown";
    EXPECT_EQ(texts()[1], "Attempt database repair?");
    EXPECT_TRUE(texts()[2].contains("Kestrel: 20,000 rows saved")) << texts()[2].toStdString();
    ASSERT_TRUE(Db().LogLoaded());
    EXPECT_EQ(ReadAboutStatistics(Db().connection(), QStringLiteral("Kestrel"), App().ProgramFolder).logEntries, 20000);
}

// One key of the date index raised above the keys after it ends a date
// range's read early, and the engine says nothing: once the fill is done the
// window checks the read against the table's own count, shows what the
// engine's check finds and offers the repair, after which the range is
// listed whole.
TEST_F(MaintenanceMenuTest, ListingCutShortByAnIndexKeyIsCheckedAndOfferedTheRepair)
{
    constexpr int Entries = 8000;   // below the question about many entries
    {
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) VALUES ('FWIN', ?, '10:00:00', ?, "
            "'192.168.0.1')"));
        for (int i = 0; i < Entries; ++i) {
            insert.bind(1, QStringLiteral("2003-02-%1").arg(1 + i * 28 / Entries, 2, 10, QLatin1Char('0')));
            insert.bind(2, QStringLiteral("10.9.%1.%2").arg(i / 256 % 256).arg(i % 256));
            insert.run();
        }
        insert = Statement();
        t.commit();
    }
    const QString path = App().DatabasePath;
    const QString sound = home.file("sound.kdb");
    Db().CloseLog();
    ASSERT_TRUE(QFile::rename(path, sound));
    test::WriteDamagedCopy(sound, path, test::RaiseIndexKey(sound, QStringLiteral("Kestrel_DateIdx")));
    Db().OpenLog(path);
    ASSERT_TRUE(Db().LogLoaded());

    Main& w = *session->window;
    w.optDateRange[2]->click();
    w.dtFrom->setDate(QDate(2003, 2, 1));
    w.dtTo->setDate(QDate(2003, 2, 28));
    Modal::queueButton(MsgResult::Ok);  // what the check found
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // the rows saved
    w.cmdRefresh[0]->click();
    EXPECT_TRUE(texts().isEmpty()) << "the first screen comes before any check";
    EXPECT_TRUE(idleInMainLoopUntil([] { return texts().size() >= 3; })) << texts().join(" | ").toStdString();
    ASSERT_EQ(texts().size(), 3) << texts().join(" | ").toStdString();
    EXPECT_TRUE(texts()[0].startsWith("Kestrel's database file is damaged: a read ended early")) << texts()[0].toStdString();
    EXPECT_TRUE(texts()[0].contains("missing from index Kestrel_DateIdx")) << texts()[0].toStdString();
    EXPECT_EQ(texts()[1], "Attempt database repair?");
    EXPECT_TRUE(texts()[2].startsWith("Database Repair Successful!")) << texts()[2].toStdString();
    ASSERT_TRUE(Db().LogLoaded());
    FinishListingFill();
    EXPECT_EQ(Listing().RecordCount, Entries);
    idleInMainLoop();
    EXPECT_EQ(texts().size(), 3) << "the repaired file's listing passes its check";
}

// A key of the address cache's index raised: the grid's host names past it
// come through the joins as none, without an error. After the fill the
// window walks the address indexes in order, and offers the repair.
TEST_F(MaintenanceMenuTest, HostNamesThroughADamagedAddressIndexAreCheckedAndOfferedTheRepair)
{
    {
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement entry = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) VALUES ('FWIN', '2003-02-01', '10:00:00', ?, "
            "'192.168.0.1')"));
        Statement cache = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES (?, ?)"));
        for (int i = 0; i < 20000; ++i) {
            const QString address = QStringLiteral("10.%1.%2.%3").arg(i % 7).arg(i / 256 % 256).arg(i % 256);
            cache.bind(1, address);
            cache.bind(2, QStringLiteral("host-%1.example").arg(i));
            cache.run();
            if (i % 10 == 0) {
                entry.bind(1, address);
                entry.run();
            }
        }
        entry = Statement();
        cache = Statement();
        t.commit();
    }
    const QString path = App().DatabasePath;
    const QString sound = home.file("sound.kdb");
    Db().CloseLog();
    ASSERT_TRUE(QFile::rename(path, sound));
    test::WriteDamagedCopy(sound, path, test::RaiseIndexKey(sound, QStringLiteral("IPLookup_IPIdx")));
    Db().OpenLog(path);
    ASSERT_TRUE(Db().LogLoaded());

    Modal::queueButton(MsgResult::Ok);  // what the check found
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // the rows saved
    session->window->optDateRange[1]->click();   // every entry
    EXPECT_TRUE(idleInMainLoopUntil([] { return texts().size() >= 3; })) << texts().join(" | ").toStdString();
    ASSERT_EQ(texts().size(), 3) << texts().join(" | ").toStdString();
    EXPECT_TRUE(texts()[0].contains("missing from index IPLookup_IPIdx")) << texts()[0].toStdString();
    EXPECT_EQ(texts()[1], "Attempt database repair?");
    EXPECT_TRUE(texts()[2].contains("IPLookup: 20,000 rows saved")) << texts()[2].toStdString();
}

} // namespace
