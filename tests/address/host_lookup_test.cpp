// The single look-up against real servers on 127.0.0.1 (dnsmasq, a silent
// socket, servers that answer junk) and the cache write rule on a real
// database file.

#include "address/host_lookup.h"
#include "address_db.h"
#include "platform/dns_resolver.h"
#include "support/dns_servers.h"
#include "support/ptr_load_server.h"

#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::DnsmasqServer;
using test::DnsServersScope;
using test::UdpTestServer;

// What the tests' dnsmasq server knows. The 203.0.113.x addresses are left out on purpose: the
// server answers that they have no name.
const std::vector<std::pair<QString, QString>> KnownHosts = {
    {QStringLiteral("192.0.2.7"), QStringLiteral("host7.example.test")},
    {QStringLiteral("198.51.100.9"), QStringLiteral("nine.example.test")},
    {QStringLiteral("100.1.2.3"), QStringLiteral("hundred.example.test")},
};

// LookupHostName() gives the text N/A for an address without a name, where ReverseResolver further
// down hands on an empty string.
TEST(LookupHostName, AsksTheNamedServerAndReadsItsAnswer)
{
    DnsmasqServer dns(KnownHosts);
    DnsServersScope scope(dns.server());
    EXPECT_EQ(LookupHostName(QStringLiteral("192.0.2.7")), QStringLiteral("host7.example.test"));
    EXPECT_EQ(LookupHostName(QStringLiteral("198.51.100.9")), QStringLiteral("nine.example.test"));
    // Not in the server's list: it has no name.
    EXPECT_EQ(LookupHostName(QStringLiteral("203.0.113.5")), QStringLiteral("N/A"));
}

TEST(LookupHostName, TextsThatAreNoAddressNeverReachAServer)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    const QString cases[] = {
        QStringLiteral("C:\\Program Files\\Mail\\mail.exe"),
        QStringLiteral("10.0.0"),
        QString(300, QLatin1Char('1')),
        QStringLiteral("1.2.3.4' OR '1'='1"),
        QStringLiteral("\"1.2.3.4\""),
        QStringLiteral("1.2.3.256"),
        QStringLiteral("-1.2.3.4"),
        QString(),
    };
    for (const QString& text : cases)
        EXPECT_EQ(LookupHostName(text), QStringLiteral("N/A")) << text.toStdString();
    // Checked once after the loop, so a single question sent for any of the texts is enough to
    // fail.
    EXPECT_EQ(silent.received(), 0);
}

// Through the resolver with a short time-out: each of these costs the whole
// time-out, and the one-address look-up's second of it says nothing more
// (its "N/A" for no name is the silent server's case below).
TEST(ReverseResolver, ServersThatNeverAnswerOrAnswerJunkGiveNoName)
{
    const UdpTestServer::Behaviour cases[] = {
        UdpTestServer::Behaviour::Silent,
        UdpTestServer::Behaviour::Garbage,
        UdpTestServer::Behaviour::Truncated,
        UdpTestServer::Behaviour::WrongId,
    };
    for (const auto behaviour : cases) {
        UdpTestServer server(behaviour);
        DnsResolverOptions options;
        options.servers = server.server();
        options.timeout = std::chrono::milliseconds(150);
        ReverseResolver resolver(options);
        // The marker tells a callback that was never called from one that was called with no name.
        QString host = QStringLiteral("(no answer handed on)");
        resolver.lookup({192, 0, 2, 7}, [&host](const QString& name) { host = name; });
        // The look-up only starts the question; by the time drain() returns, the callback must
        // have been called.
        resolver.drain({}, std::chrono::milliseconds(20));
        // Qt treats a null and an empty string as equal, so either passes here, but the marker
        // does not.
        EXPECT_EQ(host, QString()) << int(behaviour);
        // At least one, not exactly one, since the resolver may ask again before it gives up.
        EXPECT_GE(server.received(), 1) << int(behaviour);
    }
}

