// kestrel-cli whois and analyse countries/networks as processes: the
// location database's answers as libloc's own `location lookup` gives them,
// the abuse e-mail from an RDAP server on 127.0.0.1, and a registry's 429.
#include "address/abuse_contact.h"
#include "cli/cli_child.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/rdap_server.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// What `location lookup ADDRESS` prints: the country's name and the AS.
struct LibraryAnswer {
    // Fields stay empty when the tool prints no matching line.
    QString country;
    // Digits only, without the AS prefix, which is how the program prints its asn column.
    QString asn;
    QString asName;
};

// Asks the installed tool itself, so the expected names follow the location data on this machine
// and aren't fixed in the test. If the tool can't run, the answer is simply empty, so a caller has
// to check for that.
LibraryAnswer locationLookup(const QString& address)
{
    QProcess tool;
    tool.start(QStandardPaths::findExecutable(QStringLiteral("location")), {QStringLiteral("lookup"), address});
    tool.waitForFinished(30000);
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    LibraryAnswer answer;
    static const QRegularExpression country(QStringLiteral("Country\\s*:\\s*(.+)"));
    // A line ending in "AS15169 - GOOGLE" gives 15169 and GOOGLE. The dot doesn't match a line
    // break, so the name ends with its line, and trimming removes spaces at its end.
    static const QRegularExpression as(QStringLiteral("Autonomous System\\s*:\\s*AS(\\d+) - (.+)"));
    if (const auto m = country.match(text); m.hasMatch())
        answer.country = m.captured(1).trimmed();
    if (const auto m = as.match(text); m.hasMatch()) {
        answer.asn = m.captured(1);
        answer.asName = m.captured(2).trimmed();
    }
    return answer;
}

// Gives each test a log with known far addresses and its own registry server. The child processes
// learn the server's address from the environment they inherit, so it must be set before the first
// run.
class CliWhoisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp and the test body is not run, but TearDown still is.
        if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase))
            || QStandardPaths::findExecutable(QStringLiteral("location")).isEmpty())
            GTEST_SKIP() << "libloc-database or the location tool is not installed";
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        Db().connection().exec(QStringLiteral(
            "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, DestPort) VALUES "
            "('FWIN', '2003-01-02', '10:00:00', '8.8.8.8', '192.168.0.1', 80),"
            "('FWIN', '2003-01-02', '10:00:01', '8.8.8.8', '192.168.0.1', 80),"
            "('FWIN', '2003-01-02', '10:00:02', '8.8.4.4', '192.168.0.1', 81),"
            "('FWIN', '2003-01-02', '10:00:03', '81.2.69.142', '192.168.0.1', 80),"
            "('FWIN', '2003-01-02', '10:00:04', '81.2.69.142', '192.168.0.1', 80),"
            "('FWIN', '2003-01-02', '10:00:05', '10.0.0.7', '192.168.0.1', 80),"
            // Going out: placed by where they went, not by this machine.
            "('FWOUT', '2003-01-02', '10:00:06', '192.168.0.1', '81.2.69.142', 443),"
            "('ALLOWOUT', '2003-01-02', '10:00:07', '192.168.0.1', '8.8.8.8', 53),"
            "('PE', '2003-01-02', '10:00:08', 'C:\\app.exe', '8.8.4.4', 443),"
            // A blocked local program: no far side anywhere.
            "('ACCESS', '2003-01-02', '10:00:09', 'C:\\app.exe', '', NULL)"));
        Db().CloseLog();
        qputenv(RdapUrlVariable, server.url().toUtf8());
    }
    // The server goes away with the fixture, so its address must not stay in the environment for
    // later tests in this process.
    void TearDown() override { qputenv(RdapUrlVariable, test::kClosedRdapUrl); }

    test::TestHome home;
    // A new server for each test, so requests() lists only what that test's runs have asked.
    test::RdapServer server;
};

