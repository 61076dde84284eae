// kestrel-cli run as a process on real program folders: usage errors, the
// import of a log, the listing and the report in both formats, another log
// by its description, and two importers on one database.
#include "core/settings.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "import/import_lock.h"
#include "platform/sqlite_db.h"
#include "platform/schema.h"
#include "platform/settings_store.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

const QByteArray kProcessLog = "\r\nZoneAlarm Logging Client v2.6.362\r\n\r\n"
                        "type,date,time,source,destination,transport\r\n"
                        "FWIN,2003/01/02,10:00:00 -5:00 GMT,10.0.0.1:1025,192.168.0.1:80,TCP\r\n"
                        "FWIN,2003/01/03,23:30:00 -5:00 GMT,10.0.0.2:3000,192.168.0.1:137,UDP\r\n"
                        "this line is no entry\r\n"
                        "FWOUT,2003/01/04,12:00:00 -5:00 GMT,192.168.0.1:4000,24.1.2.3:6667,TCP\r\n"
                        "FWIN,2031/03/04,08:00:00 -5:00 GMT,7.7.7.7:53,192.168.0.1:80,UDP\r\n";

const QString kTitles = QStringLiteral("Type,Date,Time,Source,Host Name,Port,Destination,Host Name,Port,Transport\n");
const QString kRow1 = QStringLiteral("FWIN,2003-01-02,10:00:00 -5:00 GMT,10.0.0.1,,1025,192.168.0.1,,80,TCP\n");
const QString kRow2 = QStringLiteral("FWIN,2003-01-03,23:30:00 -5:00 GMT,10.0.0.2,,3000,192.168.0.1,,137,UDP\n");
const QString kRow3 = QStringLiteral("FWOUT,2003-01-04,12:00:00 -5:00 GMT,192.168.0.1,,4000,24.1.2.3,,6667,TCP\n");
const QString kRow4 = QStringLiteral("FWIN,2031-03-04,08:00:00 -5:00 GMT,7.7.7.7,,53,192.168.0.1,,80,UDP\n");

class CliTest : public ::testing::Test {
protected:
    test::TestHome home;   // KESTREL_HOME and XDG_CONFIG_HOME of the child too

    static QProcess* start(const QStringList& args)
    {
        auto* process = new QProcess;
        process->setProgram(QStringLiteral(KESTREL_CLI_PATH));
        process->setArguments(args);
        process->start();
        return process;
    }

    static CliRun finish(QProcess* process)
    {
        CliRun r;
        EXPECT_TRUE(process->waitForFinished(120000));
        r.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        r.out = QString::fromUtf8(process->readAllStandardOutput());
        r.err = QString::fromUtf8(process->readAllStandardError());
        delete process;
        return r;
    }

    static CliRun cli(const QStringList& args) { return finish(start(args)); }

    // A database made as the window makes it, with its log's location set.
    QString prepare(const QByteArray& log = kProcessLog)
    {
        const QString path = home.writeFile(QStringLiteral("ZALog.txt"), log);
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        EXPECT_TRUE(Db().LogLoaded());
        SetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("LogLoc"), path);
        Db().CloseLog();
        return path;
    }

    static void setting(const char* key, const QString& value)
    {
        WriteSetting(key, value);
        FlushSettings();
    }
};

