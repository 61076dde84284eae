// Compaction and repair of the shared database as the menu commands run
// them: the engine's work on a real file, and the window's messages.
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/maintenance.h"
#include "database/maintenance_commands.h"
#include "database/maintenance_lock.h"
#include "database/import_lock.h"
#include "platform/modal.h"
#include "core/helpers.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel {
namespace {

// The texts stand in the order the boxes appeared, so an index means a step in the dialogue and
// back() is the latest message.
QStringList askedTexts()
{
    QStringList texts;
    for (const ModalRecord& record : Modal::asked())
        texts << record.message.text;
    return texts;
}

class MaintenanceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().setFailureHandler(ShowDataAccessFailure);
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        // Gives the commands an open recordset to deal with: the tests expect it null after a
        // failed compaction and usable after a successful one.
        App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    }

    // Rows that are then deleted leave free pages for a compaction to drop.
    void growAndShrink()
    {
        // Three fields of 250 characters in 2000 rows make about 1.5 MB, enough for the file to
        // shrink visibly.
        const QString padding = QStringLiteral("x").repeated(250);
        Transaction transaction(Db().connection());
        Statement insert = Db().connection().prepare(
            QStringLiteral("INSERT INTO Kestrel (Type, [Date], Source, Destination) VALUES (?, '2003-01-01', ?, ?)"));
        for (int i = 0; i < 2000; ++i) {
            // Parameters count from 1 and fill Type, Source and Destination; the date is a literal
            // in the statement.
            for (int column = 1; column <= 3; ++column)
                insert.bind(column, padding);
            insert.run();
        }
        // Releases the insert before the commit and the DELETE that follows.
        insert = Statement();
        transaction.commit();
        // SQLite has no "DELETE *" form, so this has to go through ExecuteCommand and not straight
        // to the connection.
        ASSERT_TRUE(Db().ExecuteCommand(QStringLiteral("DELETE * FROM Kestrel")));
    }

    QString tempPath() const { return home.file(QStringLiteral("Kestrel.~bk")); }

    // Log entries enough to fill many pages.
    void addEntries(int count)
    {
        // One transaction for the whole batch, since committing tens of thousands of rows one by
        // one would be very slow.
        Transaction transaction(Db().connection());
        Statement insert = Db().connection().prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination, DestPort) VALUES ('FWIN', ?, "
            "'10:11:12', ?, '192.168.0.2', ?)"));
        for (int i = 0; i < count; ++i) {
            // The day runs from 01 to 28 and starts over, so entry 27 gets day 28 and entry 28
            // gets day 01.
            insert.bind(1, QStringLiteral("2003-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            // Entry 300 ends in 1 and 44. The pairs repeat only after 65536 entries, more than any
            // test here adds.
            insert.bind(2, QStringLiteral("10.3.%1.%2").arg(i / 256 % 256).arg(i % 256));
            insert.bind(3, 1000 + i % 5000);
            insert.run();
        }
        insert = Statement();
        transaction.commit();
    }

    qint64 count(const QString& table)
    {
        // A separate connection, so rows can be counted while the shared database is closed.
        SqliteDb db;
        db.open(App().DatabasePath, false);
        Statement st = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
        return st.step() ? st.columnInt(0) : -1;
    }

    // Overwrites one page of the (closed) file with noise.
    void damagePageOf(const QString& object, const QString& pageType, std::size_t which)
    {
        qint64 page = 0;
        {
            // The inner block closes this connection before the bytes are overwritten below.
            SqliteDb db;
            db.open(App().DatabasePath, false);
            // dbstat has a row for each page of a table or index. `which` counts from 0 in page
            // order, so 40 picks the 41st matching page.
            Statement st = db.prepare(QStringLiteral(
                "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno LIMIT 1 OFFSET ?"));
            st.bind(1, object);
            st.bind(2, pageType);
            st.bind(3, qint64(which));
            ASSERT_TRUE(st.step());
            page = st.columnInt(0);
        }
        QFile f(App().DatabasePath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, so page 3 begins at byte 8192. This relies on a page size
        // of 4096.
        ASSERT_TRUE(f.seek((page - 1) * 4096));
        QByteArray noise(4096, 0);
        // The same pattern on every run. It begins with 11, which is not one of SQLite's b-tree
        // page types, so the page cannot pass for a valid one.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char(i * 37 + 11);
        f.write(noise);
    }

    // What a run killed with the database open leaves behind.
    void leaveOpenMarker()
    {
        QFile marker(App().DatabasePath + ".open");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    test::TestHome home;
};

TEST_F(MaintenanceCommandsTest, CompactionShowsWholeKilobytesAndLeavesNoCopyBehind)
{
    growAndShrink();
    // Taken after the rows are deleted: SQLite keeps the freed pages in the file, so this is still
    // the grown size.
    const qint64 before = QFileInfo(App().DatabasePath).size();
    Modal::queueButton(MsgResult::Ok);
    CompactDB(App().DatabasePath, true);

    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    EXPECT_EQ(msg.title, "Information");
    EXPECT_EQ(msg.icon, MsgIcon::Information);
    const QRegularExpressionMatch sizes =
        QRegularExpression(QStringLiteral("^The database has been compacted\r\nBefore: (\\d+)Kb    After: (\\d+)Kb$"))
            .match(msg.text);
    ASSERT_TRUE(sizes.hasMatch()) << msg.text.toStdString();
    // The message gives the size in units of 1024 bytes, rounded to the nearest: 1,638,400 bytes
    // read as 1600Kb.
    EXPECT_EQ(sizes.captured(1).toLongLong(), qRound64(double(before) / 1024.0));
    EXPECT_LT(sizes.captured(2).toLongLong(), sizes.captured(1).toLongLong());

    EXPECT_FALSE(QFileInfo::exists(tempPath()));
    EXPECT_FALSE(QFileInfo::exists(App().DatabasePath + ".old"));
    // A successful compaction opens the database again and renews the recordset, so the rest of
    // the program can go on.
    EXPECT_TRUE(Db().LogLoaded());
    ASSERT_NE(App().PortsRecordset, nullptr);
    EXPECT_GT(App().PortsRecordset->recordCount(), 0);
}

// The purge compacts without a message.
TEST_F(MaintenanceCommandsTest, CompactionWithoutResultIsQuiet)
{
    // No answer is queued, because with false a success raises no box; the database is still open
    // afterwards.
    CompactDB(App().DatabasePath, false);
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_TRUE(Db().LogLoaded());
}

TEST_F(MaintenanceCommandsTest, FailedCompactionKeepsTheFileAndLeavesTheDatabaseClosed)
{
    // A folder in the temporary copy's place cannot be removed as a file.
    ASSERT_TRUE(QDir(home.folder()).mkdir(QStringLiteral("Kestrel.~bk")));
    const qint64 size = QFileInfo(App().DatabasePath).size();
    Modal::queueButton(MsgResult::Ok);
    CompactDB(App().DatabasePath, true);

    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    // Only the start is compared, since the error number and its text depend on the system.
    EXPECT_TRUE(msg.text.startsWith("An error occured whilst compacting the database!\rError number: "));
    EXPECT_EQ(msg.title, "Error");
    EXPECT_EQ(msg.icon, MsgIcon::Exclamation);
    // Unlike a success, a failure leaves the database closed and the recordset null, while the
    // file keeps its size.
    EXPECT_FALSE(Db().LogLoaded());
    EXPECT_EQ(App().PortsRecordset, nullptr);
    EXPECT_EQ(QFileInfo(App().DatabasePath).size(), size);
    // The failure is also written to the diagnostic log, under the name of the command.
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("  Compact DB  An error occured whilst compacting the database!"));
}

TEST_F(MaintenanceCommandsTest, RepairFromTheMenuReopensTheDatabase)
{
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // Database Repair Successful!
    EXPECT_TRUE(RepairDB(false));
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[1].message.text, "Database Repair Successful!");
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_NE(App().PortsRecordset, nullptr);
}

