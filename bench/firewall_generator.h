#pragma once

// Writes the logs of the firewalls Linux and Windows bring, as they are met
// in the wild, for benchmarks and for tests that read a large log:
//
// - a kernel log (ufw.log, kern.log, syslog): ufw's BLOCK, ALLOW and AUDIT
//   lines, firewalld's and plain iptables/nftables prefixes, incoming,
//   outgoing and forwarded packets, TCP with its flags, UDP, ICMP with the
//   packet it answers, ICMPv6 and other IPv6, IGMP with its IP options,
//   rsyslog's "message repeated N times", the rest of the kernel's
//   messages, and a share of broken firewall lines (cut at the front, an
//   address that is none);
// - Windows Firewall's pfirewall.log: its header (with or without the pid
//   column), DROP, ALLOW, OPEN and CLOSE rows in and out, ICMP, IPv6,
//   INFO-EVENTS-LOST rows and a share of broken rows.
//
// A fixed seed gives the same file on every run, and the generator counts
// what a correct reader must make of it.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrel::bench {

struct FirewallLogOptions {
    std::uint64_t seed = 20240209;
    long long lines = 1000000;        // lines written, not counting a header
    int problemPerMille = 5;          // broken firewall lines
    int noisePerMille = 40;           // kernel messages that are not the firewall's (netfilter)
    int ipv6PerMille = 150;           // packets with IPv6 addresses
    int repeatPerMille = 10;          // rsyslog repeats of the line before (netfilter)
    enum class Stamps { Classic, Rfc3339 };
    Stamps stamps = Stamps::Classic;  // netfilter: "Feb  9 10:01:02" or "2024-02-09T10:01:02.123456+01:00"
    bool pid = true;                  // pfirewall: the newer layout with a pid column
};

struct FirewallLogCounts {
    long long entries = 0;            // entries a reader must store
    long long problems = 0;           // lines a reader must set aside
    long long passedOver = 0;         // lines a reader must pass over (noise, ufw AUDIT)
    long long eventsLost = 0;         // pfirewall: events its INFO-EVENTS-LOST rows report
    long long bytes = 0;
};

class FirewallLogWriter {
public:
    explicit FirewallLogWriter(FirewallLogOptions options)
        : m_o(options)
        , m_state(options.seed)
    {
    }

    const FirewallLogCounts& counts() const { return m_counts; }

protected:
    // splitmix64: the same sequence with every compiler.
    std::uint64_t nextRandom()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return unsigned(nextRandom() % n); }
    bool perMille(int share) { return below(1000) < unsigned(share); }
    template <std::size_t N>
    const char* pick(const char* const (&items)[N]) { return items[below(N)]; }

    void put(const std::string& line)
    {
        m_buffer += line;
        m_buffer += m_lineEnd;
        if (m_buffer.size() > (1u << 20))
            flush();
    }
    void flush()
    {
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size())
            m_ok = false;
        m_counts.bytes += (long long)m_buffer.size();
        m_buffer.clear();
    }

    // The clock of the log: a few packets a second, from the 20th of
    // January 2024 on, across the turn of days and months.
    void tick()
    {
        m_second += below(4);
        while (m_second >= 86400) {
            m_second -= 86400;
            if (++m_day > daysIn(m_month)) {
                m_day = 1;
                m_month = m_month % 12 + 1;
                if (m_month == 1)
                    ++m_year;
            }
        }
    }
    int daysIn(int month) const
    {
        static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        return month == 2 && m_year % 4 != 0 ? 28 : days[month - 1];
    }
    std::string two(int n) const { return std::string{char('0' + n / 10), char('0' + n % 10)}; }
    std::string clock() const { return two(m_second / 3600) + ":" + two(m_second / 60 % 60) + ":" + two(m_second % 60); }
    std::string isoDate() const { return std::to_string(m_year) + "-" + two(m_month) + "-" + two(m_day); }

    std::string remoteV4()
    {
        static const char* const nets[] = {"203.0.113.", "198.51.100.", "192.0.2.", "45.155.205.", "185.220.101.", "89.248.165."};
        return std::string(pick(nets)) + std::to_string(1 + below(254));
    }
    std::string localV4() { return "192.168.1." + std::to_string(2 + below(30)); }
    // IPv6 written as logs write it: the kernel long and zero-padded, Windows short.
    std::string remoteV6(bool padded)
    {
        const unsigned host = 1 + below(0xfff);
        char text[64];
        if (padded)
            std::snprintf(text, sizeof text, "2001:0db8:%04x:0000:0000:0000:0000:%04x", below(0x100), host);
        else
            std::snprintf(text, sizeof text, "2001:db8:%x::%x", below(0x100), host);
        return text;
    }
    std::string localV6(bool padded)
    {
        return padded ? "fe80:0000:0000:0000:0213:46ff:fe3a:4136" : "fe80::213:46ff:fe3a:4136";
    }
    int remotePort() { return 1024 + int(below(64000)); }
    int servicePort()
    {
        static const int ports[] = {22, 23, 25, 53, 80, 135, 137, 138, 139, 443, 445, 1433, 3389, 5060, 5353, 8080};
        return ports[below(sizeof ports / sizeof ports[0])];
    }

    FirewallLogOptions m_o;
    FirewallLogCounts m_counts;
    std::FILE* m_out = nullptr;
    const char* m_lineEnd = "\n";
    std::string m_buffer;
    bool m_ok = true;
    int m_year = 2024, m_month = 1, m_day = 20, m_second = 8 * 3600;

