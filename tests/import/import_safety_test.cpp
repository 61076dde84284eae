// Nothing lost, nothing twice: runs that fail, crash or meet a locked or
// left-over file, followed by runs that go well.
#include "import/import_fixture.h"
#include "import/test_sources.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "import/import_run.h"
#include "import/importer.h"
#include "import/problem_entries.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdlib>

namespace kestrel {
namespace {

using test::Entry;
using test::kColumns;
using test::MemorySource;
using test::StoredKeys;
using test::StoredSetting;
using test::StoreSetting;

// Twelve entries, strictly later one after another except for a run of
// three in the same second, which a batch may not split.
QByteArray twelveEntries()
{
    QByteArray log = kColumns;
    const char* times[] = {"10:00:01", "10:00:02", "10:00:03", "10:00:04", "10:00:04", "10:00:04",
                           "10:00:05", "10:00:06", "10:00:07", "10:00:08", "10:00:09", "10:00:10"};
    int n = 0;
    for (const char* t : times)
        log += Entry(t, QByteArray("10.0.0." + QByteArray::number(++n) + ":1").constData());
    return log;
}

class ImportSafety : public test::ImportFixture {
protected:
    void startOver()
    {
        Db().connection().exec("DELETE FROM Kestrel");
        StoreSetting("LastNew", QVariant());
        StoreSetting("FirstNew", QVariant());
        QFile::remove(home.file("ZALog.txt.err"));
        QFile::remove(home.file("ZALog.txt.tmp"));
        ForgetProblemMark(Db().connection(), "Kestrel");
    }

    // Reading `failing` (the log or its temporary copy) breaks off after
    // `bytes` bytes, as a file on a vanished share would.
    void failReadingAfter(const QString& failing, qint64 bytes)
    {
        files.opener = [this, failing, bytes](const QString& path, QString* error) -> std::unique_ptr<ByteSource> {
            if (path != failing)
                return files.LogFiles::open(path, error);
            auto source = std::make_unique<MemorySource>(readFile(path), 7);
            source->failAfter(bytes, QStringLiteral("Stale file handle"));
            return source;
        };
    }

    QStringList keysOf(const QByteArray& log)
    {
        // The rows a clean import of `log` alone stores.
        startOver();
        importLog(writeLog(log, "Reference.txt"), -1, false, false, false, false);
        const QStringList keys = StoredKeys();
        startOver();
        return keys;
    }
};

TEST_F(ImportSafety, AFailureIsReportedAndTheRowsBeforeItStay)
{
    const QByteArray log = twelveEntries();
    const QString path = writeLog(log);
    DoImportOverrides().batchRows = 2;
    // Breaks off inside the ninth entry line.
    const qint64 at = kColumns.size() + 8 * Entry("10:00:01", "10.0.0.1:1").size() + 5;
    failReadingAfter(path, at);

    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("An error occured during the log import:\r\nStale file handle\r\n"
                                    "Section: Import log entry\r\n"
                                    "The problem may be related to the following entry in the log:\r\n"))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith("\r\nThe import has been aborted and relevant details logged in diagnostic.log"));
    EXPECT_EQ(Modal::asked()[0].message.title, "An error has occured");
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);

    QFile diag(DiagnosticLogPath());
    ASSERT_TRUE(diag.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(diag.readAll());
    EXPECT_TRUE(written.contains("Import  An error occured during the log import:\r\nStale file handle"));
    EXPECT_TRUE(written.contains("Import  Log Location: '" + path + "'\r\nLast row: "));
    EXPECT_TRUE(written.contains("\r\nVariables\r\nLType: "));
    EXPECT_TRUE(written.contains("\r\nDelimiter: 44\r\nProblem: False\r\n\r\n"));

    // Eight lines were read whole; the eighth could still have had a line of
    // the same second behind it, so seven stay, with the LastNew after which
    // the next run goes on.
    EXPECT_EQ(StoredKeys().size(), 7);
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 10:00:05");

    files.opener = nullptr;
    importLog(path);
    const QStringList stored = StoredKeys();
    EXPECT_EQ(stored, keysOf(log));
}

