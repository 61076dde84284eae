#pragma once

#include "import/log_format.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

namespace kestrel {

// The kernel firewall's own message: what the LOG target of iptables and
// the log statement of nftables write, as ufw, firewalld, Shorewall,
// routers and Proxmox use them:
//
//   [UFW BLOCK] IN=eth0 OUT= MAC=.. SRC=1.2.3.4 DST=5.6.7.8 LEN=60 .. PROTO=TCP SPT=51000 DPT=22 .. SYN URGP=0
//
// A free prefix (anything, or nothing, even glued to "IN="), then KEY=VALUE
// fields and flag words. The wrapper the message comes in (a syslog line,
// a journal entry) is not read here: the caller hands over the message and
// the time the wrapper gives, so every source of kernel messages shares
// this one reading.

// When the packet was logged, as the wrapper gives it.
struct LogStamp {
    QDate date;
    QTime time;      // to the second
    QString zone;    // " +02:00" when the wrapper gives an offset, else empty
};

enum class NetfilterLine {
    Entry,        // `entry` holds the packet
    NotFirewall,  // another kernel message: passed over
    Copy,         // a decision logged a second time (ufw's AUDIT lines): passed over
    Broken,       // meant as a firewall line but not readable whole: a problem line
};

// Reads one message. Broken gives the reason in `problem`.
NetfilterLine ReadNetfilterMessage(QStringView message, const LogStamp& stamp, LogEntry& entry, LineProblem& problem);

// The transport name of an IP protocol as the kernel and Windows write it
// ("TCP", "2", "ICMPv6"): "IGMP" for 2 and the like, the text itself for a
// name or number it does not know.
QString ProtocolName(QStringView protocol);
// The same for the protocols it knows by name or number, without a copy;
// a null view for the others.
QLatin1StringView KnownProtocolName(QStringView protocol);

} // namespace kestrel