private:
    std::uint64_t m_state;
};

// A kernel log with the firewall's lines among the kernel's others.
class NetfilterLogGenerator : public FirewallLogWriter {
public:
    using FirewallLogWriter::FirewallLogWriter;

    bool write(std::FILE* out)
    {
        m_out = out;
        m_lineEnd = "\n";
        std::string last;
        for (long long i = 0; i < m_o.lines; ++i) {
            tick();
            if (perMille(m_o.noisePerMille)) {
                put(wrap(noise()));
                ++m_counts.passedOver;
            } else if (perMille(m_o.problemPerMille)) {
                put(broken());
                ++m_counts.problems;
            } else if (!last.empty() && perMille(m_o.repeatPerMille)) {
                const int times = 2 + int(below(8));
                put(wrap("message repeated " + std::to_string(times) + " times: [ " + last + "]"));
                m_counts.entries += times;
            } else if (perMille(30)) {
                // ufw writes an AUDIT copy of a decision it also logs.
                put(wrap("[UFW AUDIT] " + packet(true)));
                ++m_counts.passedOver;
            } else {
                last = prefix() + packet(false);
                put(wrap(last));
                ++m_counts.entries;
            }
        }
        flush();
        return m_ok;
    }

private:
    std::string stamp()
    {
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (m_o.stamps == FirewallLogOptions::Stamps::Rfc3339) {
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, "%06u", below(1000000));
            return isoDate() + "T" + clock() + "." + fraction + "+01:00";
        }
        const std::string day = m_day < 10 ? " " + std::to_string(m_day) : std::to_string(m_day);
        return std::string(months[m_month - 1]) + " " + day + " " + clock();
    }
    std::string uptime()
    {
        char text[32];
        std::snprintf(text, sizeof text, "[%5u.%06u] ", 100 + below(900000), below(1000000));
        return text;
    }
    std::string wrap(const std::string& message) { return stamp() + " myhost kernel: " + (perMille(700) ? uptime() : "") + message; }

    std::string noise()
    {
        static const char* const messages[] = {
            "usb 1-1: new high-speed USB device number 4 using xhci_hcd",
            "wlp2s0: associated",
            "audit: type=1400 audit(1706000000.123:42): apparmor=\"DENIED\" operation=\"open\" profile=\"snap.firefox\"",
            "EXT4-fs (nvme0n1p2): mounted filesystem with ordered data mode. Quota mode: none.",
            "IPv6: ADDRCONF(NETDEV_CHANGE): wlp2s0: link becomes ready",
            "Bluetooth: hci0: unexpected event for opcode 0x0000",
        };
        return pick(messages);
    }

    std::string prefix()
    {
        const unsigned kind = below(100);
        if (kind < 70)
            return "[UFW BLOCK] ";
        if (kind < 78)
            return "[UFW ALLOW] ";
        if (kind < 86)
            return "filter_IN_public_REJECT: ";
        if (kind < 92)
            return "DROP: ";
        if (kind < 96)
            return "[UFW LIMIT BLOCK] ";
        return "DROP";  // glued to IN=
    }

    // One packet's fields; `audit` packets come in only.
    std::string packet(bool audit)
    {
        const unsigned way = audit ? 0 : below(100);
        const bool v6 = perMille(m_o.ipv6PerMille);
        std::string in = "eth0", out;
        std::string src = v6 ? remoteV6(true) : remoteV4(), dst = v6 ? localV6(true) : localV4();
        if (way >= 85 && way < 95) {          // going out
            in.clear();
            out = "eth0";
            std::swap(src, dst);
        } else if (way >= 95) {               // passing through
            out = "eth1";
            dst = v6 ? remoteV6(true) : "10.0.0." + std::to_string(2 + below(50));
        }
        std::string line = "IN=" + in + " OUT=" + out;
        if (!in.empty())
            line += " MAC=52:54:00:12:34:56:52:54:00:65:43:21:" + std::string(v6 ? "86:dd" : "08:00");
        line += " SRC=" + src + " DST=" + dst;
        const unsigned proto = below(100);
        if (v6) {
            line += " LEN=" + std::to_string(60 + below(1400)) + " TC=0 HOPLIMIT=" + std::to_string(1 + below(255)) + " FLOWLBL=" +
                std::to_string(below(1000000));
            if (proto < 40)
                return line + " PROTO=ICMPv6 TYPE=" + std::to_string(128 + below(9)) + " CODE=0";
        } else {
            line += " LEN=" + std::to_string(40 + below(1400)) + " TOS=0x00 PREC=0x00 TTL=" + std::to_string(30 + below(200)) +
                " ID=" + std::to_string(below(65536)) + (below(2) ? " DF" : "");
            if (proto < 3)
                return line + " OPT (94040000) PROTO=2";
            if (proto < 10)
                return line + " PROTO=ICMP TYPE=8 CODE=0 ID=" + std::to_string(below(65536)) + " SEQ=" + std::to_string(below(100));
            if (proto < 13)
                return line + " PROTO=ICMP TYPE=3 CODE=3 [SRC=" + dst + " DST=" + src + " LEN=60 TOS=0x00 PREC=0x00 TTL=64 ID=1 PROTO=UDP SPT=" +
                    std::to_string(remotePort()) + " DPT=53 LEN=40 ]";
        }
        if (proto < 70) {
            static const char* const flags[] = {"SYN", "SYN", "SYN", "ACK SYN", "ACK FIN", "ACK RST", "RST", "ACK PSH"};
            return line + " PROTO=TCP SPT=" + std::to_string(remotePort()) + " DPT=" + std::to_string(servicePort()) + " WINDOW=" +
                std::to_string(1024 + below(64000)) + " RES=0x00 " + pick(flags) + " URGP=0";
        }
        return line + " PROTO=UDP SPT=" + std::to_string(remotePort()) + " DPT=" + std::to_string(servicePort()) + " LEN=" +
            std::to_string(8 + below(500));
    }

    // A firewall line that cannot be read whole.
    std::string broken()
    {
        if (below(2))
            return "=eth0 OUT= MAC=52:54:00:12:34:56 SRC=" + remoteV4() + " DST=" + localV4() + " LEN=40 PROTO=TCP SPT=1 DPT=22";
        return wrap("[UFW BLOCK] IN=eth0 OUT= SRC=203.0.113." + std::to_string(256 + below(700)) + " DST=" + localV4() +
                    " LEN=40 PROTO=TCP SPT=1 DPT=22 SYN");
    }
};

