/*
 * Turns a command line into a FirewallLogOptions, has the generator of the chosen kind write the
 * log to the named file, and prints the counts that generator kept. The whole command line is
 * checked before the output is opened, so a mistyped option leaves an existing file as it was. The
 * exit code is 0 for help or a complete log, 2 for a bad command line and 1 when the file cannot
 * be opened or fully written.
 */
#pragma once

// The command line shared by gen_netfilter and gen_pfirewall.
#include "firewall_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestrel::bench {

enum class FirewallLogKind { Netfilter, Pfirewall };

inline int GenerateFirewallLogMain(int argc, char** argv, FirewallLogKind kind)
{
    // Every choice below is two-way on this flag, so a third kind would silently be handled as
    // Pfirewall until each of them is extended.
    const bool netfilter = kind == FirewallLogKind::Netfilter;
    const auto usage = [&](std::FILE* to) {
        std::fprintf(to, "usage: %s OUTPUT [--lines N] [--seed N] [--problems PER_MILLE] [--ipv6 PER_MILLE]%s\n", argv[0],
                     netfilter ? " [--noise PER_MILLE] [--repeats PER_MILLE] [--stamps classic|rfc3339]" : " [--no-pid]");
        std::fprintf(to, "%s",
                     netfilter ? "Writes a realistic kernel firewall log (ufw.log, kern.log): ufw, firewalld and iptables lines,\n"
                                 "TCP/UDP/ICMP/ICMPv6/IGMP, in, out and forwarded, rsyslog repeats, other kernel messages and\n"
                                 "broken lines, then prints what a correct import makes of it.\n"
                               : "Writes a realistic Windows Firewall pfirewall.log: its header, DROP/ALLOW/OPEN/CLOSE rows in and\n"
                                 "out, ICMP, IPv6, INFO-EVENTS-LOST rows and broken rows, then prints what a correct import\n"
                                 "makes of it.\n");
    };
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-') {
        usage(stderr);
        return 2;
    }
    FirewallLogOptions options;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const char* value = hasValue ? argv[i + 1] : "";
        // Reads the option's value and steps over it, or returns false when the option is the last
        // argument. The unary plus makes decltype give a plain value type, since `to` itself is a
        // reference. Text without leading digits reads as 0.
        const auto number = [&](auto& to) {
            if (!hasValue)
                return false;
            to = decltype(+to)(std::strtoll(value, nullptr, 10));
            ++i;
            return true;
        };
        bool ok = true;
        // An option of the other kind fails its `netfilter` test and ends in the last else, so
        // --no-pid is refused for a netfilter log, as is --stamps with an unknown word.
        if (!std::strcmp(arg, "--lines"))
            ok = number(options.lines);
        else if (!std::strcmp(arg, "--seed"))
            ok = number(options.seed);
        else if (!std::strcmp(arg, "--problems"))
            ok = number(options.problemPerMille);
        else if (!std::strcmp(arg, "--ipv6"))
            ok = number(options.ipv6PerMille);
        else if (netfilter && !std::strcmp(arg, "--noise"))
            ok = number(options.noisePerMille);
        else if (netfilter && !std::strcmp(arg, "--repeats"))
            ok = number(options.repeatPerMille);
        else if (netfilter && !std::strcmp(arg, "--stamps") && hasValue && (!std::strcmp(value, "classic") || !std::strcmp(value, "rfc3339")))
            options.stamps = !std::strcmp(value, "classic") ? FirewallLogOptions::Stamps::Classic : FirewallLogOptions::Stamps::Rfc3339, ++i;
        else if (!netfilter && !std::strcmp(arg, "--no-pid"))
            options.pid = false;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "unknown or incomplete option: %s\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (options.lines < 1) {
        std::fprintf(stderr, "--lines must be at least 1\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    // Copied out because each generator lives only inside its own branch.
    FirewallLogCounts counts;
    bool written = false;
    if (netfilter) {
        NetfilterLogGenerator generator(options);
        written = generator.write(out);
        counts = generator.counts();
    } else {
        PfirewallLogGenerator generator(options);
        written = generator.write(out);
        counts = generator.counts();
    }
    // fclose stands first so that the file is closed even after a failed write, and because
    // buffered data may meet a full disk only here.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: could not write the whole log\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld bytes, %lld entries, %lld problem lines, %lld lines passed over, %lld events lost\n", argv[1], counts.bytes,
                counts.entries, counts.problems, counts.passedOver, counts.eventsLost);
    return 0;
}

} // namespace kestrel::bench