// The property itself: wherever a run breaks off, whatever the batch size,
// emptying or not, the next good run leaves every entry stored once.
TEST_F(ImportSafety, AFailedRunThenAGoodRunStoresEveryEntryOnce)
{
    const QByteArray log = twelveEntries();
    const QByteArray later = Entry("11:00:00", "10.0.0.99:1") + Entry("11:00:00", "10.0.0.98:1");
    const QStringList all = keysOf(log + later);
    ASSERT_EQ(all.size(), 14);
    // Hundreds of runs; what a power cut does to a commit is the crash
    // test's business, not this one's.
    Db().connection().exec("PRAGMA synchronous=OFF");
    for (bool emptying : {false, true}) {
        for (int batch : {1, 2, 5, 1000}) {
            for (qint64 at = kColumns.size() - 3; at < log.size(); at += 17) {
                SCOPED_TRACE(QStringLiteral("emptying %1, batch %2, break at byte %3").arg(emptying).arg(batch).arg(at).toStdString());
                startOver();
                setEmptyLog(emptying);
                DoImportOverrides().batchRows = batch;
                const QString path = writeLog(log);
                failReadingAfter(emptying ? TempLogPath(path) : path, at);
                ASSERT_EQ(importLog(path, 1).size(), 1);
                EXPECT_EQ(QFile::exists(TempLogPath(path)), emptying);

                // Meanwhile the firewall goes on writing: to the same file,
                // or to a new one when the old was taken away.
                files.opener = nullptr;
                writeLog(emptying ? kColumns + later : log + later);
                importLog(path);
                ASSERT_EQ(StoredKeys(), all);
                EXPECT_FALSE(QFile::exists(TempLogPath(path)));
                EXPECT_EQ(QFile::exists(path), !emptying);
            }
        }
    }
}

