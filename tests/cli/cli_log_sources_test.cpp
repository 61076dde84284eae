// Where a log is, set from the command line, and a kernel firewall's log
// read from there with its rotations: every packet line once, whatever the
// rotator did between two imports.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/gzip_files.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// A ufw line as rsyslog writes it on Debian 12: many in one second.
QByteArray ufwLine(int n)
{
    return "2027-01-03T08:57:18.123456+01:00 gateway kernel: [UFW BLOCK] IN=eth0 OUT= "
           "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113."
        + QByteArray::number(n % 250) + " DST=192.168.1.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID=" + QByteArray::number(n)
        + " DF PROTO=TCP SPT=" + QByteArray::number(40000 + n) + " DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0\n";
}

QByteArray ufwLines(int from, int count)
{
    QByteArray text;
    for (int i = from; i < from + count; ++i)
        text += ufwLine(i);
    return text;
}

class CliLogSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        Db().CloseLog();
        ASSERT_TRUE(QDir(home.folder()).mkpath(QStringLiteral("var/log")));
    }

    QString location() const
    {
        Db().OpenLog(home.file(QStringLiteral("Kestrel.kdb")));
        const QString value = GetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("LogLoc"), QString()).toString();
        Db().CloseLog();
        return value;
    }

    QString logPath(const QString& name) const { return home.file(QStringLiteral("var/log/") + name); }
    void write(const QString& name, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(logPath(name));
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // ufw.log with two rotations beside it (the older compressed), 30
    // packets each, named as the log and imported: 90 entries.
    void importRotatedLog()
    {
        ASSERT_TRUE(test::WriteGzip(logPath(QStringLiteral("ufw.log.2.gz")), ufwLines(0, 30)));
        write(QStringLiteral("ufw.log.1"), ufwLines(30, 30));
        write(QStringLiteral("ufw.log"), ufwLines(60, 30));
        ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log"))}).exitCode, 0);
        const CliResult r = RunKestrelCli({QStringLiteral("import")});
        ASSERT_TRUE(r.out.startsWith(QStringLiteral("90 entries imported"))) << r.out.toStdString() << r.err.toStdString();
    }

    // The listed sources' last parts and source ports, one per entry.
    QStringList listed()
    {
        const CliResult r = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("tsv")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList rows = r.out.split(u'\n', Qt::SkipEmptyParts);
        if (!rows.isEmpty())
            rows.removeFirst();   // the titles
        return rows;
    }

    mutable test::TestHome home;
};

TEST_F(CliLogSources, LocationIsSetAndCheckedLikeTheOptionsDo)
{
    write(QStringLiteral("ufw.log"), ufwLines(0, 1));
    CliResult r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(location(), logPath(QStringLiteral("ufw.log")));

    // A folder is no log: refused, the location kept.
    r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), home.file(QStringLiteral("var/log"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is a folder, not a file."))) << r.err.toStdString();
    EXPECT_EQ(location(), logPath(QStringLiteral("ufw.log")));

    // Not there yet: set, and said.
    r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("kern.log"))});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not there yet"))) << r.err.toStdString();
    EXPECT_EQ(location(), logPath(QStringLiteral("kern.log")));

    // With its format, in one go; and for another log with --log.
    r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log")),
                       QStringLiteral("--format"), QStringLiteral("netfilter")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(location(), logPath(QStringLiteral("ufw.log")));
    r = RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log")),
                       QStringLiteral("--use"), QStringLiteral("Default Log")});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliLogSources, ARotationBetweenTwoImportsGivesEveryPacketOnce)
{
    write(QStringLiteral("ufw.log.2.gz"), {});
    ASSERT_TRUE(test::WriteGzip(logPath(QStringLiteral("ufw.log.2.gz")), ufwLines(0, 30)));
    write(QStringLiteral("ufw.log.1"), ufwLines(30, 30));
    write(QStringLiteral("ufw.log"), ufwLines(60, 30));
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log"))}).exitCode, 0);

    CliResult r = RunKestrelCli({QStringLiteral("import")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("90 entries imported"))) << r.out.toStdString();

    // More packets, then logrotate: .2.gz -> .3.gz, .1 -> .2.gz, the log
    // -> .1, a new log; and more packets into it.
    write(QStringLiteral("ufw.log"), ufwLines(90, 10), QIODevice::Append);
    ASSERT_TRUE(QFile::rename(logPath(QStringLiteral("ufw.log.2.gz")), logPath(QStringLiteral("ufw.log.3.gz"))));
    QFile one(logPath(QStringLiteral("ufw.log.1")));
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    ASSERT_TRUE(test::WriteGzip(logPath(QStringLiteral("ufw.log.2.gz")), one.readAll()));
    one.close();
    ASSERT_TRUE(QFile::remove(logPath(QStringLiteral("ufw.log.1"))));
    ASSERT_TRUE(QFile::rename(logPath(QStringLiteral("ufw.log")), logPath(QStringLiteral("ufw.log.1"))));
    write(QStringLiteral("ufw.log"), ufwLines(100, 20));

    r = RunKestrelCli({QStringLiteral("import")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("30 entries imported"))) << r.out.toStdString();
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 entries imported"))) << r.out.toStdString();

    const QStringList rows = listed();
    ASSERT_EQ(rows.size(), 120);
    QSet<QString> distinct;
    for (const QString& row : rows) {
        const QStringList fields = row.split(u'\t');
        ASSERT_GE(fields.size(), 8) << row.toStdString();
        EXPECT_EQ(fields[0], QStringLiteral("FWIN"));
        EXPECT_EQ(fields[2].left(8), QStringLiteral("08:57:18"));
        distinct.insert(fields[3] + u':' + fields[5]);
    }
    // Each packet has a source port of its own.
    EXPECT_EQ(distinct.size(), 120);
}