// The server list is tried in order. If the silent server used up all the time of the look-up, the
// second one, which knows the name, would never be asked.
TEST(LookupHostName, ASilentFirstServerLeavesTheNextOneTimeToAnswer)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsmasqServer dns(KnownHosts);
    DnsServersScope scope(silent.server() + QLatin1Char(',') + dns.server());
    EXPECT_EQ(LookupHostName(QStringLiteral("100.1.2.3")), QStringLiteral("hundred.example.test"));
    // The silent server gets one question and the look-up then moves on; asking it a second time
    // first would show up as 2.
    EXPECT_EQ(silent.received(), 1);
}

// The look-up returns its result directly but has to let events through while it waits. A plain
// blocking wait would leave the timer without a single tick.
TEST(LookupHostName, WindowsKeepRunningWhileALookupWaits)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    EXPECT_EQ(LookupHostName(QStringLiteral("192.0.2.7")), QStringLiteral("N/A"));
    // More than 3 ticks at 50 ms each means that events were handled for roughly 200 ms of the
    // wait.
    EXPECT_GT(ticks, 3);
}

TEST(LookupHostName, ServersThatAreNoListOfAddressesAreRefusedByName)
{
    // A word that is no address, a valid address and port with more text after it, and a port
    // above the highest possible 65535.
    for (const char* servers : {"nonsense", "127.0.0.1:5353;rm -rf", "127.0.0.1:99999"}) {
        DnsServersScope scope(QString::fromLatin1(servers));
        try {
            LookupHostName(QStringLiteral("192.0.2.7"));
            // Reached only if nothing was thrown, which means that the list was accepted.
            ADD_FAILURE() << "accepted " << servers;
        } catch (const DnsResolverError& e) {
            // The message must quote the refused text, so the user can see which setting is wrong.
            EXPECT_TRUE(e.text().contains(QLatin1String(servers))) << e.text().toStdString();
        }
    }
}

// All 300 questions are started before any answer is waited for, 100 for each of the two known
// addresses and 100 without a name. An answer handed to the wrong look-up appears under the wrong
// number.
TEST(ReverseResolver, ManyLookupsInFlightEachGetTheirOwnAnswer)
{
    DnsmasqServer dns(KnownHosts);
    DnsResolverOptions options;
    options.servers = dns.server();
    ReverseResolver resolver(options);
    std::map<int, QString> answers;
    for (int i = 0; i < 300; ++i) {
        // The remainder keeps the last octet in range: number 299 asks for 203.0.113.49.
        const Ipv4Octets address = i % 3 == 0 ? Ipv4Octets{192, 0, 2, 7}
                                   : i % 3 == 1 ? Ipv4Octets{198, 51, 100, 9}
                                                : Ipv4Octets{203, 0, 113, std::uint8_t(i % 250)};
        // The number is captured by value, because the callback can run after the loop has moved
        // on.
        resolver.lookup(address, [&answers, i](const QString& host) { answers[i] = host; });
    }
    resolver.drain({}, std::chrono::milliseconds(20));
    // The map has one entry per number, so 300 entries mean that every callback was called.
    ASSERT_EQ(answers.size(), 300u);
    for (const auto& [i, host] : answers) {
        const QString expected = i % 3 == 0   ? QStringLiteral("host7.example.test")
                                 : i % 3 == 1 ? QStringLiteral("nine.example.test")
                                              : QString();
        EXPECT_EQ(host, expected) << i;
    }
}

