// The bulk look-up engine against real servers on 127.0.0.1: what it
// leaves in the cache, its counts, the retest list, Stop, and that many
// look-ups in flight leave exactly what one after another would.

#include "address/bulk_lookup.h"
#include "address_db.h"
#include "core/diagnostics.h"
#include "support/dns_servers.h"
#include "support/ptr_load_server.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <utility>

namespace kestrel {
namespace {

using test::AddressDb;
using test::DnsmasqServer;
using test::NA;
using test::UdpTestServer;

// Records what the run reports; keepAlive answers with `stopWhen`.
class Recorder : public BulkLookupListener {
public:
    // Kept in the order of the reports, so back() is the last address handled and carries the
    // final running counts.
    std::vector<BulkLookupStep> steps;
    std::vector<std::pair<LookupPhase, int>> phases;
    // Left empty by default, which lets a run go on to its end. It gets the recorder itself, so a
    // test can stop on what has been reported so far.
    std::function<bool(const Recorder&)> stopWhen;

    void phaseStarted(LookupPhase phase, int total) override { phases.emplace_back(phase, total); }
    void addressHandled(const BulkLookupStep& step) override { steps.push_back(step); }
    // True asks the run to stop, false lets it continue. The function is tested before the call
    // because calling an empty std::function throws.
    bool keepAlive() override { return stopWhen && stopWhen(*this); }

    // A multiset, because an address handled twice in one phase must show up as a difference,
    // which a plain set would hide. The order is dropped, since replies may come back in a
    // different order from the questions.
    std::multiset<QString> handled(LookupPhase phase) const
    {
        std::multiset<QString> out;
        for (const auto& s : steps)
            if (s.phase == phase)
                out.insert(s.address);
        return out;
    }
};

// Sets just the servers and the retest switch. The other options keep their defaults, and a test
// that needs a different time-out or number in flight changes the returned value.
BulkLookupOptions Servers(const QString& servers, bool retest = false)
{
    BulkLookupOptions options;
    options.servers = servers;
    options.retest = retest;
    return options;
}

// Follows one log through both phases. The sources are settled first, so the destination phase is
// left with just those addresses the cache still knows nothing about.
TEST(BulkLookup, LooksUpEachUnknownAddressOnceAndCachesWhatTheRuleSays)
{
    DnsmasqServer dns({{"192.0.2.7", "host7.example.test"},
                       {"100.1.2.3", "hundred.example.test"},
                       {"198.51.100.20", "twenty.example.test"},
                       {"198.51.100.30", "thirty.example.test"}});
    AddressDb cache;
    // Two rows that exist before the run: a real name, which must survive although the server
    // would give another one, and a failed look-up, which must not be repeated without retest.
    cache.cache(QStringLiteral("198.51.100.30"), QStringLiteral("kept.example.test"));
    cache.cache(QStringLiteral("198.51.100.40"), NA);
    cache.entries({
        {"192.0.2.7", "198.51.100.20"},      // source found; destination found in phase 2
        {"192.0.2.7", "192.0.2.7"},          // found as source: not asked again as destination
        {"203.0.113.5", "203.0.113.5"},      // no name as source: without retest not asked again
        {"10.1.2.3", "198.51.100.30"},       // private: never sent; destination already known
        {"127.0.0.1", "198.51.100.40"},      // Localhost; destination tried before, no retest
        {"100.1.2.3", "C:\\Program Files\\Mail\\mail.exe"}, // a path never enters
    });

    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(dns.server()), recorder);

    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.resolved, 4);   // 192.0.2.7, 127.0.0.1, 100.1.2.3, 198.51.100.20
    EXPECT_EQ(result.unresolved, 2); // 203.0.113.5, 10.1.2.3
    EXPECT_TRUE(result.updated.empty());
    EXPECT_EQ(recorder.handled(LookupPhase::Source),
              (std::multiset<QString>{"192.0.2.7", "203.0.113.5", "10.1.2.3", "127.0.0.1", "100.1.2.3"}));
    EXPECT_EQ(recorder.handled(LookupPhase::Destination), (std::multiset<QString>{"198.51.100.20"}));
    // Five sources and one destination make six steps, the same six that the counts split into 4
    // resolved and 2 unresolved. The last step must already show these totals, since the counts in
    // a step are running ones.
    ASSERT_EQ(recorder.steps.size(), 6u);
    EXPECT_EQ(recorder.steps.back().resolved, 4);
    EXPECT_EQ(recorder.steps.back().unresolved, 2);
    EXPECT_EQ(recorder.steps.back().index, recorder.steps.back().total);