// A power cut: the process dies between two batches without any chance to
// clean up; the database rolls back what was not committed.
TEST_F(ImportSafety, ACrashLeavesWholeBatchesAndTheNextRunGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QByteArray log = kColumns;
    QByteArray problems;   // every seventh line is one, each to be set aside once
    for (int i = 0; i < 500; ++i) {
        log += Entry(QTime(10, 0).addSecs(i / 3).toString("HH:mm:ss").toLatin1().constData(),
                     QByteArray("10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + ":1").constData());
        if (i % 7 == 0) {
            const QByteArray bad = "FWIN,2003/13/45,10:00:00," + QByteArray::number(i) + ",5.6.7.8:2,TCP\r\n";
            log += bad;
            problems += bad;
        }
    }
    const QString path = writeLog(log);
    const QString database = App().DatabasePath;
    Db().CloseLog();

    EXPECT_EXIT(
        {
            Db().OpenLog(database);
            ImportOptions options;
            options.logFile = path;
            options.logName = "Kestrel";
            options.batchRows = 100;
            ImportHooks hooks;
            int batches = 0;
            int linesAfter = 0;
            hooks.committed = [&batches](qint64) { ++batches; };
            // Well into the third batch, its rows written but not committed.
            hooks.progress = [&](qint64, qint64) {
                if (batches == 2 && ++linesAfter == 50)
                    std::_Exit(3);
            };
            RunImport(options, hooks);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "");

    Db().OpenLog(database);
    const QStringList stored = StoredKeys();
    // Two whole batches, the third rolled back: at least 200 rows, ending
    // where a second ends.
    ASSERT_GE(stored.size(), 200);
    EXPECT_LT(stored.size(), 210);
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 " + stored.last().section(u'|', 2, 2));

    importLog(path, -1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), problems);
    const QStringList after = StoredKeys();
    EXPECT_EQ(after, keysOf(log));
}

TEST_F(ImportSafety, AnInsertTheEngineRollsBackEndsTheRunWithWholeBatches)
{
    const QByteArray log = twelveEntries();
    const QString path = writeLog(log);
    DoImportOverrides().batchRows = 2;
    Db().connection().exec("CREATE TRIGGER failing BEFORE INSERT ON Kestrel WHEN NEW.Source = '10.0.0.10' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END");
    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("disk I/O error\r\nSection: Add new entry to Database\r\n")) << shown[0].toStdString();
    // Batches end before lines 3, 7 (the three of one second stay
    // together) and 9: lines 1-8 are committed, the ninth went with the
    // engine's rollback of the tenth.
    EXPECT_EQ(StoredKeys().size(), 8);
    EXPECT_EQ(StoredSetting("LastNew"), "2003-01-02 10:00:06");

    Db().connection().exec("DROP TRIGGER failing");
    importLog(path);
    const QStringList after = StoredKeys();
    EXPECT_EQ(after, keysOf(log));
}

TEST_F(ImportSafety, ARowTheTableRefusesIsSetAside)
{
    Db().connection().exec("CREATE TRIGGER refusing BEFORE INSERT ON Kestrel WHEN NEW.Source = '10.0.0.2' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    DoImportOverrides().batchRows = 1;
    const QString path = writeLog(twelveEntries());
    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Some entries were not imported"));
    EXPECT_EQ(StoredKeys().size(), 11);
    EXPECT_EQ(readFile(ProblemFilePath(path)), Entry("10:00:02", "10.0.0.2:1"));
}

// Rows go in sixteen to a statement. A row the table refuses in such a
// group is set aside in its place among the problem lines, and a run that
// breaks off after it (the read fails) keeps it counted where it belongs:
// the runs after store every other entry once and set every line aside
// once, in the log's order.
TEST_F(ImportSafety, ARowRefusedInAGroupKeepsTheLogsOrder)
{
    QByteArray log = kColumns;
    QByteArray setAside;
    QStringList expected;
    for (int n = 1; n <= 50; ++n) {
        const QByteArray time = "10:00:" + QByteArray::number(n).rightJustified(2, '0');
        const QByteArray source = "10.0.0." + QByteArray::number(n) + ":1";
        const QByteArray entry = Entry(time.constData(), source.constData());
        log += entry;
        if (n == 18 || n == 34)
            setAside += entry;
        else
            expected << QStringLiteral("10.0.0.%1").arg(n);
        if (n == 5 || n == 20 || n == 33) {
            const QByteArray bad = "FWIN,2003/13/" + QByteArray::number(n) + ",10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
            log += bad;
            setAside += bad;
        }
    }
    const auto storedSources = [] {
        QStringList sources;
        for (const QString& key : StoredKeys())
            sources << key.section(u'|', 3, 3);
        return sources;
    };
    Db().connection().exec("PRAGMA synchronous=OFF");
    // With the diagnostic log on, the run reads the lines itself.
    for (const bool diagnostics : {false, true}) {
        App().DiagMode = diagnostics;
        for (const int batch : {1000, 20, 3}) {
            for (qint64 at = -1; at < log.size(); at += at < 0 ? kColumns.size() + 1 : (diagnostics ? 331 : 97)) {
                SCOPED_TRACE(QStringLiteral("diagnostics %1, batch %2, break at byte %3").arg(diagnostics).arg(batch).arg(at).toStdString());
                startOver();
                Db().connection().exec("CREATE TRIGGER IF NOT EXISTS refusing BEFORE INSERT ON Kestrel "
                                       "WHEN NEW.Source IN ('10.0.0.18', '10.0.0.34') BEGIN SELECT RAISE(ABORT, 'refused'); END");
                DoImportOverrides().batchRows = batch;
                const QString path = writeLog(log);
                if (at >= 0) {
                    failReadingAfter(path, at);
                    importLog(path, -1);
                    files.opener = nullptr;
                }
                importLog(path, -1);
                ASSERT_EQ(readFile(ProblemFilePath(path)), setAside);
                ASSERT_EQ(storedSources(), expected);
            }
        }
    }
    App().DiagMode = false;
}

TEST_F(ImportSafety, EmptyingTakesTheLogAway)
{
    setEmptyLog(true);
    const QString path = writeLog(twelveEntries());
    EXPECT_TRUE(importLog(path).isEmpty());
    EXPECT_EQ(StoredKeys().size(), 12);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(TempLogPath(path)));

    // Only a caller that allows it empties the log.
    writeLog(kColumns + Entry("11:00:00"));
    importLog(path, 0, false, false, false, false);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(StoredKeys().size(), 13);
}

// Twelve entries as above with a problem line after the second, fifth,
// ninth and last; `problems` gets the problem file they make.
QByteArray entriesAndProblems(QByteArray* problems)
{
    const QByteArray entries = twelveEntries();
    QList<QByteArray> lines = entries.split('\n');
    QByteArray log;
    int n = 0;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        log += line + '\n';
        if (++n == 3 || n == 6 || n == 10 || n == 13) {
            const QByteArray bad = "FWIN,2003/13/" + QByteArray::number(n) + ",10:00:00,1.2.3.4:1,5.6.7.8:2,TCP";
            log += bad + "\r\n";
            *problems += bad + "\r\n";
        }
    }
    return log;
}

