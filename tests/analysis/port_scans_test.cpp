// The scan finder: its small rules as tables, the one pass over a real
// database file with planted scans, and the one pass held against a plain
// reading of the rule, source by source, over random logs.
#include "analysis/port_scans.h"
#include "database/address_key.h"

#include "browser/listing_fixture.h"
#include "platform/statement_text.h"
#include "support/scan_log.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace kestrel {
namespace {

// Tests the scan finder from its smallest rules up to whole logs. The ScanRules tests call the
// pure functions for flags, noise, danger level and wording with fixed tables and need no
// database. The ScanRunTest cases write a log into a new database, run FindPortScans over it and
// reduce each scan to a ScanKey, so that results can be compared as multisets. The expected keys
// come either from the list of planted scans or from plainReading, a slow second implementation of
// the episode rules.
TEST(ScanRules, FlagPatternsOfTransportTexts)
{
    // Flags come in two spellings, as words after "TCP" or as letters in "(flags:...)", and
    // neither their order nor their case matters. An empty flag list is a statement that no flag
    // was set, hence Null, whereas a bare "TCP" states nothing, hence NoFlags.
    const struct {
        const char* transport;
        FlagPattern pattern;
    } cases[] = {
        {"TCP SYN", FlagPattern::Syn},
        {"TCP FIN", FlagPattern::Fin},
        {"TCP ACK", FlagPattern::Ack},
        {"TCP FIN PSH URG", FlagPattern::Xmas},
        {"TCP URG PSH FIN", FlagPattern::Xmas},
        {"TCP NULL", FlagPattern::Null},
        {"TCP SYN ACK", FlagPattern::Other},
        {"tcp syn", FlagPattern::Syn},
        {"TCP (flags:S)", FlagPattern::Syn},
        {"TCP (flags:)", FlagPattern::Null},
        {"TCP (flags:FPU)", FlagPattern::Xmas},
        {"TCP (flags:SE)", FlagPattern::Syn},      // ECN bits say nothing of the scan
        {"TCP CWR ECE SYN", FlagPattern::Syn},
        {"TCP (flags:A)", FlagPattern::Ack},
        {"TCP", FlagPattern::NoFlags},              // no flags given is not a null scan
        {"UDP", FlagPattern::NoFlags},
        {"TCPX SYN", FlagPattern::NoFlags},
        {"ICMP (type:8/subtype:0)", FlagPattern::NoFlags},
        {"", FlagPattern::NoFlags},
        {" ", FlagPattern::NoFlags},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlagPatternOf(c.transport), c.pattern) << c.transport;
    EXPECT_EQ(FlagPatternName(FlagPattern::Xmas), QStringLiteral("XMAS"));
    EXPECT_TRUE(FlagPatternName(FlagPattern::NoFlags).isEmpty());
}

TEST(ScanRules, NetworkNoise)
{
    const struct {
        const char* source;
        const char* destination;
        int port;
        const char* transport;
        bool noise;
    } cases[] = {
        {"203.0.113.5", "192.168.1.2", 445, "TCP SYN", false},
        {"203.0.113.5", "192.168.1.2", -1, "ICMP", false},
        {"192.168.1.7", "224.0.0.251", 80, "UDP", true},       // multicast 224.0.0.0/4
        {"192.168.1.7", "239.255.255.250", 80, "UDP", true},
        {"192.168.1.7", "240.0.0.1", 80, "UDP", false},        // past the multicast block
        {"192.168.1.7", "223.255.255.254", 80, "UDP", false},
        {"192.168.1.7", "255.255.255.255", 80, "UDP", true},
        {"192.168.1.7", "192.168.1.255", 80, "UDP", true},     // a network's broadcast
        {"192.168.1.7", "192.168.1.25", 80, "UDP", false},
        {"203.0.113.5", "192.168.1.2", 67, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 68, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 137, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 138, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 139, "TCP", false},
        {"203.0.113.5", "192.168.1.2", 1900, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 3702, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 5353, "UDP", true},
        {"203.0.113.5", "192.168.1.2", 5355, "UDP", true},
        {"192.168.1.1", "192.168.1.2", -1, "IGMP", true},
        {"192.168.1.1", "192.168.1.2", -1, "igmp", true},
        {"192.168.1.1", "192.168.1.2", -1, "IGMPX", false},
        {"0.0.0.0", "192.168.1.2", 80, "UDP", true},
        {"169.254.3.4", "192.168.1.2", 80, "TCP", true},
        {"169.25.3.4", "192.168.1.2", 80, "TCP", false},
        {"fe80::1", "2001:db8::2", 80, "TCP", true},
        {"febf::1", "2001:db8::2", 80, "TCP", true},           // the whole of fe80::/10
        {"fec0::1", "2001:db8::2", 80, "TCP", false},
        {"FE80::1", "2001:db8::2", 80, "TCP", true},
        {"2001:db8::1", "ff02::fb", 80, "UDP", true},          // multicast ff00::/8
        {"2001:db8::1", "FF05::1:3", 80, "UDP", true},
        {"2001:db8::1", "ff::1", 80, "UDP", false},            // 00ff::1 is no multicast
        {"2001:db8::1", "2001:db8::ff", 80, "TCP", false},
        {"fe80:0:0:0:0:0:0:1", "2001:db8::2", 80, "TCP", true},  // any spelling
        {"::", "ff02::1:2", 547, "UDP", true},                   // DHCPv6 before an address
        {"2001:db8::1", "::ffff:224.0.0.251", 80, "UDP", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetworkNoise(c.source, c.destination, c.port, c.transport), c.noise)
            << c.source << " -> " << c.destination << ":" << c.port << " " << c.transport;
}

TEST(ScanRules, DangerLevelsAndWords)
{
    // Levels rise at 15, 150, 1500 and 10000 hits. A dangerous port adds one level, so 14 hits
    // give 2 and 150 give 4, but the result stays at 5 at most.
    const struct {
        long long hits;
        bool dangerousPort;
        int level;
    } levels[] = {
        {1, false, 1},     {14, false, 1},   {15, false, 2},    {149, false, 2},  {150, false, 3}, {1499, false, 3},
        {1500, false, 4},  {9999, false, 4}, {10000, false, 5}, {14, true, 2},    {150, true, 4},  {10000, true, 5},
        {1000000, true, 5},
    };
    for (const auto& l : levels)
        EXPECT_EQ(ScanDangerLevel(l.hits, l.dangerousPort), l.level) << l.hits << " " << l.dangerousPort;

    // The unit changes at two of the larger one: seconds up to 119, minutes from 120, hours from
    // 7200, days from 172800. Remainders are cut off, not rounded, so 7199 s is 119 min. Hours
    // carry their minutes unless these are zero: 18180 = 5 * 3600 + 3 * 60.
    const std::pair<qint64, const char*> durations[] = {
        {0, "0 s"}, {66, "66 s"}, {119, "119 s"}, {120, "2 min"}, {7199, "119 min"}, {7200, "2 h"}, {18180, "5 h 3 min"},
        {172799, "47 h 59 min"}, {172800, "2 days"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(DurationText(seconds), QLatin1String(text)) << seconds;

    // The numbers are hits, machines and machines outside the own network. With the third left out
    // the text speaks of the own network; when it equals the second, the wording changes to "all
    // of them", or to the singular for one machine.
    EXPECT_EQ(NoiseSummaryText({1240, 14}), QStringLiteral("network noise: 1,240 hits from 14 machines of your own network"));
    EXPECT_EQ(NoiseSummaryText({1, 1}), QStringLiteral("network noise: 1 hit from 1 machine of your own network"));
    EXPECT_EQ(NoiseSummaryText({24425, 14096, 14090}),
              QStringLiteral("network noise: 24,425 hits from 14,096 machines, 14,090 of them outside your own network"));
    EXPECT_EQ(NoiseSummaryText({3, 2, 2}), QStringLiteral("network noise: 3 hits from 2 machines, all of them outside your own network"));
    EXPECT_EQ(NoiseSummaryText({3, 1, 1}), QStringLiteral("network noise: 3 hits from 1 machine, outside your own network"));
    // Judged by the path alone, including a rotated ufw.log.1. Entries of ufw kept in another file
    // are recognised by the scan result instead, as a later test shows with kern.log.
    EXPECT_TRUE(LogCountsAreSampled(QStringLiteral("/var/log/ufw.log")));
    EXPECT_TRUE(LogCountsAreSampled(QStringLiteral("/var/log/ufw.log.1")));
    EXPECT_FALSE(LogCountsAreSampled(QStringLiteral("/var/log/kern.log")));
    EXPECT_FALSE(LogCountsAreSampled(QStringLiteral("C:\\Windows\\Internet Logs\\ZALog.txt")));
}

TEST(ScanRules, ExplanationsNameTheTelltalePorts)
{
    const std::map<int, PortFacts> facts = {
        {3389, {QStringLiteral("Remote Desktop (RDP)"), 4}}, {1433, {QStringLiteral("Microsoft SQL Server"), 2}},
        {80, {QStringLiteral("HTTP"), 1}},                  {445, {QStringLiteral("Microsoft-DS"), 2}},
    };
    // An unlisted port such as 9999 yields default facts, and the sentence then leaves it out of
    // the named ports. The lambda holds facts by reference, so the map has to outlive it.
    const PortLookup lookup = [&](int port) {
        const auto it = facts.find(port);
        return it == facts.end() ? PortFacts{} : it->second;
    };
    PortScan scan;
    scan.first = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::UTC);
    scan.last = scan.first.addSecs(66);
    scan.ports = 42;
    scan.addresses = 1;
    // The Attack group before Scan before the rest, whatever their hits.
    std::vector<std::pair<int, long long>> perPort = {{80, 50}, {1433, 1}, {3389, 7}, {9999, 3}};
    // Port 1433 with a single hit comes first because of its group 2, then 3389 of group 4. Port
    // 80 is known and has 50 hits, yet is dropped, as two ports are named already. The bracketed
    // part of "Remote Desktop (RDP)" gives way to the port number.
    EXPECT_EQ(ExplainScan(scan, perPort, lookup),
              QStringLiteral("Tried 42 of your ports in 66 s, among them Microsoft SQL Server (1433) and Remote Desktop (3389)"));
    scan.addresses = 3;
    EXPECT_EQ(ExplainScan(scan, {{9999, 3}, {80, 1}}, lookup), QStringLiteral("Tried 42 ports on 3 of your addresses in 66 s, among them HTTP (80)"));
    EXPECT_EQ(ExplainScan(scan, {{9999, 3}}, lookup), QStringLiteral("Tried 42 ports on 3 of your addresses in 66 s"));

    // The same object is reused, so ports still holds 42 here; the sentence for a sweep uses
    // sweptPort and addresses instead.
    scan.kind = ScanKind::Sweep;
    scan.sweptPort = 445;
    scan.addresses = 37;
    scan.last = scan.first.addSecs(12);
    EXPECT_EQ(ExplainScan(scan, {{445, 40}}, lookup), QStringLiteral("Tried Microsoft-DS (445) on 37 of your addresses in 12 s"));
    scan.sweptPort = 9999;
    // First and last are now equal. The sentence says "within a second" here, not the "0 s" that
    // DurationText gives for zero.
    scan.last = scan.first;
    EXPECT_EQ(ExplainScan(scan, {{9999, 40}}, lookup), QStringLiteral("Tried port 9999 on 37 of your addresses within a second"));

    scan.kind = ScanKind::SlowScan;
    scan.ports = 9;
    scan.addresses = 1;
    scan.last = scan.first.addSecs(18180);
    EXPECT_EQ(ExplainScan(scan, {{445, 1}, {80, 2}}, lookup),
              QStringLiteral("Slowly tried 9 of your ports over 5 h 3 min, among them Microsoft-DS (445) and HTTP (80)"));
}

// One scan as the tests compare them: its line of the command's output
// without level, flags and sentence.
using ScanKey = std::string;

// Planted, found and plainly read scans are all turned into text here, so their formats cannot
// drift apart. Each single arg call fills the lowest place still open, so hits, ports and
// addresses have to follow in this order to land in %5, %6 and %7.
ScanKey scanKey(ScanKind kind, const QString& source, const QString& first, const QString& last, long long hits, int ports,
                int addresses)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(ScanKindWord(kind), source, first, last)
        .arg(hits)
        .arg(ports)
        .arg(addresses)
        .toStdString();
}

// Times are written to the second. A planted scan brings its times as text, which has to be in
// this same form or equal scans would not match.
ScanKey keyOf(const PortScan& s)
{
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return scanKey(s.kind, s.source, s.first.toString(stamp), s.last.toString(stamp), s.hits, s.ports, s.addresses);
}

// Each test gets its own fixture object and with it an empty log. The port table is filled because
// danger levels depend on the group of the ports tried.
class ScanRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db.open(m_home.file(QStringLiteral("s.kdb")), true);
        test::CreateListingTables(m_db);
        for (const test::ScanTestPort& p : test::ScanTestPorts())
            test::AddPort(m_db, p.port, QLatin1String(p.name), p.group);
    }