TEST_F(MaintenanceCommandsTest, RefusedRepairTouchesNothing)
{
    Modal::queueButton(MsgResult::No);
    EXPECT_FALSE(RepairDB(false));
    // After No, the database and the recordset that were open before are still there.
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_NE(App().PortsRecordset, nullptr);
}

// Damage in the middle of the file of a run that ended without closing it
// no longer opens without a word: the thorough check at open finds it and
// the repair is offered.
TEST_F(MaintenanceCommandsTest, DamageFoundAtOpenIsOfferedTheRepair)
{
    addEntries(20000);
    CloseSharedDatabase();
    damagePageOf(QStringLiteral("Kestrel"), QStringLiteral("leaf"), 40);
    leaveOpenMarker();

    Modal::queueButton(MsgResult::Yes); // ... attempt a repair on this database?
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);
    ASSERT_TRUE(OpenWithRepair(App().DatabasePath));
    const QStringList texts = askedTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("Kestrel has encountered a problem opening it's database,"));
    // Rows saved per table, and the loss said.
    EXPECT_TRUE(texts[2].startsWith("The database has been repaired, but not every row could be saved."));
    EXPECT_TRUE(texts[2].contains(QRegularExpression(QStringLiteral("\\r\\nKestrel: [\\d,.]+ rows saved, [\\d,.]+ lost\\r\\n"))))
        << texts[2].toStdString();
    EXPECT_TRUE(texts[2].contains("Ports: "));
    EXPECT_EQ(Modal::asked()[2].message.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_GT(count(QStringLiteral("Kestrel")), 19000);
    EXPECT_TRUE(QFileInfo::exists(App().DatabasePath + ".damaged"));
}