// A problem line is set aside once: wherever a run breaks off, emptying or
// not, the runs after it copy each problem line to the problem file once.
TEST_F(ImportSafety, AFailedRunThenAGoodRunSetsEachProblemLineAsideOnce)
{
    QByteArray problems;
    const QByteArray log = entriesAndProblems(&problems);
    const QByteArray laterProblem = "FWIN,2003/01/02,99:00:00,1.2.3.4:1,5.6.7.8:2,TCP";
    const QByteArray later = Entry("11:00:00", "10.0.0.99:1") + laterProblem + "\r\n" + Entry("11:00:01", "10.0.0.98:1");
    Db().connection().exec("PRAGMA synchronous=OFF");
    for (bool emptying : {false, true}) {
        for (int batch : {1, 2, 1000}) {
            for (qint64 at = kColumns.size() - 3; at < log.size(); at += 23) {
                SCOPED_TRACE(QStringLiteral("emptying %1, batch %2, break at byte %3").arg(emptying).arg(batch).arg(at).toStdString());
                startOver();
                setEmptyLog(emptying);
                DoImportOverrides().batchRows = batch;
                const QString path = writeLog(log);
                failReadingAfter(emptying ? TempLogPath(path) : path, at);
                ASSERT_EQ(importLog(path, -1).size() >= 1, true);

                files.opener = nullptr;
                writeLog(emptying ? kColumns + later : log + later);
                importLog(path, -1);
                // Once more, with nothing new.
                if (!emptying)
                    importLog(path, -1);
                ASSERT_EQ(readFile(ProblemFilePath(path)), problems + laterProblem + "\r\n");
            }
        }
    }
}

