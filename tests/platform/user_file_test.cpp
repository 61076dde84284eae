// Files the user names: what counts as existing, which file a link leads
// to, and writes that meet a full or read-only disk.
#include "platform/user_file.h"
#include "support/qt_text.h"
#include "support/small_filesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// A file that can't be opened reads as empty, so comparing with non-empty text also proves that
// the file is there.
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The result of write() is not looked at here, because a failed write also makes commit() return
// false.
bool writeThrough(const UserFileTarget& target, const QByteArray& bytes)
{
    UserFileWriter writer(target);
    if (!writer.start())
        return false;
    writer.write(bytes);
    return writer.commit();
}

// Hidden files are listed too, so a part file whose name starts with a dot is not overlooked.
QStringList partFilesIn(const QString& folder)
{
    return QDir(folder).entryList({s("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(UserFile, WhatExistsAndWhichFileIsWritten)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    { QFile f(d + s("plain.txt")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    QDir().mkdir(d + s("folder"));
    ASSERT_TRUE(QFile::link(d + s("plain.txt"), d + s("to-plain")));
    ASSERT_TRUE(QFile::link(s("target-of-dangling.txt"), d + s("dangling")));   // relative, nothing there
    ASSERT_TRUE(QFile::link(d + s("to-plain"), d + s("to-link")));
    // A link can be made before its target exists, so the two can point at each other and
    // following either never reaches a file.
    ASSERT_TRUE(QFile::link(d + s("loop-b"), d + s("loop-a")));
    ASSERT_TRUE(QFile::link(d + s("loop-a"), d + s("loop-b")));
    ASSERT_TRUE(QFile::link(d + s("folder"), d + s("to-folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + s("fifo")).constData(), 0600), 0);

    // "exists" speaks of the name itself: a dangling link exists although its target doesn't. A
    // new name in an existing folder is no problem, but one in a missing folder is.
    const struct {
        const char* name;
        bool exists;
        bool isLink;
        const char* resolved;   // relative to the folder
        const char* problem;    // part of the problem text, "" for none
    } cases[] = {
        {"new.txt", false, false, "new.txt", ""},
        {"plain.txt", true, false, "plain.txt", ""},
        {"to-plain", true, true, "plain.txt", ""},
        {"to-link", true, true, "plain.txt", ""},
        {"dangling", true, true, "target-of-dangling.txt", ""},
        {"folder", true, false, "folder", "is a folder"},
        {"to-folder", true, true, "folder", "is a folder"},
        {"fifo", true, false, "fifo", "not an ordinary file"},
        {"loop-a", true, true, nullptr, "Too many levels of symbolic links"},
        {"gone/new.txt", false, false, "gone/new.txt", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UserFileTarget target = ResolveUserFile(d + s(c.name));
        EXPECT_EQ(target.named, d + s(c.name));
        EXPECT_EQ(target.exists, c.exists);
        EXPECT_EQ(target.isLink, c.isLink);
        // A loop leads to no file, so there is no resolved path to compare.
        if (c.resolved) {
            EXPECT_EQ(target.resolved, d + s(c.resolved));
        }
        if (*c.problem)
            EXPECT_TRUE(target.problem.contains(s(c.problem))) << target.problem.toStdString();
        else
            EXPECT_TRUE(target.problem.isEmpty()) << target.problem.toStdString();
    }
}

TEST(UserFile, ALinkStaysALinkAndItsFileIsReplaced)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    { QFile f(d + s("real.txt")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("old"); }
    // Mode 0600 differs from the 0644 a new file gets under the common umask 022, so a replacement
    // made with default permissions would show in the mode check below.
    ASSERT_TRUE(QFile::setPermissions(d + s("real.txt"), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(d + s("real.txt"), d + s("link.txt")));
    // The link's text is relative and counts from the folder that holds the link, not from the
    // working directory.
    ASSERT_TRUE(QFile::link(s("made.txt"), d + s("dangling.txt")));

    ASSERT_TRUE(writeThrough(ResolveUserFile(d + s("link.txt")), "new"));
    EXPECT_TRUE(QFileInfo(d + s("link.txt")).isSymLink());
    EXPECT_EQ(contentsOf(d + s("real.txt")), "new");
    // The replaced file keeps its mode: a private file stays private.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(d + s("real.txt")).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Writing through a dangling link creates the file it names and leaves the link in place.
    ASSERT_TRUE(writeThrough(ResolveUserFile(d + s("dangling.txt")), "made"));
    EXPECT_TRUE(QFileInfo(d + s("dangling.txt")).isSymLink());
    EXPECT_EQ(contentsOf(d + s("made.txt")), "made");
    EXPECT_TRUE(partFilesIn(d).isEmpty());

    // A link whose text climbs out of a linked folder leads where the
    // system goes, not where the text reads.
    ASSERT_TRUE(QDir().mkpath(d + s("real/sub")));
    ASSERT_TRUE(QFile::link(d + s("real/sub"), d + s("alias")));
    // "alias" leads to real/sub, whose parent is real, so the file belongs at real/climbed.txt.
    // Shortening "alias/.." as text would put it beside the link instead.
    ASSERT_TRUE(QFile::link(s("alias/../climbed.txt"), d + s("climb.txt")));
    ASSERT_TRUE(writeThrough(ResolveUserFile(d + s("climb.txt")), "up"));
    EXPECT_EQ(contentsOf(d + s("real/climbed.txt")), "up");
    EXPECT_FALSE(QFileInfo::exists(d + s("climbed.txt")));

    // A read-only file is refused: its owner wants it kept as it is.
    ASSERT_TRUE(QFile::setPermissions(d + s("real.txt"), QFile::ReadOwner));
    // The system lets root write whatever the mode bits say, so the refusal can only be expected
    // of other users.
    if (::geteuid() != 0) {
        UserFileWriter writer(ResolveUserFile(d + s("real.txt")));
        EXPECT_FALSE(writer.start());
        EXPECT_TRUE(writer.permissionDenied());
        EXPECT_EQ(writer.failure(), s("Permission denied"));
    }
}

TEST(UserFile, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    KESTREL_SMALL_FILESYSTEM(disk, 128 * 1024);
    // The old file must be written while there is still room for it, before fill() takes the rest.
    const QString path = disk.writeFile(s("report.txt"), "the good one");
    ASSERT_FALSE(path.isEmpty());
    disk.fill();

    UserFileWriter writer(ResolveUserFile(path));
    // A full disk may stop the writer at start() or only once bytes arrive. Both are accepted, and
    // the checks after this block hold for either.
    if (writer.start()) {
        // At 512 KiB this is four times the size of the whole disk, so it can't fit whatever space
        // fill() left.
        const QByteArray big(512 * 1024, 'x');
        EXPECT_EQ(writer.write(big), -1);
        // Every later write fails too: nothing written after a gap.
        EXPECT_EQ(writer.write("more"), -1);
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.failure(), s("No space left on device"));
    EXPECT_FALSE(writer.permissionDenied());
    EXPECT_EQ(contentsOf(path), "the good one");
    EXPECT_TRUE(partFilesIn(disk.folder()).isEmpty());

    // Space is freed first so that the next failure can only come from the read-only state.
    disk.unfill();
    ASSERT_TRUE(disk.setReadOnly(true));
    UserFileWriter readOnly(ResolveUserFile(disk.file(s("new.txt"))));
    EXPECT_FALSE(readOnly.start());
    EXPECT_EQ(readOnly.failure(), s("Read-only file system"));
    // A read-only disk is reported apart from denied permission, although neither lets the file be
    // written.
    EXPECT_FALSE(readOnly.permissionDenied());
    ASSERT_TRUE(disk.setReadOnly(false));
}

TEST(UserFile, OnlyOrdinaryFilesAreRead)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    { QFile f(d + s("small.txt")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("hello\r\n"); }
    { QFile f(d + s("large.txt")); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write(QByteArray(2000, 'a')); }
    const QString fifo = d + s("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // A read that opened the pipe the ordinary way would wait for a writer
    // for ever; this one stands by to be that writer, and says so, so that
    // such a fault fails the test instead of hanging it.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool hadToUnblock = false;
    // The guard sleeps until the read is finished or 20 seconds are up, and steps in only in the
    // second case.
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested under the lock before and after each wait, so a read that
        // finishes before this thread gets here is still noticed and a spurious wake-up changes
        // nothing.
        if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
            hadToUnblock = true;
            // Opening the write end releases a reader blocked in open(), and closing it at once
            // gives that reader end of file.
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const RegularFileRead pipe = ReadRegularFile(fifo, 1000);
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    // The join must come before hadToUnblock is read, since the guard writes it and the check
    // below takes no lock.
    guard.join();
    EXPECT_FALSE(hadToUnblock);
    EXPECT_EQ(pipe.outcome, RegularFileRead::Outcome::Special);

    // With the limit of 1000 bytes used below, the 2000 bytes of large.txt are too many. The empty
    // name leaves just the folder's own path.
    const struct {
        const char* name;
        RegularFileRead::Outcome outcome;
        QByteArray bytes;
    } cases[] = {
        {"small.txt", RegularFileRead::Outcome::Read, "hello\r\n"},
        {"large.txt", RegularFileRead::Outcome::TooLarge, {}},
        {"missing.txt", RegularFileRead::Outcome::Missing, {}},
        {"", RegularFileRead::Outcome::Folder, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFileRead read = ReadRegularFile(d + s(c.name), 1000);
        EXPECT_EQ(read.outcome, c.outcome);
        // A refused file must yield no bytes at all, not its first 1000.
        EXPECT_EQ(read.bytes, c.bytes);
    }
}