TEST_F(MaintenanceCommandsTest, DamageFoundAtOpenEndsTheProgramWhenTheRepairIsDeclined)
{
    addEntries(5000);
    CloseSharedDatabase();
    damagePageOf(QStringLiteral("Kestrel"), QStringLiteral("leaf"), 3);
    leaveOpenMarker();
    Modal::queueButton(MsgResult::No);
    EXPECT_FALSE(OpenWithRepair(App().DatabasePath));
    EXPECT_FALSE(Db().LogLoaded());
}

// After a clean close, opening reads a few pages whatever the file's size:
// a damaged leaf is left for the first read to find, while damage to the
// header, the list of tables or a root page is still found at open. After a
// run that did not close the file, every interior page is looked at.
TEST_F(MaintenanceCommandsTest, OpenChecksWhatTheLastRunLeaves)
{
    struct Case {
        const char* name;
        const char* object;
        const char* pageType;
        bool uncleanClose;
        bool foundAtOpen;
        std::vector<MsgResult> answers; // the engine's own failure to open comes first
    };
    const Case cases[] = {
        {"leaf after a clean close", "Kestrel", "leaf", false, false, {}},
        {"leaf after a killed run", "Kestrel", "leaf", true, true, {MsgResult::No}},
        {"root after a clean close", "Kestrel", "internal", false, true, {MsgResult::No}},
        {"list of tables after a clean close", "sqlite_schema", "leaf", false, true, {MsgResult::Ok, MsgResult::No}},
    };
    addEntries(20000);
    CloseSharedDatabase();
    const QString sound = home.file("sound.kdb");
    ASSERT_TRUE(QFile::copy(App().DatabasePath, sound));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(App().DatabasePath);
        ASSERT_TRUE(QFile::copy(sound, App().DatabasePath));
        // The root of the log table is its first interior page.
        damagePageOf(QString::fromLatin1(c.object), QString::fromLatin1(c.pageType), 0);
        QFile::remove(App().DatabasePath + ".open");
        if (c.uncleanClose)
            leaveOpenMarker();
        Modal::clear();
        for (MsgResult answer : c.answers)
            Modal::queueButton(answer);
        EXPECT_EQ(OpenWithRepair(App().DatabasePath), !c.foundAtOpen);
        ASSERT_EQ(Modal::asked().size(), c.answers.size());
        if (c.foundAtOpen) {
            EXPECT_TRUE(askedTexts().back().startsWith("Kestrel has encountered a problem opening it's database,"));
        }
        // A run with the file open claims it: its marker is not the mark
        // of an unclean end while the claim lasts.
        if (!c.foundAtOpen) {
            EXPECT_TRUE(QFileInfo::exists(App().DatabasePath + ".open"));
            EXPECT_FALSE(LastRunEndedUncleanly(App().DatabasePath));
        }
        CloseSharedDatabase();
        ReleaseOpenDatabase();
        EXPECT_FALSE(QFileInfo::exists(App().DatabasePath + ".open")) << "a clean close leaves no marker";
    }
}

