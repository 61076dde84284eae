/*
 * Builds a random firewall log together with the answers a scan finder should give for it, and
 * writes such rows into SQLite. The episode builders choose ports, addresses and times; plant()
 * turns them into rows and, for a real scan, an expected result, while noise() writes rows and
 * counts them. All random choices come from one seeded generator, so adding or moving a draw
 * changes what is drawn after it. The rows stay in the order of writing until the final shuffle.
 */
#include "support/scan_log.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <random>
#include <set>

namespace kestrel::test {

namespace {

// Times are handled as seconds since midnight of this day: 3 * kDay - 10 becomes 2026-03-03
// 23:59:50.
const QDate kFirstDay(2026, 3, 1);
constexpr int kDay = 86400;

class ScanLogWriter {
public:
    ScanLogWriter(const ScanRules& rules, unsigned seed) : m_rules(rules), m_rng(seed) {}

    // Both bounds can be drawn.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

    static QString stamp(int t)
    {
        return kFirstDay.addDays(t / kDay).toString(Qt::ISODate) + QLatin1Char(' ')
            + QTime(0, 0).addSecs(t % kDay).toString(QStringLiteral("HH:mm:ss"));
    }

    // Writes the row and nothing more: neither the planted scans nor the noise counts change.
    void add(const QString& type, int t, const QString& source, const QString& destination, int port, const QString& transport)
    {
        ScanLogRow row;
        row.type = type;
        row.date = kFirstDay.addDays(t / kDay).toString(Qt::ISODate);
        row.time = QTime(0, 0).addSecs(t % kDay).toString(QStringLiteral("HH:mm:ss"));
        row.source = source;
        row.destination = destination;
        row.destPort = port;
        row.transport = transport;
        log.rows.push_back(row);
    }

    // Keeps the expected noise totals in step with the rows. Noise written with add() alone would
    // be missing from them. The set counts a source once, however many rows it has.
    void noise(int t, const QString& source, const QString& destination, int port, const QString& transport = QStringLiteral("UDP"))
    {
        add(QStringLiteral("FWIN"), t, source, destination, port, transport);
        ++log.noise.hits;
        m_noiseSources.insert(source);
    }

    // Distinct ports no noise rule touches.
    std::vector<int> distinctPorts(int count)
    {
        // Ports of the home network chatter. A planted hit on one of them could be taken for
        // noise, and the expected counts would no longer hold.
        static const std::set<int> noisy = {67, 68, 137, 138, 1900, 3702, 5353, 5355};
        std::vector<int> pool;
        for (const ScanTestPort& p : ScanTestPorts())
            pool.push_back(p.port);
        std::set<int> chosen;
        std::vector<int> ports;
        while (int(ports.size()) < count) {
            // About one draw in four takes a port from the test table, the others any port from 1
            // to 20000. A noisy or already chosen port is drawn again, so `count` must stay well
            // below the number of ports there are.
            const int port = uniform(0, 3) == 0 ? pool[size_t(uniform(0, int(pool.size()) - 1))] : uniform(1, 20000);
            if (noisy.count(port) || !chosen.insert(port).second)
                continue;
            ports.push_back(port);
        }
        return ports;
    }

    // The user's addresses: IPv4, or IPv6 while m_v6 is set.
    QString ownAddress(int i) const
    {
        // The IPv6 suffix is hexadecimal, the IPv4 one decimal: i = 14 gives 2001:db8:1::10 or
        // 192.168.1.16.
        return m_v6 ? QStringLiteral("2001:db8:1::%1").arg(2 + i, 0, 16) : QStringLiteral("192.168.1.%1").arg(2 + i);
    }

    // Hits of `source` at the given times, each on its port and address;
    // the planted scan they make, when `kind` says there is one.
    void plant(std::optional<ScanKind> kind, const QString& source, const std::vector<int>& times, const std::vector<int>& ports,
               const std::vector<QString>& destinations, const QString& transport)
    {
        // `ports` and `destinations` must be at least as long as `times`, as they are read by the
        // same index.
        for (size_t i = 0; i < times.size(); ++i)
            add(QStringLiteral("FWIN"), times[i], source, destinations[i], ports[i], transport);
        // Without a kind the rows stay in the log but nothing is expected of them, so a finder
        // that reports this source is wrong.
        if (!kind)
            return;
        PlantedScan scan;
        scan.kind = *kind;
        scan.source = source;
        // Relies on `times` being in ascending order and not empty; times() gives both.
        scan.first = stamp(times.front());
        scan.last = stamp(times.back());
        scan.hits = qint64(times.size());
        // Repeated ports and addresses count once here, while `hits` counts every row. Ports 22,
        // 80, 22 make 3 hits on 2 ports.
        scan.ports = int(std::set<int>(ports.begin(), ports.end()).size());
        scan.addresses = int(QSet<QString>(destinations.begin(), destinations.end()).size());
        // Holds the ports in the order of the hits, repeats included.
        scan.portsTried.assign(ports.begin(), ports.end());
        log.planted.push_back(scan);
    }