TEST_F(CliTest, UsageErrorsGiveTheUsageAndExitTwo)
{
    for (const QStringList& args : {QStringList{}, QStringList{"frobnicate"}, QStringList{"list", "--from", "2003-13-01"},
                                    QStringList{"list", "--time-from", "10:00:00"}, QStringList{"import", "a", "b"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("Usage: kestrel-cli")) << r.err.toStdString();
    }
    // Nothing was made in the folder by a command line that was refused.
    EXPECT_FALSE(QFile::exists(home.file("Kestrel.kdb")));

    const CliRun help = cli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: kestrel-cli"));
}

TEST_F(CliTest, ImportsTheLogsNewEntriesWithTheStartUpRules)
{
    const QString log = prepare();
    CliRun r = cli({"import"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "4 entries imported, 1 problem lines\n");
    // The window's problem note, naming the problem file that now holds the line.
    EXPECT_TRUE(r.err.contains("Some entries were not imported due to being corrupt or not\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(log + ".err"));
    QFile problems(log + ".err");
    ASSERT_TRUE(problems.open(QIODevice::ReadOnly));
    EXPECT_EQ(problems.readAll(), "this line is no entry\r\n");

    // The last-date reference and the problem mark: nothing twice, the
    // problem line neither.
    r = cli({"import"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "0 entries imported, 0 problem lines\n");

    // The same file as an alternate log takes every entry again.
    r = cli({"import", log});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "4 entries imported, 1 problem lines\n");
    EXPECT_TRUE(QFile::exists(log));
}

// The list of tables and the problem marks lost: after the repair, the
// part of the log imported before gives neither its entries nor its
// problem lines again; what the firewall wrote since comes in whole.
TEST_F(CliTest, AfterARepairLostTheProblemMarkNoProblemLineIsCopiedTwice)
{
    const QString log = prepare();
    CliRun r = cli({"import"});
    ASSERT_EQ(r.out, "4 entries imported, 1 problem lines\n") << r.err.toStdString();
    const QString path = home.file(QStringLiteral("Kestrel.kdb"));
    QString why;
    ASSERT_TRUE(test::LoseTableWithTheSchema(path, QStringLiteral("_ProblemMarks"), &why)) << why.toStdString();
    r = cli({"repair"});
    EXPECT_TRUE(r.err.contains("How far the logs were read could not all be saved")) << r.err.toStdString();
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("a new line that is no entry\r\n"
                "FWIN,2031/03/05,09:00:00 -5:00 GMT,7.7.7.8:53,192.168.0.1:80,UDP\r\n");
    }
    r = cli({"import"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("1 entries imported")) << r.out.toStdString();
    // The problem line met again is found in the file and passed over.
    QFile problems(log + ".err");
    ASSERT_TRUE(problems.open(QIODevice::ReadOnly));
    EXPECT_EQ(problems.readAll(), "this line is no entry\r\na new line that is no entry\r\n");
}

TEST_F(CliTest, EmptiesTheLogWhenItsSettingOrTheCommandSaysSo)
{
    const QString log = prepare();
    home.writeFile(QStringLiteral("ZALog.txt.tmp"),
                   "FWIN,2002/12/31,09:00:00 -5:00 GMT,10.0.0.9:1,192.168.0.1:80,TCP\r\n");
    CliRun r = cli({"import", "--empty"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The leftover of an unfinished run first, then the log itself.
    EXPECT_EQ(r.out, "5 entries imported, 1 problem lines\n");
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_FALSE(QFile::exists(log + ".tmp"));

    // An alternate file stays unless --empty is given.
    const QString other = home.writeFile(QStringLiteral("other.txt"), kProcessLog);
    r = cli({"import", other});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QFile::exists(other));
    r = cli({"import", other, "--empty"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(CliTest, ImportFailuresAreToldInTheWindowsWords)
{
    // No log location known.
    Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
    Db().CloseLog();
    CliRun r = cli({"import"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "The ZoneAlarm log location has not yet been set,\nplease set the location in the program options.\n");
    EXPECT_TRUE(r.out.isEmpty());

    r = cli({"import", home.file("missing.txt")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Log, " + home.file("missing.txt") + ", not found.\n");

    const QString seven = home.writeFile("seven.txt", "FWIN,2003/01/02,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP,extra\r\n");
    r = cli({"import", seven});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "This doesn't appear to be a standard ZALog file.\nImport aborted.\n");
}

// A file of an older version is brought up to date before a command uses
// it, as the window does at start; a database the commands cannot read
// ends with its message and exit code 1, never an abort.
TEST_F(CliTest, OlderAndForeignDatabases)
{
    const QString log = prepare();
    {
        SqliteDb db;
        db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
        for (const char* field : {"Tagged", "Friendly", "Flags"})
            db.exec(QStringLiteral("ALTER TABLE IPLookup DROP COLUMN %1").arg(QLatin1String(field)));
    }
    CliRun r = cli({"import", log});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("4 entries imported")) << r.out.toStdString();
    {
        SqliteDb db;
        db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
        EXPECT_TRUE(FieldExists(db, QStringLiteral("IPLookup"), QStringLiteral("Tagged")));
    }

    {
        SqliteDb db;
        db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
        db.exec("DROP TABLE Settings");
        db.exec("CREATE TABLE Settings (Unrelated TEXT)");
    }
    r = cli({"--log", "Default Log", "list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(r.out.isEmpty());
}

TEST_F(CliTest, FolderWithoutADatabaseGetsOneMadeAsTheWindowMakesIt)
{
    // No DefPorts.dat in the folder: the one beside the program is used.
    QTemporaryDir bare;
    const CliRun r = cli({"--home", bare.path(), "list"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kTitles);
    EXPECT_EQ(r.err, "No data to display in current Range\n");
    EXPECT_TRUE(QFile::exists(bare.filePath("Kestrel.kdb")));
    EXPECT_TRUE(QFile::exists(bare.filePath("DefPorts.dat")));

    const CliRun nowhere = cli({"--home", bare.filePath("no-such-folder"), "list"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_TRUE(nowhere.err.contains("does not exist")) << nowhere.err.toStdString();
}

TEST_F(CliTest, ListsAsTheWindowListsInItsSavedOrder)
{
    prepare();
    ASSERT_EQ(cli({"import"}).exitCode, 0);

    // The window's saved range: all entries.
    setting(keys::Range, "1");
    CliRun r = cli({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kTitles + kRow1 + kRow2 + kRow3 + kRow4);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // Dates alone: the raw listing of that range, also beyond 2029.
    r = cli({"list", "--from", "2003-01-03", "--to", "2003-01-04"});
    EXPECT_EQ(r.out, kTitles + kRow2 + kRow3);
    r = cli({"list", "--from", "2030-01-01"});
    EXPECT_EQ(r.out, kTitles + kRow4);
    r = cli({"list", "--to", "2003-01-02"});
    EXPECT_EQ(r.out, kTitles + kRow1);

    // The saved sort: by source, descending; and the Severity column.
    setting(keys::Sort, "5");
    setting(keys::Descend, "True");
    setting(keys::Severity, "1");
    r = cli({"list", "--format", "tsv"});
    const auto tsv = [](QString row, const char* severity) {
        row.chop(1);
        return row.replace(',', '\t') + '\t' + severity + '\n';
    };
    EXPECT_EQ(r.out, QString(kTitles).replace(',', '\t').replace("Transport\n", "Transport\tSeverity\n") + tsv(kRow3, "")
                         + tsv(kRow2, "Scan") + tsv(kRow1, "Attack") + tsv(kRow4, "Attack"))
        << r.out.toStdString();
}

// The window's Country and Network columns, switched on, show in what the
// command line lists and exports: the far side's (the destination of an
// outgoing entry), in the window's saved order by network.
TEST_F(CliTest, CarriesTheCountryAndNetworkColumnsWhenShown)
{
    if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
        GTEST_SKIP() << "libloc-database is not installed";
    prepare();
    ASSERT_EQ(cli({"import"}).exitCode, 0);
    setting(keys::Range, "1");
    setting(keys::CountryColumn, "1");
    setting(keys::NetworkColumn, "1");
    setting(keys::Sort, "14");
    setting(keys::Descend, "True");
    const auto with = [](QString row, const char* places) {
        row.chop(1);
        return row + places + '\n';
    };
    CliRun r = cli({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString(kTitles).replace("Transport\n", "Transport,Country,Network\n") + with(kRow3, ",US,AS7922 COMCAST-7922")
                         + with(kRow4, ",US,AS749") + with(kRow1, ",,") + with(kRow2, ",,"))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // The extended export writes them; the firewall's own layout does not.
    r = cli({"export", home.file("ext.csv"), "--format", "ext1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile ext(home.file("ext.csv"));
    ASSERT_TRUE(ext.open(QIODevice::ReadOnly));
    const QByteArray extText = ext.readAll();
    EXPECT_TRUE(extText.contains(",Transport,Country,Network\r\n")) << extText.toStdString();
    EXPECT_TRUE(extText.contains(",6667,TCP,US,AS7922 COMCAST-7922\r\n")) << extText.toStdString();
    r = cli({"export", home.file("log.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile log(home.file("log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("COMCAST"));

    // Printed as the window prints them; the Severity column, switched off,
    // takes no room.
    if (const QString pdftotext = QStandardPaths::findExecutable("pdftotext"); !pdftotext.isEmpty()) {
        r = cli({"print", "--pdf", home.file("list.pdf"), "--landscape"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QProcess text;
        text.start(pdftotext, {"-layout", home.file("list.pdf"), "-"});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(page.contains("Country")) << page.toStdString();
        EXPECT_TRUE(page.contains("Network")) << page.toStdString();
        EXPECT_TRUE(page.contains("COMCAST-7922")) << page.toStdString();
        EXPECT_FALSE(page.contains("Severity")) << page.toStdString();
    }

    // Without the location data: empty cells, every entry, and one line
    // that says where the program looked.
    setting(keys::LocationDatabase, home.file("nowhere/location.db"));
    r = cli({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString(kTitles).replace("Transport\n", "Transport,Country,Network\n") + with(kRow1, ",,") + with(kRow2, ",,")
                         + with(kRow3, ",,") + with(kRow4, ",,"))
        << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(home.file("nowhere/location.db"))) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST_F(CliTest, ReportFiltersAndQuoting)
{
    prepare();
    ASSERT_EQ(cli({"import"}).exitCode, 0);
    // A host name that needs quoting in CSV.
    Db().OpenLog(home.file("Kestrel.kdb"));
    Db().connection().exec("INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('10.0.0.1', 'evil, \"host\"')");
    Db().CloseLog();

    CliRun r = cli({"list", "--src", "10.*", "--dport", "80"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kTitles + "FWIN,2003-01-02,10:00:00 -5:00 GMT,10.0.0.1,\"evil, \"\"host\"\"\",1025,192.168.0.1,,80,TCP\n");

    r = cli({"list", "--group", "6"});
    EXPECT_EQ(r.out, kTitles + kRow3);
    // A port's group holds the blocked hits coloured by their port; a
    // packet let through or passing through has a colour of its own.
    Db().OpenLog(home.file("Kestrel.kdb"));
    const qint64 attack = [&] {
        Statement colour = Db().connection().prepare("SELECT Colour FROM Ports WHERE Port = 80 LIMIT 1");
        return colour.step() ? colour.columnInt(0) : -1;
    }();
    Db().connection().exec("INSERT INTO Kestrel (Type, Date, Time, Source, Destination, DestPort) VALUES "
                           "('ALLOWIN', '2003-01-02', '11:00:00', '203.0.113.7', '192.168.0.1', 80),"
                           "('FWFWD', '2003-01-02', '11:00:01', '203.0.113.8', '192.168.0.9', 80)");
    Db().CloseLog();
    r = cli({"list", "--group", QString::number(attack)});
    EXPECT_TRUE(r.out.contains("10.0.0.1")) << "the blocked hit on port 80 is in its group";
    EXPECT_FALSE(r.out.contains("203.0.113.7")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("203.0.113.8")) << r.out.toStdString();
    r = cli({"list", "--group", "6"});
    EXPECT_TRUE(r.out.contains("FWFWD,")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("ALLOWIN")) << r.out.toStdString();
    Db().OpenLog(home.file("Kestrel.kdb"));
    Db().connection().exec("DELETE FROM Kestrel WHERE Type IN ('ALLOWIN', 'FWFWD')");
    Db().CloseLog();
    r = cli({"list", "--time-from", "22:00:00", "--time-to", "09:00:00", "--format", "tsv"});
    EXPECT_EQ(r.out, QString(kTitles + kRow2 + kRow4).replace(',', '\t'));
    r = cli({"list", "--src", "10.*", "--from", "2003-01-03"});
    EXPECT_EQ(r.out, kTitles + kRow2);
    // A quote in a pattern is matched literally.
    r = cli({"list", "--src", "x' OR '1'='1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, kTitles);
    EXPECT_EQ(r.err, "No data to display in current Range\n");
}

TEST_F(CliTest, AnotherLogByItsDescription)
{
    const QString log = prepare();
    Db().OpenLog(home.file("Kestrel.kdb"));
    Db().NewLogTable(QStringLiteral("Office"), QStringLiteral("Office firewall"));
    SetDBSetting(QStringLiteral("Office"), QStringLiteral("LogLoc"), log);
    Db().CloseLog();

    CliRun r = cli({"--log", "Office firewall", "import"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "4 entries imported, 1 problem lines\n");
    setting(keys::Range, "1");
    r = cli({"list"});
    EXPECT_EQ(r.out, kTitles) << "the default log stays empty";
    r = cli({"list", "--log", "Office firewall", "--dport", "6667"});
    EXPECT_EQ(r.out, kTitles + kRow3);

    // The window's saved log is the default.
    setting(keys::LogName, "Office");
    r = cli({"list", "--dport", "6667"});
    EXPECT_EQ(r.out, kTitles + kRow3);

    r = cli({"--log", "Home", "list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "No log is described as \"Home\". The logs are:\n  Default Log\n  Office firewall\n");
}

TEST_F(CliTest, OneImportAtATimePerDatabase)
{
    prepare();
    LockAttempt held = TakeImportLock(home.file("Kestrel.kdb"));
    ASSERT_TRUE(held.taken());

    CliRun r = cli({"import", "--wait", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "An import is already running\n");
    EXPECT_TRUE(r.out.isEmpty());

    // A waiting importer goes on once the other one has finished.
    QProcess* waiting = start({"import", "--wait", "60"});
    ASSERT_TRUE(waiting->waitForStarted());
    EXPECT_FALSE(waiting->waitForFinished(1000)) << "it waits while the lock is held";
    held.lock.reset();
    r = finish(waiting);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "4 entries imported, 1 problem lines\n");

    // The lock is found through a symbolic link to the folder too.
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath("home-link");
    ASSERT_TRUE(QFile::link(QDir(home.folder()).absolutePath(), link));
    LockAttempt again = TakeImportLock(link + "/Kestrel.kdb");
    ASSERT_TRUE(again.taken());
    r = cli({"--home", home.folder(), "import", "--wait", "0"});
    EXPECT_EQ(r.err, "An import is already running\n");
}

} // namespace