// The truncated file used to come back with no rows at all.
TEST_F(MaintenanceCommandsTest, RepairOfATruncatedFileSavesTheRowsBeforeTheCut)
{
    addEntries(20000);
    CloseSharedDatabase();
    // Whole-number arithmetic from left to right: a file of 410 pages gives 1230 / 4, so 307 pages
    // are kept.
    const qint64 pagesKept = QFileInfo(App().DatabasePath).size() / 4096 * 3 / 4;
    // Every row on a log page before the cut, by the engine's own page map.
    qint64 rowsBeforeCut = 0;
    {
        SqliteDb db;
        db.open(App().DatabasePath, false);
        // In a table's leaf pages each cell is one row, so the sum is the number of rows that lie
        // wholly before the cut. It must be taken while the file is still complete.
        Statement st = db.prepare(QStringLiteral(
            "SELECT sum(ncell) FROM dbstat WHERE name = 'Kestrel' AND pagetype = 'leaf' AND pageno <= ?"));
        st.bind(1, pagesKept);
        ASSERT_TRUE(st.step());
        rowsBeforeCut = st.columnInt(0);
    }
    ASSERT_GT(rowsBeforeCut, 0);
    {
        QFile f(App().DatabasePath);
        // The extra 100 bytes make the cut fall inside a page, so the file no longer ends on a
        // page boundary.
        ASSERT_TRUE(f.resize(pagesKept * 4096 + 100));
    }
    Modal::queueButton(MsgResult::Yes);
    Modal::queueButton(MsgResult::Ok);
    ASSERT_TRUE(RepairDB(true));
    const QString report = askedTexts().back();
    EXPECT_TRUE(report.startsWith("The database has been repaired, but not every row could be saved."));
    // The report formats numbers by the locale, so the expected text has to do the same.
    EXPECT_TRUE(report.contains(QStringLiteral("Kestrel: %1 rows saved").arg(QLocale().toString(rowsBeforeCut))))
        << report.toStdString();
    // Exact equality: no row before the cut is lost, and none is saved twice.
    EXPECT_EQ(count(QStringLiteral("Kestrel")), rowsBeforeCut);
}

TEST_F(MaintenanceCommandsTest, RepairAndCompactionRefuseWhileAnotherHoldsTheLocks)
{
    {
        // Held until the end of the block. The lock also excludes a second attempt from the same
        // process, so the test needs no other program.
        const LockAttempt other = TakeMaintenanceLock(App().DatabasePath);
        ASSERT_TRUE(other.taken());
        const MaintenanceLocks locks = LockForMaintenance(App().DatabasePath);
        EXPECT_FALSE(locks.taken());
        EXPECT_TRUE(locks.refusal.contains("being purged, compacted or repaired"));
        // The repair asks its question first and tries the locks afterwards, so the refusal
        // arrives as a second box.
        Modal::queueButton(MsgResult::Yes);
        Modal::queueButton(MsgResult::Ok);
        EXPECT_FALSE(RepairDB(false));
        EXPECT_EQ(askedTexts().back(), locks.refusal);
        EXPECT_TRUE(Db().LogLoaded());
    }
    {
        const LockAttempt import = TakeImportLock(App().DatabasePath);
        ASSERT_TRUE(import.taken());
        // Maintenance needs the import lock as well as its own, so a running import is enough to
        // refuse it.
        const MaintenanceLocks locks = LockForMaintenance(App().DatabasePath);
        EXPECT_FALSE(locks.taken());
        EXPECT_TRUE(locks.refusal.contains("import"));
        // The maintenance lock is not kept by a refused attempt.
        EXPECT_TRUE(TakeMaintenanceLock(App().DatabasePath).taken());
    }
    // Both blocks have ended and released their locks, so the attempt now succeeds.
    EXPECT_TRUE(LockForMaintenance(App().DatabasePath).taken());
}