    // The period is March 2026, and logs written by the tests have to lie inside it, because
    // plainReading applies no date limit of its own.
    ScanRequest request(const ScanRules& rules = {}) const
    {
        ScanRequest r;
        r.from = QDate(2026, 3, 1);
        r.to = QDate(2026, 3, 31);
        r.rules = rules;
        return r;
    }

    test::TestHome m_home;
    SqliteDb m_db;
};

TEST_F(ScanRunTest, FindsExactlyThePlantedScans)
{
    // A second set of limits. The planted log is built from the same rules that the finder
    // receives, so the second round shows that the finder follows its request.
    ScanRules other;
    other.gapSeconds = 30;
    other.minPorts = 6;
    other.minHosts = 4;
    other.slowGapSeconds = 600;
    other.slowMinPorts = 4;
    std::map<int, int> groups;
    for (const test::ScanTestPort& p : test::ScanTestPorts())
        groups[p.port] = p.group;
    int round = 0;
    for (const ScanRules& rules : {ScanRules{}, other}) {
        SCOPED_TRACE(round);
        // Without this the second round would also find the scans planted in the first.
        m_db.exec(QStringLiteral("DELETE FROM Kestrel"));
        const test::ScanLog log = test::PlantedScanLog(rules, 7 + unsigned(round++));
        test::WriteScanLog(m_db, log.rows);
        const ScanResult result = FindPortScans(m_db, request(rules));
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(result.noise.hits, log.noise.hits);
        EXPECT_EQ(result.noise.machines, log.noise.machines);
        EXPECT_EQ(result.noise.outside, 0);   // the home network's own

        // Multisets, so a scan reported twice fails the comparison just as a missing one does.
        std::multiset<ScanKey> found, planted;
        for (const PortScan& s : result.scans)
            found.insert(keyOf(s));
        std::map<ScanKey, int> plantedLevels;
        for (const test::PlantedScan& p : log.planted) {
            const ScanKey key = scanKey(p.kind, p.source, p.first, p.last, p.hits, p.ports, p.addresses);
            planted.insert(key);
            bool dangerous = false;
            // Ports of group 2 or 5 count as dangerous, and one of them is enough. A port missing
            // from the map reads as group 0 and so does not.
            for (const int port : p.portsTried)
                dangerous = dangerous || groups[port] == 2 || groups[port] == 5;
            plantedLevels[key] = ScanDangerLevel(p.hits, dangerous);
        }
        EXPECT_EQ(found, planted);
        for (const PortScan& s : result.scans) {
            // A scan that was not planted has no level to compare. The key comparison above has
            // already reported it, and EXPECT_EQ lets the test run on to here.
            const auto it = plantedLevels.find(keyOf(s));
            if (it != plantedLevels.end()) {
                EXPECT_EQ(s.level, it->second) << keyOf(s);
            }
            EXPECT_FALSE(s.explanation.isEmpty());
        }
        // Highest level first.
        for (size_t i = 1; i < result.scans.size(); ++i)
            EXPECT_GE(result.scans[i - 1].level, result.scans[i].level);
        // The flags of the planted transports.
        for (const PortScan& s : result.scans) {
            // These checks apply only to scans that were found; a missing source shows up in the
            // key comparison instead.
            if (s.source == QLatin1String("203.0.113.10")) {
                EXPECT_EQ(s.flags, QStringLiteral("SYN"));
            }
            if (s.source == QLatin1String("203.0.113.11")) {
                EXPECT_EQ(s.flags, QStringLiteral("FIN"));
            }
            if (s.source == QLatin1String("203.0.113.13")) {
                EXPECT_EQ(s.flags, QString());
            }
            if (s.source == QLatin1String("203.0.113.14")) {
                EXPECT_EQ(s.flags, QStringLiteral("XMAS"));
            }
            if (s.kind == ScanKind::SlowScan) {
                EXPECT_EQ(s.flags, QStringLiteral("SYN"));
            }
        }
    }
}