// A run killed while it wrote a problem line leaves part of it behind, past
// what the last commit recorded. The next run, meeting the same line,
// completes it instead of writing it again; a problem file that holds
// something else there is left as it is and written after, on a line of
// its own.
TEST_F(ImportSafety, ALineHalfWrittenByAKilledRunIsCompletedNotRepeated)
{
    const QByteArray first = "FWIN,2003/13/01,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    const QByteArray second = "FWIN,2003/13/02,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    struct Case {
        const char* name;
        QByteArray leftBehind;
        QByteArray after;
    };
    const Case cases[] = {
        {"half a line", second.left(20), first + second},
        {"the whole line", second, first + second},
        {"something else", "my own note", first + "my own note\r\n" + second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const QString path = writeLog(kColumns + Entry("10:00:00") + first + Entry("10:00:01"));
        importLog(path, 1);
        ASSERT_EQ(readFile(ProblemFilePath(path)), first);
        QFile err(ProblemFilePath(path));
        ASSERT_TRUE(err.open(QIODevice::Append));
        err.write(c.leftBehind);
        err.close();

        writeLog(kColumns + Entry("10:00:00") + first + Entry("10:00:01") + second + Entry("10:00:02"));
        importLog(path, 1);
        EXPECT_EQ(readFile(ProblemFilePath(path)), c.after);
        importLog(path);
        EXPECT_EQ(readFile(ProblemFilePath(path)), c.after);
    }
}

// What a run set aside stays set aside when a later run stops short of it:
// here the reference was set back, and the run breaks off before the
// problem line it reads again.
TEST_F(ImportSafety, AProblemLineStaysSetAsideWhenTheReferenceIsSetBack)
{
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    // Old entries first, so that the break falls after the file's first
    // bytes, which tell whether it is the same file.
    QByteArray head = kColumns;
    while (head.size() < 80 * 1024)
        head += Entry("09:00:00");
    const int old = int(head.count('\n')) - 1;
    head += Entry("10:00:01") + Entry("10:00:02") + Entry("10:00:03");
    const QString path = writeLog(head + bad + Entry("10:00:04"));
    importLog(path, 1);
    ASSERT_EQ(readFile(ProblemFilePath(path)), bad);

    Db().connection().exec("DELETE FROM Kestrel WHERE Time > '10:00:01'");
    StoreSetting("LastNew", "2003-01-02 10:00:01");
    DoImportOverrides().batchRows = 1;
    failReadingAfter(path, head.size() + 10);
    EXPECT_EQ(importLog(path, 1).size(), 1);
    files.opener = nullptr;
    importLog(path, -1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad);
    EXPECT_EQ(StoredKeys().size(), old + 4);
}

TEST_F(ImportSafety, ALogTheFirewallHoldsIsRetriedThenLeftAlone)
{
    setEmptyLog(true);
    struct Case {
        int busy;
        bool imported;
    };
    for (const Case c : {Case{10, true}, Case{11, false}}) {
        startOver();
        const QByteArray bytes = kColumns + Entry("10:00:00");
        const QString path = writeLog(bytes);
        files.renames = 0;
        files.busyRenames = c.busy;
        int pauses = 0;
        DoImportOverrides().pause = [&pauses] { ++pauses; };
        const QStringList shown = importLog(path, c.imported ? 0 : 1);
        EXPECT_EQ(files.renames, 11);
        EXPECT_EQ(pauses, 10);
        EXPECT_EQ(StoredKeys().size(), c.imported ? 1 : 0);
        if (!c.imported) {
            EXPECT_EQ(shown, QStringList{"Cannot access log file, it may be locked by Zone Alarm.\r\nTry again in a few moments."});
            EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Information);
            EXPECT_EQ(readFile(path), bytes);
            EXPECT_FALSE(QFile::exists(TempLogPath(path)));
        }
    }
}

TEST_F(ImportSafety, ALeftoverOfAnEarlierRunIsImportedFirst)
{
    setEmptyLog(true);
    // An earlier run stored the first entry of the leftover and died.
    importLog(writeLog(kColumns + Entry("10:00:00"), "First.txt"), 0, false, false, false, false);
    const QString path = home.file("ZALog.txt");
    writeLog(kColumns + Entry("10:00:00") + Entry("10:00:01"), "ZALog.txt.tmp");
    writeLog(kColumns + Entry("10:00:02"));

    EXPECT_TRUE(importLog(path).isEmpty());
    QStringList times;
    for (const QString& key : StoredKeys())
        times << key.section(u'|', 2, 2);
    EXPECT_EQ(times, QStringList({"10:00:00", "10:00:01", "10:00:02"}));
    EXPECT_FALSE(QFile::exists(TempLogPath(path)));
    EXPECT_FALSE(QFile::exists(path));

    // The firewall has not written a new log yet: the leftover alone.
    writeLog(kColumns + Entry("10:00:03"), "ZALog.txt.tmp");
    EXPECT_TRUE(importLog(path).isEmpty());
    EXPECT_EQ(StoredKeys().size(), 4);
    EXPECT_FALSE(QFile::exists(TempLogPath(path)));
}

