#include "analysis/port_scans.h"

#include "core/ip_address.h"
#include "database/read_check.h"
#include "database/address_key.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kestrel {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

bool sameWord(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != (word[i] | 0x20))
            return false;
    return true;
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && sameWord(text.substr(0, word.size()), word);
}

// The scope of an IPv6 text (anything with a colon), by the core helper:
// rare enough in a log to be parsed whole, and every spelling counts.
std::optional<AddressScope> ipv6Scope(std::string_view text)
{
    if (text.find(':') == std::string_view::npos)
        return std::nullopt;
    const auto address = ParseIPAddress(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (!address)
        return std::nullopt;
    return ClassifyIPAddress(*address);
}

// The first octet of a dotted IPv4 text, -1 when it does not start so.
int firstOctet(std::string_view text)
{
    int value = 0;
    size_t i = 0;
    for (; i < text.size() && i < 4 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    if (i == 0 || i >= text.size() || text[i] != '.')
        return -1;
    return value;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

constexpr unsigned kFlagS = 1, kFlagA = 2, kFlagF = 4, kFlagR = 8, kFlagP = 16, kFlagU = 32;

FlagPattern patternOfBits(unsigned bits)
{
    switch (bits) {
    case 0:
        return FlagPattern::Null;
    case kFlagS:
        return FlagPattern::Syn;
    case kFlagF:
        return FlagPattern::Fin;
    case kFlagF | kFlagP | kFlagU:
        return FlagPattern::Xmas;
    case kFlagA:
        return FlagPattern::Ack;
    default:
        return FlagPattern::Other;
    }
}

constexpr int kFlagPatterns = 7;

// "YYYY-MM-DD" as a day number; 0 when it is none.
qint64 scanDayNumber(std::string_view text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return 0;
    int parts[3] = {0, 0, 0};
    const size_t at[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (size_t i = at[p]; i < at[p] + len[p]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return 0;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    const QDate date(parts[0], parts[1], parts[2]);
    return date.isValid() ? date.toJulianDay() : 0;
}

// "HH:MM:SS" as seconds of the day, -1 for a Null or unreadable time (such
// an entry has no place in a sequence of hits).
int scanSecondOfDay(std::string_view text)
{
    if (!text.data() || text.size() < 8 || text[2] != ':' || text[5] != ':')
        return -1;
    int v[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p)
        for (size_t i = size_t(p) * 3; i < size_t(p) * 3 + 2; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return -1;
            v[p] = v[p] * 10 + (text[i] - '0');
        }
    if (v[0] > 23 || v[1] > 59 || v[2] > 59)
        return -1;
    return v[0] * 3600 + v[1] * 60 + v[2];
}

QDateTime scanTime(qint64 t)
{
    return QDateTime(QDate::fromJulianDay(t / kSecondsPerDay), QTime(0, 0).addSecs(int(t % kSecondsPerDay)), Qt::UTC);
}

// Destinations are told apart by a 64-bit hash of their text (FNV-1a): no
// table of every address ever seen, and two of a user's addresses meet in
// one hash with a chance of about one in 10^15.
quint64 addressKey(std::string_view text)
{
    quint64 h = 1469598103934665603ull;
    for (const char c : text) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct ScanHitRecord {
    qint64 time = 0;
    int port = -1;               // -1: none
    quint64 destination = 0;
    FlagPattern flags = FlagPattern::NoFlags;
};

// What a slow episode keeps of the short episodes folded into it: each
// (port, destination) tried and how often. Folded hits are appended and
// merged now and then, so a source that keeps knocking on the same door
// costs one item, not one per hit.
struct SlowItem {
    int port = -1;
    quint64 destination = 0;
    long long hits = 0;
    auto operator<=>(const SlowItem&) const = default;
};

struct SlowEpisode {
    qint64 first = 0;
    qint64 last = 0;
    long long hits = 0;
    bool hadScan = false;        // one of its short episodes was a port scan or a sweep
    std::vector<SlowItem> items;
    size_t merged = 0;           // items.size() after the last merge
    std::array<long long, kFlagPatterns> flags{};

    // Ready for the next slow episode, keeping the room of a small one.
    void reset()
    {
        first = last = 0;
        hits = 0;
        hadScan = false;
        merged = 0;
        flags = {};
        if (items.capacity() > 1024)
            items = {};
        else
            items.clear();
    }

    void merge()
    {
        std::sort(items.begin(), items.end(), [](const SlowItem& a, const SlowItem& b) {
            return a.port != b.port ? a.port < b.port : a.destination < b.destination;
        });
        size_t out = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (out > 0 && items[out - 1].port == items[i].port && items[out - 1].destination == items[i].destination)
                items[out - 1].hits += items[i].hits;
            else
                items[out++] = items[i];
        }
        items.resize(out);
        merged = out;
    }
};

struct SourceTrack {
    IPSortKey sourceKey;
    qint64 last = 0;
    bool started = false;                 // has a hit been placed yet
    std::vector<ScanHitRecord> episode;   // the short episode in hand
    SlowEpisode slow;
};

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

QString mostCommonFlags(const std::array<long long, kFlagPatterns>& counts)
{
    int best = 0;
    // Hits that give no flags (index 0) have no say; ties go to the
    // pattern listed first.
    for (int p = 1; p < kFlagPatterns; ++p)
        if (counts[size_t(p)] > 0 && (best == 0 || counts[size_t(p)] > counts[size_t(best)]))
            best = p;
    return best == 0 ? QString() : FlagPatternName(FlagPattern(best));
}

// "Remote Desktop (RDP)" -> "Remote Desktop": the port number goes in the
// brackets of the sentence.
QString shortPortName(QString name)
{
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(')'))) {
        const qsizetype open = name.lastIndexOf(QStringLiteral(" ("));
        if (open > 0)
            name.truncate(open);
    }
    return name.trimmed();
}

class ScanCollector {
public:
    ScanCollector(const ScanRules& rules, const PortLookup& ports, std::vector<PortScan>& out)
        : m_rules(rules), m_ports(ports), m_out(out), m_smallest(std::min(rules.minPorts, rules.minHosts))
    {
    }

    // The short episode in hand is over.
    void endEpisode(const std::string& source, SourceTrack& track)
    {
        std::vector<ScanHitRecord>& hits = track.episode;
        if (hits.empty())
            return;
        SlowEpisode& slow = track.slow;
        slow.hits += qint64(hits.size());
        slow.last = hits.back().time;
        // Most episodes are a hit or two: too few for either rule.
        if (int(hits.size()) < m_smallest) {
            fold(slow, hits);
            return;
        }

        // Distinct (port, destination) pairs give the ports, and per port
        // the addresses it was tried on.
        m_pairs.clear();
        for (const ScanHitRecord& h : hits)
            m_pairs.emplace_back(h.port, h.destination);
        std::sort(m_pairs.begin(), m_pairs.end());
        m_pairs.erase(std::unique(m_pairs.begin(), m_pairs.end()), m_pairs.end());
        int ports = 0, widestPort = -1;
        size_t widest = 0;
        for (size_t i = 0; i < m_pairs.size();) {
            size_t j = i;
            while (j < m_pairs.size() && m_pairs[j].first == m_pairs[i].first)
                ++j;
            if (m_pairs[i].first >= 0) {
                ++ports;
                if (j - i > widest) {
                    widest = j - i;
                    widestPort = m_pairs[i].first;
                }
            }
            i = j;
        }
        ScanKind kind;
        if (ports >= m_rules.minPorts)
            kind = ScanKind::PortScan;
        else if (widestPort >= 0 && int(widest) >= m_rules.minHosts)
            kind = ScanKind::Sweep;
        else {
            fold(slow, hits);
            return;
        }
        // No slow scan can hold this episode any more.
        slow.hadScan = true;
        slow.items = {};
        slow.merged = 0;

        std::array<long long, kFlagPatterns> flags{};
        std::unordered_set<quint64> destinations;
        std::unordered_map<int, long long> portHits;
        for (const ScanHitRecord& h : hits) {
            ++flags[size_t(h.flags)];
            destinations.insert(h.destination);
            if (h.port >= 0)
                ++portHits[h.port];
        }
        PortScan scan;
        scan.kind = kind;
        scan.sourceKey = track.sourceKey;
        scan.first = scanTime(hits.front().time);
        scan.last = scanTime(hits.back().time);
        scan.hits = qint64(hits.size());
        scan.ports = ports;
        scan.addresses = int(destinations.size());
        scan.sweptPort = kind == ScanKind::Sweep ? widestPort : -1;
        record(source, scan, {portHits.begin(), portHits.end()}, flags);
        hits.clear();
    }

    // The slow episode in hand is over (its last short episode already is).
    void endSlowEpisode(const std::string& source, SourceTrack& track)
    {
        SlowEpisode& slow = track.slow;
        if (!slow.hadScan && !slow.items.empty()) {
            slow.merge();
            std::vector<std::pair<int, long long>> portHits;
            std::vector<quint64> destinations;
            for (const SlowItem& item : slow.items) {
                destinations.push_back(item.destination);
                if (item.port < 0)
                    continue;
                if (!portHits.empty() && portHits.back().first == item.port)
                    portHits.back().second += item.hits;
                else
                    portHits.emplace_back(item.port, item.hits);
            }
            if (int(portHits.size()) >= m_rules.slowMinPorts) {
                std::sort(destinations.begin(), destinations.end());
                PortScan scan;
                scan.kind = ScanKind::SlowScan;
                scan.sourceKey = track.sourceKey;
                scan.first = scanTime(slow.first);
                scan.last = scanTime(slow.last);
                scan.hits = slow.hits;
                scan.ports = int(portHits.size());
                scan.addresses = int(std::unique(destinations.begin(), destinations.end()) - destinations.begin());
                record(source, scan, std::move(portHits), slow.flags);
            }
        }
        slow.reset();
    }

private:
    void fold(SlowEpisode& slow, std::vector<ScanHitRecord>& hits)
    {
        if (!slow.hadScan) {
            for (const ScanHitRecord& h : hits) {
                slow.items.push_back(SlowItem{h.port, h.destination, 1});
                ++slow.flags[size_t(h.flags)];
            }
            if (slow.items.size() > 2 * slow.merged + 64)
                slow.merge();
        }
        hits.clear();
    }

    void record(const std::string& source, PortScan& scan, std::vector<std::pair<int, long long>> perPort,
                const std::array<long long, kFlagPatterns>& flags)
    {
        scan.source = QString::fromStdString(source);
        std::sort(perPort.begin(), perPort.end());
        bool dangerous = false;
        for (const auto& [port, count] : perPort) {
            const int group = m_ports(port).group;
            dangerous = dangerous || group == 2 || group == 5;
        }
        scan.level = ScanDangerLevel(scan.hits, dangerous);
        scan.flags = mostCommonFlags(flags);
        scan.explanation = ExplainScan(scan, perPort, m_ports);
        m_out.push_back(std::move(scan));
    }

    const ScanRules& m_rules;
    const PortLookup& m_ports;
    std::vector<PortScan>& m_out;
    const int m_smallest;
    std::vector<std::pair<int, quint64>> m_pairs;
};

// One entry of the day being read, placed once the day is complete.
struct DayHit {
    // The second of the day above, the entry's place in the day below: a
    // key no two hits share, so an unstable sort keeps entry order.
    quint64 order = 0;
    int port = -1;
    quint64 destination = 0;
    FlagPattern flags = FlagPattern::NoFlags;
    std::pair<const std::string, SourceTrack>* track = nullptr;
};

} // namespace

QString ScanKindWord(ScanKind kind)
{
    switch (kind) {
    case ScanKind::PortScan:
        return QStringLiteral("portscan");
    case ScanKind::Sweep:
        return QStringLiteral("sweep");
    case ScanKind::SlowScan:
        return QStringLiteral("slowscan");
    }
    return {};
}

QString ScanKindCaption(ScanKind kind)
{
    switch (kind) {
    case ScanKind::PortScan:
        return QStringLiteral("Port scan");
    case ScanKind::Sweep:
        return QStringLiteral("Address sweep");
    case ScanKind::SlowScan:
        return QStringLiteral("Slow scan");
    }
    return {};
}

FlagPattern FlagPatternOf(std::string_view transport)
{
    size_t at = 0;
    while (at < transport.size() && transport[at] == ' ')
        ++at;
    transport.remove_prefix(at);
    if (!startsWithWord(transport, "TCP") || (transport.size() > 3 && transport[3] != ' ' && transport[3] != '('))
        return FlagPattern::NoFlags;
    transport.remove_prefix(3);
    // The Windows firewall's form: "(flags:SA)", empty for a null packet.
    const size_t flagsAt = transport.find("flags:");
    if (flagsAt != std::string_view::npos) {
        unsigned bits = 0;
        for (size_t i = flagsAt + 6; i < transport.size() && transport[i] != ')' && transport[i] != ' '; ++i) {
            switch (transport[i] | 0x20) {
            case 's': bits |= kFlagS; break;
            case 'a': bits |= kFlagA; break;
            case 'f': bits |= kFlagF; break;
            case 'r': bits |= kFlagR; break;
            case 'p': bits |= kFlagP; break;
            case 'u': bits |= kFlagU; break;
            default: break;   // ECN bits say nothing of the scan
            }
        }
        return patternOfBits(bits);
    }
    // netfilter's form: the flag words after the protocol.
    unsigned bits = 0;
    bool given = false;
    while (!transport.empty()) {
        while (!transport.empty() && (transport.front() == ' ' || transport.front() == ','))
            transport.remove_prefix(1);
        size_t end = 0;
        while (end < transport.size() && transport[end] != ' ' && transport[end] != ',')
            ++end;
        const std::string_view word = transport.substr(0, end);
        transport.remove_prefix(end);
        if (word.empty())
            continue;
        struct Named { const char* word; unsigned bit; };
        static constexpr Named names[] = {{"SYN", kFlagS}, {"ACK", kFlagA}, {"FIN", kFlagF}, {"RST", kFlagR},
                                          {"PSH", kFlagP}, {"URG", kFlagU}, {"NULL", 0}};
        for (const Named& n : names)
            if (sameWord(word, n.word)) {
                bits |= n.bit;
                given = true;
            }
    }
    return given ? patternOfBits(bits) : FlagPattern::NoFlags;
}

QString FlagPatternName(FlagPattern pattern)
{
    switch (pattern) {
    case FlagPattern::NoFlags:
        return {};
    case FlagPattern::Syn:
        return QStringLiteral("SYN");
    case FlagPattern::Fin:
        return QStringLiteral("FIN");
    case FlagPattern::Null:
        return QStringLiteral("NULL");
    case FlagPattern::Xmas:
        return QStringLiteral("XMAS");
    case FlagPattern::Ack:
        return QStringLiteral("ACK");
    case FlagPattern::Other:
        return QStringLiteral("mixed");
    }
    return {};
}

bool IsNetworkNoise(std::string_view source, std::string_view destination, int destPort, std::string_view transport)
{
    switch (destPort) {
    case 67:     // DHCP
    case 68:
    case 137:    // NetBIOS name and datagram services
    case 138:
    case 1900:   // SSDP
    case 3702:   // WS-Discovery
    case 5353:   // mDNS
    case 5355:   // LLMNR
        return true;
    default:
        break;
    }
    while (!transport.empty() && transport.front() == ' ')
        transport.remove_prefix(1);
    if (startsWithWord(transport, "IGMP") && (transport.size() == 4 || transport[4] == ' '))
        return true;
    const int octet = firstOctet(destination);
    if (octet >= 224 && octet <= 239)
        return true;
    if (octet >= 0 && endsWith(destination, ".255"))
        return true;
    if (ipv6Scope(destination) == AddressScope::Multicast)
        return true;
    if (source == "0.0.0.0" || source.substr(0, 8) == "169.254.")
        return true;
    const auto sourceScope = ipv6Scope(source);
    return sourceScope == AddressScope::LinkLocal || sourceScope == AddressScope::Unspecified;
}

int ScanDangerLevel(long long hits, bool triedAttackOrTrojanPort)
{
    int level = hits >= 10000 ? 5 : hits >= 1500 ? 4 : hits >= 150 ? 3 : hits >= 15 ? 2 : 1;
    if (triedAttackOrTrojanPort)
        level = std::min(level + 1, 5);
    return level;
}

QString NoiseSummaryText(const NetworkNoise& noise)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString head = QStringLiteral("network noise: %1 %2 from %3 %4")
                             .arg(english.toString(noise.hits), noise.hits == 1 ? QStringLiteral("hit") : QStringLiteral("hits"),
                                  english.toString(noise.machines),
                                  noise.machines == 1 ? QStringLiteral("machine") : QStringLiteral("machines"));
    if (noise.outside <= 0)
        return head + QStringLiteral(" of your own network");
    if (noise.outside == noise.machines)
        return head + (noise.machines == 1 ? QStringLiteral(", outside your own network")
                                           : QStringLiteral(", all of them outside your own network"));
    return head + QStringLiteral(", %1 of them outside your own network").arg(english.toString(noise.outside));
}

QString DurationText(qint64 seconds)
{
    if (seconds < 120)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 7200)
        return QStringLiteral("%1 min").arg(seconds / 60);
    if (seconds < 2 * kSecondsPerDay) {
        const qint64 minutes = (seconds / 60) % 60;
        return minutes ? QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(minutes) : QStringLiteral("%1 h").arg(seconds / 3600);
    }
    return QStringLiteral("%1 days").arg(seconds / kSecondsPerDay);
}