TEST_F(CliWhoisTest, CountryAndNetworkAsLiblocSaysAndTheAbuseMailbox)
{
    const CliResult r = RunKestrelCli({QStringLiteral("whois"), QStringLiteral("81.2.69.142"), QStringLiteral("2A00:1450:4001::1"),
                                       QStringLiteral("10.0.0.7")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // An ASSERT, because the lines are indexed from 0 to 3 below.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("address,country,network,asn,as_name,abuse"));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("81.2.69.142,GB,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QLatin1String(",abuse@aa.example"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("2a00:1450:4001::1,"))) << "the short form";
    EXPECT_TRUE(lines[2].endsWith(QLatin1String(",network-abuse@google.example"))) << lines[2].toStdString();
    // A private address still gets its row, with the five other columns empty, and doesn't turn
    // the exit code into a failure.
    EXPECT_EQ(lines[3], QStringLiteral("10.0.0.7,,,,,"));
    for (int i = 1; i <= 2; ++i) {
        // A plain split at commas works only while no field of these two rows holds one; a quoted
        // name would shift the columns after it.
        const QStringList fields = lines[i].split(u',');
        const LibraryAnswer library = locationLookup(fields[0]);
        SCOPED_TRACE(fields[0].toStdString());
        EXPECT_EQ(fields[3], library.asn);
        EXPECT_EQ(fields[4], library.asName);
        // Without this, a tool that answered nothing could agree with a program that found
        // nothing.
        EXPECT_FALSE(library.country.isEmpty());
    }
}

TEST_F(CliWhoisTest, ARegistryThatAsksToWaitEndsWithAFailure)
{
    const CliResult r = RunKestrelCli({QStringLiteral("whois"), QStringLiteral("9.9.9.9"), QStringLiteral("81.2.69.142")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("429 Too Many Requests"))) << r.err.toStdString();
    // The second address is not sent while the registry's wait lasts.
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/ip/9.9.9.9")});
    // Text that is no address is a wrong command line, exit code 2, as against 1 for a lookup that
    // failed.
    const CliResult bad = RunKestrelCli({QStringLiteral("whois"), QStringLiteral("1.2.3.4.5")});
    EXPECT_EQ(bad.exitCode, 2);
}

// A script that runs whois once per address starts a new process each time:
// the registry's wait must hold across them, or every run asks again.
TEST_F(CliWhoisTest, TheRegistrysWaitHoldsForTheNextRunToo)
{
    ASSERT_EQ(RunKestrelCli({QStringLiteral("whois"), QStringLiteral("9.9.9.9")}).exitCode, 1);
    // A different address comes first this time, so the wait has to hold for the registry and not
    // just for the address it refused.
    const CliResult again = RunKestrelCli({QStringLiteral("whois"), QStringLiteral("81.2.69.142"), QStringLiteral("9.9.9.9")});
    EXPECT_EQ(again.exitCode, 1);
    // The expected text stops after the first digit of the waiting time, as the rest depends on
    // how long the two runs take.
    EXPECT_TRUE(again.err.contains(QLatin1String("asked to wait (429 Too Many Requests); try again in 1")))
        << again.err.toStdString();
    // Still the one request of the first run: the second sent nothing at all.
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/ip/9.9.9.9")});
    // The country and network still come from the location data.
    EXPECT_TRUE(again.out.contains(QLatin1String("\n81.2.69.142,GB,"))) << again.out.toStdString();
}

TEST_F(CliWhoisTest, AnalyseCountsCountriesAndNetworksOfTheFarAddresses)
{
    const CliResult countries = RunKestrelCli({QStringLiteral("analyse"), QStringLiteral("countries")});
    EXPECT_EQ(countries.exitCode, 0) << countries.err.toStdString();
    const QString us = locationLookup(QStringLiteral("8.8.8.8")).country;
    const QString gb = locationLookup(QStringLiteral("81.2.69.142")).country;
    // The lines come with the most hits first, 5, 3 and 1, and hits without a country share one
    // line with an empty code. A British name with a comma is expected in quotes, as CSV needs.
    EXPECT_EQ(countries.out, QStringLiteral("country,hits,name\nUS,5,%1\nGB,3,%2\n,1,(not in the location data)\n")
                                 .arg(us, gb.contains(u',') ? u'"' + gb + u'"' : gb));
    // The sums equal those by country because both 8.8 addresses belong to the same network,
    // 15169.
    const CliResult networks = RunKestrelCli({QStringLiteral("analyse"), QStringLiteral("networks")});
    EXPECT_EQ(networks.out, QStringLiteral("asn,hits,name\n15169,5,GOOGLE\n20712,3,%1\n,1,(not in the location data)\n")
                                .arg(locationLookup(QStringLiteral("81.2.69.142")).asName));
}

} // namespace