    const std::map<QString, QString> expected = {
        {"192.0.2.7", "host7.example.test"},   {"203.0.113.5", NA},
        {"10.1.2.3", NA},                      {"127.0.0.1", "Localhost"},
        {"100.1.2.3", "hundred.example.test"}, {"198.51.100.20", "twenty.example.test"},
        {"198.51.100.30", "kept.example.test"}, {"198.51.100.40", NA},
    };
    // Both tables must agree, with one row in each. The count of 2 would catch a second insert for
    // an address that appears several times in the log, such as 192.0.2.7.
    for (const auto& [address, name] : expected) {
        const test::CachedHost held = cache.cached(address);
        EXPECT_EQ(held.first, name) << address.toStdString();
        EXPECT_EQ(held.second, name) << address.toStdString();
        EXPECT_EQ(held.rows, 2) << address.toStdString();
    }
    EXPECT_EQ(cache.cached(QStringLiteral("C:\\Program Files\\Mail\\mail.exe")).rows, 0);
}

// The same cache is run twice, first without and then with retest, so the difference between the
// two runs comes from that switch alone.
TEST(BulkLookup, RetestAsksAgainForFailuresAndListsTheNewlyResolved)
{
    DnsmasqServer dns({{"198.51.100.9", "nine.example.test"}, {"198.51.100.11", "eleven.example.test"}});
    AddressDb cache;
    cache.cache(QStringLiteral("198.51.100.9"), NA);
    cache.cache(QStringLiteral("198.51.100.11"), NA);
    cache.cache(QStringLiteral("203.0.113.5"), NA);
    cache.cache(QStringLiteral("192.0.2.99"), QStringLiteral("known.example.test"));
    cache.entries({
        {"198.51.100.9", "203.0.113.5"},
        {"203.0.113.5", "198.51.100.11"},
        {"192.0.2.99", "192.0.2.99"},
    });

    {
        // With a row in the cache for each address of the log there is nothing to ask: no phase is
        // even announced, and the cache reaches the second run unchanged.
        Recorder recorder;
        const BulkLookupResult plain = RunBulkLookup(QStringLiteral("Kestrel"), Servers(dns.server()), recorder);
        EXPECT_EQ(plain.resolved + plain.unresolved, 0);
        EXPECT_TRUE(recorder.phases.empty());
    }

    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(dns.server(), true), recorder);
    EXPECT_EQ(result.resolved, 2);
    // 203.0.113.5 fails as source and, still "N/A", is asked again as
    // destination, as one run after the other would.
    EXPECT_EQ(result.unresolved, 2);
    EXPECT_EQ(recorder.handled(LookupPhase::Destination), (std::multiset<QString>{"203.0.113.5", "198.51.100.11"}));
    std::set<std::pair<QString, QString>> updated;
    for (const auto& u : result.updated)
        updated.emplace(u.address, u.host);
    EXPECT_EQ(updated, (std::set<std::pair<QString, QString>>{{"198.51.100.9", "nine.example.test"},
                                                              {"198.51.100.11", "eleven.example.test"}}));
    EXPECT_EQ(cache.cached(QStringLiteral("198.51.100.9")).second, QStringLiteral("nine.example.test"));
    EXPECT_EQ(cache.cached(QStringLiteral("203.0.113.5")).first, NA);
    EXPECT_EQ(cache.cached(QStringLiteral("192.0.2.99")).first, QStringLiteral("known.example.test"));
}

