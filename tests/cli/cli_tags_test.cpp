// kestrel-cli tag and tagged, run as a process on a real program folder.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

TEST(CliTags, TagListAndRemove)
{
    test::TestHome home;
    Db().CreateLog(home.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    // The number has to agree with the address text: 10 * 16777216 + 1 = 167772161. The row has a
    // host but no tag, so the first listing below is the header alone.
    Db().connection().exec(s("INSERT INTO IPLookup (IPAddress, DomainName, IPDouble) VALUES "
                             "('10.0.0.1', 'ten, with a comma', 167772161)"));
    // The commands run in their own process, so the log is closed before the first one starts.
    Db().CloseLog();

    EXPECT_EQ(RunKestrelCli({s("tagged")}).out, s("address,host,F/U\n"));
    for (const auto& [address, what] : {std::pair{"10.0.0.1", "friendly"}, {"9.0.0.1", "unfriendly"},
                                        {"192.168.1.1", "unfriendly"}, {" 9.0.0.10 ", "friendly"}}) {
        const CliResult r = RunKestrelCli({s("tag"), s(address), s(what)});
        EXPECT_EQ(r.exitCode, 0) << address << r.err.toStdString();
    }
    // Numeric address order; a host with a comma is quoted.
    EXPECT_EQ(RunKestrelCli({s("tagged")}).out, s("address,host,F/U\n9.0.0.1,,U\n9.0.0.10,,F\n10.0.0.1,\"ten, with a comma\",F\n"
                                        "192.168.1.1,,U\n"));

    const CliResult removed = RunKestrelCli({s("tag"), s("9.0.0.1"), s("remove")});
    EXPECT_EQ(removed.exitCode, 0);
    // Removing a tag that is already gone still exits with 0; the error text carries the notice.
    const CliResult again = RunKestrelCli({s("tag"), s("9.0.0.1"), s("remove")});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(s("was not tagged")));
    // Four addresses were tagged and one removed, so the header and three rows make four line
    // ends.
    EXPECT_EQ(RunKestrelCli({s("tagged")}).out.count(u'\n'), 4);
}

TEST(CliTags, OnlyDottedAddressesAndKnownTags)
{
    test::TestHome home;
    for (const char* text : {"C:\\Program Files\\app.exe", "10.0.0", "1.2.3.4' OR 1=1 --", "300.1.1.1"}) {
        const CliResult r = RunKestrelCli({s("tag"), s(text), s("unfriendly")});
        EXPECT_EQ(r.exitCode, 1) << text;
        EXPECT_TRUE(r.err.contains(s("is not an IP address"))) << text;
    }
    EXPECT_EQ(RunKestrelCli({s("tag"), QString(300, u'7'), s("friendly")}).exitCode, 1);
    // An unknown or missing tag word gives exit code 2, while a bad address gives 1.
    EXPECT_EQ(RunKestrelCli({s("tag"), s("1.2.3.4"), s("hostile")}).exitCode, 2);
    EXPECT_EQ(RunKestrelCli({s("tag"), s("1.2.3.4")}).exitCode, 2);
    EXPECT_EQ(RunKestrelCli({s("tagged")}).out, s("address,host,F/U\n")) << "nothing was tagged";
}

} // namespace
