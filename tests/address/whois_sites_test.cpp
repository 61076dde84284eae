/*
 * Follows a WHOIS site from its stored text to the finished look-up URL. A site is kept as
 * "Name;URL" under a number key in the Whois section, with Count beside it, and the tests read and
 * write that text directly so that the stored form is checked too. Defaults fill an empty store,
 * old entries are rewritten as they are read, and the address finally takes the place of [ip].
 * Tests that use the store create a TestHome first, because the functions are not told which store
 * to use. The name and URL checks work on their arguments alone and need none.
 */
#include "address/whois_sites.h"
#include "core/settings.h"
#include "platform/settings_store.h"
#include "support/qt_text.h"
#include "support/test_env.h"
#include "whois_settings.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Expected both as a new default and as the result of upgrading an old entry, so a change here
// affects both tests.
const char* kHexillion =
    "Hexillion;http://www.hexillion.com/utilities/DomainDossier.vbs.asp?addr=[ip]&addr_lkup=1&dom_whois=1&net_whois=1&dom_dns=1";
const char* kGeekTools = "GeekTools;http://www.geektools.com/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto";
const char* kSamSpade = "SamSpade;http://www.samspade.org/t/lookat.cgi?address=[ip]&whois=on&ipblock=on&clueless=no";

} // namespace

TEST(WhoisDefaults, MadeOnceFromAnEmptyStore)
{
    test::TestHome home;
    // The result tells whether the list was made by this call: true on the empty store, false
    // below once a list exists.
    ASSERT_TRUE(MakeDefaultWhoisSites());
    EXPECT_EQ(whois("Count"), s("3"));
    EXPECT_EQ(whois("1"), s(kHexillion));
    EXPECT_EQ(whois("2"), s(kGeekTools));
    EXPECT_EQ(whois("3"), s(kSamSpade));
    // A list that exists is never made again.
    SaveSetting(s("Whois"), s("1"), s("Mine;http://example.org/?q=[ip]"));
    EXPECT_FALSE(MakeDefaultWhoisSites());
    EXPECT_EQ(whois("1"), s("Mine;http://example.org/?q=[ip]"));
}

// The single URL of the old setting becomes entry 1 and the three defaults follow, which makes 4.
// A URL containing "samspade.org" is dropped instead, so the count is 3 and Hexillion comes first.
TEST(WhoisDefaults, AnOlderVersionsUrlComesFirst)
{
    const struct {
        const char* old;
        const char* count;
        const char* first;
    } cases[] = {
        {"http://whois.example.net/lookup?ip=", "4", "Old Setting;http://whois.example.net/lookup?ip="},
        {"http://samspade.org/t/ipwhois?a=", "3", kHexillion},   // the Sam Spade URL is replaced
        {"http://SamSpade.org/x", "4", "Old Setting;http://SamSpade.org/x"},  // exact case only
    };
    for (const auto& c : cases) {
        // Each case needs a new home; with the list of the case before, MakeDefaultWhoisSites
        // would return false.
        test::TestHome home;
        WriteSetting(keys::Whois, s(c.old));
        ASSERT_TRUE(MakeDefaultWhoisSites());
        EXPECT_EQ(whois("Count"), s(c.count)) << c.old;
        EXPECT_EQ(whois("1"), s(c.first)) << c.old;
        // With the old URL in front the defaults move up by one, so Sam Spade is at 4 instead of
        // 3.
        if (whois("Count") == s("4")) {
            EXPECT_EQ(whois("4"), s(kSamSpade));
        }
    }
}

TEST(WhoisDefaults, HostsAreSettings)
{
    test::TestHome home;
    // One setting changes both results. The entry carries the name and a semicolon in front, while
    // the fallback is the URL alone.
    SaveSetting(s("Whois"), s("GeekToolsHost"), s("proxy.example.org"));
    EXPECT_EQ(DefaultWhoisEntry(WhoisService::GeekTools),
              s("GeekTools;http://proxy.example.org/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto"));
    EXPECT_EQ(WhoisFallbackUrl(), s("http://proxy.example.org/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto"));
}