// The server never replies but counts what it receives, so a single query sent for one of these
// would show. The texts are private addresses, the loopback address and strings that are no IPv4
// address, such as 1.2.3.400.
TEST(BulkLookup, AddressesThatNeedNoServerNeverReachOne)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    AddressDb cache;
    cache.entries({
        {"10.1.2.3", "127.0.0.1"},
        {"10.0.0.255", "1.2.3.400"},
        {"1.2.3.4' OR '1'='1", "abc.def.ghi.jkl"},
        {"123.123.123.123.1", "1..2.3"},
    });
    // DiagMode is application-wide state, so it is on just for the run and switched off before the
    // checks: a failing ASSERT returns from the test at once and would leave it on for later
    // tests.
    App().DiagMode = true;
    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(silent.server()), recorder);
    App().DiagMode = false;
    EXPECT_EQ(silent.received(), 0);
    // Every write is traced in diagnostic mode.
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Eight different addresses give eight lines: the trace is written once for an address, not
    // once for each of the two tables.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("  Mass DNS Lookup  Store DNS data\r\n")), 8);
    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_EQ(result.resolved, 1); // 127.0.0.1
    EXPECT_EQ(result.unresolved, 7);
    EXPECT_EQ(cache.cached(QStringLiteral("10.1.2.3")).first, NA);
    EXPECT_EQ(cache.cached(QStringLiteral("127.0.0.1")).second, QStringLiteral("Localhost"));
    // The quotes must arrive in the cache as plain text. Finding the row under exactly this string
    // shows that the address was stored as a value and did not become part of the SQL.
    EXPECT_EQ(cache.cached(QStringLiteral("1.2.3.4' OR '1'='1")).first, NA);
}

TEST(BulkLookup, StopEndsTheRunKeepsWhatWasWrittenAndSkipsTheDestinations)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    AddressDb cache;
    std::vector<std::pair<QString, QString>> entries = {{"10.1.2.3", "10.9.9.9"}};
    for (int i = 1; i <= 40; ++i)
        entries.emplace_back(QStringLiteral("203.0.113.%1").arg(i), QStringLiteral("10.9.9.9"));
    cache.entries(entries);

    Recorder recorder;
    // Stop as soon as anything was handled: the private address is, at once;
    // the silent ones wait for their time-out.
    recorder.stopWhen = [](const Recorder& r) { return !r.steps.empty(); };
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(silent.server()), recorder);

    EXPECT_TRUE(result.stopped);
    // The counts cover what was reported and nothing else, so look-ups still waiting when the run
    // stops are in neither number.
    EXPECT_EQ(result.resolved + result.unresolved, int(recorder.steps.size()));
    EXPECT_EQ(cache.cached(QStringLiteral("10.1.2.3")).first, NA);
    EXPECT_EQ(cache.cached(QStringLiteral("10.9.9.9")).rows, 0);
    // What was reported and what was stored must match after a stop as well: one row for each
    // step, none for an address that was given up.
    EXPECT_EQ(cache.cacheRows(QStringLiteral("IPLookup")), int(recorder.steps.size()));
    for (const auto& [phase, total] : recorder.phases)
        EXPECT_EQ(phase, LookupPhase::Source);
}

// The server text cannot be used, so the run ends with a failure that quotes it. That is kept
// apart from a stop by the user, hence the check that stopped is false.
TEST(BulkLookup, AResolverThatCannotStartEndsTheRunInOrder)
{
    AddressDb cache;
    cache.entries({{"10.1.2.3", "192.0.2.7"}, {"192.0.2.8", "192.0.2.9"}});
    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(QStringLiteral("not a server")), recorder);
    EXPECT_TRUE(result.failure.contains(QLatin1String("not a server"))) << result.failure.toStdString();
    EXPECT_FALSE(result.stopped);
    // What was handled before the failure stays.
    for (const auto& step : recorder.steps)
        EXPECT_EQ(cache.cached(step.address).first, step.host);
    // This address needs a server, so without one it must get no row at all. An "N/A" here would
    // keep later runs without retest from asking for it.
    EXPECT_EQ(cache.cached(QStringLiteral("192.0.2.8")).rows, 0);
}

// A log name without a table counts as an empty log: the run ends normally with nothing handled
// and reports no failure.
TEST(BulkLookup, AMissingLogTableIsAPhaseWithNoRows)
{
    AddressDb cache;
    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("NoSuchLog"), Servers(QStringLiteral("127.0.0.1:9")), recorder);
    EXPECT_TRUE(result.failure.isEmpty());
    EXPECT_EQ(result.resolved + result.unresolved, 0);
}

