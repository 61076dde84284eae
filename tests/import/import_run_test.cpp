// Whole imports through DoImport: what is stored, what is skipped, the
// settings kept, and what the user is told.
#include "import/import_fixture.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "import/import_lock.h"
#include "import/import_run.h"
#include "import/importer.h"
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace kestrel {
namespace {

using test::Entry;
using test::ImportFixture;
using test::kColumns;
using test::StoredKeys;
using test::StoredRows;
using test::StoredSetting;
using test::StoreSetting;

class ImportRun : public ImportFixture {};

TEST_F(ImportRun, StoresEveryFieldOfEachEntry)
{
    const QString path = writeLog("\r\nZoneAlarm Logging Client v2.6.362\r\nWindows 98-4.10.2222-A-SP\r\n\r\n" + kColumns
                                  + "FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n"
                                    "PE,2003/01/02,10:11:13 -5:00 GMT,C:\\Program Files\\App\\app.exe,5.6.7.9:53,N/A\r\n"
                                    "MS,2003/01/02,10:11:14 -5:00 GMT,virus.pif\r\n"
                                    "\r\n"
                                    "FWOUT,2003.01.02,10:11:15,1.2.3.4:0,5.6.7.8:,\r\n");
    EXPECT_TRUE(importLog(path).isEmpty());

    EXPECT_EQ(StoredRows(), QStringList({
                                "FWIN|2003-01-02|10:11:12|1.2.3.4|1025|5.6.7.8|80|TCP| -5:00 GMT|16909060.0|84281096.0",
                                "PE|2003-01-02|10:11:13|C:\\Program Files\\App\\app.exe|NULL|5.6.7.9|53|N/A| -5:00 GMT|0.0|84281097.0",
                                "MS|2003-01-02|10:11:14|virus.pif|NULL||NULL| | -5:00 GMT|0.0|0.0",
                                "FWOUT|2003-01-02|10:11:15|1.2.3.4|0|5.6.7.8|NULL| ||16909060.0|84281096.0",
                            }));
    EXPECT_EQ(StoredSetting("Client"), "ZoneAlarm Logging Client v2.6.362");
    EXPECT_EQ(StoredSetting("WinVer"), "Windows 98-4.10.2222-A-SP");
    EXPECT_EQ(StoredSetting("FirstNew"), "2003-01-02 10:11:12");
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 10:11:15");
    // The zone text of the first line, kept once.
    EXPECT_EQ(ReadSetting(keys::GMT), " -5:00 GMT");
    EXPECT_FALSE(QFile::exists(ProblemFilePath(path)));
    EXPECT_FALSE(ImportRunning());
}

// kestrel-cli importing into the same database holds the import lock: the
// window's import waits its turn instead of storing the entries a second
// time, and goes ahead once the lock is free.
TEST_F(ImportRun, AnotherImportOfTheDatabaseHoldsThisOneOff)
{
    const QString path = writeLog(kColumns + Entry("10:00:00"));
    {
        const LockAttempt other = TakeImportLock(App().DatabasePath);
        ASSERT_TRUE(other.taken());
        EXPECT_EQ(importLog(path, 1), QStringList{QStringLiteral("An import is already running")});
        EXPECT_TRUE(StoredRows().isEmpty());
    }
    EXPECT_TRUE(importLog(path).isEmpty());
    EXPECT_EQ(StoredRows().size(), 1);
}

// The lock covers the log and the table only: while the window waits for
// the user to read its closing message, kestrel-cli may import.
TEST_F(ImportRun, TheImportLockIsFreeWhileTheClosingMessageIsShown)
{
    const QString path = writeLog(kColumns + Entry("10:00:00") + "not an entry\r\n");
    bool freeWhileAsked = false;
    const auto usual = Modal::setUnansweredHandler(
        [&](const ModalRecord&) { freeWhileAsked = TakeImportLock(App().DatabasePath).taken(); });
    DoImport(path, DoImportOptions{});
    Modal::setUnansweredHandler(usual);
    ASSERT_EQ(Modal::asked().size(), 1u);   // the problem lines' note
    EXPECT_TRUE(freeWhileAsked);
    EXPECT_EQ(StoredRows().size(), 1);
}

// The saved zone stands in for text-log entries without one: a kernel log's
// offsets do not set it, the text log's first zone does.
TEST_F(ImportRun, OnlyTheTextLogSetsTheGmtSetting)
{
    importLog(writeLog("2027-01-02T10:00:01.123456+01:00 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 "
                       "DST=192.168.1.10 PROTO=TCP SPT=40000 DPT=22 SYN URGP=0\n",
                       QStringLiteral("ufw.log")));
    ASSERT_EQ(StoredRows().size(), 1);
    EXPECT_TRUE(StoredRows().front().contains(QLatin1String("+01:00"))) << StoredRows().front().toStdString();
    EXPECT_EQ(ReadSetting(keys::GMT), QString());
    importLog(writeLog(kColumns + "FWIN,2027/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n"));
    EXPECT_EQ(ReadSetting(keys::GMT), " -5:00 GMT");
}

TEST_F(ImportRun, TheGmtSettingIsNotReplaced)
{
    WriteSetting(keys::GMT, " +1:00 GMT");
    importLog(writeLog(kColumns + Entry("10:00:00")));
    EXPECT_EQ(ReadSetting(keys::GMT), " +1:00 GMT");
}

// Two imports in a row: the second stores only what the first did not.
TEST_F(ImportRun, SecondImportAddsOnlyNewerEntries)
{
    struct Case {
        const char* name;
        QByteArray first;
        QByteArray second;
        QStringList addedTimes;      // times of the rows the second run adds
        const char* lastNew;         // after the second run
    };
    const QByteArray a = Entry("10:00:00"), b = Entry("10:00:01"), c = Entry("10:00:02");
    const Case cases[] = {
        {"the same file again", a + b, a + b, {}, "2003-01-02 10:00:01"},
        {"lines appended", a + b, a + b + c + Entry("10:00:03"), {"10:00:02", "10:00:03"}, "2003-01-02 10:00:03"},
        // The same second as the reference is old; from the first later
        // line on everything is new, even an older line further down.
        {"same second, then later, then older", a, a + Entry("10:00:00", "9.9.9.9:1") + b + Entry("09:00:00"),
         {"10:00:01", "09:00:00"}, "2003-01-02 10:00:01"},
        // The newest entry is not the last line: read again, nothing of it
        // is new.
        {"newest entry not last", a + c + b, a + c + b, {}, "2003-01-02 10:00:02"},
        {"all older than the reference", c, a + b, {}, "2003-01-02 10:00:02"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Db().connection().exec("DELETE FROM Kestrel");
        StoreSetting("LastNew", QVariant());
        StoreSetting("FirstNew", QVariant());

        const QString path = writeLog(kColumns + t.first);
        importLog(path);
        const QStringList before = StoredKeys();
        const QString firstNew = StoredSetting("FirstNew");
        writeLog(kColumns + t.second);
        importLog(path);

        const QStringList after = StoredKeys();
        ASSERT_EQ(after.mid(0, before.size()), before);
        QStringList added;
        for (const QString& key : after.mid(before.size()))
            added << key.section(u'|', 2, 2);
        EXPECT_EQ(added, t.addedTimes);
        EXPECT_EQ(StoredSetting("LastNew"), t.lastNew);
        // FirstNew names the first entry of the last run that stored any.
        if (t.addedTimes.isEmpty())
            EXPECT_EQ(StoredSetting("FirstNew"), firstNew);
        else
            EXPECT_EQ(StoredSetting("FirstNew"), "2003-01-02 " + t.addedTimes.first());
    }
}

TEST_F(ImportRun, AnEmptyTableTakesEveryEntryWhateverLastNewSays)
{
    StoreSetting("LastNew", "2010-01-01 00:00:00");
    importLog(writeLog(kColumns + Entry("10:00:00") + Entry("09:00:00")));
    EXPECT_EQ(StoredKeys().size(), 2);
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 10:00:00");
}

TEST_F(ImportRun, AnAlternateLogTakesEveryEntryAndLeavesLastNew)
{
    const QString main = writeLog(kColumns + Entry("12:00:00"));
    importLog(main);
    const QString other = writeLog(kColumns + Entry("08:00:00") + Entry("12:00:00") + Entry("07:00:00"), "Other.txt");
    importLog(other, 0, false, false, true, false);

    EXPECT_EQ(StoredKeys(), QStringList({"FWIN|2003-01-02|12:00:00|1.2.3.4", "FWIN|2003-01-02|08:00:00|1.2.3.4",
                                         "FWIN|2003-01-02|12:00:00|1.2.3.4", "FWIN|2003-01-02|07:00:00|1.2.3.4"}));
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 12:00:00");
    EXPECT_EQ(StoredSetting("FirstNew"), "2003-01-02 08:00:00");
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(ImportRun, AMissingLogIsSilent)
{
    App().DiagMode = true;
    const QString path = home.file("NoSuchLog.txt");
    EXPECT_TRUE(importLog(path).isEmpty());
    EXPECT_TRUE(importLog(QString()).isEmpty());
    EXPECT_TRUE(StoredKeys().isEmpty());
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("Import  Log, " + path + ", not found.").toUtf8()));
}

TEST_F(ImportRun, AnUnreadableLogIsNamed)
{
    const QString path = writeLog(kColumns + Entry("10:00:00"));
    files.opener = [](const QString&, QString* error) {
        *error = QStringLiteral("Permission denied");
        return std::unique_ptr<ByteSource>();
    };
    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Kestrel encountered a problem opening the ZoneAlarm log file\r\nfrom  " + path
                            + "\r\nPermission denied\r\nPlease check the Path and File name are correct.");
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(StoredKeys().isEmpty());
}

// A location that names a folder or a device is not a missing log: the
// user is told what it is, and a device is never read (a pipe would wait
// for a writer for ever, /dev/zero would never end).
TEST_F(ImportRun, AFolderOrADeviceIsNamedAndNeverRead)
{
    ASSERT_TRUE(QDir(home.folder()).mkdir("Logs"));
    const QString pipe = home.file("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        QString path;
        QString why;
    };
    const Case cases[] = {
        {home.file("Logs"), home.file("Logs") + " is a folder, not a file."},
        {"/dev/zero", "/dev/zero is a device or other special file, not a file."},
        {pipe, pipe + " is a device or other special file, not a file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ImportOptions options;
        options.logFile = c.path;
        options.logName = "Kestrel";
        const ImportResult r = RunImport(options);
        EXPECT_EQ(r.outcome, ImportResult::Outcome::OpenFailed);
        EXPECT_EQ(r.openError, c.why);

        const QStringList shown = importLog(c.path, 1);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], "Kestrel encountered a problem opening the ZoneAlarm log file\r\nfrom  " + c.path + "\r\n" + c.why
                                + "\r\nPlease check the Path and File name are correct.");
        EXPECT_TRUE(StoredKeys().isEmpty());
    }
}

