// The files kestrel-cli writes at a user's word (export, print --pdf, purge
// --archive, summary --png) and reads (a header preset): one rule for names that exist,
// links followed to the file they name, full and read-only disks told in
// the system's words with exit status 1, and nothing lost on the way.
#include "cli/cli_child.h"
#include "support/qt_text.h"
#include "support/small_filesystem.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

// Everything below is file-local: the unity build compiles this file inside
// another, where a test of a fixture in an anonymous namespace is a fault.
namespace {

QByteArray entriesLog()
{
    QByteArray log = "\r\nZoneAlarm Logging Client v2.6.362\r\n\r\ntype,date,time,source,destination,transport\r\n";
    for (int i = 0; i < 400; ++i)
        log += "FWIN,2003/01/" + QByteArray::number(10 + i / 100) + ",10:" + QByteArray::number(10 + i % 50) + ":"
            + QByteArray::number(10 + i % 40) + " GMT,10.0." + QByteArray::number(i % 7) + "." + QByteArray::number(i % 200 + 1)
            + ":1025,192.168.0.1:" + QByteArray::number(80 + i % 5) + ",TCP\r\n";
    return log;
}

class CliFilesTest : public ::testing::Test {
protected:
    test::TestHome home;

    void SetUp() override
    {
        const QString log = home.writeFile(s("ZALog.txt"), entriesLog());
        const CliResult r = RunKestrelCli({s("import"), log});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList partFiles(const QString& folder)
    {
        return QDir(folder).entryList({s("*.part")}, QDir::Files | QDir::Hidden);
    }
    qint64 entries()
    {
        const CliResult r = RunKestrelCli({s("stats")});
        const qsizetype at = r.out.indexOf(s("No. of Log Entries: "));
        return at < 0 ? -1 : r.out.mid(at + 20).section(QLatin1Char('\n'), 0, 0).toLongLong();
    }
};

// Each command that writes a file the user names, with its name at the
// end of the arguments.
struct WritingCommand {
    const char* name;
    QStringList before;   // arguments before the file name
    QStringList after;    // after it
    QStringList again;    // before it in a second run that writes (a purge removes its entries)
};

const WritingCommand kWritingCommands[] = {
    {"export", {s("export")}, {s("--from"), s("2003-01-01")}, {}},
    {"print", {s("print"), s("--from"), s("2003-01-01"), s("--pdf")}, {}, {}},
    {"summary", {s("summary"), s("--png")}, {}, {}},
    // Last: it removes entries.
    {"purge", {s("purge"), s("--through"), s("2003-01-10"), s("--archive")}, {},
     {s("purge"), s("--through"), s("2003-01-11"), s("--archive")}},
};

QStringList argumentsFor(const WritingCommand& command, const QString& file, bool overwrite, bool second = false)
{
    QStringList args = second && !command.again.isEmpty() ? command.again : command.before;
    args << file << command.after;
    if (overwrite)
        args << s("--overwrite");
    return args;
}


TEST_F(CliFilesTest, ALinkIsAnExistingNameAndItsFileIsTheOneWritten)
{
    for (const WritingCommand& command : kWritingCommands) {
        SCOPED_TRACE(command.name);
        const QString d = home.folder() + s(command.name) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(d));
        const QString target = d + s("target.out");
        const QString dangling = d + s("dangling.out");
        ASSERT_TRUE(QFile::link(target, dangling));
        const QString other = d + s("other.out");
        {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        const QString toOther = d + s("to-other.out");
        ASSERT_TRUE(QFile::link(other, toOther));

        // Without --overwrite neither link is followed: nothing is made,
        // nothing replaced, nothing purged.
        for (const QString& link : {dangling, toOther}) {
            const CliResult r = RunKestrelCli(argumentsFor(command, link, false));
            EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(s("already exists"))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(s("--overwrite"))) << r.err.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(contents(other), "keep me");
        EXPECT_EQ(entries(), 400);

        // With it, the link stays a link and the file it names is written.
        CliResult r = RunKestrelCli(argumentsFor(command, toOther, true));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(toOther).isSymLink());
        EXPECT_NE(contents(other), "keep me");
        EXPECT_FALSE(contents(other).isEmpty());

        r = RunKestrelCli(argumentsFor(command, dangling, true, true));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo(dangling).isSymLink());
        EXPECT_TRUE(QFileInfo(target).isFile());
        EXPECT_TRUE(partFiles(d).isEmpty());
        // A new file is an ordinary one, not the owner's alone.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0044, 0044u);
    }
}