// A ".tmp" is what an emptying run of that very file left when it did not
// finish, so only the next emptying run of the file consumes it: first its
// entries, then the file. A run that does not empty (the log's EmptyLog off,
// or an alternate file without emptying) leaves a file of that name alone.
// The timer comes back every few minutes: a location that is a folder is
// as quiet for it as a missing log (the Import command names it).
TEST_F(ImportSafety, ATimedImportOfAFolderIsQuietAsForAMissingLog)
{
    ASSERT_TRUE(QDir(home.folder()).mkdir("Logs"));
    EXPECT_TRUE(importLog(home.file("Logs"), 0, true).isEmpty());
    EXPECT_TRUE(importLog(home.file("NoSuchLog.txt"), 0, true).isEmpty());
    EXPECT_EQ(importLog(home.file("Logs"), 1).size(), 1);
}

TEST_F(ImportSafety, OnlyAnEmptyingRunOfTheFileConsumesItsLeftover)
{
    struct Case {
        const char* name;
        bool emptyLog;
        bool alternate;
        bool consumed;
    };
    const Case cases[] = {
        {"the log, not emptied", false, false, false},
        {"an alternate file, delete ticked, log not emptied", false, true, false},
        {"the log, emptied", true, false, true},
        {"an alternate file, delete ticked, log emptied", true, true, true},
    };
    const QByteArray leftover = kColumns + Entry("09:00:00", "9.9.9.9:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        setEmptyLog(c.emptyLog);
        const QString name = c.alternate ? "Other.txt" : "ZALog.txt";
        const QString path = writeLog(kColumns + Entry("10:00:00"), name);
        writeLog(leftover, name + ".tmp");
        EXPECT_TRUE(importLog(path, 0, false, false, c.alternate, true).isEmpty());
        bool stored = false;
        for (const QString& key : StoredKeys())
            stored = stored || key.contains("9.9.9.9");
        EXPECT_EQ(stored, c.consumed);
        if (c.consumed) {
            EXPECT_FALSE(QFile::exists(TempLogPath(path)));
        } else {
            EXPECT_EQ(readFile(TempLogPath(path)), leftover);
        }
        QFile::remove(TempLogPath(path));
    }
}

QByteArray utf16(const QByteArray& text, bool bigEndian, bool withMark = true)
{
    QByteArray wide = !withMark ? QByteArray() : bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const char c : text) {
        const char pair[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        wide.append(pair, 2);
    }
    return wide;
}

// A log saved as UTF-16 by an editor is refused as it stands, before it is
// renamed or anything of it is read: emptying it would lose it, as no line
// of it can be copied back byte for byte.
TEST_F(ImportSafety, AUtf16LogIsRefusedAndLeftAsItIs)
{
    // Notepad's "Unicode" begins with a byte-order mark; other programs
    // write none.
    for (const bool emptying : {false, true}) {
        for (const bool bigEndian : {false, true}) {
          for (const bool withMark : {true, false}) {
            SCOPED_TRACE(QStringLiteral("emptying %1, big-endian %2, mark %3").arg(emptying).arg(bigEndian).arg(withMark).toStdString());
            startOver();
            setEmptyLog(emptying);
            const QByteArray bytes = utf16(kColumns + Entry("10:00:00") + "damaged\r\n", bigEndian, withMark);
            const QString path = writeLog(bytes);
            // Twice: the second run finds it as the first left it.
            importLog(path, 1);
            const QStringList shown = importLog(path, 1);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].contains("The file " + path + " is saved as Unicode (UTF-16) text, which Kestrel "
                                          "cannot read. Save it as plain (ANSI) text and import it again."))
                << shown[0].toStdString();
            EXPECT_EQ(readFile(path), bytes);
            EXPECT_FALSE(QFile::exists(TempLogPath(path)));
            EXPECT_FALSE(QFile::exists(ProblemFilePath(path)));
            EXPECT_TRUE(StoredKeys().isEmpty());
          }
        }
    }
}