QString ExplainScan(const PortScan& scan, const std::vector<std::pair<int, long long>>& hitsPerPort, const PortLookup& ports)
{
    const qint64 span = scan.first.secsTo(scan.last);
    const QString within = span == 0 ? QStringLiteral("within a second") : QStringLiteral("in ") + DurationText(span);
    const auto named = [&](int port) {
        const QString name = shortPortName(ports(port).name);
        return name.isEmpty() ? QStringLiteral("port %1").arg(port) : QStringLiteral("%1 (%2)").arg(name).arg(port);
    };
    if (scan.kind == ScanKind::Sweep)
        return QStringLiteral("Tried %1 on %2 of your addresses %3").arg(named(scan.sweptPort)).arg(scan.addresses).arg(within);

    QString text;
    if (scan.kind == ScanKind::SlowScan)
        text = scan.addresses > 1 ? QStringLiteral("Slowly tried %1 ports on %2 of your addresses over %3")
                                        .arg(scan.ports).arg(scan.addresses).arg(DurationText(span))
                                  : QStringLiteral("Slowly tried %1 of your ports over %2").arg(scan.ports).arg(DurationText(span));
    else
        text = scan.addresses > 1 ? QStringLiteral("Tried %1 ports on %2 of your addresses %3").arg(scan.ports).arg(scan.addresses).arg(within)
                                  : QStringLiteral("Tried %1 of your ports %2").arg(scan.ports).arg(within);

    // The ports worth naming: those of the Attack and Trojan groups first,
    // then DoS and Scan, then any other the port data knows; more hits
    // first, then the lower number.
    struct Candidate {
        int rank;
        long long hits;
        int port;
    };
    std::vector<Candidate> candidates;
    for (const auto& [port, count] : hitsPerPort) {
        const PortFacts facts = ports(port);
        if (shortPortName(facts.name).isEmpty())
            continue;
        const int rank = facts.group == 2 || facts.group == 5 ? 0 : facts.group == 3 || facts.group == 4 ? 1 : 2;
        candidates.push_back({rank, count, port});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.hits != b.hits)
            return a.hits > b.hits;
        return a.port < b.port;
    });
    if (candidates.size() >= 2)
        text += QStringLiteral(", among them %1 and %2").arg(named(candidates[0].port), named(candidates[1].port));
    else if (candidates.size() == 1)
        text += QStringLiteral(", among them %1").arg(named(candidates[0].port));
    return text;
}

