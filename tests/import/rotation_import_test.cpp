// What is new, read by position through a log's rotation set: a rotation
// between two imports, a kill at any moment, a line still being written.
// Every entry here falls in the same second, as a busy firewall's do, so
// no rule of dates could tell the new ones.
#include "import/import_fixture.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "import/importer.h"
#include "import/problem_entries.h"
#include "import/source_marks.h"
#include "support/gzip_files.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdlib>

namespace kestrel {
namespace {

using test::Entry;
using test::StoredKeys;

// Entry lines from 10.0.0.`from` on, all at 10:00:00.
QByteArray entries(int from, int count)
{
    QByteArray lines;
    for (int i = from; i < from + count; ++i)
        lines += Entry("10:00:00", ("10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250) + ":1").constData());
    return lines;
}

QStringList keysOf(int from, int count)
{
    QStringList keys;
    for (int i = from; i < from + count; ++i)
        keys << QStringLiteral("FWIN|2003-01-02|10:00:00|10.0.%1.%2").arg(i / 250).arg(i % 250);
    return keys;
}

class RotationImport : public test::ImportFixture {
public:
    // For the cases' rotations.
    using ImportFixture::readFile;
    using ImportFixture::writeLog;

    QString log() const { return home.file("ufw.log"); }

    ImportResult importSet(const ImportHooks& hooks = {}, int batchRows = 20000, bool emptying = false)
    {
        ImportOptions options;
        options.logFile = log();
        options.logName = QStringLiteral("Kestrel");
        options.newLines = ImportOptions::NewLines::ByPosition;
        options.batchRows = batchRows;
        options.emptying = emptying;
        ImportHooks withFiles = hooks;
        withFiles.files = &files;
        return RunImport(options, withFiles);
    }

    void append(const QString& name, const QByteArray& bytes)
    {
        QFile file(home.file(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void rename(const QString& from, const QString& to) { ASSERT_TRUE(QFile::rename(home.file(from), home.file(to))); }
    void compress(const QString& name)
    {
        ASSERT_TRUE(test::WriteGzip(home.file(name + ".gz"), readFile(home.file(name))));
        ASSERT_TRUE(QFile::remove(home.file(name)));
    }
};

TEST_F(RotationImport, ARotationBetweenTwoImportsLosesNothingAndDoublesNothing)
{
    struct Case {
        const char* name;
        std::function<void(RotationImport&)> rotate;   // after 0..99 imported and 100..149 written
    };
    const Case cases[] = {
        {"renamed, a new file made",
         [](RotationImport& t) {
             t.rename("ufw.log", "ufw.log.1");
             t.writeLog(entries(150, 50), "ufw.log");
         }},
        {"renamed and compressed at once",
         [](RotationImport& t) {
             t.rename("ufw.log", "ufw.log.1");
             t.compress("ufw.log.1");
             t.writeLog(entries(150, 50), "ufw.log");
         }},
        {"rotated twice, the older one compressed (delaycompress)",
         [](RotationImport& t) {
             t.rename("ufw.log", "ufw.log.1");
             t.writeLog(entries(150, 20), "ufw.log");
             t.rename("ufw.log.1", "ufw.log.2");
             t.compress("ufw.log.2");
             t.rename("ufw.log", "ufw.log.1");
             t.writeLog(entries(170, 30), "ufw.log");
         }},
        {"copied and cut short (copytruncate)",
         [](RotationImport& t) {
             t.writeLog(t.readFile(t.log()), "ufw.log.1");
             t.writeLog(entries(150, 50), "ufw.log");
         }},
        {"written on after the rename, before the new file",
         [](RotationImport& t) {
             t.rename("ufw.log", "ufw.log.1");
             t.append("ufw.log.1", entries(150, 10));
             t.writeLog(entries(160, 40), "ufw.log");
         }},
        {"a Windows Firewall rollover",
         [](RotationImport& t) {
             t.rename("ufw.log", "ufw.log.old");
             t.writeLog(entries(150, 50), "ufw.log");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().connection().exec("DELETE FROM Kestrel");
        ForgetSourceMarks(Db().connection(), "Kestrel");
        for (const QString& name : QDir(home.folder()).entryList({"ufw.log*"}, QDir::Files))
            QFile::remove(home.file(name));

        writeLog(entries(0, 100), "ufw.log");
        ASSERT_EQ(importSet().entriesAdded, 100);
        append("ufw.log", entries(100, 50));
        c.rotate(*this);
        const ImportResult r = importSet();
        EXPECT_EQ(r.outcome, ImportResult::Outcome::Completed) << r.description.toStdString();
        EXPECT_EQ(r.entriesAdded, 100);
        EXPECT_EQ(StoredKeys(), keysOf(0, 200));
        // Once more, with nothing new.
        EXPECT_EQ(importSet().entriesAdded, 0);
        EXPECT_EQ(StoredKeys().size(), 200);
    }
}

TEST_F(RotationImport, TheFirstImportReadsTheRotationsOldestFirst)
{
    ASSERT_TRUE(test::WriteGzip(home.file("ufw.log.3.gz"), entries(0, 10)));
    ASSERT_TRUE(test::WriteGzip(home.file("ufw.log.2.gz"), entries(10, 10)));
    writeLog(entries(20, 10), "ufw.log.1");
    writeLog(entries(30, 10), "ufw.log");
    // Not rotations: the problem file, another log.
    writeLog(entries(90, 5), "ufw.log.err");
    writeLog(entries(95, 5), "kern.log.1");
    const ImportResult r = importSet();
    EXPECT_EQ(r.filesRead, 4);
    EXPECT_EQ(StoredKeys(), keysOf(0, 40));
}

// A line the writer is still in the middle of is read once it is whole;
// a rotation's last line, which no one finishes, is read as it stands.
TEST_F(RotationImport, ALineStillBeingWrittenIsReadOnceItIsWhole)
{
    const QByteArray last = entries(10, 1);
    writeLog(entries(0, 10) + last.left(30), "ufw.log");
    EXPECT_EQ(importSet().entriesAdded, 10);
    append("ufw.log", last.mid(30));
    EXPECT_EQ(importSet().entriesAdded, 1);
    EXPECT_EQ(StoredKeys(), keysOf(0, 11));

    append("ufw.log", last.left(30));
    rename("ufw.log", "ufw.log.1");
    importSet();
    EXPECT_EQ(StoredKeys().size(), 12);
}

// An empty log (just rotated) and a first line still being written leave
// no mark behind: imported again and again, the log keeps only the marks
// of files read.
TEST_F(RotationImport, NothingReadLeavesNoMark)
{
    writeLog(entries(0, 3), "ufw.log.1");
    writeLog("", "ufw.log");
    for (int run = 0; run < 3; ++run)
        importSet();
    EXPECT_EQ(ReadSourceMarks(Db().connection(), "Kestrel").size(), 1u);
    writeLog(entries(3, 1).left(20), "ufw.log");
    importSet();
    EXPECT_EQ(ReadSourceMarks(Db().connection(), "Kestrel").size(), 1u);
    append("ufw.log", entries(3, 1).mid(20));
    importSet();
    EXPECT_EQ(ReadSourceMarks(Db().connection(), "Kestrel").size(), 2u);
    EXPECT_EQ(StoredKeys(), keysOf(0, 4));
}

// Between a rotation's rename and the writer's new file only the rotation
// is there; with neither, the log is missing, as the firewall's own is.
TEST_F(RotationImport, ALogNotThereYetIsReadFromItsRotationsOrIsMissing)
{
    EXPECT_EQ(importSet().outcome, ImportResult::Outcome::NotFound);
    writeLog(entries(0, 4), "ufw.log.1");
    const ImportResult r = importSet();
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Completed);
    EXPECT_EQ(r.entriesAdded, 4);
}

// Another program writes and rotates these files: renaming one to empty it
// would have that program go on writing into the copy about to go.
TEST_F(RotationImport, EmptyingDoesNotApply)
{
    const QByteArray bytes = entries(0, 5);
    writeLog(bytes, "ufw.log");
    const ImportResult r = importSet({}, 20000, true);
    EXPECT_TRUE(r.emptyingNotApplied);
    EXPECT_EQ(r.entriesAdded, 5);
    EXPECT_EQ(readFile(log()), bytes);
    EXPECT_FALSE(QFile::exists(TempLogPath(log())));

    // Nor, read by date, to a firewall's own log with rotations beside it.
    Db().connection().exec("DELETE FROM Kestrel");
    test::StoreSetting("LastNew", QVariant());
    const QString zalog = writeLog(entries(10, 3), "ZALog.txt");
    writeLog(entries(13, 1), "ZALog.txt.1");
    ImportOptions options;
    options.logFile = zalog;
    options.logName = QStringLiteral("Kestrel");
    options.emptying = true;
    const ImportResult byDate = RunImport(options);
    EXPECT_TRUE(byDate.emptyingNotApplied);
    EXPECT_EQ(byDate.entriesAdded, 3);
    EXPECT_EQ(readFile(zalog), entries(10, 3));
    EXPECT_FALSE(QFile::exists(TempLogPath(zalog)));
}

// A compressed rotation that has not changed since a run read it to its
// end is not unpacked again.
TEST_F(RotationImport, AnUnchangedRotationIsNotReadAgain)
{
    ASSERT_TRUE(test::WriteGzip(home.file("ufw.log.2.gz"), entries(0, 10)));
    writeLog(entries(10, 10), "ufw.log");
    importSet();
    int opened = 0;
    files.opener = [this, &opened](const QString& path, QString* error) {
        opened += path.endsWith(".gz") ? 1 : 0;
        return files.LogFiles::open(path, error);
    };
    append("ufw.log", entries(20, 1));
    EXPECT_EQ(importSet().entriesAdded, 1);
    // Its first bytes, to know it: once.
    EXPECT_LE(opened, 2);
    EXPECT_EQ(StoredKeys(), keysOf(0, 21));
}

// A real kill -9 at any of several points, in the middle of a file's
// batch, between two files of the set, before any commit: the run after it
// stores every entry once and sets every problem line aside once.
TEST_F(RotationImport, AKilledRunLeavesRowsAndMarksThatAgree)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const QByteArray bad = "FWIN,2003/13/45,10:00:00,1.2.3.4:1,5.6.7.8:2,TCP\r\n";
    QByteArray older, newer, problems;
    for (int i = 0; i < 300; ++i) {
        older += entries(i, 1);
        if (i % 9 == 0) {
            const QByteArray line = QByteArray(bad).replace("1.2.3.4", QByteArray::number(i));
            older += line;
            problems += line;
        }
    }
    for (int i = 300; i < 600; ++i) {
        newer += entries(i, 1);
        if (i % 11 == 0) {
            const QByteArray line = QByteArray(bad).replace("1.2.3.4", QByteArray::number(i));
            newer += line;
            problems += line;
        }
    }
    struct Case {
        const char* name;
        int killAtLine;   // counting every line read, both files
    };
    const Case cases[] = {
        {"before the first commit", 40},
        {"in the middle of a batch", 150},
        {"just after a commit", 101},
        {"in the second file", 420},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db().connection().exec("DELETE FROM Kestrel");
        ForgetSourceMarks(Db().connection(), "Kestrel");
        ForgetProblemMark(Db().connection(), "Kestrel");
        QFile::remove(ProblemFilePath(log()));
        ASSERT_TRUE(test::WriteGzip(home.file("ufw.log.1.gz"), older));
        writeLog(newer, "ufw.log");

        const QString database = App().DatabasePath;
        Db().CloseLog();
        EXPECT_EXIT(
            {
                Db().OpenLog(database);
                ImportHooks hooks;
                int lines = 0;
                hooks.progress = [&](qint64, qint64) {
                    if (++lines == c.killAtLine)
                        std::raise(SIGKILL);
                };
                importSet(hooks, 100);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(SIGKILL), "");
        Db().OpenLog(database);
        const qsizetype before = StoredKeys().size();
        EXPECT_LT(before, 600);

        const ImportResult r = importSet({}, 100);
        EXPECT_EQ(r.outcome, ImportResult::Outcome::Completed) << r.description.toStdString();
        EXPECT_EQ(StoredKeys(), keysOf(0, 600));
        EXPECT_EQ(readFile(ProblemFilePath(log())), problems);
    }
}

} // namespace
} // namespace kestrel
