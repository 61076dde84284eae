/*
 * Checks two stores kept in text files: program settings addressed by section and key, and a
 * registry replacement addressed by a backslash path and a value name. Every test first creates a
 * TestHome, then works with the files that XDG_CONFIG_HOME and KESTREL_SYSTEM_REGISTRY lead to.
 * Settings must be flushed before a test looks at the file itself, while reads through GetSetting
 * need no flush. Tests that change these variables put them back before they end.
 */
#include "platform/settings_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(SettingsStore, MissingKeyGivesTheDefault)
{
    test::TestHome home(false);
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Days"), QStringLiteral("2")), QStringLiteral("2"));
    // Without a third argument the default is an empty string, so a caller cannot tell a missing
    // key from an empty value this way.
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Days")), QString());
}

TEST(SettingsStore, ValuesComeBackAsTheTextWritten)
{
    test::TestHome home(false);
    // Texts that an INI file could take for something else: lists, numbers
    // with blanks, separators, quotes, non-ASCII.
    const QString values[] = {
        QStringLiteral("600,900,1605,1400"),
        QStringLiteral("MS Sans Serif|8.25|0|0|0|0"),
        QStringLiteral(" 12 "),
        QStringLiteral("a=b;c"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("C:\\Windows\\Internet Logs\\ZAlog.txt"),
        QStringLiteral("Grüße \u00e9"),
        QStringLiteral("http://example.com/?ip=[ip]&x=1"),
        QStringLiteral("@Variant(not really)"),
        QStringLiteral("line one\r\nline two"),
        QString(),
    };
    // All values are written before the first is read, each under its own numbered key, so one
    // value spoiling another would show. Both loops walk the same array from 0, which keeps key
    // and value paired.
    int i = 0;
    for (const QString& value : values)
        SaveSetting(QStringLiteral("Settings"), QStringLiteral("Key%1").arg(i++), value);
    FlushSettings();
    i = 0;
    // The fallback text differs from every value in the list, so the last entry proves that a
    // stored empty string counts as present. EXPECT_EQ evaluates its arguments once, so i++
    // advances by one per round.
    for (const QString& value : values)
        EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Key%1").arg(i++), QStringLiteral("default")),
                  value);
}

TEST(SettingsStore, LivesInTheKestrelFileUnderXdgConfigHome)
{
    test::TestHome home(false);
    SaveSetting(QStringLiteral("Whois"), QStringLiteral("Count"), QStringLiteral("3"));
    // The file is read directly below, so the saved value has to be on disk by then.
    FlushSettings();
    const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kestrel/Kestrel.conf");
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The raw bytes are checked, not a parsed value: the section must appear as an INI header and
    // the number as plain, unquoted text.
    const QByteArray text = in.readAll();
    EXPECT_TRUE(text.contains("[Whois]"));
    EXPECT_TRUE(text.contains("Count=3"));
}

// The store has to follow the variable at each call instead of fixing its location at first use.
// Sort is 5 in the first home and 7 in the second, and switching between them must bring back the
// matching value.
TEST(SettingsStore, AChangedConfigHomeIsHonoured)
{
    test::TestHome home(false);
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("Sort"), QStringLiteral("5"));
    const QByteArray first = qgetenv("XDG_CONFIG_HOME");

    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
    // The new home holds no Sort yet, so the default must come back; a 5 here would mean the first
    // home is still being read.
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Sort"), QStringLiteral("3")), QStringLiteral("3"));
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("Sort"), QStringLiteral("7"));

    qputenv("XDG_CONFIG_HOME", first);
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Sort")), QStringLiteral("5"));
    qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Sort")), QStringLiteral("7"));
    // The other folder is removed when this test ends, so the variable must not be left pointing
    // to it.
    qputenv("XDG_CONFIG_HOME", first);
}

TEST(SettingsStore, DeleteRemovesOneKeyOrTheWholeSection)
{
    test::TestHome home(false);
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("LogLoc"), QStringLiteral("x"));
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("Sort"), QStringLiteral("4"));
    SaveSetting(QStringLiteral("Tracking"), QStringLiteral("FirstNew"), QStringLiteral("a"));
    SaveSetting(QStringLiteral("Tracking"), QStringLiteral("LastNew"), QStringLiteral("b"));

    // With a key given, only that entry goes and its neighbour Sort stays. Further down, the call
    // without a key clears the whole section.
    DeleteSetting(QStringLiteral("Settings"), QStringLiteral("LogLoc"));
    // The fallback shows that the entry is really absent, since an entry merely emptied would give
    // an empty string.
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("LogLoc"), QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("Sort")), QStringLiteral("4"));

    DeleteSetting(QStringLiteral("Tracking"));
    EXPECT_EQ(GetSetting(QStringLiteral("Tracking"), QStringLiteral("FirstNew"), QStringLiteral("gone")), QStringLiteral("gone"));
    EXPECT_EQ(GetSetting(QStringLiteral("Tracking"), QStringLiteral("LastNew"), QStringLiteral("gone")), QStringLiteral("gone"));
    // Deleting what is not there is no failure.
    DeleteSetting(QStringLiteral("Email"), QStringLiteral("Last"));
}

