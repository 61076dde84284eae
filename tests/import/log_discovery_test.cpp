// What a first start finds on a machine without a log set: the best source
// first, and what to run when the firewall logs nothing.
#include "import/log_discovery.h"
#include "support/journal_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// ASSERT_TRUE leaves with a bare return, so this helper has to return void; a failed open ends
// only the helper, and the calling test runs on with the failure recorded. The parent folders are
// made first because QFile::open creates a file but not the folders above it.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Each test gets a new, empty folder that stands for the system root, so no file of one test is
// seen by another. The tests write below it through at().
class LogDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("KESTREL_SYSTEM_ROOT", root.path().toUtf8()); }
    // The environment belongs to the process, not to the fixture: left set, it would name a
    // deleted folder in later tests.
    void TearDown() override { qunsetenv("KESTREL_SYSTEM_ROOT"); }
    QString at(const char* path) const { return root.filePath(QLatin1String(path)); }
    QTemporaryDir root;
};

TEST_F(LogDiscoveryTest, TheFirewallsOwnSettingsSayWhetherItLogs)
{
    struct Case {
        const char* file;
        QByteArray text;
        bool logsNothing;
        const char* turnOn;
    };
    const Case cases[] = {
        {"etc/ufw/ufw.conf", "# comment\nENABLED=yes\nLOGLEVEL=off\n", true, "sudo ufw logging low"},
        {"etc/ufw/ufw.conf", "ENABLED=yes\nLOGLEVEL=low\n", false, "sudo ufw logging low"},
        {"etc/firewalld/firewalld.conf", "DefaultZone=public\nLogDenied=off\n", true, "sudo firewall-cmd --set-log-denied=all"},
        {"etc/firewalld/firewalld.conf", "LogDenied=all\n", false, "sudo firewall-cmd --set-log-denied=all"},
        // firewalld's default when the line is missing.
        {"etc/firewalld/firewalld.conf", "DefaultZone=public\n", true, "sudo firewall-cmd --set-log-denied=all"},
    };
    for (const Case& c : cases) {
        // The cases share one root. Without this, the ufw.conf of the first two would still lie
        // there when the firewalld cases run.
        QDir(at("etc")).removeRecursively();
        writeText(at(c.file), c.text);
        const LogDiscovery d = DiscoverLogSources();
        EXPECT_EQ(d.logging.logsNothing, c.logsNothing) << c.text.toStdString();
        // The command is filled in even when the firewall does log; only the advice text depends
        // on logsNothing.
        EXPECT_EQ(d.logging.turnOn, QLatin1String(c.turnOn));
        // Said as text to run, and only when it is needed.
        EXPECT_EQ(d.advice.contains(QLatin1String(c.turnOn)), c.logsNothing) << d.advice.toStdString();
        // The word "sample" is expected with both ufw cases, logging or not, and with no firewalld
        // case.
        const bool ufw = QByteArray(c.file).contains("ufw");
        EXPECT_EQ(d.advice.contains(QStringLiteral("sample")), ufw) << d.advice.toStdString();
    }
}

TEST_F(LogDiscoveryTest, ASourceThatShowsFirewallEntriesComesFirst)
{
    if (test::JournalRemoteTool().isEmpty())
        GTEST_SKIP() << "systemd-journal-remote is not installed";
    // kern.log without a firewall line; a journal with one among others.
    writeText(at("var/log/kern.log"), "Jan  5 10:01:02 host kernel: [ 1.0] usb 1-1: new device\n");
    // The journal lies outside the system root and is handed over through places. Its firewall
    // line is the second entry, so looking at the first alone would not find it.
    QTemporaryDir journal;
    test::WriteJournalFile(journal.filePath(QStringLiteral("system.journal")),
                           {{1704110462000000, QStringLiteral("kernel"), QStringLiteral("usb 1-1: new device")},
                            {1704110463000000, QStringLiteral("kernel"),
                             QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=1.2.3.4 DST=10.0.0.2 LEN=60 PROTO=TCP SPT=1 DPT=22 SYN URGP=0")}});
    DiscoveryPlaces places;
    places.journal = journal.path();
    LogDiscovery d = DiscoverLogSources(places);
    ASSERT_EQ(d.sources.size(), 2u);
    EXPECT_EQ(d.sources[0].location, QStringLiteral("journal:") + journal.path());
    EXPECT_TRUE(d.sources[0].showsEntries);
    // A log without firewall entries is still offered, but after the one that has them.
    EXPECT_EQ(d.sources[1].location, at("var/log/kern.log"));

    // A ufw log with its lines outranks the journal.
    writeText(at("var/log/ufw.log"), "Jan  5 10:01:02 host kernel: [ 1234.5] [UFW BLOCK] IN=eth0 OUT= MAC=aa:bb SRC=1.2.3.4 "
                                     "DST=5.6.7.8 LEN=40 PROTO=TCP SPT=1 DPT=2 SYN URGP=0\n");
    // The same places are searched again, now with three sources: ufw.log, then the journal, then
    // kern.log, still without entries to show.
    d = DiscoverLogSources(places);
    ASSERT_EQ(d.sources.size(), 3u);
    EXPECT_EQ(d.sources[0].location, at("var/log/ufw.log"));
    EXPECT_TRUE(d.sources[1].showsEntries);
    EXPECT_FALSE(d.sources[2].showsEntries);
}

} // namespace
} // namespace kestrel