// Scans alike in level, hits and time are listed by their source's address:
// IPv4 first, then IPv6, each by value (an IPv6 key is a blob in the key
// field, which read as a number put IPv6 sources first, in no order).
TEST_F(ScanRunTest, EqualScansAreOrderedByTheSourcesAddress)
{
    Statement insert = m_db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, "
                                                   "Destination, DestPort, DestDouble, Transport) VALUES "
                                                   "('FWIN', '2026-03-02', ?, ' GMT', ?, 40000, ?, '192.168.1.2', ?, 0, 'TCP SYN')"));
    for (const char* source : {"2001:db8::2", "9.9.9.9", "2001:db8::1", "10.9.9.9"}) {
        for (int port = 1; port <= 20; ++port) {
            insert.bind(1, QStringLiteral("10:00:%1").arg(port, 2, 10, QLatin1Char('0')));
            insert.bind(2, QLatin1String(source));
            // The key column is filled with the project's own binding, which handles both address
            // families; a plain number would not do for IPv6.
            BindAddressKey(insert, 3, QString::fromLatin1(source));
            insert.bind(4, qint64(1000 + port));
            insert.run();
        }
    }
    QStringList order;
    for (const PortScan& scan : FindPortScans(m_db, request()).scans)
        order << scan.source;
    EXPECT_EQ(order, (QStringList{QStringLiteral("9.9.9.9"), QStringLiteral("10.9.9.9"), QStringLiteral("2001:db8::1"),
                                  QStringLiteral("2001:db8::2")}));
}