// How a look-up ended, as the bulk run needs to know it: only a name or
// "no such name" says something about the address; silence, a refusal and
// a server that is not there say something about the server.
TEST(ReverseResolver, EachLookupSaysHowItEnded)
{
    DnsmasqServer dns(KnownHosts);   // "no such name" for what it does not know
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    // It refuses every question that is not under in-addr.arpa.
    test::PtrLoadServer ipv4Only(test::PtrLoadServer::Shape{});
    struct Case {
        const char* what;
        QString server;
        Ipv4Octets address;
        DnsOutcome outcome;
        QString host;
    };
    // The refused case has no IPv4 address because it asks an IPv6 question instead; the loop
    // tells it by its expected outcome.
    const Case cases[] = {
        {"a known address", dns.server(), {192, 0, 2, 7}, DnsOutcome::Name, QStringLiteral("host7.example.test")},
        {"an address without a name", dns.server(), {203, 0, 113, 5}, DnsOutcome::NoName, QString()},
        {"a question the server will not answer", ipv4Only.server(), {}, DnsOutcome::Refused, QString()},
        {"a server that never answers", silent.server(), {192, 0, 2, 7}, DnsOutcome::TimedOut, QString()},
        {"a port nothing listens on", test::ClosedLocalDnsServer(), {192, 0, 2, 7}, DnsOutcome::ServerFailure, QString()},
    };
    for (const Case& c : cases) {
        DnsResolverOptions options;
        options.servers = c.server;
        options.timeout = std::chrono::milliseconds(300);
        ReverseResolver resolver(options);
        // Empty until the callback runs, so a look-up that never reports is told from one that
        // reports a failure.
        std::optional<DnsAnswer> answer;
        // The named callback type picks the form that receives the whole answer, with outcome and
        // elapsed time, and not only the name.
        const ReverseResolver::Answered keep([&answer](const DnsAnswer& a) { answer = a; });
        // Names of IPv6 addresses are looked up under ip6.arpa, which is outside what this server
        // accepts.
        if (c.outcome == DnsOutcome::Refused)
            resolver.lookupIpv6(Ipv6Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, keep);
        else
            resolver.lookup(c.address, keep);
        resolver.drain({}, std::chrono::milliseconds(20));
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(answer->outcome, c.outcome) << c.what;
        EXPECT_EQ(answer->host, c.host) << c.what;
        // Of the outcomes in this table only TimedOut counts as no reply.
        EXPECT_EQ(ServerReplied(answer->outcome), c.outcome != DnsOutcome::TimedOut) << c.what;
        if (c.outcome == DnsOutcome::TimedOut) {
            // It waited for the time-out rather than failing at once. c-ares
            // counts the time-out on its own clock, which can end a fraction
            // of a millisecond before ours says 300 ms have passed.
            EXPECT_GE(answer->elapsed, std::chrono::milliseconds(250)) << c.what;
        }
    }
}

// The cache write rule: (what the cache held, the look-up's result) ->
// what both tables hold after.
struct RuleCase {
    // Becomes the last part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::optional<QString> before; // nullopt: no rows; null QString: Null name
    bool secondRow;                // IPLookup2 had a row
    QString host;
    // When this is Kept the test compares with the earlier contents, and the field after it is not
    // read.
    CacheWrite expected;
    QString after;                 // both tables
};

class CacheWriteRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CacheWriteRule, FollowsTheRule)
{
    const RuleCase& c = GetParam();
    test::AddressDb cache;
    const QString address = QStringLiteral("192.0.2.7");
    // Without an earlier value the address has no row in either table, which is the case of a new
    // address.
    if (c.before)
        cache.cache(address, *c.before, c.secondRow);

    EXPECT_EQ(WriteHostToCache(address, c.host), c.expected);

    const test::CachedHost held = cache.cached(address);
    if (c.expected == CacheWrite::Written) {
        EXPECT_EQ(held.first, c.after);
        EXPECT_EQ(held.second, c.after);
        // One row in each table: a write updates the row that is there and does not add another
        // beside it.
        EXPECT_EQ(held.rows, 2);
        // The address as one number, 192 * 2^24 + 0 * 2^16 + 2 * 256 + 7 = 3221225991. The 192.0
        // makes the sum a double, as the value would not fit a 32-bit int.
        EXPECT_EQ(cache.ipDouble(address), 192.0 * 16777216 + 2 * 256 + 7);
    } else {
        EXPECT_EQ(held.first, c.before);
        // Keeping the old name also means that a missing second row stays missing; only a write
        // adds it.
        EXPECT_EQ(held.second, c.secondRow ? c.before : std::nullopt);
    }
}