// A dump of both cache tables, to compare two runs.
std::vector<std::tuple<QString, QString, QString, double>> DumpCache(SqliteDb& db)
{
    std::vector<std::tuple<QString, QString, QString, double>> rows;
    // Sorting by table and address makes the dump independent of the order in which rows were
    // inserted, which differs once replies overlap. IPLookup2 gets a constant 0 for IPDouble
    // because both halves of a UNION need the same number of columns.
    Statement q = db.prepare(QStringLiteral(
        "SELECT 'IPLookup', IPAddress, DomainName, IPDouble FROM IPLookup UNION ALL "
        "SELECT 'IPLookup2', IPAddress, DomainName, 0 FROM IPLookup2 ORDER BY 1, 2"));
    // Null is spelled out as "<null>", so a Null name and an empty one do not compare as equal.
    while (q.step())
        rows.emplace_back(q.columnText(0), q.columnText(1), q.isNull(2) ? QStringLiteral("<null>") : q.columnText(2),
                          q.columnDouble(3));
    return rows;
}

// Holds copies of the results, because the database of a run is gone when the run's lambda
// returns.
struct RunOutcome {
    std::vector<std::tuple<QString, QString, QString, double>> cache;
    int resolved = 0;
    int unresolved = 0;
    std::set<std::pair<QString, QString>> updated;
};

TEST(BulkLookup, ManyInFlightLeaveExactlyWhatOneAtATimeLeaves)
{
    // A log of 600 entries over 400 addresses, a third known to the server,
    // some cached before as names, "N/A" or Null, some on both sides.
    std::mt19937 random(7);
    std::vector<std::pair<QString, QString>> hosts;
    std::vector<QString> addresses;
    for (int i = 0; i < 400; ++i) {
        const QString a = i % 10 == 0 ? QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250)
                                      : QStringLiteral("198.%1.%2.%3").arg(18 + i % 2).arg(i / 250).arg(i % 250);
        addresses.push_back(a);
        if (i % 3 == 0)
            hosts.emplace_back(a, QStringLiteral("h%1.example.test").arg(i));
    }
    addresses.push_back(QStringLiteral("127.0.0.1"));
    std::vector<std::pair<QString, QString>> entries;
    // Drawn with repeats from 401 addresses, so some occur several times and on both sides. The
    // entries are built once and shared by the runs, which therefore read the same log.
    for (int i = 0; i < 600; ++i)
        entries.emplace_back(addresses[random() % addresses.size()], addresses[random() % addresses.size()]);
    DnsmasqServer dns(hosts);

    // Builds a fresh cache for each call, so no run profits from the names an earlier one stored.
    // Only the DNS server is shared.
    auto run = [&](int inFlight, bool retest) {
        AddressDb cache;
        Transaction before(cache.db());
        // Every seventh address is cached beforehand, cycling through the three states: i = 0 as
        // "N/A" in both tables, i = 7 as an old name in IPLookup alone, i = 14 as Null in both.
        for (size_t i = 0; i < addresses.size(); i += 7)
            cache.cache(addresses[i], i % 3 == 0 ? NA : i % 3 == 1 ? QStringLiteral("old.example.test") : QString(),
                        i % 2 == 0);
        // Committed before entries(), which opens a transaction of its own on the same connection.
        before.commit();
        cache.entries(entries);
        BulkLookupOptions options = Servers(dns.server(), retest);
        options.maxInFlight = inFlight;
        // A batch far smaller than the number of addresses makes the run go through several, so
        // the comparison also covers what happens from one batch to the next.
        options.batchAddresses = 37;
        Recorder recorder;
        const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), options, recorder);
        EXPECT_TRUE(result.failure.isEmpty());
        RunOutcome out{DumpCache(cache.db()), result.resolved, result.unresolved, {}};
        for (const auto& u : result.updated)
            out.updated.emplace(u.address, u.host);
        return out;
    };

    // One look-up at a time is the reference, and 256 in flight must match it in rows, counts and
    // updated names, both without and with retest.
    for (const bool retest : {false, true}) {
        const RunOutcome serial = run(1, retest);
        const RunOutcome parallel = run(256, retest);
        EXPECT_EQ(parallel.cache, serial.cache) << "retest " << retest;
        EXPECT_EQ(parallel.resolved, serial.resolved) << "retest " << retest;
        EXPECT_EQ(parallel.unresolved, serial.unresolved) << "retest " << retest;
        EXPECT_EQ(parallel.updated, serial.updated) << "retest " << retest;
        // Guards against an empty comparison: two runs that both resolved nothing would be equal
        // as well.
        EXPECT_GT(serial.resolved, 50);
        // Retest can fill this list because some "N/A" addresses have a name on the server: i = 42
        // is cached as "N/A" and known as h42.example.test.
        if (retest) {
            EXPECT_FALSE(serial.updated.empty());
        }
    }
}