// Windows Firewall's pfirewall.log.
class PfirewallLogGenerator : public FirewallLogWriter {
public:
    using FirewallLogWriter::FirewallLogWriter;

    bool write(std::FILE* out)
    {
        m_out = out;
        m_lineEnd = "\r\n";
        put("#Version: 1.5");
        put("#Software: Microsoft Windows Firewall");
        put("#Time Format: Local");
        put(std::string("#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype "
                        "icmpcode info path") + (m_o.pid ? " pid" : ""));
        put("");
        for (long long i = 0; i < m_o.lines; ++i) {
            tick();
            if (perMille(m_o.problemPerMille)) {
                put(broken());
                ++m_counts.problems;
            } else if (perMille(2)) {
                const int lost = 1 + int(below(50));
                put(isoDate() + " " + clock() + " INFO-EVENTS-LOST - - - - - - - - - - - - " + std::to_string(lost) + " -" +
                    (m_o.pid ? " -" : ""));
                m_counts.eventsLost += lost;
            } else {
                put(row());
                ++m_counts.entries;
            }
        }
        flush();
        return m_ok;
    }

private:
    std::string row()
    {
        const unsigned kind = below(100);
        const char* action = kind < 60 ? "DROP" : kind < 80 ? "ALLOW" : kind < 92 ? "OPEN" : "CLOSE";
        const bool send = kind >= 60 && below(3) != 0;
        const bool v6 = perMille(m_o.ipv6PerMille);
        std::string remote = v6 ? remoteV6(false) : remoteV4(), local = v6 ? localV6(false) : localV4();
        const std::string& src = send ? local : remote;
        const std::string& dst = send ? remote : local;
        const unsigned proto = below(100);
        std::string fields;
        if (proto < 10) {
            fields = std::string(v6 ? "ICMPv6 " : "ICMP ") + src + " " + dst + " - - " + std::to_string(60 + below(100)) + " - - - - " +
                (v6 ? "135" : "8") + " 0 - ";
        } else if (proto < 12) {
            fields = "2 " + src + " " + dst + " - - 36 - - - - - - - ";
        } else if (proto < 65) {
            static const char* const flags[] = {"S", "S", "A", "AP", "FA", "R", "-"};
            fields = "TCP " + src + " " + dst + " " + std::to_string(send ? remotePort() : remotePort()) + " " + std::to_string(servicePort()) +
                " " + std::to_string(40 + below(1400)) + " " + pick(flags) + " " + std::to_string(below(1u << 31)) + " 0 " +
                std::to_string(1024 + below(64000)) + " - - - ";
        } else {
            fields = "UDP " + src + " " + dst + " " + std::to_string(remotePort()) + " " + std::to_string(servicePort()) + " " +
                std::to_string(28 + below(500)) + " - - - - - - - ";
        }
        std::string line = isoDate() + " " + clock() + " " + action + " " + fields + (send ? "SEND" : "RECEIVE");
        if (m_o.pid)
            line += " " + std::to_string(4 + below(20000));
        return line;
    }

    std::string broken()
    {
        if (below(2))
            return isoDate() + " " + clock() + " DROP TCP " + remoteV4();   // cut short
        return isoDate() + " " + clock() + " DROP UDP 300.1.2.3 " + localV4() + " 1 2 30 - - - - - - - RECEIVE" + (m_o.pid ? " 4" : "");
    }
};

} // namespace kestrel::bench