TEST_F(ScanRunTest, FriendlySourcesLeftOutOnRequestAndThePeriodHolds)
{
    const test::ScanLog log = test::PlantedScanLog({}, 3);
    test::WriteScanLog(m_db, log.rows);
    test::AddHost(m_db, QStringLiteral("203.0.113.10"), QStringLiteral("friend.example"), false, true);   // untagged, still friendly
    test::AddHost(m_db, QStringLiteral("203.0.113.11"), QStringLiteral("foe.example"), true, false);
    const auto sources = [](const ScanResult& r) {
        std::set<QString> s;
        for (const PortScan& scan : r.scans)
            s.insert(scan.source);
        return s;
    };
    // The default request keeps friendly sources, so this set is the baseline for the one without
    // them.
    const std::set<QString> all = sources(FindPortScans(m_db, request()));
    EXPECT_TRUE(all.count(QStringLiteral("203.0.113.10")));
    ScanRequest noFriends = request();
    noFriends.friendly = FriendlySources::LeaveOut;
    const std::set<QString> unfriendly = sources(FindPortScans(m_db, noFriends));
    EXPECT_FALSE(unfriendly.count(QStringLiteral("203.0.113.10")));
    EXPECT_TRUE(unfriendly.count(QStringLiteral("203.0.113.11")));
    // Exactly one source may disappear. The sets hold sources and not scans, so this stays true if
    // the friendly source made several scans.
    EXPECT_EQ(unfriendly.size() + 1, all.size());

    // Entries of ufw: their counts are a sample.
    EXPECT_FALSE(FindPortScans(m_db, request()).ufwEntries);
    // One single entry with the ufw rule is enough to mark the whole result.
    m_db.exec(QStringLiteral("UPDATE Kestrel SET Rule = '[UFW BLOCK]' WHERE ID = (SELECT MAX(ID) FROM Kestrel WHERE Type = 'FWIN')"));
    const ScanResult ufw = FindPortScans(m_db, request());
    EXPECT_TRUE(ufw.ufwEntries);
    // The path would say no, as kern.log is not a ufw log; the entries found decide.
    EXPECT_TRUE(CountsAreSampled(ufw, QStringLiteral("/var/log/kern.log")));

    ScanRequest empty = request();
    // One day is a valid period, with both ends the same. It lies past the planted log, so neither
    // scans nor noise may be counted.
    empty.from = empty.to = QDate(2027, 1, 1);
    const ScanResult none = FindPortScans(m_db, empty);
    EXPECT_TRUE(none.scans.empty());
    EXPECT_EQ(none.noise.hits, 0);
}

