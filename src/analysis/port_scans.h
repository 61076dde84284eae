#pragma once

#include "core/ip_address.h"

#include <QDate>
#include <QString>

#include <functional>
#include <string_view>
#include <vector>

namespace kestrel {

class SqliteDb;

// The scan finder: who is scanning this machine, how hard and for what, told
// apart from the chatter of the user's own network. Needs no window; the
// "Scan Finder" window and `kestrel-cli scans` are its faces.
//
// Only blocked incoming entries (FWIN) count. A source's hits, in time
// order, form an episode while each follows the one before within the gap.
// A port scan is an episode that tried at least minPorts distinct ports; an
// address sweep, otherwise, one in which a single port was tried on at least
// minHosts distinct addresses; a slow scan is an episode formed with the
// slow gap that tried at least slowMinPorts ports while none of its short
// episodes was a port scan or a sweep.

struct ScanRules {
    int gapSeconds = 5;
    int minPorts = 15;
    int minHosts = 10;
    int slowGapSeconds = 3600;
    int slowMinPorts = 8;
};

enum class ScanKind { PortScan, Sweep, SlowScan };
// "portscan", "sweep", "slowscan": the words of the command line's output.
QString ScanKindWord(ScanKind kind);
// "Port scan", "Address sweep", "Slow scan": the window's.
QString ScanKindCaption(ScanKind kind);

// The TCP flags of one entry, read from its Transport text: "TCP SYN",
// "TCP FIN ACK" (netfilter's readers write the flags after the protocol) or
// "TCP (flags:S)" (the Windows firewall's own log). NoFlags when the text
// gives none (plain "TCP", or not TCP).
enum class FlagPattern { NoFlags, Syn, Fin, Null, Xmas, Ack, Other };
FlagPattern FlagPatternOf(std::string_view transport);
// "SYN", "FIN", "NULL", "XMAS", "ACK", "mixed"; empty for NoFlags.
QString FlagPatternName(FlagPattern pattern);

// Whether a blocked incoming entry is the user's own network chattering
// (multicast and broadcast, DHCP, NetBIOS name and datagram, SSDP, WS-
// Discovery, mDNS, LLMNR, IGMP, unconfigured and link-local senders) rather
// than anyone knocking: such hits are counted apart, never as an attack.
bool IsNetworkNoise(std::string_view source, std::string_view destination, int destPort, std::string_view transport);

// The danger level 1-5 of a scan: by its hits (1 below 15, 2 from 15, 3 from
// 150, 4 from 1,500, 5 from 10,000), one more (at most 5) when it tried a
// port of the Attack or Trojan group.
int ScanDangerLevel(long long hits, bool triedAttackOrTrojanPort);

// One scan found.
struct PortScan {
    ScanKind kind = ScanKind::PortScan;
    QString source;
    IPSortKey sourceKey;        // orders equal scans: IPv4 first, then IPv6, each by value
    QDateTime first;            // its first and last hit
    QDateTime last;
    long long hits = 0;
    int ports = 0;              // distinct destination ports
    int addresses = 0;          // distinct destination addresses
    int level = 1;
    QString flags;              // the TCP flag pattern most of its hits show; empty when none gives flags
    QString explanation;        // in plain words, from the port data
    int sweptPort = -1;         // a sweep's port (tried on the most addresses)
};

// The chatter of the user's own network, counted apart.
struct NetworkNoise {
    long long hits = 0;
    long long machines = 0;     // distinct sources
    // Of those, the ones with a public address: a worm knocking on NetBIOS
    // from outside is no attack by these rules, but no machine of the
    // user's network either.
    long long outside = 0;
};
// "network noise: 1,240 hits from 14 machines of your own network"; when
// some came from outside, "... from 14 machines, 3 of them outside your
// own network".
QString NoiseSummaryText(const NetworkNoise& noise);

enum class FriendlySources { Include, LeaveOut };

struct ScanRequest {
    QString table = QStringLiteral("Kestrel");
    QDate from;
    QDate to;
    ScanRules rules;
    FriendlySources friendly = FriendlySources::Include;
};

struct ScanResult {
    std::vector<PortScan> scans;   // in the order SortPortScans gives
    NetworkNoise noise;
    bool stopped = false;
    // Some entries read were logged by ufw (their rule says so), whose
    // logging is rate-limited: the counts are a sample.
    bool ufwEntries = false;
};

// Told as the run goes on: `done` of `total` days of the period. Returning
// false stops the run; the scans of episodes already over are kept.
using ScanProgress = std::function<bool(qint64 done, qint64 total)>;

// The run: one pass over the period's blocked incoming entries in time
// order (the date index gives the days in order; each day's entries are
// sorted by time), no query per source. Memory holds one day's entries in
// compact form and the sources heard within the slow gap, not the table. Port classes, names and friendly tags are
// read once beforehand. Throws DbError when the data cannot be read.
ScanResult FindPortScans(SqliteDb& db, const ScanRequest& request, const ScanProgress& progress = {});

// Highest level first; then most hits, earliest first hit, source, kind.
void SortPortScans(std::vector<PortScan>& scans);

// What a port is called and its class, as the explanation and the level
// need them (from the Ports table).
struct PortFacts {
    QString name;    // Ports.Type, empty when unknown
    int group = 0;   // Ports.Colour
};
using PortLookup = std::function<PortFacts(int port)>;

// The plain-words sentence of one scan ("Tried 42 of your ports in 66 s,
// among them Remote Desktop (3389) and Microsoft SQL Server (1433)"). `hitsPerPort` is each
// port tried and its hits.
QString ExplainScan(const PortScan& scan, const std::vector<std::pair<int, long long>>& hitsPerPort, const PortLookup& ports);

// A span of seconds in words: "66 s", "42 min", "5 h 3 min", "3 days".
QString DurationText(qint64 seconds);

// Whether the counts are only a sample: ufw limits how many blocked
// packets it logs, so a scan has more hits than its log shows. True when
// the entries read came from ufw or the log's file is ufw's.
bool LogCountsAreSampled(const QString& logLocation);
bool CountsAreSampled(const ScanResult& result, const QString& logLocation);
// The same for the log table `table` as a whole (the analyses that count
// every entry): its file is ufw's, or one of its entries came from a ufw
// rule (a journal or kern.log holds ufw's lines too). False when the table
// cannot be read.
bool TableCountsAreSampled(SqliteDb& db, const QString& table, const QString& logLocation);
// The sentence the window and the command show for such a log.
QString SampledCountsText();

} // namespace kestrel
