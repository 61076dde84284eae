// kestrel-cli compact and repair, run as processes on a real folder.
#include "cli/cli_child.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/instance_lock.h"
#include "database/data_access.h"
#include "database/import_lock.h"
#include "database/maintenance_lock.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <string_view>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// These tests build a real database with a large deleted part, close it, and run compact and
// repair on it in a child process. One checks the reported sizes, one cuts the file short to force
// a rescue, and one holds the locks of other users of the database in the test process while the
// child tries to start. SetUp has to close the log first, so that the only thing in the child's
// way is a lock the test takes on purpose.
class CliMaintenanceTest : public ::testing::Test {
protected:
    test::TestHome home;

    void SetUp() override
    {
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) VALUES ('FWIN', '2003-01-02', "
            "'10:00:00', ?, '192.168.0.1')"));
        for (int i = 0; i < 20000; ++i) {
            insert.bind(1, QStringLiteral("10.9.%1.%2").arg(i / 256 % 256).arg(i % 256));
            insert.run();
        }
        // Lets go of the prepared INSERT before the commit and the close.
        insert = Statement();
        t.commit();
        // SQLite normally keeps the pages of deleted rows in the file, which gives compact
        // something to win back.
        Db().ExecuteCommand(QStringLiteral("DELETE * FROM Kestrel WHERE ID > 10000"));
        Db().CloseLog();
    }
};

TEST_F(CliMaintenanceTest, CompactPrintsTheSizesBeforeAndAfter)
{
    const qint64 before = QFileInfo(App().DatabasePath).size();
    const CliResult r = RunKestrelCli({"compact"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Before: (\\d+) KB\nAfter: (\\d+) KB\n$")).match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    // The size is rounded to the nearest KB, not cut off: 1536 bytes would print as 2.
    EXPECT_EQ(m.captured(1).toLongLong(), qRound64(double(before) / 1024));
    EXPECT_LT(m.captured(2).toLongLong(), m.captured(1).toLongLong());
    EXPECT_FALSE(QFileInfo::exists(home.file("Kestrel.~bk")));
}

// A compaction or a purge that fails (the disk fills: a file size limit
// stands in) is told, and written to diagnostic.log under the window's
// routine label, so that the file a user sends holds it.
TEST_F(CliMaintenanceTest, FailuresAreWrittenToTheDiagnosticLogUnderTheirRoutine)
{
    const qint64 size = QFileInfo(App().DatabasePath).size();
    struct Case {
        const char* name;
        QStringList args;
        rlim_t fileBytes;
        QString told;
        QString logged;
    };
    const Case cases[] = {
        {"compact", {"compact"}, rlim_t(size / 2), "An error occured whilst compacting the database!",
         "  Compact DB  An error occured whilst compacting the database!\rError number: "},
        // The archive of 10,000 entries outgrows the limit first.
        {"purge", {"purge", "--through", "2003-01-02", "--archive", home.file("archive.txt")}, 64 * 1024,
         "Routine: Purge", "  Purge  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(DiagnosticLogPath());
        QFile file(App().DatabasePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const CliResult r = RunKestrelCli(c.args, {.fileBytes = c.fileBytes});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.told)) << r.err.toStdString();
        QFile log(DiagnosticLogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no diagnostic.log";
        const QString written = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(written.contains(c.logged)) << written.toStdString();
        // Nothing lost either way.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
    }
}

TEST_F(CliMaintenanceTest, RepairPrintsTheRowsSavedPerTable)
{
    CliResult r = RunKestrelCli({"repair"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "The database is sound: nothing needed repair.\n");

    {
        QFile f(App().DatabasePath);
        ASSERT_TRUE(f.resize(f.size() * 2 / 3));
    }
    r = RunKestrelCli({"repair"});
    // Rows were lost with the cut: the repair says so and fails.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("(^|\n)Kestrel: [\\d,.]+ rows saved"))))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("(^|\n)Settings: 1 row saved")))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Not every row could be saved.")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Kestrel.kdb.damaged"));
    // The repaired file opens for the next command.
    EXPECT_EQ(RunKestrelCli({"list"}).exitCode, 0);
}

// The list of tables on the first page is lost: the repair makes the
// program's tables again, so that the next commands find them, and a second
// repair has nothing left to do.
TEST_F(CliMaintenanceTest, RepairWithTheListOfTablesLostLeavesAFileTheProgramOpens)
{
    {
        QFile f(App().DatabasePath);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(QByteArray(4096, '\0')), 4096);
    }
    const CliResult r = RunKestrelCli({"repair"});
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("(^|\n)Kestrel: 10,000 rows saved \\(table made again\\)"))))
        << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("made again")) << r.err.toStdString();
    const CliResult listed = RunKestrelCli({"stats"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const CliResult again = RunKestrelCli({"repair"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, "The database is sound: nothing needed repair.\n");
}

// A file that passes the light check at open but holds a damaged page: the
// read that meets it ends early, the command says the file is damaged and
// how to repair it, and exits 1 rather than passing short output as whole.
TEST_F(CliMaintenanceTest, ReadThatMeetsDamageEndsWithTheCheckAndExitCode1)
{
    struct Case {
        const char* object; // whose leaf page is damaged
        QStringList command;
    };
    const QString sound = home.file("sound.kdb");
    ASSERT_TRUE(QFile::copy(App().DatabasePath, sound));
    const std::vector<Case> cases = {
        {"Kestrel", {"list", "--from", "2003-01-01", "--to", "2003-12-31"}},
        {"Kestrel_DateIdx", {"stats"}}, // the count goes through the date index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        QFile::remove(App().DatabasePath);
        ASSERT_TRUE(QFile::copy(sound, App().DatabasePath));
        qint64 page = 0;
        {
            SqliteDb db;
            db.open(App().DatabasePath, false);
            Statement st = db.prepare(QStringLiteral(
                "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET 3"));
            st.bind(1, QString::fromLatin1(c.object));
            ASSERT_TRUE(st.step());
            page = st.columnInt(0);
        }
        {
            QFile f(App().DatabasePath);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek((page - 1) * 4096));
            f.write(QByteArray(4096, '\x5a'));
        }
        const CliResult r = RunKestrelCli(c.command);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is damaged: not everything could be read.")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Run \"kestrel-cli repair\"")) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("No. of Log Entries: \n")) << "a blank count passed as a figure";
    }
}