bool LogCountsAreSampled(const QString& logLocation)
{
    QString name = logLocation.trimmed();
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(slash + 1);
    return name.startsWith(QLatin1String("ufw.log"), Qt::CaseInsensitive);
}

bool CountsAreSampled(const ScanResult& result, const QString& logLocation)
{
    return result.ufwEntries || LogCountsAreSampled(logLocation);
}

bool TableCountsAreSampled(SqliteDb& db, const QString& table, const QString& logLocation)
{
    if (LogCountsAreSampled(logLocation))
        return true;
    try {
        if (!FieldExists(db, table, QStringLiteral("Rule")))
            return false;
        Statement ufw = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE Rule LIKE '[UFW %' LIMIT 1").arg(QuoteIdentifier(table)));
        return ufw.step();
    } catch (const DbError&) {
        return false;
    }
}

QString SampledCountsText()
{
    return QStringLiteral("ufw logs only some of the packets it blocks (its logging is rate-limited): the counts are a sample, "
                          "the real ones are higher.");
}

void SortPortScans(std::vector<PortScan>& scans)
{
    std::stable_sort(scans.begin(), scans.end(), [](const PortScan& a, const PortScan& b) {
        if (a.level != b.level)
            return a.level > b.level;
        if (a.hits != b.hits)
            return a.hits > b.hits;
        if (a.first != b.first)
            return a.first < b.first;
        if (a.sourceKey != b.sourceKey)
            return a.sourceKey < b.sourceKey;
        if (a.source != b.source)
            return a.source < b.source;
        return int(a.kind) < int(b.kind);
    });
}