TEST(BulkLookup, AGarbageReplyFailsItsOwnLookUpAndNoOther)
{
    // This is the 77th of the 400 sources, i = 76 in the loop below, so many other look-ups
    // surround the one with the bad reply.
    const QString poisoned = QStringLiteral("198.51.100.77");
    test::PtrTestServer server(poisoned);
    AddressDb cache;
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < 400; ++i)
        entries.emplace_back(QStringLiteral("198.51.%1.%2").arg(100 + i / 200).arg(i % 200 + 1), QStringLiteral("127.0.0.1"));
    cache.entries(entries);

    Recorder recorder;
    const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), Servers(server.server()), recorder);
    EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
    // Makes sure the bad reply was really sent; otherwise the checks below would prove nothing.
    EXPECT_GT(server.garbageSent(), 0);
    EXPECT_EQ(result.unresolved, 1);
    for (const auto& [address, destination] : entries) {
        const QString expected = address == poisoned ? NA : test::PtrTestServer::nameOf(address);
        EXPECT_EQ(cache.cached(address).first, expected) << address.toStdString();
    }
}

// Silence is no answer: an address no server answered is neither written
// nor counted as without a name, whatever the cache held for it; the next
// run asks again. A server that is not there is no answer either.
TEST(BulkLookup, AddressesThatGotNoAnswerAreNotMarkedAsWithoutAName)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    const QString closed = test::ClosedLocalDnsServer();
    // The two cases differ in kind: one server takes the queries and stays quiet, the other
    // address has nobody listening. Both must end in the same counts and the same cache.
    for (const QString& server : {silent.server(), closed}) {
        AddressDb cache;
        cache.cache(QStringLiteral("198.51.100.1"), NA);       // asked again only with retest
        cache.cache(QStringLiteral("198.51.100.2"), QString()); // Null: asked
        cache.entries({{"198.51.100.1", "10.0.0.1"}, {"198.51.100.2", "10.0.0.1"}, {"198.51.100.3", "10.0.0.1"}});
        Recorder recorder;
        BulkLookupOptions options = Servers(server, true);
        // Nothing will ever answer, so the time-out decides how long the test takes.
        options.timeout = std::chrono::milliseconds(200);
        const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), options, recorder);
        EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
        EXPECT_EQ(result.unanswered, 3) << server.toStdString();
        // Unanswered look-ups are part of the unresolved count, not a separate group: 3 without an
        // answer plus the private destination make 4.
        EXPECT_EQ(result.unresolved, 4) << server.toStdString();   // and 10.0.0.1, never sent
        EXPECT_TRUE(result.noServerAnswered);
        EXPECT_EQ(cache.cached(QStringLiteral("198.51.100.1")).first, NA);
        // The row must still be there with no name in it. A missing row would be nullopt and would
        // fail this comparison.
        EXPECT_EQ(cache.cached(QStringLiteral("198.51.100.2")).first, QString());
        EXPECT_EQ(cache.cached(QStringLiteral("198.51.100.3")).rows, 0);
        // Unanswered addresses are still reported as steps, marked as such, so the progress
        // reaches its total although nothing was stored for them.
        int notAnswered = 0;
        for (const auto& step : recorder.steps)
            notAnswered += step.answered ? 0 : 1;
        EXPECT_EQ(notAnswered, 3);
        EXPECT_EQ(recorder.steps.back().index, recorder.steps.back().total);
    }
}

