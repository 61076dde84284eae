// kestrel-cli logs and purge run as processes on real program folders:
// the list, the description rules, the refusals, the purge and its archive,
// and a purge killed at random moments.
#include "cli/cli_child.h"
#include "core/app_state.h"
#include "core/instance_lock.h"
#include "database/data_access.h"
#include "database/log_tables.h"
#include "database/maintenance_lock.h"
#include "platform/sqlite_db.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// Each test starts from a database that SetUp fills and closes, then runs kestrel-cli as a child
// process and judges it by exit code, standard output and standard error. The test and the child
// share nothing but the files in the home folder and the locks on them, so effects are checked by
// opening the database again with entries().
class CliLogs : public ::testing::Test {
protected:
    // Fills the log through the program's own Db() object and closes it before a test starts a
    // child, so that the child meets a database nobody has open. A test that needs a holder takes
    // the lock or opens the log itself.
    void SetUp() override
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        // The rows are picked so that each purge splits them. Through 2003-01-03 takes the first
        // two, through 2004-01-01 would take three, and destination 192.168.* with port 80 takes
        // the first and the last. The third has no ports and no transport. Changing a row changes
        // the counts expected below.
        Db().connection().exec(QStringLiteral(
            "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT) VALUES "
            "('FWIN', '2003-01-02', '10:00:00', '10.0.0.1', '192.168.0.1', 'TCP', 1025, 80, ' -5:00 GMT'),"
            "('FWIN', '2003-01-03', '23:30:00', '10.0.0.2', '192.168.0.1', 'UDP', 3000, 137, ' -5:00 GMT'),"
            "('FWOUT', '2003-01-04', '12:00:00', '192.168.0.1', '24.1.2.3', '', NULL, NULL, ''),"
            "('FWIN', '2031-03-04', '08:00:00', '7.7.7.7', '192.168.0.1', 'UDP', 53, 80, ' -5:00 GMT')"));
        // The table name is whatever CreateLogTable returns, so the tests compare against this
        // value and never spell the name out.
        laptop = CreateLogTable(QStringLiteral("Laptop"));
        Db().CloseLog();
    }

    // Counts the rows of one table over a connection of its own, opened anew at each call, so that
    // it sees what the child committed even after a purge has replaced the file. A table name
    // cannot be bound as a parameter, hence the quoted identifier. Returns -1 when the query gives
    // no row.
    qint64 entries(const QString& table = QStringLiteral("Kestrel"))
    {
        SqliteDb db;
        db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table));
        return count.step() ? count.columnInt(0) : -1;
    }

    test::TestHome home;   // KESTREL_HOME and XDG_CONFIG_HOME of the child too
    // Table name behind the description "Laptop". Commands take the description, while entries()
    // and SetCurrentLog() take this name.
    QString laptop;
};

// The choice made with --use has to outlive the process that made it: the last run is a new
// process without options, and the star has moved from Kestrel to the Laptop table.
TEST_F(CliLogs, ListsTheDatabasesWithTheCurrentOneMarked)
{
    const CliResult r = RunKestrelCli({QStringLiteral("logs")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole output is compared, so the order of the rows and the empty last field of a log
    // that is not current count as well.
    EXPECT_EQ(r.out, QStringLiteral("description,table,entries,current\nDefault Log,Kestrel,4,*\nLaptop,%1,0,\n").arg(laptop));

    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--use"), QStringLiteral("Laptop")}).exitCode, 0);
    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs")}).out,
              QStringLiteral("description,table,entries,current\nDefault Log,Kestrel,4,\nLaptop,%1,0,*\n").arg(laptop));
}

// The cases run in order on one database, so an accepted description stays and is counted in the
// list afterwards. The pair of 250 and 251 characters pins the limit from both sides.
TEST_F(CliLogs, ADescriptionObeysTheDialogsRules)
{
    const struct {
        QString description;
        QString refusal;   // empty: accepted
    } cases[] = {
        {QStringLiteral("Semi; colon and 100% per cent"), QString()},
        {QString(250, u'x'), QString()},
        {QString(251, u'y'), QStringLiteral("A description holds at most 250 characters.")},
        {QString(), QStringLiteral("Please enter a description")},
        {QStringLiteral("Laptop"), QStringLiteral("Description already in use, please select a different description")},
        {QStringLiteral("star*"), QStringLiteral("A description cannot contain *, ' or \".")},
        {QStringLiteral("it's"), QStringLiteral("A description cannot contain *, ' or \".")},
        {QStringLiteral("\"quoted\""), QStringLiteral("A description cannot contain *, ' or \".")},
    };
    for (const auto& c : cases) {
        const CliResult r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--new"), c.description});
        // An empty refusal stands for two expectations at once: exit code 0 here, and nothing on
        // standard error in the next check.
        EXPECT_EQ(r.exitCode, c.refusal.isEmpty() ? 0 : 1) << c.description.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.refusal) << c.description.toStdString();
    }
    const CliResult list = RunKestrelCli({QStringLiteral("logs")});
    EXPECT_TRUE(list.out.contains(QStringLiteral("Semi; colon and 100% per cent,"))) << list.out.toStdString();
    EXPECT_EQ(list.out.count(u'\n'), 5);   // the title, two and the two accepted

    // A rename is held to the same rule about quotes as a new log. The accepted rename after it
    // changes the description only: the row still shows the same table name and its 0 entries.
    const CliResult rename = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--rename"), QStringLiteral("Laptop"), QStringLiteral("it's")});
    EXPECT_EQ(rename.exitCode, 1);
    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--rename"), QStringLiteral("Laptop"), QStringLiteral("Old laptop")}).exitCode, 0);
    EXPECT_TRUE(RunKestrelCli({QStringLiteral("logs")}).out.contains(QStringLiteral("Old laptop,%1,0,\n").arg(laptop)));
}

