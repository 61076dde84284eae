// A journal as the log's location from the command line: exactly the
// kernel's firewall entries stored, each once, across imports.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/journal_files.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// Checks which entries of a systemd journal the import command stores, and that importing again
// adds only what is new. Each test writes a journal file, names its folder as the log's location,
// imports, and then reads the Source column straight from the database. The messages built here
// differ in their source address alone, so that column tells which journal entries came through
// and whether one was stored twice. The order is fixed: the location must be set before an import
// without a file name can find the journal.
QString packetFrom(const char* source)
{
    return QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=%1 DST=10.0.0.2 LEN=60 PROTO=TCP SPT=40000 DPT=22 SYN URGP=0")
        .arg(QLatin1String(source));
}

class CliJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before anything is created: without the tool the tests can't be run, and
        // GTEST_SKIP in SetUp leaves out the test's body instead of failing it.
        if (test::JournalRemoteTool().isEmpty())
            GTEST_SKIP() << "systemd-journal-remote is not installed";
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        Db().CloseLog();
        // The tests place system.journal in this folder, while the location given to the program
        // is the folder itself.
        ASSERT_TRUE(QDir(home.folder()).mkpath(QStringLiteral("journal")));
    }
    QString journal() const { return home.file(QStringLiteral("journal")); }
    test::TestHome home;
};

TEST_F(CliJournal, TheKernelsFirewallEntriesAreImportedOnceAndLookAlikesNever)
{
    constexpr qint64 kStart = 1704110462000000;
    test::WriteJournalFile(journal() + QStringLiteral("/system.journal"),
                           {{kStart, QStringLiteral("kernel"), packetFrom("203.0.113.1")},
                            {kStart + 1, QStringLiteral("syslog"), packetFrom("203.0.113.66"), QStringLiteral("logger")},
                            {kStart + 2, QStringLiteral("kernel"), QStringLiteral("usb 1-1: new device")}});

    // A journal path that is not there is refused.
    CliResult r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), QStringLiteral("journal:") + home.file(QStringLiteral("nowhere"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not there"))) << r.err.toStdString();

    r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), QStringLiteral("journal:") + journal()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = RunKestrelCli({QStringLiteral("import")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The whole output is compared, so the look-alike and the usb line must count neither as
    // entries nor as problem lines.
    EXPECT_EQ(r.out, QStringLiteral("1 entries imported, 0 problem lines\n"));

    r = RunKestrelCli({QStringLiteral("import")});
    // Nothing was written in between, so the place reached by the first import must have outlasted
    // that command.
    EXPECT_EQ(r.out, QStringLiteral("0 entries imported, 0 problem lines\n"));

    test::WriteJournalFile(journal() + QStringLiteral("/system.journal"), {{kStart + 5000000, QStringLiteral("kernel"), packetFrom("203.0.113.2")}});
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.out, QStringLiteral("1 entries imported, 0 problem lines\n"));

    Db().OpenLog(home.file(QStringLiteral("Kestrel.kdb")));
    QStringList sources;
    // Sorted by ID, the rows also show that the later packet was stored after the earlier one.
    Statement select = Db().connection().prepare(QStringLiteral("SELECT Source FROM Kestrel ORDER BY ID"));
    while (select.step())
        sources << select.columnText(0);
    Db().CloseLog();
    EXPECT_EQ(sources, (QStringList{QStringLiteral("203.0.113.1"), QStringLiteral("203.0.113.2")}));
}

// Where the log was in the journal lost with the list of tables: the
// repair says so, and the next import goes on after the newest entry stored
// instead of storing the journal's every entry a second time.
TEST_F(CliJournal, APlaceARepairCouldNotSaveGoesOnAfterTheNewestEntry)
{
    constexpr qint64 kStart = 1704110462000000;
    test::WriteJournalFile(journal() + QStringLiteral("/system.journal"),
                           {{kStart, QStringLiteral("kernel"), packetFrom("203.0.113.1")},
                            {kStart + 2000000, QStringLiteral("kernel"), packetFrom("203.0.113.2")}});
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), QStringLiteral("journal:") + journal()}).exitCode, 0);
    CliResult r = RunKestrelCli({QStringLiteral("import")});
    // An ASSERT, because the rest means something only if both entries are stored before the table
    // is lost.
    ASSERT_EQ(r.out, QStringLiteral("2 entries imported, 0 problem lines\n")) << r.err.toStdString();

    const QString path = home.file(QStringLiteral("Kestrel.kdb"));
    QString why;
    // Must follow the import, so that there is a place in the journal to lose.
    ASSERT_TRUE(test::LoseTableWithTheSchema(path, QStringLiteral("_JournalMarks"), &why)) << why.toStdString();
    r = RunKestrelCli({QStringLiteral("repair")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("How far the logs were read could not all be saved"))) << r.err.toStdString();

    // The new entry is at kStart + 5000000 and the newest one stored at kStart + 2000000, so going
    // on after the newest takes in this one and passes over the first two.
    test::WriteJournalFile(journal() + QStringLiteral("/system.journal"), {{kStart + 5000000, QStringLiteral("kernel"), packetFrom("203.0.113.3")}});
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.out, QStringLiteral("1 entries imported, 0 problem lines\n")) << r.err.toStdString();
    // The import after the repair must leave a place of its own again, or this one would not end
    // at 0.
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.out, QStringLiteral("0 entries imported, 0 problem lines\n")) << r.err.toStdString();

    Db().OpenLog(path);
    QStringList sources;
    // Sorted by address, as the question is which entries exist. One stored twice would appear as
    // a repeated address.
    Statement select = Db().connection().prepare(QStringLiteral("SELECT Source FROM Kestrel ORDER BY Source"));
    while (select.step())
        sources << select.columnText(0);
    // Lets go of the prepared statement before the log is closed, since SQLite can't fully close a
    // connection that still has one.
    select = Statement();
    Db().CloseLog();
    EXPECT_EQ(sources, (QStringList{QStringLiteral("203.0.113.1"), QStringLiteral("203.0.113.2"), QStringLiteral("203.0.113.3")}));
}

} // namespace