// A server that holds only so many queries at once and drops the rest
// without a word (as dnsmasq does past its dns-forward-max): the run finds
// its pace and leaves no address without its name that one look-up after
// another would have found. Once against the small server, once against
// dnsmasq itself forwarding to it.
TEST(BulkLookup, AServerThatDropsWhatItCannotHoldLosesNoMoreThanOneAtATime)
{
    constexpr int Holds = 12;
    test::PtrLoadServer::Shape limited;
    limited.hold = std::chrono::milliseconds(2);
    limited.maxOutstanding = Holds;
    limited.noNameTenths = 1;
    // The server behind dnsmasq is the same but for its limit, which is lifted, so that in the
    // second case dnsmasq is the one that drops queries.
    test::PtrLoadServer::Shape upstream = limited;
    upstream.maxOutstanding = 0;
    // Each starts its servers and gives the address to ask; the holder
    // keeps them running.
    struct Limiter {
        const char* what;
        // Returns the holder along with the address, because the servers run only as long as their
        // objects live. A shared_ptr<void> can hold either kind and still destroys it properly.
        std::function<std::pair<std::shared_ptr<void>, QString>()> start;
    };
    const Limiter limiters[] = {
        {"a server that holds 12",
         [&] {
             auto server = std::make_shared<test::PtrLoadServer>(limited);
             return std::make_pair(std::shared_ptr<void>(server), server->server());
         }},
        {"dnsmasq forwarding at most 12",
         [&] {
             auto behind = std::make_shared<test::PtrLoadServer>(upstream);
             auto dnsmasq = std::make_shared<DnsmasqServer>(test::DnsHosts{}, behind->server(), Holds);
             // A pair destroys its second member first, so dnsmasq goes before the server it
             // forwards to.
             auto both = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(behind, dnsmasq);
             return std::make_pair(std::shared_ptr<void>(both), dnsmasq->server());
         }},
    };
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < 300; ++i)
        entries.emplace_back(QStringLiteral("198.18.%1.%2").arg(i / 200).arg(i % 200 + 1), QStringLiteral("10.0.0.1"));

    for (const Limiter& limiter : limiters) {
        // Starts new servers and a new cache for each run, so neither names nor queued queries
        // carry over from the run before.
        auto run = [&](int inFlight, bool adaptive) {
            // The holder is not used again but has to stay in scope until the run is over.
            const auto [holder, server] = limiter.start();
            AddressDb cache;
            cache.entries(entries);
            BulkLookupOptions options = Servers(server);
            options.maxInFlight = inFlight;
            options.adaptive = adaptive;
            // Long enough for the server's queue (12 x 2 ms), short enough
            // for the test: what is lost waits for it.
            options.timeout = std::chrono::milliseconds(300);
            Recorder recorder;
            const BulkLookupResult result = RunBulkLookup(QStringLiteral("Kestrel"), options, recorder);
            EXPECT_TRUE(result.failure.isEmpty()) << result.failure.toStdString();
            RunOutcome out{DumpCache(cache.db()), result.resolved, result.unresolved, {}};
            return std::make_pair(out, result.unanswered);
        };
        const auto [serial, serialUnanswered] = run(1, true);
        // Takes the limit from a default-constructed options object, so the test follows the
        // default that ordinary runs use.
        const auto [adaptive, adaptiveUnanswered] = run(BulkLookupOptions{}.maxInFlight, true);
        EXPECT_EQ(serialUnanswered, 0) << limiter.what;
        // Going past the limit on the way is allowed; what counts is that each address dropped in
        // between had its answer by the end of the run.
        EXPECT_EQ(adaptiveUnanswered, 0) << limiter.what;
        EXPECT_EQ(adaptive.cache, serial.cache) << limiter.what;
        EXPECT_EQ(adaptive.resolved, serial.resolved) << limiter.what;
        EXPECT_EQ(adaptive.unresolved, serial.unresolved) << limiter.what;
        EXPECT_GT(serial.resolved, 250) << limiter.what;
        // The server does limit: a fixed 256 at once loses answers to it.
        const auto [fixed, fixedUnanswered] = run(256, false);
        // With pacing off, 256 queries meet a limit of 12. Without losses here, the equal results
        // above would say nothing about the pacing.
        EXPECT_GT(fixedUnanswered, 0) << limiter.what;
    }
}

} // namespace
} // namespace kestrel
