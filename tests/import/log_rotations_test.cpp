/*
 * Checks which files beside a log count as its rotations, in what order they are listed, and which
 * of them are reported as unreadable. Each test fills a temporary folder with empty files, asks
 * the functions under test about one log path, and compares the bare file names that come back.
 * Only names and file types can matter here, since the files have no content.
 */
#include "import/log_rotations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

class LogRotations : public ::testing::Test {
protected:
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on with fewer files than it asked for.
    void make(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        }
    }
    // Keeps the order of the paths, which is part of what the tests compare. The folder is checked
    // before it is stripped, as a path into another folder would otherwise pass on its file name
    // alone.
    QStringList names(const QStringList& paths) const
    {
        QStringList out;
        for (const QString& path : paths) {
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
            out << QFileInfo(path).fileName();
        }
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(LogRotations, ListsTheRotationsOldestFirstAndTheLogLast)
{
    struct Case {
        const char* name;
        QString log;
        QStringList present;
        QStringList set;
    };
    // Numbers must be compared as numbers: ufw.log.10.gz is older than ufw.log.3.gz and comes
    // first, while a sort by text would put 10 before 2 in both directions of reading.
    const Case cases[] = {
        {"the log alone", "ufw.log", {"ufw.log"}, {"ufw.log"}},
        {"logrotate with delaycompress", "ufw.log",
         {"ufw.log", "ufw.log.1", "ufw.log.2.gz", "ufw.log.3.gz", "ufw.log.10.gz"},
         {"ufw.log.10.gz", "ufw.log.3.gz", "ufw.log.2.gz", "ufw.log.1", "ufw.log"}},
        {"dateext", "kern.log",
         {"kern.log", "kern.log-20270103", "kern.log-20261227.gz", "kern.log-20261220.gz"},
         {"kern.log-20261220.gz", "kern.log-20261227.gz", "kern.log-20270103", "kern.log"}},
        {"Windows Firewall", "pfirewall.log", {"pfirewall.log", "pfirewall.log.old"}, {"pfirewall.log.old", "pfirewall.log"}},
        // The rotator compressing ufw.log.2 right now: the whole plain one.
        {"a number plain and compressed", "ufw.log", {"ufw.log", "ufw.log.2", "ufw.log.2.gz", "ufw.log.3.gz"},
         {"ufw.log.3.gz", "ufw.log.2", "ufw.log"}},
        {"between the rotation's rename and the new file", "ufw.log", {"ufw.log.1", "ufw.log.2.gz"},
         {"ufw.log.2.gz", "ufw.log.1"}},
        {"the program's own files and other logs are not rotations", "ufw.log",
         {"ufw.log", "ufw.log.err", "ufw.log.tmp", "ufw.log.1.err", "ufw.logger", "ufw.log.bak", "ufw.log.1x",
          "ufw.log-old", "ufw.log.gz", "kern.log.1", "xufw.log.1"},
         {"ufw.log"}},
        {"a name with pattern characters", "fw[1]*.log", {"fw[1]*.log", "fw[1]*.log.1", "fw1x.log.1"},
         {"fw[1]*.log.1", "fw[1]*.log"}},
        {"nothing there", "ufw.log", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so files left by the previous row would show up as rotations
        // in this one.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        make(c.present);
        EXPECT_EQ(names(LogRotationSet(dir.filePath(c.log))), c.set);
        // The log itself is no rotation, so it is allowed for when present. The log alone gives 1
        // > 1, false; ufw.log.1 and ufw.log.2.gz without the log give 2 > 0, true.
        EXPECT_EQ(HasRotations(dir.filePath(c.log)), c.set.size() > (c.present.contains(c.log) ? 1 : 0));
    }
}

TEST_F(LogRotations, OnlyFilesCount)
{
    make({"ufw.log"});
    // The name fits a rotation exactly, so only the check for a regular file can keep it out.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ufw.log.1"));
    EXPECT_EQ(names(LogRotationSet(dir.filePath("ufw.log"))), QStringList{"ufw.log"});
    EXPECT_FALSE(HasRotations(dir.filePath("ufw.log")));
    // A folder named as the log is no log.
    EXPECT_TRUE(LogRotationSet(dir.path()).isEmpty());
    EXPECT_TRUE(LogRotationSet(QString()).isEmpty());
}

// A rotation made straight from the log by another packer may hold lines
// no import read; older ones were read while they were plain.
TEST_F(LogRotations, TellsTheNewestRotationItCannotUnpack)
{
    struct Case {
        const char* name;
        QStringList present;
        QStringList unreadable;
    };
    const Case cases[] = {
        {"delaycompress: the newest is plain", {"ufw.log", "ufw.log.1", "ufw.log.2.xz", "ufw.log.3.xz"}, {}},
        {"packed straight away", {"ufw.log", "ufw.log.1.xz", "ufw.log.2.xz"}, {"ufw.log.2.xz", "ufw.log.1.xz"}},
        {"after gzip ones", {"ufw.log", "ufw.log.1.zst", "ufw.log.2.gz"}, {"ufw.log.1.zst"}},
        {"dates, bzip2, the newest plain", {"kern.log", "kern.log-20270103", "kern.log-20261227.bz2"}, {}},
        {"dates, bzip2 straight away", {"kern.log", "kern.log-20270103.bz2"}, {"kern.log-20270103.bz2"}},
        {"not a rotation", {"ufw.log", "ufw.log.xz", "ufw.log.err.xz"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        make(c.present);
        // The log's path is taken from the first name, so each row must list the log first. A
        // plain newest rotation empties the result: with ufw.log.1 present, the .2.xz and .3.xz
        // files are not reported.
        EXPECT_EQ(names(UnreadableRotations(dir.filePath(c.present.front()))), c.unreadable);
    }
}

} // namespace
} // namespace kestrel