// The list of tables lost (page 1 zeroed): the repair makes the tables
// that keep how far each file was read again, with their rows, so that
// importing the same rotated files again adds nothing.
TEST_F(CliLogSources, ARepairOfALostListOfTablesKeepsHowFarEachFileWasRead)
{
    importRotatedLog();
    if (HasFatalFailure())
        return;
    CliResult r;
    {
        QFile f(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(QByteArray(4096, '\0')), 4096);
    }
    r = RunKestrelCli({QStringLiteral("repair")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("_SourceMarks: 3 rows saved (table made again)"))) << r.out.toStdString();
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 entries imported"))) << r.out.toStdString();
    EXPECT_EQ(listed().size(), 90);
}

// The marks themselves lost with the list of tables: the repair says so,
// and the next import goes by the date of the newest entry instead of
// reading every file from its start: the new entries come, none twice.
TEST_F(CliLogSources, MarksARepairCouldNotSaveSendTheNextImportByDate)
{
    importRotatedLog();
    if (HasFatalFailure())
        return;
    CliResult r;
    const QString path = home.file(QStringLiteral("Kestrel.kdb"));
    QString why;
    ASSERT_TRUE(test::LoseTableWithTheSchema(path, QStringLiteral("_SourceMarks"), &why)) << why.toStdString();
    r = RunKestrelCli({QStringLiteral("repair")});
    EXPECT_TRUE(r.err.contains(QStringLiteral("How far the logs were read could not all be saved"))) << r.err.toStdString();
    // Packets of a later second since.
    write(QStringLiteral("ufw.log"), ufwLines(90, 10).replace("08:57:18", "08:57:19"), QIODevice::Append);
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("10 entries imported"))) << r.out.toStdString();
    r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("0 entries imported"))) << r.out.toStdString();
    EXPECT_EQ(listed().size(), 100);
}

// A rotation packed straight from the log by another program may hold
// lines no import read: said, with what to do.
TEST_F(CliLogSources, ARotationPackedByAnotherProgramIsSaidToBeUnread)
{
    write(QStringLiteral("ufw.log"), ufwLines(0, 3));
    write(QStringLiteral("ufw.log.1.xz"), "\xFD" "7zXZ");
    ASSERT_EQ(RunKestrelCli({QStringLiteral("logs"), QStringLiteral("--location"), logPath(QStringLiteral("ufw.log"))}).exitCode, 0);
    const CliResult r = RunKestrelCli({QStringLiteral("import")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("3 entries imported"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Not read, as they are packed by a program other than gzip: ")
                               + logPath(QStringLiteral("ufw.log.1.xz"))))
        << r.err.toStdString();
}

// A file named on the command line is read whole, compressed or not.
TEST_F(CliLogSources, ACompressedFileNamedOnTheCommandLineIsReadAsItsText)
{
    ASSERT_TRUE(test::WriteGzip(logPath(QStringLiteral("ufw.log.4.gz")), ufwLines(0, 25)));
    const CliResult r = RunKestrelCli({QStringLiteral("import"), logPath(QStringLiteral("ufw.log.4.gz"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("25 entries imported, 0 problem lines"))) << r.out.toStdString();
    EXPECT_EQ(listed().size(), 25);
}

} // namespace