// The two refusals come first and the allowed delete last, on the same table, so the final success
// shows that neither refusal had removed or blocked it.
TEST_F(CliLogs, DeleteRefusesThePrimaryAndTheCurrentLog)
{
    const CliResult primary = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--delete"), QStringLiteral("Default Log")});
    EXPECT_EQ(primary.exitCode, 1);
    EXPECT_EQ(primary.err.trimmed(), QStringLiteral("This is the primary, default table and cannot be removed"));
    // Here --log stands before the command and makes Laptop the open log for this run alone. The
    // delete further down leaves it out, falls back to Default Log and may therefore drop Laptop.
    const CliResult current = RunKestrelCli({QStringLiteral("--log"), QStringLiteral("Laptop"), QStringLiteral("logs"), QStringLiteral("--delete"),
                                QStringLiteral("Laptop")});
    EXPECT_EQ(current.exitCode, 1);
    EXPECT_EQ(current.err.trimmed(), QStringLiteral("Cannot delete this database as it's currently open."));
    EXPECT_EQ(entries(laptop), 0);

    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--delete"), QStringLiteral("Laptop")}).exitCode, 0);
    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs")}).out, QStringLiteral("description,table,entries,current\nDefault Log,Kestrel,4,*\n"));
}

// The window keeps the log it shows open for as long as it runs; another
// process must not drop that table under it.
TEST_F(CliLogs, DeleteRefusesTheLogAnotherProcessHasOpen)
{
    // The test process plays the window. It has to work on the very file the child opens, or the
    // child would find no other holder of the table.
    App().DatabasePath = home.file(QStringLiteral("Kestrel.kdb"));
    SetCurrentLog(laptop);   // as the window does when it shows Laptop
    const CliResult refused = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--delete"), QStringLiteral("Laptop")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(), QStringLiteral("Cannot delete this database as it's currently open."));

    SetCurrentLog(QStringLiteral("Kestrel"));   // the window moves to another log
    // The same command as before, and only the log held by this process has changed in between, so
    // it was the open table that caused the refusal.
    EXPECT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--delete"), QStringLiteral("Laptop")}).exitCode, 0);
}