// Makes no database in SetUp: each test puts the file in the state it needs and then lets
// OpenDatabaseAtStart deal with it.
class DatabaseAtStartTest : public ::testing::Test {
protected:
    void SetUp() override { Db().setFailureHandler(ShowDataAccessFailure); }
    test::TestHome home;
};

// A file of no bytes used to fail every start on its missing tables.
TEST_F(DatabaseAtStartTest, EmptyFileIsKeptAsideAndANewDatabaseMade)
{
    for (const bool repairFirst : {false, true}) {
        SCOPED_TRACE(repairFirst);
        // The round before left the database open and a file set aside; both have to go, or the
        // check for the ".empty" file could pass on the old one.
        CloseSharedDatabase();
        QFile::remove(App().DatabasePath);
        QFile::remove(App().DatabasePath + ".empty");
        home.writeFile(QStringLiteral("Kestrel.kdb"), QByteArray());
        Modal::clear();
        if (repairFirst) {
            Modal::queueButton(MsgResult::Yes); // Attempt database repair?
            Modal::queueButton(MsgResult::Ok);  // Repair unsuccessful!
            Modal::queueButton(MsgResult::Yes); // continue trying to load?
        }
        // Answers the notice about the empty file, which comes last with or without the repair, so
        // back() finds it in both rounds.
        Modal::queueButton(MsgResult::Ok);
        ASSERT_TRUE(OpenDatabaseAtStart(repairFirst));
        const QString told = askedTexts().back();
        EXPECT_TRUE(told.startsWith("The database file\r\n")) << told.toStdString();
        EXPECT_TRUE(told.contains("was empty")) << told.toStdString();
        if (repairFirst) {
            EXPECT_TRUE(askedTexts()[1].contains("empty: there is nothing in it to repair"))
                << askedTexts()[1].toStdString();
        }
        EXPECT_TRUE(Db().LogLoaded());
        EXPECT_TRUE(Db().TableExists(QStringLiteral("IPLookup")));
        EXPECT_TRUE(QFileInfo::exists(App().DatabasePath + ".empty"));
    }
}

// A database whose port data never arrived (the disk filled while it was
// made) is given it at the next start.
TEST_F(DatabaseAtStartTest, EmptyPortsTableIsRefilled)
{
    // Creates a complete database first, so that the missing port data is the only thing wrong
    // with it.
    Db().CreateLog(App().DatabasePath);
    ASSERT_TRUE(Db().ExecuteCommand(QStringLiteral("DELETE * FROM Ports")));
    CloseSharedDatabase();
    ASSERT_TRUE(OpenDatabaseAtStart(false));
    auto ports = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    ASSERT_NE(ports, nullptr);
    EXPECT_TRUE(HasRecords(ports.get()));
}

