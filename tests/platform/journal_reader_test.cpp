// The journal read through sd-journal on real journal files made by
// systemd-journal-remote: only the kernel's entries, in order, and a run
// that goes on after the entry the last one kept — also when that entry is
// gone from the journal.
#include "platform/journal_reader.h"
#include "support/journal_files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::JournalTestEntry;

// Microseconds since the epoch, the unit of realtimeUsec. The tests place their entries a few
// microseconds apart from here, and the reading order they expect follows from those offsets.
constexpr qint64 kStart = 1704110462000000;   // 2024-01-01 12:01:02 UTC

// Each test gets a temporary folder of its own, removed with the fixture, so a test that opens the
// whole folder meets no journal files but those it wrote.
class JournalReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so a machine without the tool reports
        // these tests as skipped rather than failed.
        if (test::JournalRemoteTool().isEmpty())
            GTEST_SKIP() << "systemd-journal-remote is not installed";
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Reads until next() returns false and returns the messages in reading order. The two optional
    // outputs are overwritten for each entry, so they end on the last one, which is what a later
    // startAfter() needs. With nothing to read they keep the caller's values.
    static QStringList readAll(JournalReader& reader, QString* lastCursor = nullptr, qint64* lastTime = nullptr)
    {
        QStringList out;
        JournalEntry e;
        while (reader.next(e)) {
            out << e.message;
            if (lastCursor)
                *lastCursor = e.cursor;
            if (lastTime)
                *lastTime = e.realtimeUsec;
        }
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(JournalReaderTest, OnlyTheKernelsEntriesAreRead)
{
    test::WriteJournalFile(file("system.journal"),
                           {{kStart, QStringLiteral("kernel"), QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=1.1.1.1 DST=10.0.0.2")},
                            // The same text from user space: logger, systemd-cat, a program's output.
                            {kStart + 1, QStringLiteral("syslog"), QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=6.6.6.6 DST=10.0.0.2")},
                            {kStart + 2, QStringLiteral("stdout"), QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=6.6.6.7 DST=10.0.0.2"),
                             QStringLiteral("evil")},
                            {kStart + 3, QStringLiteral("journal"), QStringLiteral("Started something."), QStringLiteral("systemd")},
                            {kStart + 4, QStringLiteral("kernel"), QStringLiteral("usb 1-1: new device")},
                            {kStart + 5, QStringLiteral("kernel"), QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=2.2.2.2 DST=10.0.0.2")}});
    QString error;
    const auto reader = JournalReader::open(file("system.journal"), &error);
    ASSERT_TRUE(reader) << error.toStdString();
    // An empty cursor with time 0 stands for "nothing kept yet", so reading begins at the oldest
    // entry.
    reader->startAfter(QString(), 0);
    // The usb line belongs here although it is no firewall message, and the user-space lines are
    // absent although their text looks like one: the choice goes by where an entry came from, not
    // by what it says.
    EXPECT_EQ(readAll(*reader), (QStringList{QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=1.1.1.1 DST=10.0.0.2"),
                                            QStringLiteral("usb 1-1: new device"),
                                            QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=2.2.2.2 DST=10.0.0.2")}));
}

TEST_F(JournalReaderTest, AFolderOfFilesReadsInTimeOrderAndGoesOnAfterTheKeptEntry)
{
    // The times interleave across the two files: 0 and 20 here, 10 in the other. Reading one file
    // after the other would give one, three, two.
    test::WriteJournalFile(file("a.journal"), {{kStart, QStringLiteral("kernel"), QStringLiteral("one")},
                                               {kStart + 20, QStringLiteral("kernel"), QStringLiteral("three")}});
    test::WriteJournalFile(file("b.journal"), {{kStart + 10, QStringLiteral("kernel"), QStringLiteral("two")}});
    QString error;
    auto reader = JournalReader::open(dir.path(), &error);
    ASSERT_TRUE(reader) << error.toStdString();
    reader->startAfter(QString(), 0);
    QString cursor;
    qint64 time = 0;
    JournalEntry first;
    // One entry is taken and the reader is then replaced, as if a run had stopped early with two
    // entries still to come.
    ASSERT_TRUE(reader->next(first));
    EXPECT_EQ(first.message, QStringLiteral("one"));
    EXPECT_EQ(first.realtimeUsec, kStart);
    EXPECT_FALSE(first.cursor.isEmpty());

    // A later run: the kept entry is not read again.
    reader = JournalReader::open(dir.path(), &error);
    reader->startAfter(first.cursor, first.realtimeUsec);
    EXPECT_EQ(readAll(*reader, &cursor, &time), (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(time, kStart + 20);
    // Nothing new: nothing read.
    reader = JournalReader::open(dir.path(), &error);
    // The cursor and time are now those of "three", the newest entry in either file.
    reader->startAfter(cursor, time);
    EXPECT_TRUE(readAll(*reader).isEmpty());
}

TEST_F(JournalReaderTest, AKeptEntryThatWasVacuumedAwayGoesOnFromTheOldestLaterOne)
{
    test::WriteJournalFile(file("old.journal"), {{kStart, QStringLiteral("kernel"), QStringLiteral("one")},
                                                 {kStart + 10, QStringLiteral("kernel"), QStringLiteral("two")}});
    QString error;
    auto reader = JournalReader::open(file("old.journal"), &error);
    ASSERT_TRUE(reader);
    reader->startAfter(QString(), 0);
    QString cursor;
    qint64 time = 0;
    // The messages are not needed here. The call is made for the cursor and the time, which end at
    // kStart + 10.
    readAll(*reader, &cursor, &time);   // kept: "two"

    // The old file is gone; a new one holds what came after, and one entry
    // older than the kept one that a run already took.
    test::WriteJournalFile(file("new.journal"), {{kStart + 5, QStringLiteral("kernel"), QStringLiteral("already stored")},
                                                 {kStart + 30, QStringLiteral("kernel"), QStringLiteral("four")}});
    // Opening the new file by name leaves old.journal out, though it still lies in the folder.
    // Opening the folder would find the kept entry again and test nothing new.
    reader = JournalReader::open(file("new.journal"), &error);
    ASSERT_TRUE(reader);
    // The cursor names an entry this file does not hold, so the time has to decide: kStart + 5
    // lies before the kept kStart + 10 and is passed over, kStart + 30 is read.
    reader->startAfter(cursor, time);
    EXPECT_EQ(readAll(*reader), QStringList{QStringLiteral("four")});
}

TEST_F(JournalReaderTest, AJournalThatIsNotThereIsTold)
{
    QString error;
    // Failure shows as a result that tests false, with the reason left in error.
    EXPECT_FALSE(JournalReader::open(file("missing.journal"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("does not exist"))) << error.toStdString();
}

} // namespace
} // namespace kestrel