    // Times from `start`, each within `low`..`high` seconds of the one before.
    std::vector<int> times(int start, size_t count, int low, int high)
    {
        // The start itself is the first time, so even a count of 0 gives one entry.
        std::vector<int> t{start};
        while (t.size() < count)
            t.push_back(t.back() + uniform(low, high));
        return t;
    }

    // A fast episode trying `distinct` ports (each at least once) with
    // `extra` repeated hits, on `addresses` of the user's addresses.
    void fastPorts(std::optional<ScanKind> kind, const QString& source, int start, int distinct, int extra, int addresses,
                   const QString& transport)
    {
        // The distinct ports come first and the repeats are picked from among them, so `extra`
        // raises the hits but not the number of ports.
        std::vector<int> ports = distinctPorts(distinct);
        for (int i = 0; i < extra; ++i)
            ports.push_back(ports[size_t(uniform(0, distinct - 1))]);
        // Mixes the repeats in with the first tries. Times are made separately, so they still
        // ascend.
        std::shuffle(ports.begin(), ports.end(), m_rng);
        std::vector<QString> destinations;
        // The first hits take the addresses in turn, so each one is surely used when there are at
        // least that many hits. With 2 addresses, hits 0 and 1 go to .2 and .3, and later hits to
        // either.
        for (size_t i = 0; i < ports.size(); ++i)
            destinations.push_back(ownAddress(i < size_t(addresses) ? int(i) : uniform(0, addresses - 1)));
        // No gap exceeds gapSeconds, which keeps the hits in one fast episode.
        plant(kind, source, times(start, ports.size(), 0, m_rules.gapSeconds), ports, destinations, transport);
    }

    void sweep(std::optional<ScanKind> kind, const QString& source, int start, int addresses)
    {
        // One port for the whole sweep, so only the number of addresses can make it a scan.
        const int port = distinctPorts(1).front();
        std::vector<int> ports;
        std::vector<QString> destinations;
        for (int i = 0; i < addresses; ++i) {
            ports.push_back(port);
            destinations.push_back(ownAddress(i));
        }
        // Some addresses tried twice.
        for (int i = 0, n = uniform(0, addresses / 2); i < n; ++i) {
            ports.push_back(port);
            destinations.push_back(ownAddress(uniform(0, addresses - 1)));
        }
        // Repeats come after all the first tries and add hits, not addresses: 10 addresses give 10
        // to 15 hits.
        plant(kind, source, times(start, ports.size(), 0, m_rules.gapSeconds), ports, destinations, QStringLiteral("TCP SYN"));
    }

    // Every hit its own short episode: the gaps lie between the two rules'.
    void slow(std::optional<ScanKind> kind, const QString& source, int start, int distinct, int extra)
    {
        std::vector<int> ports = distinctPorts(distinct);
        for (int i = 0; i < extra; ++i)
            ports.push_back(ports[size_t(uniform(0, distinct - 1))]);
        std::shuffle(ports.begin(), ports.end(), m_rng);
        // All hits go to a single address, so the distinct ports alone decide the result.
        const std::vector<QString> destinations(ports.size(), ownAddress(0));
        plant(kind, source, times(start, ports.size(), m_rules.gapSeconds + 1, m_rules.slowGapSeconds), ports, destinations,
              QStringLiteral("TCP (flags:S)"));
    }

    // The latest start is 2026-03-07 00:00:00, which leaves the last day of the week for the
    // episode to run on.
    int anyTime() { return uniform(0, 6 * kDay); }