// An emptying run removes only a firewall's log: a file named as the log
// by mistake, of which no line is an entry, is left as it is, and so is a
// file of the temporary name that no run of this program left.
TEST_F(ImportSafety, AFileWithoutEntriesIsNeverEmptied)
{
    setEmptyLog(true);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a text", "Dear diary,\r\ntoday the firewall was quiet.\r\n"},
        {"a configuration file", "[Main]\r\nnames=a,b,c,d,e\r\nwhen=2003/01/02,10:00:00\r\n"},
        {"lines shaped like entries, none of them one", "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n"
                                                         "FWIN,yesterday,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        const QString path = writeLog(c.bytes);
        for (int run = 0; run < 2; ++run) {
            const QStringList shown = importLog(path, 1);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith("The file " + path + " holds no firewall log entries.")) << shown[0].toStdString();
        }
        EXPECT_EQ(readFile(path), c.bytes);
        EXPECT_FALSE(QFile::exists(TempLogPath(path)));
        EXPECT_FALSE(QFile::exists(ProblemFilePath(path)));

        // The same text under the temporary name, beside a real log.
        startOver();
        QFile::remove(path);
        writeLog(c.bytes, "ZALog.txt.tmp");
        const QByteArray log = kColumns + Entry("10:00:00");
        writeLog(log);
        const QStringList shown = importLog(path, 1);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("The file " + TempLogPath(path) + ", in the way")) << shown[0].toStdString();
        EXPECT_EQ(readFile(TempLogPath(path)), c.bytes);
        EXPECT_EQ(readFile(path), log);
        EXPECT_FALSE(QFile::exists(ProblemFilePath(path)));
        QFile::remove(TempLogPath(path));
    }
}

// Its lines are the log's: a problem file made for a log only its owner
// (or root and the group adm) may read is no more open than the log.
TEST_F(ImportSafety, TheProblemFileIsNoMoreOpenThanTheLog)
{
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    using P = QFileDevice;
    const QFileDevice::Permissions rw = P::ReadOwner | P::WriteOwner | P::ReadUser | P::WriteUser;
    struct Case {
        const char* name;
        QFileDevice::Permissions log;
        bool emptying;
    };
    const Case cases[] = {
        {"owner only", rw, false},
        {"owner and group", rw | P::ReadGroup, false},
        {"owner only, emptied", rw, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        setEmptyLog(c.emptying);
        const QString path = writeLog(kColumns + Entry("10:00:00") + bad);
        ASSERT_TRUE(QFile::setPermissions(path, c.log));
        importLog(path, 1);
        ASSERT_TRUE(QFile::exists(ProblemFilePath(path)));
        EXPECT_EQ(QFile::permissions(ProblemFilePath(path)), c.log);
        QFile::remove(path);
    }
}

// A UTF-8 mark is skipped and the log read on: the column header behind it
// is known as one, and a problem line goes to the problem file as it stood.
TEST_F(ImportSafety, AUtf8LogIsReadPastItsMark)
{
    setEmptyLog(true);
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,caf\xC3\xA9:1,5.6.7.8:2,TCP";
    const QString path = writeLog("\xEF\xBB\xBF" + kColumns + Entry("10:00:00", "caf\xC3\xA9") + bad + "\r\n");
    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Some entries were not imported"));
    EXPECT_EQ(StoredKeys(), QStringList{QString::fromUtf16(u"FWIN|2003-01-02|10:00:00|caf\u00E9")});
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad + "\r\n");
}

TEST_F(ImportSafety, ARefusedLeftoverGoesWholeToTheProblemFile)
{
    setEmptyLog(true);
    const QByteArray refused = "FWIN,2003/01/02,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP,seventh\r\n\r\n" + Entry("10:00:01");
    const QString path = home.file("ZALog.txt");
    writeLog(refused, "ZALog.txt.tmp");
    writeLog(kColumns + Entry("10:00:02"));

    const QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Some entries were not imported"));
    EXPECT_EQ(StoredKeys().size(), 1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), QByteArray(refused).replace("\r\n\r\n", "\r\n"));
    EXPECT_FALSE(QFile::exists(TempLogPath(path)));
}

