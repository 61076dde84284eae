/*
 * Checks how the values of the firewall's registry key come back as text, first with the key
 * absent and then with values written through cRegReadWrite under kMiniLogKey. Both tests create
 * their TestHome before they read or write anything.
 */
#include "import/log_location.h"

#include "platform/settings_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(GetMiniLogValue, WithoutTheFirewallsKeyEveryValueIsEmpty)
{
    test::TestHome home;
    for (const char* name : {"Directory", "Filename", "EnableLog", "Delim"})
        EXPECT_EQ(GetMiniLogValue(QString::fromLatin1(name)), QString()) << name;
}

TEST(GetMiniLogValue, ReadsTextAndNumberValues)
{
    test::TestHome home;
    cRegReadWrite registry;
    const QString key = QString::fromLatin1(kMiniLogKey);
    ASSERT_TRUE(registry.WriteValue(key, "Directory", "  C:\\Program Files\\Zone Labs\\  "));
    // The explicit length of 14 counts nine characters, the null and the four letters behind it,
    // so the null is really stored; reading must stop there.
    ASSERT_TRUE(registry.WriteValue(key, "Filename", QString::fromUtf16(u"ZALog.txt\u0000junk", 14)));
    ASSERT_TRUE(registry.WriteValue(key, "EnableLog", "dword:00000001"));

    EXPECT_EQ(GetMiniLogValue("Directory"), "C:\\Program Files\\Zone Labs\\");
    EXPECT_EQ(GetMiniLogValue("Filename"), "ZALog.txt");
    EXPECT_EQ(GetMiniLogValue("EnableLog"), "1");
    // A number value that is missing reads as 0; a text value as empty.
    EXPECT_EQ(GetMiniLogValue("Delim"), "0");
    EXPECT_EQ(GetMiniLogValue("Other"), "");

    struct Case { const char* stored; const char* expected; };
    // Delim reads as a number: dword:0000002c is hexadecimal, 2 * 16 + 12 = 44, while "yes" is no
    // number and gives 0.
    const Case numbers[] = {{"0", "0"}, {" 1 ", "1"}, {"0x9", "9"}, {"dword:0000002c", "44"}, {"yes", "0"}};
    for (const Case& c : numbers) {
        ASSERT_TRUE(registry.WriteValue(key, "Delim", QString::fromLatin1(c.stored)));
        EXPECT_EQ(GetMiniLogValue("Delim"), QString::fromLatin1(c.expected)) << c.stored;
    }
}

} // namespace
} // namespace kestrel