TEST_F(ScanRunTest, StopKeepsWhatWasFinishedAndOddRowsAreSkipped)
{
    test::WriteScanLog(m_db, test::PlantedScanLog({}, 5).rows);
    // Spreads three kinds of odd rows over the log by ID: no time, a time that cannot be parsed,
    // and an empty source. The run after it has to get through them without throwing.
    m_db.exec(QStringLiteral("UPDATE Kestrel SET Time = NULL WHERE ID % 97 = 0; UPDATE Kestrel SET Time = 'soon' WHERE ID % 89 = 0; "
                             "UPDATE Kestrel SET Source = '' WHERE ID % 83 = 0"));
    EXPECT_NO_THROW(FindPortScans(m_db, request()));
    int calls = 0;
    // The callback answers true twice and false on the third call, which asks the finder to stop.
    // The log therefore has to be long enough for three progress reports.
    const ScanResult stopped = FindPortScans(m_db, request(), [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        return ++calls < 3;
    });
    EXPECT_TRUE(stopped.stopped);
}

// The rule read plainly: for each source, its hits by a query of their own,
// split into episodes by the gap, and into slow episodes by the slow gap.
std::multiset<ScanKey> plainReading(SqliteDb& db, const ScanRules& rules)
{
    struct Hit {
        QDateTime time;
        int port;
        QString destination;
    };
    std::multiset<ScanKey> scans;
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Hits without a port (-1) count as hits and for their destination but not as a port tried.
    // The list must not be empty, since its first and last hit give the times; split never returns
    // an empty part.
    const auto add = [&](ScanKind kind, const QString& source, const std::vector<Hit>& hits) {
        std::set<int> ports;
        std::set<QString> destinations;
        for (const Hit& h : hits) {
            if (h.port >= 0)
                ports.insert(h.port);
            destinations.insert(h.destination);
        }
        scans.insert(scanKey(kind, source, hits.front().time.toString(stamp), hits.back().time.toString(stamp), qint64(hits.size()),
                             int(ports.size()), int(destinations.size())));
    };
    // Which kind a short episode is, if any.
    const auto classify = [&](const std::vector<Hit>& hits) -> std::optional<ScanKind> {
        // An episode gets one kind at most, and a port scan wins over a sweep. Ports are counted
        // across all destinations, whereas a sweep needs enough different destinations on one and
        // the same port.
        std::set<int> ports;
        std::map<int, std::set<QString>> perPort;
        for (const Hit& h : hits)
            if (h.port >= 0) {
                ports.insert(h.port);
                perPort[h.port].insert(h.destination);
            }
        if (int(ports.size()) >= rules.minPorts)
            return ScanKind::PortScan;
        for (const auto& [port, destinations] : perPort)
            if (int(destinations.size()) >= rules.minHosts)
                return ScanKind::Sweep;
        return std::nullopt;
    };
    const auto split = [](const std::vector<Hit>& hits, int gap) {
        std::vector<std::vector<Hit>> parts;
        for (const Hit& h : hits) {
            // The gap is measured from the previous hit, not from the start of the episode, and a
            // pause equal to the gap still belongs to it. With a gap of 5, hits at 0, 5 and 11 s
            // give {0, 5} and {11}. The empty test has to come first, as there is no last part to
            // look at for the first hit.
            if (parts.empty() || parts.back().back().time.secsTo(h.time) > gap)
                parts.emplace_back();
            parts.back().push_back(h);
        }
        return parts;
    };
    Statement sourcesQuery = db.prepare(QStringLiteral("SELECT DISTINCT Source FROM Kestrel WHERE Type = 'FWIN'"));
    // split relies on this order. ISO dates and padded times sort as text in time order, and the
    // ID settles hits within the same second.
    Statement hitsQuery = db.prepare(QStringLiteral("SELECT Date, Time, Destination, DestPort, Transport FROM Kestrel "
                                                    "WHERE Type = 'FWIN' AND Source = ? ORDER BY Date, Time, ID"));
    while (sourcesQuery.step()) {
        const QString source = sourcesQuery.columnText(0);
        hitsQuery.bind(1, source);
        std::vector<Hit> hits;
        while (hitsQuery.step()) {
            const QString destination = hitsQuery.columnText(2);
            const int port = hitsQuery.isNull(3) ? -1 : int(hitsQuery.columnInt(3));
            // Noise is dropped before splitting, so a noisy hit cannot bridge the pause between
            // two episodes. The noise rule is taken from IsNetworkNoise as it stands; its own
            // correctness rests on the NetworkNoise table and not on this comparison.
            if (IsNetworkNoise(source.toStdString(), destination.toStdString(), port, hitsQuery.columnText(4).toStdString()))
                continue;
            hits.push_back({QDateTime(QDate::fromString(hitsQuery.columnText(0), Qt::ISODate),
                                      QTime::fromString(hitsQuery.columnText(1), QStringLiteral("HH:mm:ss")), Qt::UTC),
                            port, destination});
        }
        // SQLite refuses to bind a value to a statement that has been stepped and not reset, so
        // this prepares the query for the next source.
        hitsQuery.reset();
        for (const std::vector<Hit>& episode : split(hits, rules.gapSeconds))
            if (const auto kind = classify(episode))
                add(*kind, source, episode);
        for (const std::vector<Hit>& slow : split(hits, rules.slowGapSeconds)) {
            bool scanInside = false;
            // As the slow gap is not below the short one, each short episode lies whole within one
            // slow episode, and splitting again gives the same episodes as above. One real scan
            // among them rules out the slow scan, so the same hits are not reported twice.
            for (const std::vector<Hit>& episode : split(slow, rules.gapSeconds))
                scanInside = scanInside || classify(episode).has_value();
            std::set<int> ports;
            for (const Hit& h : slow)
                if (h.port >= 0)
                    ports.insert(h.port);
            if (!scanInside && int(ports.size()) >= rules.slowMinPorts)
                add(ScanKind::SlowScan, source, slow);
        }
    }
    return scans;
}