    // The time of the latest hit written for `source`.
    int lastTimeOf(const QString& source) const
    {
        // Turns the date and time texts of the rows back into seconds. A source with no rows gives
        // 0, so its earlier episode must be written before this is asked.
        int last = 0;
        for (const ScanLogRow& row : log.rows)
            if (row.source == source)
                last = std::max(last, int(kFirstDay.daysTo(QDate::fromString(row.date, Qt::ISODate))) * kDay
                                          + QTime::fromString(row.time, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 1000);
        return last;
    }

    void write()
    {
        const ScanRules& r = m_rules;
        // Six scans share these five, so the last one (i = 5) uses TCP SYN again.
        const char* transports[] = {"TCP SYN", "TCP FIN", "TCP (flags:S)", "UDP", "TCP FIN PSH URG"};
        for (int i = 0; i < 6; ++i)
            fastPorts(ScanKind::PortScan, QStringLiteral("203.0.113.%1").arg(10 + i), anyTime(), r.minPorts + uniform(0, 20),
                      uniform(0, 10), uniform(1, 2), QLatin1String(transports[i % 5]));
        // One across midnight.
        fastPorts(ScanKind::PortScan, QStringLiteral("203.0.113.99"), 3 * kDay - 10, r.minPorts + 5, 3, 1, QStringLiteral("TCP SYN"));
        // Over IPv6.
        m_v6 = true;
        // Only the user's addresses follow m_v6; the source is given in full, and both ends must
        // be of the same family.
        fastPorts(ScanKind::PortScan, QStringLiteral("2001:db8:5::7"), anyTime(), r.minPorts + 3, 2, 1, QStringLiteral("TCP SYN"));
        sweep(ScanKind::Sweep, QStringLiteral("2001:db8:5::8"), anyTime(), r.minHosts + 2);
        // Must be cleared here, or the IPv4 sources below would hit IPv6 addresses.
        m_v6 = false;
        for (int i = 0; i < 5; ++i)
            sweep(ScanKind::Sweep, QStringLiteral("198.51.100.%1").arg(10 + i), anyTime(), r.minHosts + uniform(0, 15));
        for (int i = 0; i < 4; ++i)
            slow(ScanKind::SlowScan, QStringLiteral("192.0.2.%1").arg(10 + i), uniform(0, 4 * kDay), r.slowMinPorts + uniform(0, 4),
                 uniform(0, 3));
        // One source slow-scanning twice, the two apart by more than the slow gap.
        slow(ScanKind::SlowScan, QStringLiteral("192.0.2.77"), kDay, r.slowMinPorts, 1);
        // Starts at least slowGapSeconds + 1 after the last hit of the first scan, so two separate
        // results are expected for this source.
        slow(ScanKind::SlowScan, QStringLiteral("192.0.2.77"), lastTimeOf(QStringLiteral("192.0.2.77")) + r.slowGapSeconds + 1 + uniform(0, 100),
             r.slowMinPorts + 1, 0);

        // Near misses: one short of each rule.
        fastPorts(std::nullopt, QStringLiteral("45.33.2.1"), anyTime(), r.slowMinPorts - 1, 4, 1, QStringLiteral("TCP SYN"));
        // The repeats in sweep() go to addresses already tried, so the count stays one short.
        sweep(std::nullopt, QStringLiteral("45.33.2.2"), anyTime(), r.minHosts - 1);
        slow(std::nullopt, QStringLiteral("45.33.2.3"), anyTime(), r.slowMinPorts - 1, 2);
        // Two slow halves too far apart to make one.
        slow(std::nullopt, QStringLiteral("45.33.2.4"), kDay, r.slowMinPorts - 1, 0);
        // Joined, the halves could have enough ports for a slow scan; one second beyond the slow
        // gap keeps them apart.
        slow(std::nullopt, QStringLiteral("45.33.2.4"), lastTimeOf(QStringLiteral("45.33.2.4")) + r.slowGapSeconds + 1, r.slowMinPorts - 1, 0);
        // A source hammering one port of one address.
        {
            // 80 hits close together, but with one port and one address, so a finder that counts
            // hits instead of ports would fail here.
            const std::vector<int> t = times(anyTime(), 80, 0, r.gapSeconds);
            plant(std::nullopt, QStringLiteral("45.33.1.1"), t, std::vector<int>(t.size(), 80), std::vector<QString>(t.size(), ownAddress(0)),
                  QStringLiteral("TCP SYN"));
        }
        // Single hits from many sources, a source's few hits far apart.
        for (int i = 0; i < 300; ++i) {
            const QString source = QStringLiteral("100.64.%1.%2").arg(i / 250).arg(i % 250 + 1);
            int t = anyTime() / 4;
            for (int n = uniform(1, 3); n > 0; --n, t += r.slowGapSeconds + uniform(1, 20000))
                add(QStringLiteral("FWIN"), t, source, ownAddress(uniform(0, 3)), distinctPorts(1).front(), QStringLiteral("TCP SYN"));
        }
        // An outgoing "scan" and programs: never counted.
        for (int i = 0, t = anyTime(); i < 40; ++i, ++t)
            add(QStringLiteral("FWOUT"), t, ownAddress(0), QStringLiteral("8.8.8.8"), 1000 + i, QStringLiteral("TCP SYN"));
        // Written with add(), like the outgoing rows, so they are not in the noise totals either.
        for (int i = 0, t = anyTime(); i < 20; ++i, ++t)
            add(QStringLiteral("PE"), t, QStringLiteral("C:\\probe.exe"), QStringLiteral("8.8.4.4"), 2000 + i, QStringLiteral(" "));

        // The home network.
        for (int i = 0; i < 200; ++i) {
            const int t = anyTime();
            // Nine machines against eight kinds of chatter: 8 and 9 share no factor, so each
            // machine meets each kind within 72 rows.
            const QString machine = QStringLiteral("192.168.1.%1").arg(100 + i % 9);
            switch (i % 8) {
            case 0: noise(t, machine, QStringLiteral("192.168.1.255"), 137 + i % 2); break;
            case 1: noise(t, machine, QStringLiteral("224.0.0.251"), 5353); break;
            case 2: noise(t, machine, QStringLiteral("239.255.255.250"), 1900); break;
            case 3: noise(t, QStringLiteral("0.0.0.0"), QStringLiteral("255.255.255.255"), 67); break;
            // No port: WriteScanLog() stores the -1 as NULL.
            case 4: noise(t, machine, QStringLiteral("224.0.0.1"), -1, QStringLiteral("IGMP")); break;
            case 5: noise(t, QStringLiteral("fe80::1c2d:3e4f:5a6b:7c8d"), QStringLiteral("ff02::fb"), 5353); break;
            case 6: noise(t, machine, QStringLiteral("ff02::1:3"), 5355); break;
            // The destination is an ordinary host here, not a broadcast or multicast address, so
            // it does not mark the row as chatter.
            default: noise(t, machine, ownAddress(0), 3702); break;
            }
        }
        // Link-local and multicast noise that would look like scans.
        for (int i = 0, t = anyTime(); i < 3 * r.minPorts; ++i, ++t)
            noise(t, QStringLiteral("169.254.10.20"), ownAddress(0), 2000 + i, QStringLiteral("TCP SYN"));
        // One new port each second, three times minPorts in all: only the link-local addresses
        // keep this from being a port scan.
        for (int i = 0, t = anyTime(); i < 3 * r.minPorts; ++i, ++t)
            noise(t, QStringLiteral("fe80::2"), QStringLiteral("fe80::1"), 3000 + i, QStringLiteral("TCP SYN"));
        // The sender is an ordinary private address this time, so the multicast destination is
        // what marks the noise.
        for (int i = 0, t = anyTime(); i < 3 * r.minPorts; ++i, ++t)
            noise(t, QStringLiteral("192.168.1.50"), QStringLiteral("224.0.0.22"), 4000 + i);
        log.noise.machines = m_noiseSources.size();
        // Takes away the order of writing, so a finder has to sort the hits itself or through its
        // query.
        std::shuffle(log.rows.begin(), log.rows.end(), m_rng);
    }

    ScanLog log;

private:
    // A reference, so the rules must outlive the writer.
    const ScanRules& m_rules;
    std::mt19937 m_rng;
    QSet<QString> m_noiseSources;
    bool m_v6 = false;
};

} // namespace

ScanLog PlantedScanLog(const ScanRules& rules, unsigned seed)
{
    ScanLogWriter writer(rules, seed);
    writer.write();
    return writer.log;
}

void WriteScanLog(SqliteDb& db, const std::vector<ScanLogRow>& rows, const QString& table)
{
    Transaction transaction(db);
    // A table name cannot be a bound parameter, so it goes into the text. The seven placeholders
    // are bound by position, and GMT, SourcePort and the two Double columns are the same in every
    // row.
    Statement insert = db.prepare(QStringLiteral("INSERT INTO \"%1\" (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, "
                                                 "Destination, DestPort, DestDouble, Transport) VALUES (?,?,?,' GMT',?,40000,0,?,?,0,?)")
                                      .arg(table));
    for (const ScanLogRow& r : rows) {
        insert.bind(1, r.type);
        insert.bind(2, r.date);
        insert.bind(3, r.time);
        insert.bind(4, r.source);
        insert.bind(5, r.destination);
        // Binds NULL explicitly, so the port of the row before cannot remain in the reused
        // statement.
        if (r.destPort >= 0)
            insert.bind(6, qint64(r.destPort));
        else
            insert.bindNull(6);
        insert.bind(7, r.transport);
        insert.run();
    }
    transaction.commit();
}

const std::vector<ScanTestPort>& ScanTestPorts()
{
    // distinctPorts() draws from this table too. 27374 and 31337 lie above its random range and
    // can come only from here; a port added here must not be one it rejects as noisy unless that
    // is meant.
    static const std::vector<ScanTestPort> ports = {
        {21, "FTP", 1},          {22, "SSH", 4},     {23, "Telnet", 2},       {80, "HTTP", 1},
        {135, "DCOM (RPC)", 2},  {445, "Microsoft-DS", 2}, {1433, "Microsoft SQL Server", 2},
        {3389, "Remote Desktop (RDP)", 4}, {5900, "VNC", 4}, {8080, "HTTP proxy", 1},
        {12345, "NetBus", 5},    {27374, "SubSeven", 5},     {31337, "Back Orifice", 5},
    };
    return ports;
}

} // namespace kestrel::test