TEST(UpdateWhoisAddresses, UpgradesOldEntriesInPlace)
{
    // Not the same as the default entry: an upgraded Sam Spade URL has no "ipblock=on".
    const char* samSpadeUpgrade = "SamSpade;http://www.samspade.org/t/lookat.cgi?address=[ip]&whois=on&clueless=no";
    const struct {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"Hex;http://www.hexillion.com/samples/DomainDossier.asp?addr=[ip]", kHexillion},
        {"Hex;http://hexillion.com/tools/DomainDossier.asp?addr=[ip]", kHexillion},
        {"Hex;http://hexillion.com/samples/whois?addr=[ip]", kHexillion},
        {"Old Setting;http://www.samspade.org/t/ipwhois?a=[ip]", samSpadeUpgrade},
        // The tests are case-sensitive and need both halves.
        {"Hex;http://www.Hexillion.com/samples/x?addr=[ip]", "Hex;http://www.Hexillion.com/samples/x?addr=[ip]"},
        {"Other;http://example.org/samples?q=[ip]", "Other;http://example.org/samples?q=[ip]"},
        {"Spade;http://samspade.org/t/x?a=[ip]&clueless=no", "Spade;http://samspade.org/t/x?a=[ip]&clueless=no"},
        // The current entries are left alone.
        {kHexillion, kHexillion},
        {kGeekTools, kGeekTools},
        {kSamSpade, kSamSpade},
    };
    for (const auto& c : cases) {
        test::TestHome home;
        // Stored first so that the check of the store also works for entries that are left
        // unchanged. In an upgrade the name is replaced along with the URL: "Hex" becomes
        // "Hexillion".
        SaveSetting(s("Whois"), s("2"), s(c.entry));
        // Compared as std::string because GoogleTest prints that as readable text when a check
        // fails.
        EXPECT_EQ(UpdateWhoisAddresses(s(c.entry), 2).toStdString(), std::string(c.expected));
        EXPECT_EQ(whois("2").toStdString(), std::string(c.expected)) << "saved under its key";
    }
}

TEST(WhoisSiteList, ReadsNamesByKeySkippingEmptyEntries)
{
    test::TestHome home;
    // Count is the highest key to read, not the number of sites: with key 2 missing, a Count of 4
    // gives three sites.
    SaveSetting(s("Whois"), s("Count"), s("4"));
    SaveSetting(s("Whois"), s("1"), s("One;http://a/[ip]"));
    SaveSetting(s("Whois"), s("3"), s("Three;http://c/[ip]"));
    SaveSetting(s("Whois"), s("4"), s("Old;http://www.hexillion.com/samples/x?addr=[ip]"));
    const std::vector<WhoisSite> sites = ReadWhoisSites();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].key, 1);
    EXPECT_EQ(sites[0].name, s("One"));
    // The key is the stored number, not the place in the list. The second site has key 3, and that
    // is the number to select or save it by.
    EXPECT_EQ(sites[1].key, 3);
    EXPECT_EQ(sites[2].key, 4);
    EXPECT_EQ(sites[2].name, s("Hexillion"));   // upgraded as it was read

    // Without Count there is no list, and nothing can be appended to it.
    test::TestHome empty;
    EXPECT_TRUE(ReadWhoisSites().empty());
    // Keys start at 1, so 0 can stand for "not added".
    EXPECT_EQ(AppendWhoisSite(s("New"), s("http://n/[ip]")), 0);
    EXPECT_TRUE(whois("1").isEmpty());
}

TEST(WhoisSiteList, AppendAndRewrite)
{
    test::TestHome home;
    MakeDefaultWhoisSites();
    // The new key is the old Count plus one, 3 + 1 = 4, and Count is raised to match.
    EXPECT_EQ(AppendWhoisSite(s("Mine"), s("https://who.example.org/q?addr=[ip];full")), 4);
    EXPECT_EQ(whois("Count"), s("4"));
    EXPECT_EQ(whois("4"), s("Mine;https://who.example.org/q?addr=[ip];full"));
    // A ";" inside the URL stays part of it.
    EXPECT_EQ(WhoisSiteUrl(WhoisSiteEntry(4)), s("https://who.example.org/q?addr=[ip];full"));
    // Name and URL are parted at the first semicolon only, so the one before "full" does no harm.
    EXPECT_EQ(WhoisSiteName(WhoisSiteEntry(4)), s("Mine"));
    // Rewriting an entry leaves Count alone; only appending raises it.
    SaveWhoisSite(2, s("Geeks"), s("http://g/[ip]"));
    EXPECT_EQ(whois("2"), s("Geeks;http://g/[ip]"));
    EXPECT_EQ(whois("Count"), s("4"));
}