TEST_F(ImportSafety, ProblemLinesTheProblemFileWillNotTakeAreNotLost)
{
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    const QString path = home.file("ZALog.txt");
    ASSERT_TRUE(QDir(home.folder()).mkdir("ZALog.txt.err"));

    // Kept in the log: said so.
    writeLog(kColumns + Entry("10:00:00") + bad);
    QStringList shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("They could not be copied to the file: \r\n" + ProblemFilePath(path)));
    EXPECT_TRUE(shown[0].endsWith("They remain in the log file.\r\n"));
    // And are copied once the problem file takes them.
    ASSERT_TRUE(QDir(home.folder()).rmdir("ZALog.txt.err"));
    EXPECT_EQ(importLog(path, 1).size(), 1);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad);

    // Emptying: the temporary copy stays until its problem lines are safe.
    startOver();
    ASSERT_TRUE(QDir(home.folder()).mkpath("ZALog.txt.err"));
    setEmptyLog(true);
    writeLog(kColumns + Entry("10:00:00") + bad + Entry("10:00:01"));
    shown = importLog(path, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("Section: Clean log")) << shown[0].toStdString();
    EXPECT_TRUE(QFile::exists(TempLogPath(path)));
    EXPECT_EQ(StoredKeys().size(), 2);

    ASSERT_TRUE(QDir(home.folder()).rmdir("ZALog.txt.err"));
    importLog(path, 1);
    EXPECT_EQ(StoredKeys().size(), 2);
    EXPECT_EQ(readFile(ProblemFilePath(path)), bad);
    EXPECT_FALSE(QFile::exists(TempLogPath(path)));
}

// A run killed before its first commit has already copied problem lines to
// the problem file. Whether no run ever recorded a mark for the log, or the
// mark is for the file the log was at before, the next run copies each of
// them once, emptying or not.
TEST_F(ImportSafety, ProblemLinesWrittenBeforeTheFirstCommitOfAKilledRunAreNotCopiedTwice)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    QByteArray log = kColumns;
    QByteArray problems;
    for (int i = 0; i < 300; ++i) {
        const QByteArray bad = "FWIN,2003/13/45,10:00:00," + QByteArray::number(i) + ",5.6.7.8:2,TCP\r\n";
        log += bad;
        problems += bad;
    }
    for (int i = 0; i < 300; ++i)
        log += Entry(QTime(10, 0).addSecs(i).toString("HH:mm:ss").toLatin1().constData());
    struct Case {
        const char* name;
        bool emptying;
        bool markForAnotherFile;
    };
    const Case cases[] = {
        {"no mark yet", false, false},
        {"no mark yet, emptying", true, false},
        {"a mark of the log's earlier location", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        setEmptyLog(c.emptying);
        if (c.markForAnotherFile) {
            const QString before = writeLog(kColumns + "FWIN,2003/13/45,09:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n" + Entry("09:00:00"),
                                            "Before.txt");
            importLog(before, 1);
            Db().connection().exec("DELETE FROM Kestrel");
            StoreSetting("LastNew", QVariant());
        }
        const QString path = writeLog(log);
        const QString database = App().DatabasePath;
        Db().CloseLog();
        EXPECT_EXIT(
            {
                Db().OpenLog(database);
                ImportOptions options;
                options.logFile = path;
                options.logName = "Kestrel";
                options.emptying = c.emptying;
                options.batchRows = 100;
                ImportHooks hooks;
                int lines = 0;
                // Two thirds through the problem lines, nothing committed.
                hooks.progress = [&lines](qint64, qint64) {
                    if (++lines == 200)
                        std::raise(SIGKILL);
                };
                hooks.committed = [](qint64) { std::_Exit(4); };
                RunImport(options, hooks);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        Db().OpenLog(database);
        ASSERT_TRUE(StoredKeys().isEmpty());
        ASSERT_GT(readFile(ProblemFilePath(path)).size(), 0);

        importLog(path, 1);
        EXPECT_EQ(readFile(ProblemFilePath(path)), problems);
        EXPECT_EQ(StoredKeys().size(), 300);
        if (!c.emptying) {
            importLog(path, 0);
            EXPECT_EQ(readFile(ProblemFilePath(path)), problems);
        }
    }
}

} // namespace
} // namespace kestrel
