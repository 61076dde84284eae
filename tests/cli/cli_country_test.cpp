// kestrel-cli's --country filter as a process, with libloc's real location
// database: the entries whose far address is in the countries, with the
// other filters, in list and export; unknown codes and a missing database.
#include "cli/cli_child.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// Holds six entries in a log that this process writes and the child processes then open for
// themselves. Every entry has its own time, so a list of times is enough to say which entries a
// filter let through.
class CliCountryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected countries come from the installed database at the default path, so without
        // it the tests are skipped rather than failed.
        if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
            GTEST_SKIP() << "libloc-database is not installed";
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        // Germany: 185.220.101.34, 46.4.0.1; Great Britain: 81.2.69.142;
        // the United States: 8.8.8.8, 8.8.4.4.
        Db().connection().exec(QStringLiteral(
            "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, SourcePort, DestPort, Transport) VALUES "
            "('FWIN', '2026-01-02', '10:00:00', '185.220.101.34', '192.168.0.1', 40000, 22, 'TCP'),"
            "('FWIN', '2026-01-02', '10:00:01', '81.2.69.142', '192.168.0.1', 40001, 443, 'TCP'),"
            "('FWOUT', '2026-01-02', '10:00:02', '192.168.0.1', '46.4.0.1', 50000, 443, 'TCP'),"
            "('FWIN', '2026-01-02', '10:00:03', '8.8.4.4', '46.4.0.1', 40002, 22, 'TCP'),"
            "('ALLOWOUT', '2026-01-02', '10:00:04', '192.168.0.1', '8.8.8.8', 50001, 53, 'UDP'),"
            "('FWIN', '2026-01-02', '10:00:05', '10.0.0.7', '192.168.0.1', 40003, 22, 'TCP')"));
        // The log is written and closed here before a child opens the same file.
        Db().CloseLog();
    }
    // The times of the entries listed, which tell them apart.
    static QStringList times(const QString& out)
    {
        QStringList result;
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            result << lines[i].section(u',', 2, 2);
        return result;
    }
    // Sets the environment that the children inherit, which is how they find this log without
    // being given its path.
    test::TestHome home;
};

TEST_F(CliCountryTest, ListsTheEntriesWhoseFarAddressIsInTheCountries)
{
    struct Case {
        QStringList args;
        QStringList times;
    };
    const Case cases[] = {
        {{QStringLiteral("--country"), QStringLiteral("DE")}, {QStringLiteral("10:00:00"), QStringLiteral("10:00:02")}},
        {{QStringLiteral("--country"), QStringLiteral("de,gb")},
         {QStringLiteral("10:00:00"), QStringLiteral("10:00:01"), QStringLiteral("10:00:02")}},
        {{QStringLiteral("--country"), QStringLiteral("DE GB"), QStringLiteral("--dport"), QStringLiteral("443")},
         {QStringLiteral("10:00:01"), QStringLiteral("10:00:02")}},
        {{QStringLiteral("--country"), QStringLiteral("United States of America")},
         {QStringLiteral("10:00:03"), QStringLiteral("10:00:04")}},
        {{QStringLiteral("--country"), QStringLiteral("unknown")}, {QStringLiteral("10:00:05")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = RunKestrelCli(QStringList{QStringLiteral("list")} + c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Compares order as well as content, so the entries must also come out by rising time.
        EXPECT_EQ(times(r.out), c.times) << r.out.toStdString();
    }
    // Export goes through the same filter.
    const QString file = home.file(QStringLiteral("de.txt"));
    const CliResult exported =
        RunKestrelCli({QStringLiteral("export"), file, QStringLiteral("--country"), QStringLiteral("DE")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QLatin1String("185.220.101.34"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("46.4.0.1"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("81.2.69.142"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("8.8.4.4"))) << text.toStdString();
}

TEST_F(CliCountryTest, UnknownCountriesAndAMissingDatabaseAreSaid)
{
    // One unknown code fails the whole command: nothing is listed for DE either, and the message
    // names only the code at fault.
    const CliResult unknown = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--country"), QStringLiteral("DE,XQ")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("knows no country \"XQ\""))) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();

    // A blank value names no country at all and ends with status 2, apart from the status 1 of a
    // well-formed filter that cannot be carried out.
    const CliResult empty = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--country"), QStringLiteral(" ")});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.err.contains(QLatin1String("--country"))) << empty.err.toStdString();

    const QString missing = home.file(QStringLiteral("nowhere/location.db"));
    WriteSetting(keys::LocationDatabase, missing);
    // The child is another process and reads the settings for itself, so the new path has to be
    // written out before it starts.
    FlushSettings();
    const CliResult none = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--country"), QStringLiteral("DE")});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(missing)) << none.err.toStdString();
    // Without the country filter the listing goes on as before.
    const CliResult port = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--dport"), QStringLiteral("443")});
    EXPECT_EQ(port.exitCode, 0) << port.err.toStdString();
    // The setting still names the missing file here. The two entries are those to port 443, at
    // 10:00:01 and 10:00:02.
    EXPECT_EQ(times(port.out).size(), 2);
}

// A program installed without its location module (a package split
// wrongly, a copied binary) says which part is missing where it looked,
// and does all that needs no country as before.
TEST_F(CliCountryTest, WithoutTheLocationModuleTheMissingPartIsSaidAndTheRestGoesOn)
{
    QDir().mkpath(home.file(QStringLiteral("bare")));
    const QString program = home.file(QStringLiteral("bare/kestrel-cli"));
    // The copy keeps the permissions of the original, so it can be run, and its new folder holds
    // nothing else. The log is still found, since the home folder is unchanged.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTREL_CLI_PATH), program));

    const CliResult filtered = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--country"), QStringLiteral("DE")}, {}, program);
    EXPECT_EQ(filtered.exitCode, 1);
    EXPECT_TRUE(filtered.err.contains(QLatin1String("libkestrel_location.so is missing"))) << filtered.err.toStdString();
    // The message must give the full path beside the copied program, not just the name of the
    // module.
    EXPECT_TRUE(filtered.err.contains(home.file(QStringLiteral("bare/libkestrel_location.so")))) << filtered.err.toStdString();
    EXPECT_TRUE(filtered.err.contains(QLatin1String(defaults::LocationDatabase))) << filtered.err.toStdString();
    // The database is there: the advice is to install the program again,
    // not to install the data or name another file.
    EXPECT_TRUE(filtered.err.contains(QLatin1String("install it again"))) << filtered.err.toStdString();
    EXPECT_FALSE(filtered.err.contains(QLatin1String("libloc-database,"))) << filtered.err.toStdString();
    EXPECT_TRUE(filtered.out.isEmpty()) << filtered.out.toStdString();

    const CliResult port = RunKestrelCli({QStringLiteral("list"), QStringLiteral("--dport"), QStringLiteral("443")}, {}, program);
    EXPECT_EQ(port.exitCode, 0) << port.err.toStdString();
    EXPECT_EQ(times(port.out), (QStringList{QStringLiteral("10:00:01"), QStringLiteral("10:00:02")}));
}

} // namespace