TEST_F(ScanRunTest, OnePassAgreesWithThePlainReadingOnRandomLogs)
{
    // The same seeds every run, so the suite's outcome never depends on
    // the draw (with a fresh seed now and then no run produced one kind);
    // KESTREL_SCAN_SEED tries others.
    const unsigned base = qEnvironmentVariableIsSet("KESTREL_SCAN_SEED") ? unsigned(qEnvironmentVariableIntValue("KESTREL_SCAN_SEED"))
                                                                         : 20260301u;
    std::printf("scan finder against the plain reading: KESTREL_SCAN_SEED=%u\n", base);
    // Each kind turns up somewhere, or the comparison proves little.
    std::array<int, 3> kinds{};
    for (unsigned round = 0; round < 20; ++round) {
        // Rounds use consecutive seeds, so a failing seed from the trace can be given as
        // KESTREL_SCAN_SEED and is then the first round.
        const unsigned seed = base + round;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Both ends are included. Every call advances the same generator, so adding or moving a
        // draw changes all the logs that follow.
        const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        ScanRules rules;
        rules.gapSeconds = uniform(1, 10);
        rules.minPorts = uniform(2, 8);
        rules.minHosts = uniform(2, 5);
        // Never below the short gap, which plainReading depends on. With a draw of 0 both gaps are
        // equal, and a slow scan is then a short episode that missed the limits for the other two
        // kinds.
        rules.slowGapSeconds = rules.gapSeconds + uniform(0, 3000);
        rules.slowMinPorts = uniform(2, 8);

        std::vector<test::ScanLogRow> rows;
        // An hour before midnight, with sources starting up to 5000 s later, so that episodes also
        // run across the change of date. Even 80 steps of 20000 s end about 19 days later, still
        // within the requested March.
        const QDateTime start(QDate(2026, 3, 1), QTime(23, 0), Qt::UTC);
        const int sources = uniform(1, 12);
        for (int s = 0; s < sources; ++s) {
            // Some sources are link-local or unconfigured: their hits are noise.
            const QString source = s % 7 == 6 ? QStringLiteral("169.254.0.%1").arg(s) : QStringLiteral("198.18.0.%1").arg(s);
            QDateTime t = start.addSecs(uniform(0, 5000));
            for (int n = uniform(1, 80); n > 0; --n) {
                const int step = uniform(0, 9);
                // Six steps in ten stay near the short gap, three range up to the slow gap, and
                // one may be a pause of over five hours. The +1 and +2 let a step land just past
                // each limit: with a gap of 5, a step of 5 continues the episode and 6 ends it.
                t = t.addSecs(step < 6 ? uniform(0, rules.gapSeconds + 1) : step < 9 ? uniform(0, rules.slowGapSeconds + 2) : uniform(0, 20000));
                test::ScanLogRow row;
                // About one entry in 16 is not FWIN and must not count in any scan.
                row.type = uniform(0, 15) == 0 ? QStringLiteral("FWOUT") : QStringLiteral("FWIN");
                row.date = t.date().toString(Qt::ISODate);
                row.time = t.time().toString(QStringLiteral("HH:mm:ss"));
                row.source = source;
                row.destination = uniform(0, 12) == 0 ? QStringLiteral("192.168.9.255") : QStringLiteral("192.168.9.%1").arg(uniform(1, 12));
                // About one hit in 21 has no port, and one in 11 of the rest goes to port 137,
                // which is noise over UDP. The others share 14 ports, so repeated ports are common
                // and counting hits in place of different ports would show.
                row.destPort = uniform(0, 20) == 0 ? -1 : uniform(0, 10) == 0 ? 137 : uniform(1, 14);
                row.transport = uniform(0, 3) == 0 ? QStringLiteral("UDP") : QStringLiteral("TCP SYN");
                rows.push_back(row);
            }
        }
        // IDs no longer follow time after this, so the finder cannot lean on the order in which
        // entries were inserted.
        std::shuffle(rows.begin(), rows.end(), rng);
        m_db.exec(QStringLiteral("DELETE FROM Kestrel"));
        test::WriteScanLog(m_db, rows);

        std::multiset<ScanKey> found;
        for (const PortScan& s : FindPortScans(m_db, request(rules)).scans) {
            found.insert(keyOf(s));
            // The value of the kind is the index, so the array has to be as long as the
            // enumeration.
            ++kinds[size_t(s.kind)];
        }
        EXPECT_EQ(found, plainReading(m_db, rules))
            << "rules " << rules.gapSeconds << " " << rules.minPorts << " " << rules.minHosts << " " << rules.slowGapSeconds << " "
            << rules.slowMinPorts;
    }
    // With other seeds this can fail although both readings agree; it then only means that one
    // kind never came up in the 20 logs.
    for (const int count : kinds)
        EXPECT_GT(count, 0) << "seeds from " << base;
}

} // namespace
} // namespace kestrel