// This process holds the maintenance lock while every listed command runs, and each must give up
// with exit code 1 and the common refusal text before it has written anything.
TEST_F(CliLogs, ChangingCommandsRefuseWhileTheWindowPurgesOrCompacts)
{
    // The lock has to stay held through the loop, so the attempt is kept in a variable of the
    // test. Without the check that it was taken, the refusals below would prove nothing.
    const LockAttempt window = TakeMaintenanceLock(App().DatabasePath);
    ASSERT_TRUE(window.taken());
    const QStringList changing[] = {
        {QStringLiteral("logs"), QStringLiteral("--new"), QStringLiteral("Another")},
        {QStringLiteral("logs"), QStringLiteral("--delete"), QStringLiteral("Laptop")},
        {QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2004-01-01")},
        {QStringLiteral("tag"), QStringLiteral("10.0.0.1"), QStringLiteral("unfriendly")},
        {QStringLiteral("resolve"), QStringLiteral("127.0.0.1")},
    };
    // An attempt filled in by hand, used only to get the expected wording from the function that
    // words such refusals, so the test does not carry a copy of the text.
    LockAttempt held;
    held.outcome = LockAttempt::Outcome::HeldByAnother;
    for (const QStringList& args : changing) {
        const CliResult r = RunKestrelCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(u' ').toStdString();
        EXPECT_EQ(r.err.trimmed(), MaintenanceLockRefusalText(held)) << args.join(u' ').toStdString();
    }
    // Had the purge gone through, its date would have taken the three entries of 2003 and left 1.
    // Laptop still answering with 0 shows that the delete did not happen either.
    EXPECT_EQ(entries(), 4);
    EXPECT_EQ(entries(laptop), 0);
    EXPECT_EQ(entries(QStringLiteral("IPLookup")), 0);   // neither the tag nor the host name written
}

// The purge ends with a compaction that replaces the file: a window open
// on the folder would go on writing into the old one, unseen.
TEST_F(CliLogs, PurgeWaitsForTheWindowToClose)
{
    // This lock belongs to the program folder, unlike the maintenance lock, which is taken on the
    // database path.
    const LockAttempt window = TakeInstanceLock(App().ProgramFolder);
    ASSERT_TRUE(window.taken());
    const CliResult r = RunKestrelCli({QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2004-01-01")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Kestrel is open on this database; close it first (the file is replaced)."));
    EXPECT_EQ(entries(), 4);
}

// The given day is included: the entry of 2003-01-03 at 23:30 goes too. That leaves the entries of
// 2003-01-04 and 2031.
TEST_F(CliLogs, PurgeThroughADateWritesTheArchiveAndCompacts)
{
    const QString archive = home.file(QStringLiteral("archive.txt"));
    const CliResult r = RunKestrelCli({QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2003-01-03"), QStringLiteral("--archive"), archive});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2 records purged.\n"));
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("type,date,time,source,destination,transport\r\n"
                                         "FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n"
                                         "FWIN,2003/01/03,23:30:00 -5:00 GMT,10.0.0.2:3000,192.168.0.1:137,UDP\r\n"));
    EXPECT_EQ(entries(), 2);
    // A purge that succeeds must not leave the file with the ~bk ending behind in the folder.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Kestrel.~bk"))));

    // The same purge again finds nothing up to that date. This is reported as a plain message with
    // exit code 0, not as a failure.
    const CliResult none = RunKestrelCli({QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2003-01-03")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out.trimmed(), QStringLiteral("No records to purge."));
}

// The filters have to hold together. The first and the last entry match both; the second fails on
// port 137 and the third on its destination. If either filter were enough, three entries would go
// instead of 2.
TEST_F(CliLogs, PurgeDisplayedTakesTheListingsFilters)
{
    const CliResult r = RunKestrelCli({QStringLiteral("purge"), QStringLiteral("--displayed"), QStringLiteral("--dst"), QStringLiteral("192.168.*"),
                          QStringLiteral("--dport"), QStringLiteral("80")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2 records purged.\n"));
    EXPECT_EQ(entries(), 2);
}

// Two kinds of failure are kept apart: a command line that makes no sense exits with 2, while a
// well-formed purge that cannot be carried out exits with 1.
TEST_F(CliLogs, PurgeRefusesBadArgumentsAndAnArchiveItCannotWrite)
{
    // In turn: no selection at all, two selections at once, a date that is not written year first,
    // and a listing filter beside --through.
    const QStringList usage[] = {
        {QStringLiteral("purge")},
        {QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2003-01-03"), QStringLiteral("--displayed")},
        {QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("03/01/2003")},
        {QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2003-01-03"), QStringLiteral("--src"), QStringLiteral("1.*")},
    };
    for (const QStringList& args : usage)
        EXPECT_EQ(RunKestrelCli(args).exitCode, 2) << args.join(u' ').toStdString();

    const CliResult r = RunKestrelCli({QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2003-01-03"), QStringLiteral("--archive"),
                          home.file(QStringLiteral("no-such-folder/archive.txt"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("could not be written"))) << r.err.toStdString();
    // An archive that cannot be written must stop the purge before the delete. With the delete
    // done, 2 entries would be left.
    EXPECT_EQ(entries(), 4);
}

// A purge killed at any moment leaves either every entry in the table, or
// the archive complete and the entries gone; and always a database that
// opens and passes its integrity check.
TEST(CliPurgeKilled, LeavesTheEntriesOrACompleteArchive)
{
    constexpr int kEntries = 60000;
    // Holds the filled database for the whole test. Each run works on a copy, so it has to outlive
    // every home folder below.
    QTemporaryDir pristine;
    const QString original = pristine.filePath(QStringLiteral("Kestrel.kdb"));
    qint64 expectedPurged = 0;
    {
        test::TestHome home;
        Db().CreateLog(original);
        ASSERT_TRUE(Db().LogLoaded());
        // The recursion counts i from 0 to 59999, which gives exactly kEntries rows. Dates repeat
        // every 730 days from 2004-01-01, so offsets 0 to 365 fall in 2004, a leap year, and the
        // rest in 2005.
        Db().connection().exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT) "
            "SELECT 'FWIN', date('2004-01-01', '+' || (i % 730) || ' days'), time(i % 86400, 'unixepoch'), "
            "'10.0.' || (i % 250) || '.1', '192.168.0.1', 'TCP', 1024 + i % 5000, 80, ' -5:00 GMT' FROM n")
                                         .arg(kEntries - 1));
        // Asked from the database rather than computed. By hand: 82 full cycles give 82 * 366 =
        // 30012 rows, and the 140 left over all fall in 2004, so 30152 go and 29848 stay.
        Statement count = Db().connection().prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel WHERE Date <= '2004-12-31'"));
        count.step();
        expectedPurged = count.columnInt(0);
        Db().CloseLog();
    }

    // How long an undisturbed purge takes, to spread the kills over it.
    const auto purgeIn = [&](test::TestHome& home, QProcess& process) {
        // QFile::copy does not overwrite an existing file, so whatever lies at the target is
        // removed first.
        QFile::remove(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(QFile::copy(original, home.file(QStringLiteral("Kestrel.kdb"))));
        process.start(QStringLiteral(KESTREL_CLI_PATH), {QStringLiteral("purge"), QStringLiteral("--through"), QStringLiteral("2004-12-31"),
                                                         QStringLiteral("--archive"), home.file(QStringLiteral("archive.txt"))});
        // Waits for the start only, not for the end: the caller either lets the purge finish or
        // kills it, and for the kill it needs a valid process id.
        ASSERT_TRUE(process.waitForStarted());
    };
    qint64 fullMs = 0;
    {
        test::TestHome home;
        QProcess process;
        QElapsedTimer timer;
        // The clock starts before the copy, so fullMs is somewhat longer than the purge itself.
        // The kill delays count from the started process, and the longest ones can therefore land
        // after its end.
        timer.start();
        purgeIn(home, process);
        ASSERT_TRUE(process.waitForFinished(120000));
        fullMs = timer.elapsed();
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    int killedBefore = 0, killedAfter = 0;
    QRandomGenerator random(test::ReplayableSeed("purge kill delays"));
    for (int round = 0; round < 12; ++round) {
        test::TestHome home;
        QProcess process;
        purgeIn(home, process);
        // The upper bound of bounded() is exclusive, so with fullMs at 400 the delay runs from 0
        // to 400. SIGKILL cannot be caught, which leaves the purge no chance to tidy up.
        const int delay = int(random.bounded(quint32(fullMs + 1)));
        QThread::msleep(std::uint32_t(delay));
        ::kill(pid_t(process.processId()), SIGKILL);
        // The child must be gone before its files are looked at, or it could still be changing
        // them.
        process.waitForFinished(10000);

        const QString database = home.file(QStringLiteral("Kestrel.kdb"));
        ASSERT_TRUE(QFileInfo::exists(database)) << "killed after " << delay << " ms";
        SqliteDb db;
        // Opening and reading the file lets SQLite recover from whatever journal the killed
        // process left, as the next real run would.
        db.open(database, false);
        Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnText(0), QStringLiteral("ok")) << "killed after " << delay << " ms";
        // Lets go of the finished check before the next query is prepared on the same connection.
        check = Statement();
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel"));
        ASSERT_TRUE(count.step());
        const qint64 left = count.columnInt(0);
        count = Statement();

        QFile archive(home.file(QStringLiteral("archive.txt")));
        const bool archived = archive.open(QIODevice::ReadOnly);
        // The title line is taken off the count. A missing archive gives -1, and so does an empty
        // one, so neither can pass for the expected number.
        const qint64 archivedLines = archived ? archive.readAll().count("\r\n") - 1 : -1;
        // Only two results are allowed, all 60000 entries or the 29848 that the purge keeps.
        // Anything between would mean a delete that was committed in part.
        if (left == kEntries) {
            ++killedBefore;
            // An archive, if there is one yet, is never a partial one.
            if (archived) {
                EXPECT_EQ(archivedLines, expectedPurged) << "killed after " << delay << " ms";
            }
        } else {
            ++killedAfter;
            EXPECT_EQ(left, kEntries - expectedPurged) << "killed after " << delay << " ms";
            // Once the entries are gone the archive is their only copy, so it has to be complete
            // whatever the purge was doing when it was killed.
            EXPECT_EQ(archivedLines, expectedPurged) << "killed after " << delay << " ms";
        }
    }
    // Both outcomes are expected over a dozen kills; neither is required.
    std::printf("killed before the delete committed: %d, after: %d\n", killedBefore, killedAfter);
}

} // namespace