// The disk filling while a new database is made: what was made is either
// gone or, with its tables but no port data, given that data at the next
// start. The file size limit stands in for the full disk.
TEST_F(DatabaseAtStartTest, DiskFullWhileCreatingLeavesNoHalfMadeDatabase)
{
    // With pages of 4096 bytes these limits allow 2 and 40 pages, so the creation stops at two
    // different stages.
    for (const rlim_t limit : {rlim_t(8 * 1024), rlim_t(160 * 1024)}) {
        SCOPED_TRACE(limit);
        // Closed before the fork, because an SQLite connection must not be carried into a child
        // process.
        CloseSharedDatabase();
        QFile::remove(App().DatabasePath);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // The limit applies to the child alone. With SIGXFSZ ignored, a write beyond it fails
            // with an error instead of killing the process, much as on a full disk.
            rlimit fileSize{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            Db().setFailureHandler({});
            // The child leaves through _exit, which runs no destructors, so it cannot tidy away
            // the home folder that the parent still uses.
            Db().CreateLog(App().DatabasePath);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        Modal::clear();
        // What the start has to say depends on how far the child got, so boxes without a queued
        // answer are accepted here. The handler is removed again afterwards.
        Modal::setUnansweredHandler([](const ModalRecord&) {});
        ASSERT_TRUE(OpenDatabaseAtStart(false));
        Modal::setUnansweredHandler({});
        auto ports = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
        ASSERT_NE(ports, nullptr);
        EXPECT_TRUE(HasRecords(ports.get()));
        EXPECT_TRUE(Db().TableExists(QStringLiteral("Kestrel")));
        EXPECT_TRUE(Db().TableExists(QStringLiteral("Settings")));
    }
}

// The process killed at any moment of a compaction: the database at its
// path is whole and holds every entry.
TEST_F(MaintenanceCommandsTest, KilledCompactionLeavesAWholeDatabase)
{
    addEntries(60000);
    ASSERT_TRUE(Db().ExecuteCommand(QStringLiteral("DELETE * FROM Kestrel WHERE ID <= 20000")));
    CloseSharedDatabase();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(CompactDatabaseFile(App().DatabasePath).afterKb > 0, true);
    const qint64 took = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
    CloseSharedDatabase();

    QRandomGenerator random(test::ReplayableSeed("compaction kill delays"));
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                CompactDatabaseFile(App().DatabasePath);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::usleep(useconds_t(random.bounded(took * 6 / 5)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        SCOPED_TRACE(round);
        EXPECT_TRUE(FullCheckDatabaseFile(App().DatabasePath).isEmpty());
        EXPECT_EQ(count(QStringLiteral("Kestrel")), 40000);
    }
    // A copy left by a killed run is cleared by the next compaction.
    Modal::queueButton(MsgResult::Ok);
    Db().OpenLog(App().DatabasePath);
    CompactDB(App().DatabasePath, true);
    EXPECT_FALSE(QFileInfo::exists(tempPath()));
    EXPECT_TRUE(askedTexts().back().startsWith("The database has been compacted"));
}

// A disk that fills while the compacted copy is written: the original stays
// as it was and opens. The file size limit stands in for the full disk.
TEST_F(MaintenanceCommandsTest, FullDiskDuringCompactionKeepsTheOriginal)
{
    addEntries(30000);
    CloseSharedDatabase();
    QFile file(App().DatabasePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole contents are kept, because a comparison of sizes would miss bytes changed in
    // place.
    const QByteArray before = file.readAll();
    file.close();
    Db().OpenLog(App().DatabasePath);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Nothing was deleted, so a compacted copy needs about as much room as the original and
        // must run into a limit of half that.
        rlimit limit{rlim_t(before.size() / 2), rlim_t(before.size() / 2)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Modal::queueButton(MsgResult::Ok);
        CompactDB(App().DatabasePath, true);
        // The child has its own copy of Modal's records, which the parent cannot see, so the
        // result travels back as the exit code.
        const bool told = !Modal::asked().empty()
            && Modal::asked().back().message.text.startsWith("An error occured whilst compacting the database!");
        ::_exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Closed before the file is read, so the comparison is made with no connection of this process
    // open on it.
    Db().CloseLog();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(tempPath()));
    Db().OpenLog(App().DatabasePath);
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_EQ(count(QStringLiteral("Kestrel")), 30000);
}

} // namespace
} // namespace kestrel