TEST(WhoisSiteProblem, ChecksInOrder)
{
    const struct {
        const char* name;
        const char* url;
        const char* expected;
    } cases[] = {
        {"", "", "Please give this site a Name."},
        {"", "http://x/[ip]", "Please give this site a Name."},
        {"A", "", "Please enter a URL for this site."},
        {"A", "http://x/?q=IP", "You haven't inserted an IP address variable in the URL."},
        {"A", "http://x/?q=[IP]", "You haven't inserted an IP address variable in the URL."},
        {"A;B", "http://x/[ip]", "The site's Name cannot contain a semicolon (;)."},
        {"A", "file:///bin/sh?[ip]", "The URL must be a web address beginning with http:// or https://."},
        {"A", "javascript:alert([ip])", "The URL must be a web address beginning with http:// or https://."},
        {"A", "http://x/?q=[ip]", ""},
        {"A", "x.example.org/?q=[ip]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhoisSiteProblem(s(c.name), s(c.url)).toStdString(), std::string(c.expected)) << c.name << " " << c.url;
}

TEST(FillWhoisUrl, OnlyAnAddressGoesIn)
{
    const struct {
        const char* url;
        const char* address;
        const char* expected;
    } cases[] = {
        {"http://w.example/q?ip=[ip]", "198.41.0.6", "http://w.example/q?ip=198.41.0.6"},
        {"http://w.example/[ip]/x?ip=[ip]", "1.2.3.4", "http://w.example/1.2.3.4/x?ip=1.2.3.4"},
        {"http://w.example/q?ip=[ip]", "  10.0.0.1 ", "http://w.example/q?ip=10.0.0.1"},
        {"w.example/q?ip=[ip]", "1.2.3.4", "http://w.example/q?ip=1.2.3.4"},
        {"https://w.example/q?ip=[IP]", "1.2.3.4", "https://w.example/q?ip=[IP]"},   // exact case only
        // Nothing but a dotted address is put in the URL.
        {"http://w.example/q?ip=[ip]", "1.2.3.4&admin=1", ""},
        {"http://w.example/q?ip=[ip]", "C:\\Program Files\\x.exe", ""},
        {"http://w.example/q?ip=[ip]", "", ""},
        {"http://w.example/q?ip=[ip]", "1.2.3.4/../../etc", ""},
        // More parts than an address has, or blanks inside it: the look-up's
        // address test takes them, but here they would add host labels.
        {"http://[ip]h", "1.0.0.2.3.4", ""},
        {"http://w.example/q?ip=[ip]", "1. 2.3.4", ""},
        // Only web addresses are opened.
        {"file:///etc/passwd?[ip]", "1.2.3.4", ""},
        {"javascript:alert('[ip]')", "1.2.3.4", ""},
        {"http:///nohost?[ip]", "1.2.3.4", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillWhoisUrl(s(c.url), s(c.address)).toStdString(), std::string(c.expected)) << c.url << " " << c.address;
}

TEST(WhoisLookupUrl, SelectedSiteOrTheFallback)
{
    test::TestHome home;
    MakeDefaultWhoisSites();
    const QString fallback = s("http://www.geektools.com/cgi-bin/proxy.cgi?query=4.3.2.1&targetnic=auto");
    // No site chosen yet.
    EXPECT_EQ(WhoisLookupUrl(s(" 4.3.2.1 ")), fallback);
    SaveWhoisSelectedKey(2);
    EXPECT_EQ(WhoisLookupUrl(s("4.3.2.1")), fallback);
    // Key 2 gives the same URL as the fallback, so only this step shows that the selected key is
    // used.
    SaveWhoisSelectedKey(3);
    EXPECT_EQ(WhoisLookupUrl(s("4.3.2.1")),
              s("http://www.samspade.org/t/lookat.cgi?address=4.3.2.1&whois=on&ipblock=on&clueless=no"));
    // A chosen entry without a URL falls back.
    SaveSetting(s("Whois"), s("3"), s("Broken"));
    // "Broken" has no semicolon and therefore no URL part, although the key is selected and its
    // entry exists.
    EXPECT_EQ(WhoisLookupUrl(s("4.3.2.1")), fallback);
    // Nothing is stored under key 9; a selection that points to no entry also ends at the
    // fallback.
    SaveWhoisSelectedKey(9);
    EXPECT_EQ(WhoisLookupUrl(s("4.3.2.1")), fallback);
}