using test::NA;
const QString Known = QStringLiteral("known.example.test");
const QString Other = QStringLiteral("other.example.test");

// A name, Localhost included, replaces whatever was held, even another name. A failure, N/A, is
// written only where there was no row, a Null or an empty name, so it never wipes out a known name
// and is not written again over an earlier N/A.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheWriteRule,
    ::testing::Values(RuleCase{"NewAddressFailed", std::nullopt, false, NA, CacheWrite::Written, NA},
                      RuleCase{"NewAddressFound", std::nullopt, false, Known, CacheWrite::Written, Known},
                      RuleCase{"NullReplacedByFailure", QString(), true, NA, CacheWrite::Written, NA},
                      RuleCase{"EmptyReplacedByFailure", QStringLiteral(""), true, NA, CacheWrite::Written, NA},
                      RuleCase{"NAReplacedByName", NA, true, Known, CacheWrite::Written, Known},
                      RuleCase{"NAKeptOnFailure", NA, true, NA, CacheWrite::Kept, NA},
                      RuleCase{"NameKeptOnFailure", Known, true, NA, CacheWrite::Kept, Known},
                      RuleCase{"NameKeptOnFailureWithoutSecondRow", Known, false, NA, CacheWrite::Kept, Known},
                      RuleCase{"NameReplacedByOtherName", Known, true, Other, CacheWrite::Written, Other},
                      RuleCase{"NameReplacedByLocalhost", Known, true, QStringLiteral("Localhost"),
                               CacheWrite::Written, QStringLiteral("Localhost")},
                      RuleCase{"MissingSecondRowAdded", Known, false, Other, CacheWrite::Written, Other}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Quotes, SQL text and control characters must come back unchanged, which holds only if they are
// passed as values and never become part of a statement.
TEST(CacheWriteRuleTexts, OddNamesAndAddressesAreStoredAsTheyAreAndOverlongNamesCut)
{
    test::AddressDb cache;
    const QString quoted = QStringLiteral("o'brien\".example.test'); DROP TABLE IPLookup; --");
    const QString control = QStringLiteral("bell\x07tab\tline\r\nend");
    // 300 characters, of which the first 255 are kept.
    const QString overlong(300, QLatin1Char('x'));
    WriteHostToCache(QStringLiteral("192.0.2.1"), quoted);
    WriteHostToCache(QStringLiteral("192.0.2.2"), control);
    WriteHostToCache(QStringLiteral("192.0.2.3"), overlong);
    // The write does not check that its key is an address, unlike the look-up, which answers N/A
    // for this same text.
    WriteHostToCache(QStringLiteral("1.2.3.4' OR '1'='1"), Known);

    EXPECT_EQ(cache.cached(QStringLiteral("192.0.2.1")).first, quoted);
    EXPECT_EQ(cache.cached(QStringLiteral("192.0.2.2")).second, control);
    EXPECT_EQ(cache.cached(QStringLiteral("192.0.2.3")).first, overlong.left(255));
    EXPECT_EQ(cache.cached(QStringLiteral("1.2.3.4' OR '1'='1")).first, Known);
    // Four writes under four different keys give four rows in each table, so no text removed a
    // table or touched another key's row.
    EXPECT_EQ(cache.cacheRows(QStringLiteral("IPLookup")), 4);
    EXPECT_EQ(cache.cacheRows(QStringLiteral("IPLookup2")), 4);
}

// There is a home folder but no database has been opened. The write must throw rather than return
// Kept, which would look like a normal result.
TEST(CacheWriteRuleTexts, WithoutADatabaseTheWriteFailsAloud)
{
    test::TestHome home;
    EXPECT_THROW(WriteHostToCache(QStringLiteral("192.0.2.7"), Known), DbError);
}

} // namespace
} // namespace kestrel