TEST_F(ImportRun, RefusedFilesStoreNothing)
{
    struct Case {
        QByteArray log;
        QString message;
    };
    const Case cases[] = {
        {"\r\n   \r\n", "Unable to determine log file delimiter.\r\nThe log is possibly damaged or not a true ZA log file."},
        {"FWIN,2003/01/02,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP,extra\r\n" + Entry("10:00:01"),
         "This doesn't appear to be a standard ZALog file.\r\nImport aborted."},
    };
    App().DiagMode = true;
    for (const Case& c : cases) {
        const QStringList shown = importLog(writeLog(c.log), 1);
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_TRUE(StoredKeys().isEmpty());
    }
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Non-standard log  Aborting\r\n"));
    EXPECT_TRUE(text.contains("Field 7:  extra\r\n"));
}

TEST_F(ImportRun, ProblemLinesAreCopiedAndNamed)
{
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP";
    const QString path = writeLog(kColumns + Entry("10:00:00") + bad + "\r\n" + Entry("10:00:01"));
    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Some entries were not imported due to being corrupt or not\r\n"
                        "being recognised as a normal Zone Alarm log entry.\r\n\r\n"
                        "These entries have been copied to the file: \r\n" + ProblemFilePath(path) + "\r\n");
    EXPECT_EQ(StoredKeys().size(), 2);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad + "\r\n");

    // Set aside once: read again, the line is not copied again, and
    // nothing is said; a problem line written later is copied.
    EXPECT_TRUE(importLog(path).isEmpty());
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad + "\r\n");
    EXPECT_EQ(StoredKeys().size(), 2);
    const QByteArray later = "FWIN,2003/01/02,99:00:00,1.2.3.4:1,5.6.7.8:2,TCP";
    writeLog(kColumns + Entry("10:00:00") + bad + "\r\n" + Entry("10:00:01") + later + "\r\n" + Entry("10:00:02"));
    EXPECT_EQ(importLog(path, 1).size(), 1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad + "\r\n" + later + "\r\n");
    EXPECT_EQ(StoredKeys().size(), 3);

    // A log the firewall began anew is a new file, whatever problem lines
    // the old one had at the same place.
    const QByteArray renewed = kColumns + Entry("11:00:00") + bad + "\r\n" + Entry("11:00:01");
    writeLog(renewed);
    EXPECT_EQ(importLog(path, 1).size(), 1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad + "\r\n" + later + "\r\n" + bad + "\r\n");
}

// Every step of a run, in order, in diagnostic mode.
TEST_F(ImportRun, DiagnosticModeWritesEachStep)
{
    App().DiagMode = true;
    StoreSetting("LastNew", "2003-01-02 10:00:00");
    Db().connection().exec("INSERT INTO Kestrel (Type, Date, Time) VALUES ('FWIN', '2003-01-02', '10:00:00')");
    importLog(writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01")));

    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    QStringList steps;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.size() > 19)
            steps << QString::fromUtf8(line.mid(19).trimmed());
    const QStringList expected = {
        "Import  Check database for entries",
        "Import  Test log path",
        "Import  Process log",
        "Import  Open log",
        "Import  Determine delimiter",
        "Import  Import entries",
        "Import  Check if entry precedes last in database",
        "Import  Entry precedes last",
        "Import  Check if entry precedes last in database",
        "Import  Add new entry to database",
        "Import  Clean log if specified in settings",
    };
    EXPECT_EQ(steps, expected);
}

} // namespace
} // namespace kestrel