ScanResult FindPortScans(SqliteDb& db, const ScanRequest& request, const ScanProgress& progress)
{
    ScanResult result;
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to)
        return result;
    const QString table = QuoteIdentifier(request.table);
    const ScanRules& rules = request.rules;

    // Port data and friendly tags once, instead of a join per entry. A port
    // listed twice keeps its first row.
    std::unordered_map<int, PortFacts> portFacts;
    {
        Statement ports = db.prepare(QStringLiteral("SELECT Port, Type, Colour FROM Ports WHERE Port IS NOT NULL ORDER BY ID"));
        while (ports.step())
            portFacts.try_emplace(int(ports.columnInt(0)), PortFacts{ports.columnText(1), ports.isNull(2) ? 0 : int(ports.columnInt(2))});
    }
    const PortLookup lookup = [&portFacts](int port) {
        const auto it = portFacts.find(port);
        return it == portFacts.end() ? PortFacts{} : it->second;
    };
    std::unordered_set<std::string, StringHash, std::equal_to<>> friendly;
    if (request.friendly == FriendlySources::LeaveOut) {
        Statement tags = db.prepare(QStringLiteral("SELECT IPAddress FROM IPLookup WHERE Friendly <> 0 AND IPAddress IS NOT NULL"));
        while (tags.step())
            friendly.emplace(ColumnTextView(tags, 0));
    }

    const QString from = request.from.toString(Qt::ISODate), to = request.to.toString(Qt::ISODate);
    qint64 firstDay = 0, lastDay = 0;
    {
        Statement span = db.prepare(QStringLiteral("SELECT MIN(Date), MAX(Date) FROM %1 WHERE Date >= ?1 AND Date <= ?2").arg(table));
        span.bind(1, from);
        span.bind(2, to);
        if (span.step()) {
            firstDay = scanDayNumber(ColumnTextView(span, 0));
            lastDay = scanDayNumber(ColumnTextView(span, 1));
        }
    }
    if (firstDay == 0)
        return result;
    const qint64 totalDays = lastDay - firstDay + 1;

    // The date index gives the days in order, and within a day the order
    // the entries were stored in, which an import makes the log's order. A
    // day is gathered in compact form and sorted by time (a stable sort, so
    // equal times keep entry order); when it already is in order, as a
    // real log's day is, the sort is a single look.
    const QString entriesSql = QStringLiteral("SELECT Date, Time, Source, Destination, DestPort, Transport, SourceDouble, %2 FROM %1 "
                                              "WHERE Date >= ?1 AND Date <= ?2 AND Type = 'FWIN' ORDER BY Date");
    Statement entries = [&] {
        // A table the start-up has not yet given its Rule field reads as if
        // no entry named one.
        try {
            return db.prepare(entriesSql.arg(table, QStringLiteral("Rule")));
        } catch (const DbError&) {
            return db.prepare(entriesSql.arg(table, QStringLiteral("NULL")));
        }
    }();
    entries.bind(1, from);
    entries.bind(2, to);

    std::unordered_map<std::string, SourceTrack, StringHash, std::equal_to<>> tracks;
    // The noisy senders by the hash of their text, as destinations are:
    // a few bytes each, classed once when first heard.
    std::unordered_set<quint64> noiseSources;
    ScanCollector collector(rules, lookup, result.scans);
    std::vector<DayHit> dayHits;
    using TrackNode = decltype(tracks)::node_type;
    constexpr size_t kSpareTracks = 1024;
    std::vector<TrackNode> spare;
    qint64 day = 0;

    // Places the day's hits, then finishes and drops the sources not heard
    // for longer than the slow gap: memory holds the sources of the day and
    // of the slow gap before it, not the table.
    const auto placeDay = [&] {
        const auto earlier = [](const DayHit& a, const DayHit& b) { return a.order < b.order; };
        if (!std::is_sorted(dayHits.begin(), dayHits.end(), earlier))
            std::sort(dayHits.begin(), dayHits.end(), earlier);
        for (const DayHit& hit : dayHits) {
            const qint64 now = day * kSecondsPerDay + qint64(hit.order >> 32);
            const std::string& source = hit.track->first;
            SourceTrack& track = hit.track->second;
            if (!track.started) {
                track.started = true;
                track.slow.first = now;
            } else {
                const qint64 gap = now - track.last;
                if (gap > rules.gapSeconds)
                    collector.endEpisode(source, track);
                if (gap > rules.slowGapSeconds) {
                    collector.endSlowEpisode(source, track);
                    track.slow.first = now;
                }
            }
            track.last = now;
            track.episode.push_back(ScanHitRecord{now, hit.port, hit.destination, hit.flags});
        }
        dayHits.clear();
        const qint64 endOfDay = (day + 1) * kSecondsPerDay;
        for (auto it = tracks.begin(); it != tracks.end();) {
            SourceTrack& track = it->second;
            if (endOfDay - track.last > rules.slowGapSeconds + 1) {
                collector.endEpisode(it->first, track);
                collector.endSlowEpisode(it->first, track);
                const auto next = std::next(it);
                // A few finished sources are kept aside, their storage
                // ready for the next new source: most sources come and go,
                // and their allocations were a tenth of the run.
                if (spare.size() < kSpareTracks)
                    spare.push_back(tracks.extract(it));
                else
                    tracks.erase(it);
                it = next;
                continue;
            }
            if (endOfDay - track.last > rules.gapSeconds + 1)
                collector.endEpisode(it->first, track);
            ++it;
        }
    };

    std::string lastDate;
    qint64 rows = 0;
    while (entries.step()) {
        const std::string_view dateText = ColumnTextView(entries, 0);
        if (dateText != lastDate) {
            placeDay();
            lastDate.assign(dateText.data() ? dateText : std::string_view());
            day = scanDayNumber(dateText);
            if (progress && day && !progress(day - firstDay, totalDays)) {
                result.stopped = true;
                break;
            }
        }
        const int second = scanSecondOfDay(ColumnTextView(entries, 1));
        const std::string_view source = ColumnTextView(entries, 2);
        // An entry without a readable date or time has no place in a
        // sequence; one without a source belongs to nobody's episode.
        if (day == 0 || second < 0 || source.empty())
            continue;
        const std::string_view destination = ColumnTextView(entries, 3);
        const int port = entries.isNull(4) ? -1 : int(entries.columnInt(4));
        const std::string_view transport = ColumnTextView(entries, 5);
        if (!result.ufwEntries) {
            // ufw's prefixes: "[UFW BLOCK]", "[UFW LIMIT BLOCK]".
            const std::string_view rule = ColumnTextView(entries, 7);
            result.ufwEntries = rule.data() && rule.find("UFW ") != std::string_view::npos;
        }
        if (IsNetworkNoise(source, destination, port, transport)) {
            ++result.noise.hits;
            if (noiseSources.insert(addressKey(source)).second) {
                const auto address = ParseIPAddress(QString::fromUtf8(source.data(), qsizetype(source.size())));
                if (!address || ClassifyIPAddress(*address) == AddressScope::Public)
                    ++result.noise.outside;
            }
            continue;
        }
        if (!friendly.empty() && friendly.count(source))
            continue;
        auto it = tracks.find(source);
        if (it == tracks.end()) {
            if (spare.empty()) {
                it = tracks.try_emplace(std::string(source)).first;
            } else {
                TrackNode node = std::move(spare.back());
                spare.pop_back();
                node.key().assign(source);
                SourceTrack& track = node.mapped();
                track.last = 0;
                track.started = false;
                track.episode.clear();
                // SlowEpisode was reset when it ended; its vector keeps room.
                it = tracks.insert(std::move(node)).position;
            }
            it->second.sourceKey = AddressKeyOfColumn(entries, 6);
        }
        dayHits.push_back(DayHit{quint64(second) << 32 | quint64(dayHits.size()), port, addressKey(destination), FlagPatternOf(transport), &*it});
        if (progress && (++rows & 0xFFFF) == 0 && !progress(day - firstDay, totalDays)) {
            result.stopped = true;
            break;
        }
    }
    result.noise.machines = qint64(noiseSources.size());
    if (!result.stopped) {
        placeDay();
        // The date index can end the read early with no error.
        ConfirmWholeRead(db, QStringLiteral("Port Scans"), request.table, table,
                         QStringLiteral("Date >= ?1 AND Date <= ?2 AND Type = 'FWIN'"), [&](Statement& st) {
                             st.bind(1, from);
                             st.bind(2, to);
                         });
        // Every episode still open ends with the period.
        for (auto& [source, track] : tracks) {
            collector.endEpisode(source, track);
            collector.endSlowEpisode(source, track);
        }
        if (progress)
            progress(totalDays, totalDays);
    }
    SortPortScans(result.scans);
    return result;
}

} // namespace kestrel
