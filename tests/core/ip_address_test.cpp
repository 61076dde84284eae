/*
 * Pins down how IP addresses given as text are parsed, shortened, classified and ordered. Each
 * test walks a table of addresses, so covering a new case mostly means adding a row. The
 * classification tests first turn the text into a value with ParseIPAddress, while the shortening
 * and sort-key functions take the text itself. Every table is constant and the tests share no
 * changing state, so they may run in any order. Failure messages carry the address because the
 * loops would otherwise hide which row failed.
 */
#include "core/ip_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kestrel;

namespace {

struct ShortCase {
    const char* written;  // as a log or a user writes it
    const char* stored;   // nullptr: no address
};

const ShortCase kShortCases[] = {
    // IPv4 stays as written when it is already plain.
    {"192.168.0.1", "192.168.0.1"},
    {"0.0.0.0", "0.0.0.0"},
    {"255.255.255.255", "255.255.255.255"},
    {" 10.0.0.1 ", "10.0.0.1"},
    {"010.001.000.100", "10.1.0.100"},  // leading zeros are decimal, not octal
    // IPv6 in the RFC 5952 short form, however it was written.
    {"fe80::213:46ff:fe3a:4136", "fe80::213:46ff:fe3a:4136"},
    {"FE80:0000:0000:0000:0213:46FF:FE3A:4136", "fe80::213:46ff:fe3a:4136"},
    {"2001:0db8:0000:0000:0000:ff00:0042:8329", "2001:db8::ff00:42:8329"},
    {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},   // the first of two equal runs
    {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},     // the longer run, not the first
    {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group is no run
    {"0:0:0:0:0:0:0:1", "::1"},
    {"::", "::"},
    {"0:0:0:0:0:0:0:0", "::"},
    {"1::", "1::"},
    {"1:0:0:0:0:0:0:0", "1::"},
    {"ff02::1:ff3a:4136", "ff02::1:ff3a:4136"},
    {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},        // IPv4-mapped keeps its dotted tail
    {"::FFFF:c000:0201", "::ffff:192.0.2.1"},
    {"64:ff9b::192.0.2.1", "64:ff9b::c000:201"},
    {"[2001:db8::1]", "2001:db8::1"},
    {"fe80::1%eth0", "fe80::1"},
    {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
    {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
    {"::2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8"},
    // No address.
    {"", nullptr},
    {"10.0.0", nullptr},
    {"10.0.0.256", nullptr},
    {"10.0.x.1", nullptr},
    {"1.2.3.4.5", nullptr},
    {"1..2.3", nullptr},
    {"1234.1.1.1", nullptr},
    {"C:\\Program Files\\app.exe", nullptr},
    {":", nullptr},
    {":::", nullptr},
    {"1:2", nullptr},
    {":1::2", nullptr},
    {"1::2::3", nullptr},
    {"1:2:3:4:5:6:7:8:9", nullptr},
    {"1:2:3:4:5:6:7:8::", nullptr},
    {"12345::1", nullptr},
    {"fe80::g", nullptr},
    {"1:", nullptr},
    {"fe80::1%", nullptr},
    {"::ffff:1.2.3", nullptr},
    {"1:2:3:4:5:6:7:1.2.3.4", nullptr},
};

TEST(ShortIPAddress, GivesTheOneStoredFormOrNothing)
{
    // Starts non-empty and is carried from row to row, so a refusal that left the earlier text in
    // the buffer would show up.
    QString reused = QStringLiteral("left over from the line before");
    for (const auto& c : kShortCases) {
        const QString written = QString::fromUtf8(c.written);
        const QString got = ShortIPAddress(written);
        const bool ok = ShortIPAddressInto(written, reused);
        // Refused rows must leave the loop body here, because the comparisons below would build on
        // a null stored pointer.
        if (!c.stored) {
            // The returned string has to be null, not merely empty; the caller's own buffer only
            // has to be empty.
            EXPECT_TRUE(got.isNull()) << c.written << " gave " << got.toStdString();
            EXPECT_FALSE(ok) << c.written;
            EXPECT_TRUE(reused.isEmpty()) << c.written;
            continue;
        }
        EXPECT_EQ(got.toStdString(), c.stored) << c.written;
        EXPECT_TRUE(ok) << c.written;
        EXPECT_EQ(reused.toStdString(), c.stored) << c.written;
        // The short form reads back as the same address and is its own short form.
        EXPECT_EQ(ParseIPAddress(got), ParseIPAddress(written)) << c.written;
        EXPECT_EQ(ShortIPAddress(got), got) << c.written;
    }
}

struct ScopeCase {
    const char* address;
    AddressScope scope;
    bool localhost;
    bool neverSent;
};

const ScopeCase kScopeCases[] = {
    {"127.0.0.1", AddressScope::Loopback, true, false},
    {"127.0.0.2", AddressScope::Loopback, false, false},
    {"::1", AddressScope::Loopback, true, false},
    {"0:0:0:0:0:0:0:1", AddressScope::Loopback, true, false},
    {"10.1.2.3", AddressScope::Private, false, true},
    {"100.1.2.3", AddressScope::Public, false, false},
    {"172.16.0.1", AddressScope::Private, false, false},
    {"172.32.0.1", AddressScope::Public, false, false},
    {"192.168.1.1", AddressScope::Private, false, false},
    {"169.254.3.4", AddressScope::LinkLocal, false, false},
    {"fe80::213:46ff:fe3a:4136", AddressScope::LinkLocal, false, true},
    {"febf:ffff::1", AddressScope::LinkLocal, false, true},
    {"fec0::1", AddressScope::Public, false, false},
    {"fd12:3456::1", AddressScope::Private, false, false},
    {"ff02::1", AddressScope::Multicast, false, false},
    {"224.0.0.251", AddressScope::Multicast, false, false},
    {"::", AddressScope::Unspecified, false, false},
    {"0.0.0.0", AddressScope::Unspecified, false, false},
    {"::ffff:10.0.0.1", AddressScope::Private, false, true},
    {"::ffff:127.0.0.1", AddressScope::Loopback, false, false},
    {"2001:db8::1", AddressScope::Public, false, false},
};

TEST(ClassifyIPAddress, KnowsWhatMustNotLeaveTheMachine)
{
    for (const auto& c : kScopeCases) {
        const auto a = ParseIPAddress(QString::fromUtf8(c.address));
        // Has to be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(a) << c.address;
        EXPECT_EQ(ClassifyIPAddress(*a), c.scope) << c.address;
        EXPECT_EQ(IsLocalhostAddress(QString::fromUtf8(c.address)), c.localhost) << c.address;
        EXPECT_EQ(IsNeverSentAddress(QString::fromUtf8(c.address)), c.neverSent) << c.address;
        EXPECT_EQ(IsLinkLocalIPv6(QString::fromUtf8(c.address)), c.neverSent && a->isV6() && !a->mappedV4()) << c.address;
    }
    // The host name is not an address, so it gets false like other text that does not parse.
    EXPECT_FALSE(IsLocalhostAddress(u"localhost"));
    EXPECT_FALSE(IsNeverSentAddress(u"fe80:not"));
}

// Public in scope, but set aside: no registry or location data speaks of
// them (documentation, an ISP's shared space, benchmarking, later use).
TEST(IsGlobalAddress, LeavesOutTheBlocksSetAside)
{
    const struct {
        const char* address;
        bool global;
    } cases[] = {
        {"8.8.8.8", true},          {"2a00:1450:4001::1", true}, {"10.0.0.1", false},
        {"fe80::1", false},         {"::ffff:8.8.8.8", true},    {"::ffff:203.0.113.1", false},
        {"192.0.2.1", false},       {"198.51.100.255", false},   {"203.0.113.0", false},
        {"203.0.112.255", true},    {"203.0.114.0", true},       {"100.64.0.0", false},
        {"100.127.255.255", false}, {"100.63.255.255", true},    {"100.128.0.0", true},
        {"198.18.0.1", false},      {"198.19.255.255", false},   {"198.20.0.0", true},
        {"192.0.0.8", false},       {"0.1.2.3", false},          {"240.0.0.1", false},
        {"255.255.255.255", false}, {"239.1.1.1", false},        {"2001:db8::10", false},
        {"2001:db8:ffff::1", false}, {"2001:db9::1", true},      {"2001:db7:ffff::1", true},
        {"3fff:fff::1", false},     {"3ffe::1", true},           {"100::1", false},
        {"2001:2::1", false},       {"2001:4860:4860::8888", true},
    };
    for (const auto& c : cases) {
        const auto a = ParseIPAddress(QString::fromUtf8(c.address));
        ASSERT_TRUE(a) << c.address;
        EXPECT_EQ(IsGlobalAddress(*a), c.global) << c.address;
    }
}

TEST(SortKeyOf, IPv4FirstThenIPv6EachNumerically)
{
    // In the order the listing shows them.
    const std::vector<const char*> ordered = {
        "0.0.0.0", "9.255.255.255", "10.0.0.1", "10.0.0.2", "10.0.0.10", "100.0.0.1", "255.255.255.255",
        "::", "::1", "::ffff:0.0.0.1", "2001:db8::2", "2001:db8::10", "2001:db8:0:1::", "fe80::1", "fe80::2",
        "fe80::10", "fe80::1:0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
    };
    for (std::size_t k = 1; k < ordered.size(); ++k)
        EXPECT_LT(SortKeyOf(QString::fromUtf8(ordered[k - 1])), SortKeyOf(QString::fromUtf8(ordered[k])))
            << ordered[k - 1] << " before " << ordered[k];
    // A text that is no address (a program's path) counts as 0, as it always has.
    EXPECT_EQ(SortKeyOf(u"C:\\app.exe"), SortKeyOf(u"0.0.0.0"));
    EXPECT_EQ(SortKeyOf(u""), SortKeyOf(u"0.0.0.0"));
    // Letter case and leading zeros must not affect the key, or one address could sort in two
    // places.
    EXPECT_EQ(SortKeyOf(u"FE80::0001"), SortKeyOf(u"fe80::1"));
    // Worked out: 192 * 16777216 + 168 * 65536 + 0 * 256 + 1 = 3232235521.
    EXPECT_EQ(SortKeyOf(u"192.168.0.1").low, 3232235521u);  // the IPv4 number, as stored for sorting
}

} // namespace
