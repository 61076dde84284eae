#include "import/log_places.h"

#include "core/app_state.h"
#include "import/importer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <unistd.h>

namespace kestrel {
namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

const QByteArray kUfw = "Jan  5 10:01:02 host kernel: [ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=aa:bb SRC=1.2.3.4 "
                        "DST=5.6.7.8 LEN=40 PROTO=TCP SPT=1 DPT=2 SYN URGP=0\n";
const QByteArray kZaLog = "FWIN,2003/01/02,10:00:00 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n";

TEST(UsualLogPlaces, OffersThoseThatExist)
{
    QTemporaryDir root;
    qputenv("KESTREL_SYSTEM_ROOT", root.path().toUtf8());
    writeFile(root.filePath("var/log/ufw.log"), kUfw);
    writeFile(root.filePath("var/log/syslog"), kUfw);
    writeFile(root.filePath("mnt/c/Windows/System32/LogFiles/Firewall/pfirewall.log"), "#Version: 1.5\r\n");
    QDir().mkpath(root.filePath("var/log/messages"));   // a folder of that name is no log
    QDir().mkpath(root.filePath("run/log/journal"));
    QStringList paths;
    for (const UsualLogPlace& place : UsualLogPlaces()) {
        paths << place.path;
        EXPECT_FALSE(place.title.isEmpty());
        // (The journal's is this machine's own.)
        if (place.path != "journal:")
            EXPECT_TRUE(place.accessProblem.isEmpty()) << place.accessProblem.toStdString();
    }
    qunsetenv("KESTREL_SYSTEM_ROOT");
    EXPECT_EQ(paths, (QStringList{root.filePath("var/log/ufw.log"), root.filePath("var/log/syslog"),
                                  root.filePath("mnt/c/Windows/System32/LogFiles/Firewall/pfirewall.log"), "journal:"}));
}

// What a user who may not read the log is told, as that user: a child
// process that has given up root (or, run by anyone else, a file its
// owner may not read).
class LogAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        // Others may look into the folder, as into /var/log.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }
    // The text as a user who is not root and not in the file's group sees it.
    static void sayAsSomeoneElse(const QString& path)
    {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            std::_Exit(3);
        std::fputs(LogAccessProblem(path).toUtf8().constData(), stderr);
        std::_Exit(0);
    }
    QTemporaryDir dir;
};

TEST_F(LogAccess, SaysWhatToDoWhenPermissionsForbidReading)
{
    using P = QFileDevice;
    // Debian's system logs: root:adm 0640.
    const QString debian = writeFile(dir.filePath("kern.log"), kUfw);
    const QString owners = writeFile(dir.filePath("ufw.log"), kUfw);
    ASSERT_TRUE(QFile::setPermissions(owners, P::ReadOwner | P::WriteOwner));
    if (::geteuid() == 0) {
        const group* adm = ::getgrnam("adm");
        if (!adm)
            GTEST_SKIP() << "no group adm on this machine";
        ASSERT_EQ(::chown(QFile::encodeName(debian).constData(), 0, adm->gr_gid), 0);
        ASSERT_TRUE(QFile::setPermissions(debian, P::ReadOwner | P::WriteOwner | P::ReadGroup));
        EXPECT_EXIT(sayAsSomeoneElse(debian), ::testing::ExitedWithCode(0),
                    "may not read .*kern.log: it belongs to root and the group adm \\(mode 0640\\).*add yourself to the "
                    "group adm, then log in again");
        EXPECT_EXIT(sayAsSomeoneElse(owners), ::testing::ExitedWithCode(0), "may not read .*ufw.log: only root may \\(mode 0600\\)");
        // A folder only its owner may look into hides the log in it.
        QDir(dir.path()).mkdir("audit");
        const QString hidden = writeFile(dir.filePath("audit/audit.log"), kUfw);
        ASSERT_TRUE(QFile::setPermissions(dir.filePath("audit"), P::ReadOwner | P::WriteOwner | P::ExeOwner));
        EXPECT_EXIT(sayAsSomeoneElse(hidden), ::testing::ExitedWithCode(0),
                    "may not look into the folder .*audit \\(it belongs to root and the group root, mode 0700\\), so it "
                    "cannot read .*audit.log");
    } else {
        ASSERT_TRUE(QFile::setPermissions(owners, P::WriteOwner));
        EXPECT_EXIT(sayAsSomeoneElse(owners), ::testing::ExitedWithCode(0), "may not read .*ufw.log: only .* may \\(mode 0200\\)");
    }
    // What this user may read, or what is not there, is no problem; a
    // folder is said to be one.
    EXPECT_EQ(LogAccessProblem(writeFile(dir.filePath("mine.log"), kUfw)), QString());
    EXPECT_EQ(LogAccessProblem(dir.filePath("missing.log")), QString());
    EXPECT_TRUE(LogAccessProblem(dir.path()).endsWith("is a folder, not a file."));
    // A journal location: the journal file named is looked at.
    EXPECT_EQ(LogAccessProblem("journal:" + dir.filePath("mine.log")), QString());
    EXPECT_EQ(LogAccessProblem("journal:" + dir.path()), QString());
}

TEST(EmptyingApplies, OnlyToALogNoOtherProgramWritesAndRotates)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        LogFormat format;
        bool rotated;
        bool applies;
    };
    const Case cases[] = {
        {"the firewall's own log", kZaLog, LogFormat::Auto, false, true},
        {"a kernel firewall log", kUfw, LogFormat::Auto, false, false},
        {"Windows Firewall", "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n", LogFormat::Auto, false, false},
        {"forced to the kernel's format", kZaLog, LogFormat::Netfilter, false, false},
        {"with a rotation beside it", kZaLog, LogFormat::Auto, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString log = writeFile(dir.filePath(QString::fromLatin1(c.name) + ".log"), c.bytes);
        if (c.rotated)
            writeFile(log + ".1", c.bytes);
        EXPECT_EQ(EmptyingApplies(log, c.format), c.applies);
    }
    EXPECT_FALSE(EmptyingApplies("journal:", LogFormat::Auto));
    EXPECT_FALSE(EmptyingApplies("journal:" + dir.path(), LogFormat::Auto));
}

} // namespace
} // namespace kestrel

namespace kestrel {
namespace {

// A member of the group adm may read /var/log/ufw.log but not write beside
// it: the problem lines then go to the program folder, under the same name.
TEST_F(LogAccess, ProblemLinesGoWhereTheyCanBeWritten)
{
    const QString log = writeFile(dir.filePath("ufw.log"), kUfw);
    EXPECT_EQ(ProblemFileFor(log), log + ".err");
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a user that can give up root";
    QTemporaryDir program;
    ASSERT_TRUE(QFile::setPermissions(program.path(), QFileDevice::Permissions(0x7777)));
    App().ProgramFolder = program.path() + "/";
    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(3);
            std::fputs(ProblemFileFor(log).toUtf8().constData(), stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), QRegularExpression::escape(program.path() + "/ufw.log.err").toStdString());
    App().ProgramFolder.clear();
}

} // namespace
} // namespace kestrel