// One key of the date index raised above the keys after it: a date range
// read through the index stops there, and the engine says nothing. Every
// command that reads a range checks what it read against the table's own
// count and fails as on any other damage, rather than passing half the
// entries as the whole range.
TEST_F(CliMaintenanceTest, ReadCutShortByAnIndexKeyEndsWithTheCheckAndExitCode1)
{
    const QString sound = home.file("sound.kdb");
    ASSERT_TRUE(QFile::copy(App().DatabasePath, sound));
    QFile::remove(App().DatabasePath);
    test::WriteDamagedCopy(sound, App().DatabasePath, test::RaiseIndexKey(sound, QStringLiteral("Kestrel_DateIdx")));
    const QString exported = home.file("out.csv");
    const QString pdf = home.file("out.pdf");
    const std::vector<QStringList> commands = {
        {"list", "--from", "2003-01-01", "--to", "2003-12-31"},
        {"list", "--from", "2003-01-01", "--to", "2003-12-31", "--src", "10.*"},   // a report
        {"export", exported, "--from", "2003-01-01", "--to", "2003-12-31"},
        {"print", "--pdf", pdf, "--from", "2003-01-01", "--to", "2003-12-31"},
        // The raised key's own entry, listed in a range it is not in.
        {"list", "--from", "2004-01-01"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        QFile::remove(exported);
        QFile::remove(pdf);
        const CliResult r = RunKestrelCli(command);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is damaged: not everything could be read.")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("missing from index Kestrel_DateIdx")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Run \"kestrel-cli repair\"")) << r.err.toStdString();
    }
    // A purge through the same index would archive and delete part of the
    // range and call it the whole: it purges nothing and says why.
    const QString archive = home.file("archive.txt");
    const CliResult purged = RunKestrelCli({"purge", "--through", "2003-12-31", "--archive", archive});
    EXPECT_EQ(purged.exitCode, 1) << purged.out.toStdString();
    EXPECT_TRUE(purged.err.contains("nothing was purged")) << purged.err.toStdString();
    EXPECT_TRUE(purged.err.contains("is damaged: not everything could be read.")) << purged.err.toStdString();
    EXPECT_FALSE(QFile::exists(archive));
    // A range the raised key is not in passes.
    EXPECT_EQ(RunKestrelCli({"list", "--from", "2002-01-01", "--to", "2002-12-31"}).exitCode, 0);
    // The repair rebuilds the index: the same range is read whole.
    const CliResult repaired = RunKestrelCli({"repair"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
    const CliResult r = RunKestrelCli({"list", "--from", "2003-01-01", "--to", "2003-12-31"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 10001);   // the titles and every entry
}

// A key of the address cache's index raised: a report that leaves out the
// friendly sources finds fewer of their tags, without an error. The listing
// walks the address indexes once it has ended, and fails as on damage.
TEST_F(CliMaintenanceTest, AReportThroughADamagedAddressIndexEndsWithTheCheckAndExitCode1)
{
    {
        Db().OpenLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement cache = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES (?, 'h', 1, 1)"));
        for (int i = 0; i < 20000; ++i) {
            cache.bind(1, QStringLiteral("10.9.%1.%2").arg(i / 256 % 256).arg(i % 256));
            cache.run();
        }
        cache = Statement();
        t.commit();
        Db().CloseLog();
    }
    const QStringList report = {"list", "--from", "2003-01-01", "--no-friendly"};
    CliResult r = RunKestrelCli(report);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 1) << "every source is friendly: the titles alone";
    const QString sound = home.file("sound.kdb");
    ASSERT_TRUE(QFile::rename(App().DatabasePath, sound));
    test::WriteDamagedCopy(sound, App().DatabasePath, test::RaiseIndexKey(sound, QStringLiteral("IPLookup_IPIdx")));
    r = RunKestrelCli(report);
    EXPECT_EQ(r.exitCode, 1) << r.out.left(200).toStdString();
    EXPECT_TRUE(r.err.contains("is damaged: not everything could be read.")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("missing from index IPLookup_IPIdx")) << r.err.toStdString();
}

// Refused with exit code 1 while another process maintains or imports, or
// while the window has the file open (it would go on writing into the file
// that was replaced).
TEST_F(CliMaintenanceTest, RefusedWhileAnotherHoldsTheDatabase)
{
    const QByteArray before = [&] {
        QFile f(App().DatabasePath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Holder {
        const char* name;
        std::function<LockAttempt()> take;
        QString said;
    };
    const std::vector<Holder> holders = {
        {"maintenance", [] { return TakeMaintenanceLock(App().DatabasePath); },
         "being purged, compacted or repaired"},
        {"import", [] { return TakeImportLock(App().DatabasePath); }, "An import is running"},
        {"window", [] { return TakeInstanceLock(App().ProgramFolder); }, "Kestrel is open on this database"},
    };
    for (const Holder& holder : holders) {
        const LockAttempt held = holder.take();
        ASSERT_TRUE(held.taken()) << holder.name;
        for (const char* command : {"compact", "repair"}) {
            const CliResult r = RunKestrelCli({command});
            EXPECT_EQ(r.exitCode, 1) << holder.name << " " << command;
            EXPECT_TRUE(r.err.contains(holder.said)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
        // What writes into the file by itself waits for a maintenance only,
        // and names it.
        if (std::string_view(holder.name) == "maintenance") {
            const CliResult r = RunKestrelCli({"tag", "192.0.2.1", "friendly"});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains(holder.said)) << r.err.toStdString();
        }
    }
    QFile f(App().DatabasePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
