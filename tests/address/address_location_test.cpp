// Country and network from libloc's real database, as Debian installs it.
#include "address/address_location.h"
#include "core/settings.h"
#include "support/test_env.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// The reset() on both sides of a test matters because Locations() keeps its state from one call to
// the next: a database opened under one test's settings would otherwise still answer in the
// following test.
class AddressLocationTest : public ::testing::Test {
protected:
    // The check looks at the default path, and a skip in SetUp leaves out the test body, so the
    // test for a missing database is skipped too where the package is absent.
    void SetUp() override
    {
        Locations().reset();
        if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
            GTEST_SKIP() << "libloc-database is not installed";
    }
    // Runs before the fixture's members are destroyed, so the reset happens while the test home
    // still exists.
    void TearDown() override { Locations().reset(); }
    test::TestHome home;
};

TEST_F(AddressLocationTest, PublicAddressesArePlacedAndOthersAreNot)
{
    const auto google = Locations().find(QStringLiteral("8.8.8.8"));
    ASSERT_TRUE(google);
    EXPECT_EQ(google->countryCode, QStringLiteral("US"));
    EXPECT_EQ(google->asn, 15169u);
    EXPECT_EQ(google->asName, QStringLiteral("GOOGLE"));
    EXPECT_EQ(google->network, QStringLiteral("8.8.8.0/24"));
    EXPECT_TRUE(google->anycast);
    EXPECT_EQ(LocationFlagsText(*google), QStringLiteral("anycast"));
    EXPECT_EQ(NetworkText(*google), QStringLiteral("AS15169 GOOGLE, 8.8.8.0/24"));
    // Only the ending is compared, which keeps the test free of how the country's name is written.
    EXPECT_TRUE(CountryText(*google).endsWith(QLatin1String("(US)")));

    const auto v6 = Locations().find(QStringLiteral("2001:4860:4860::8888"));
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->countryCode, QStringLiteral("US"));
    EXPECT_EQ(v6->asn, 15169u);

    for (const char* none : {"10.0.0.1", "192.168.1.1", "127.0.0.1", "fe80::1", "::1", "C:\\a.exe", ""})
        EXPECT_FALSE(Locations().find(QLatin1String(none))) << none;
    // The blocks set aside for documentation lie inside a registry's larger
    // ranges, so the data itself "places" them (in Australia); no entry from
    // them came from there.
    for (const char* none : {"203.0.113.5", "2001:db8::10", "192.0.2.1", "100.64.0.1"})
        EXPECT_FALSE(Locations().find(QLatin1String(none))) << none;
    // A miss is an ordinary result: after all the empty answers above, no problem may be reported.
    EXPECT_TRUE(Locations().problem().isEmpty());
}

TEST_F(AddressLocationTest, WithoutADatabaseItSaysWhereItLookedAndGoesOn)
{
    // Nothing is created at this path. The setting is written before reset(), so the next use
    // looks there.
    const QString missing = home.file(QStringLiteral("nowhere/location.db"));
    WriteSetting(keys::LocationDatabase, missing);
    Locations().reset();
    EXPECT_FALSE(Locations().available());
    EXPECT_TRUE(Locations().problem().contains(missing)) << Locations().problem().toStdString();
    EXPECT_FALSE(Locations().find(QStringLiteral("8.8.8.8")));

    // Here the file exists and can be read but holds 2300 bytes of plain text, so the message must
    // name the content instead of the path.
    home.writeFile(QStringLiteral("bad.db"), QByteArray("not a location database").repeated(100));
    WriteSetting(keys::LocationDatabase, home.file(QStringLiteral("bad.db")));
    Locations().reset();
    EXPECT_FALSE(Locations().available());
    EXPECT_TRUE(Locations().problem().contains(QLatin1String("is not a location database"))) << Locations().problem().toStdString();
}

} // namespace
} // namespace kestrel