TEST(SettingsStore, HandWrittenListValueReadsAsItsText)
{
    test::TestHome home(false);
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kestrel");
    // The file is written by hand here, without the store, so its folder must be made first.
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile out(dir + QStringLiteral("/Kestrel.conf"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Settings]\nColWidths=600, 900,1605\n");
    out.close();
    // Qt's INI reader takes an unquoted value with commas as a list. The parts must be joined with
    // commas again, and the blank before 900 is lost on the way: "600, 900,1605" reads as
    // "600,900,1605".
    EXPECT_EQ(GetSetting(QStringLiteral("Settings"), QStringLiteral("ColWidths")), QStringLiteral("600,900,1605"));
}

TEST(RegistryStandIn, ReadsWritesAndDeletesValuesUnderBackslashPaths)
{
    test::TestHome home(false);
    const QString key = QStringLiteral("Software\\Zone Labs\\MiniLog");
    cRegReadWrite reg;
    EXPECT_EQ(cRegReadWrite::storePath(), qEnvironmentVariable("KESTREL_SYSTEM_REGISTRY"));
    EXPECT_FALSE(reg.KeyExists(key));
    // Reading below a key that does not exist gives an empty string and no error.
    EXPECT_EQ(reg.ReadValue(key, QStringLiteral("LogFile")), QString());

    EXPECT_TRUE(reg.WriteValue(key, QStringLiteral("LogFile"), QStringLiteral("/var/log/za/ZALog.txt")));
    EXPECT_TRUE(reg.WriteValue(key, QStringLiteral("Delim"), QStringLiteral("0000002C")));
    EXPECT_TRUE(reg.KeyExists(key));
    // Nothing was written to this key directly; it exists because MiniLog lies below it.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Zone Labs")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Other")));
    EXPECT_EQ(reg.ReadValue(key, QStringLiteral("LogFile")), QStringLiteral("/var/log/za/ZALog.txt"));
    // The leading zeros must survive, so the value has to be kept as text and not turned into a
    // number.
    EXPECT_EQ(reg.ReadValue(key, QStringLiteral("Delim")), QStringLiteral("0000002C"));
    // Leading or trailing separators name the same key.
    EXPECT_EQ(reg.ReadValue(QStringLiteral("\\Software\\Zone Labs\\MiniLog\\"), QStringLiteral("Delim")),
              QStringLiteral("0000002C"));
    // The writes alone must have put the file on disk; no flush is called here.
    EXPECT_TRUE(QFileInfo::exists(cRegReadWrite::storePath()));

    EXPECT_TRUE(reg.DeleteValue(key, QStringLiteral("Delim")));
    EXPECT_EQ(reg.ReadValue(key, QStringLiteral("Delim")), QString());
    EXPECT_EQ(reg.ReadValue(key, QStringLiteral("LogFile")), QStringLiteral("/var/log/za/ZALog.txt"));
}

TEST(RegistryStandIn, WithoutOverrideUsesTheSystemConfigFolder)
{
    test::TestHome home(false);
    const QByteArray saved = qgetenv("KESTREL_SYSTEM_REGISTRY");
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    qunsetenv("KESTREL_SYSTEM_REGISTRY");
    // The variable holds a colon-separated list in order of preference, and the first folder is
    // the one expected in the path.
    qputenv("XDG_CONFIG_DIRS", "/opt/conf:/etc/xdg");
    EXPECT_EQ(cRegReadWrite::storePath(), QStringLiteral("/opt/conf/ZoneLabs/MiniLog.conf"));
    // With neither variable set, the path falls back to /etc/xdg, the default of the XDG base
    // directory standard.
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(cRegReadWrite::storePath(), QStringLiteral("/etc/xdg/ZoneLabs/MiniLog.conf"));
    qputenv("KESTREL_SYSTEM_REGISTRY", saved);
    // An empty saved value means there was nothing to restore, so the variable stays unset.
    if (!savedDirs.isEmpty())
        qputenv("XDG_CONFIG_DIRS", savedDirs);
}

} // namespace
} // namespace kestrel