TEST_F(CliFilesTest, AFullDiskLeavesTheGoodFileAndSaysWhy)
{
    KESTREL_SMALL_FILESYSTEM(disk, 256 * 1024);
    for (const WritingCommand& command : kWritingCommands) {
        SCOPED_TRACE(command.name);
        disk.unfill();
        const QString file = disk.writeFile(s("%1.out").arg(s(command.name)), "the good one");
        ASSERT_FALSE(file.isEmpty());
        disk.fill();
        const CliResult r = RunKestrelCli(argumentsFor(command, file, true));
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(s("No space left on device"))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(s("printed"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(s("exported"))) << r.out.toStdString();
        EXPECT_EQ(contents(file), "the good one");
        EXPECT_TRUE(partFiles(disk.folder()).isEmpty());
        EXPECT_EQ(entries(), 400);
    }

    disk.unfill();
    ASSERT_TRUE(disk.setReadOnly(true));
    for (const WritingCommand& command : kWritingCommands) {
        SCOPED_TRACE(command.name);
        const CliResult r = RunKestrelCli(argumentsFor(command, disk.file(s("new.out")), false));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(s("Read-only file system"))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(s("file already open"))) << r.err.toStdString();
    }
    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(entries(), 400);
}

TEST_F(CliFilesTest, APipeAsTheHeaderIsRefusedWithoutWaiting)
{
    const QString fifo = home.file(s("header.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Before the mend this waited for a writer to the pipe until the
    // child's time-out.
    const CliResult r = RunKestrelCli({s("abuse"), s("10.0.1.2"), s("--header"), fifo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(s("not an ordinary file"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(s("To whomever it may concern,\r\n"))) << r.out.toStdString();
}

TEST_F(CliFilesTest, ADatabaseOnAFullDiskSaysSoAndFailsWhereItFails)
{
    KESTREL_SMALL_FILESYSTEM(disk, 8 * 1024 * 1024);
    // The program folder itself on the small disk (the test's own put back
    // however the test ends).
    struct HomeScope {
        QByteArray previous = qgetenv("KESTREL_HOME");
        ~HomeScope() { qputenv("KESTREL_HOME", previous); }
    } homeScope;
    qputenv("KESTREL_HOME", QFile::encodeName(disk.folder()));
    ASSERT_TRUE(QFile::copy(this->home.file(s("DefPorts.dat")), disk.file(s("DefPorts.dat"))));
    CliResult r = RunKestrelCli({s("import"), this->home.file(s("ZALog.txt"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const qint64 size = QFileInfo(disk.file(s("Kestrel.kdb"))).size();
    ASSERT_GT(size, 0);

    // Room for the purge's own journal, none for the compacted copy: the
    // entries are gone, and the output says the file was not compacted.
    disk.fill(size / 2);
    r = RunKestrelCli({s("purge"), s("--through"), s("2003-01-10")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, s("100 records purged, but the database was not compacted.\n"));
    EXPECT_TRUE(r.err.contains(s("compacting"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(s("full"))) << r.err.toStdString();

    // A new log where nothing more fits: exit 1 and the reason.
    disk.unfill();
    disk.fill(4096);
    r = RunKestrelCli({s("logs"), s("--new"), s("Laptop")});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(s("full")) || r.err.contains(s("No space left on device"))) << r.err.toStdString();
    disk.unfill();
    r = RunKestrelCli({s("stats")});
    EXPECT_TRUE(r.out.startsWith(s("No. of Log Entries: 300\n"))) << r.out.toStdString();
}

} // namespace
