/*
 * Feeds kernel firewall log lines to NetfilterReader and checks what becomes of each: an entry,
 * several entries for a repeated message, a problem line, or a line passed over and only counted.
 * Most tests go through readNetfilter, which runs a fresh reader over bytes in memory and returns
 * the outcomes as text in line order. The last test calls ReadNetfilterMessage directly, with a
 * stamp supplied by the caller instead of one read from the line. Because classic syslog stamps
 * carry no year, the expected dates depend on the fixed change date handed to the reader.
 */
#include "import/netfilter_reader.h"

#include "import/log_reading.h"
#include "import/test_sources.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::MemorySource;
using test::ReaderRun;
using test::RunReader;

// The day the test files "last changed": a classic stamp takes its year.
const QDate kChanged(2024, 2, 10);

// Builds a new source, line reader and netfilter reader for each call, so no state passes from one
// table row to the next. The line reader is declared before the reader that uses it and so is
// destroyed after it.
ReaderRun readNetfilter(const QByteArray& bytes, QDate changed = kChanged)
{
    LineReader lines(std::make_unique<MemorySource>(bytes));
    LogReaderOptions options;
    // Without a fixed date here the expected years could not be written down. With 10 February
    // 2024, "Feb 10" stays in 2024, while "Dec 31" would lie ahead of the file's last change and
    // goes to 2023.
    options.fileChanged = changed;
    NetfilterReader reader(lines, options);
    return RunReader(reader);
}

// Link-layer addresses as the kernel writes them. Rows that include this text expect no trace of
// it in the entry: the detail keeps the IN, OUT, PHYSIN and PHYSOUT fields only.
const char* const kMac = "MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00";

// The line shapes real kernel logs hold, each with the entry it must give
// (TYPE|date|time|zone|source|sport|destination|dport|transport|rule|detail).
TEST(NetfilterReader, ReadsEveryRealLineShape)
{
    struct Case {
        const char* what;
        QByteArray line;
        QString expected;
    };
    // A QByteArray is needed because the rows join it to string literals with +, which does not
    // compile between a literal and a plain char pointer.
    const QByteArray mac = kMac;
    // The type comes from the interfaces and the prefix. IN= alone filled gives IN, OUT= alone
    // gives OUT, both give FWD; an ALLOW or ACCEPT prefix puts ALLOW in front, and other prefixes,
    // even a bare out-guard, give FW. So "ACCEPT IN=br0 OUT=br0" becomes ALLOWFWD. The rule is the
    // prefix without its closing colon, but with its square brackets. "Feb 29" lies after 10
    // February 2024, and 2023, 2022 and 2021 have no such day, so it lands in 2020.
    const Case cases[] = {
        {"ufw block, classic syslog with uptime",
         "Feb  9 10:01:02 myhost kernel: [ 1234.567890] [UFW BLOCK] IN=eth0 OUT= " + mac
             + " SRC=203.0.113.5 DST=192.168.1.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID=54321 DF PROTO=TCP SPT=51234 DPT=22 WINDOW=64240 RES=0x00 SYN URGP=0",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|51234|192.168.1.10|22|TCP SYN|[UFW BLOCK]|IN=eth0 OUT="},
        {"padded uptime of a machine just up",
         "Feb  9 10:01:02 myhost kernel: [    5.123456] [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 LEN=40 PROTO=UDP SPT=1 DPT=2 LEN=20",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|1|192.168.1.10|2|UDP|[UFW BLOCK]|IN=eth0 OUT="},
        {"ufw allow going out, no uptime",
         "Feb 10 08:00:00 myhost kernel: [UFW ALLOW] IN= OUT=eth0 SRC=192.168.1.10 DST=198.51.100.7 LEN=60 TOS=0x00 PROTO=UDP SPT=5353 DPT=53 LEN=40",
         "ALLOWOUT|2024-02-10|08:00:00||192.168.1.10|5353|198.51.100.7|53|UDP|[UFW ALLOW]|IN= OUT=eth0"},
        {"December read in February is last year's",
         "Dec 31 23:59:59 myhost kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 LEN=40 PROTO=TCP SPT=1 DPT=443 ACK FIN",
         "FWIN|2023-12-31|23:59:59||203.0.113.5|1|192.168.1.10|443|TCP ACK FIN|[UFW BLOCK]|IN=eth0 OUT="},
        {"RFC 3339 with fraction and offset, IPv6 written long",
         "2024-02-09T10:01:02.123456+01:00 deb12 kernel: [UFW BLOCK] IN=wlp2s0 OUT= " + mac
             + " SRC=FE80:0000:0000:0000:0213:46FF:FE3A:4136 DST=ff02:0:0:0:0:0:0:1 LEN=72 TC=0 HOPLIMIT=255 FLOWLBL=0 PROTO=ICMPv6 TYPE=134 CODE=0",
         "FWIN|2024-02-09|10:01:02| +01:00|fe80::213:46ff:fe3a:4136||ff02::1||ICMPv6 type 134 code 0|[UFW BLOCK]|IN=wlp2s0 OUT="},
        {"journalctl -o short-iso",
         "2024-02-09T10:01:02+0100 host kernel: DROP: IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=40000 DPT=3389 SYN",
         "FWIN|2024-02-09|10:01:02| +01:00|203.0.113.5|40000|192.168.1.10|3389|TCP SYN|DROP|IN=eth0 OUT="},
        {"UTC stamp",
         "2024-02-09T10:01:02.5Z host kernel: DROP: IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2",
         "FWIN|2024-02-09|10:01:02| +00:00|203.0.113.5|1|192.168.1.10|2|UDP|DROP|IN=eth0 OUT="},
        {"<PRI>, facility word, prefix glued to IN=, ICMP",
         "<4>Feb  9 10:01:02 router kern.warn kernel: DROPIN=ppp0 OUT= MAC= SRC=198.51.100.9 DST=203.0.113.1 LEN=84 TOS=0x00 PREC=0x00 TTL=56 ID=0 DF PROTO=ICMP TYPE=8 CODE=0 ID=4242 SEQ=1",
         "FWIN|2024-02-09|10:01:02||198.51.100.9||203.0.113.1||ICMP type 8 code 0|DROP|IN=ppp0 OUT="},
        {"Shorewall prefix",
         "Feb  9 10:01:02 fw kernel: Shorewall:net:DROP:IN=eth0 OUT= " + mac + " SRC=203.0.113.5 DST=192.168.1.1 LEN=44 PROTO=TCP SPT=5555 DPT=23 WINDOW=1024 SYN URGP=0",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|5555|192.168.1.1|23|TCP SYN|Shorewall:net:DROP|IN=eth0 OUT="},
        {"firewalld reject, OUT= missing",
         "Feb  9 10:01:02 fedora kernel: filter_IN_public_REJECT: IN=enp1s0 " + mac + " SRC=203.0.113.5 DST=192.168.1.2 LEN=60 PROTO=TCP SPT=1 DPT=8080 SYN",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|1|192.168.1.2|8080|TCP SYN|filter_IN_public_REJECT|IN=enp1s0"},
        {"MAC= missing, blocked going through",
         "Feb  9 10:01:02 gw kernel: FORWARD DROP IN=eth0 OUT=eth1 SRC=10.0.0.5 DST=203.0.113.5 LEN=40 PROTO=TCP SPT=1 DPT=25 RST",
         "FWFWD|2024-02-09|10:01:02||10.0.0.5|1|203.0.113.5|25|TCP RST|FORWARD DROP|IN=eth0 OUT=eth1"},
        {"accepted going through a bridge",
         "Feb  9 10:01:02 gw kernel: ACCEPT IN=br0 OUT=br0 PHYSIN=eth1 PHYSOUT=eth2 SRC=192.168.1.5 DST=192.168.1.6 PROTO=UDP SPT=1 DPT=2",
         "ALLOWFWD|2024-02-09|10:01:02||192.168.1.5|1|192.168.1.6|2|UDP|ACCEPT|IN=br0 OUT=br0 PHYSIN=eth1 PHYSOUT=eth2"},
        {"blocked going out, a bare rule name",
         "Feb  9 10:01:02 host kernel: out-guard IN= OUT=eth0 SRC=192.168.1.10 DST=203.0.113.5 PROTO=TCP SPT=50000 DPT=6667 SYN",
         "FWOUT|2024-02-09|10:01:02||192.168.1.10|50000|203.0.113.5|6667|TCP SYN|out-guard|IN= OUT=eth0"},
        {"IGMP with an IP-option group",
         "Feb  9 10:01:02 host kernel: [UFW BLOCK] IN=eth0 OUT= " + mac + " SRC=192.168.1.1 DST=224.0.0.1 LEN=36 TOS=0x00 PREC=0xC0 TTL=1 ID=0 DF OPT (94040000) PROTO=2",
         "FWIN|2024-02-09|10:01:02||192.168.1.1||224.0.0.1||IGMP|[UFW BLOCK]|IN=eth0 OUT="},
        {"ESP", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=ESP SPI=0x1234",
         "FWIN|2024-02-09|10:01:02||203.0.113.5||192.168.1.10||ESP|DROP|IN=eth0 OUT="},
        {"GRE by number", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=47",
         "FWIN|2024-02-09|10:01:02||203.0.113.5||192.168.1.10||GRE|DROP|IN=eth0 OUT="},
        {"a protocol without a name", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=253",
         "FWIN|2024-02-09|10:01:02||203.0.113.5||192.168.1.10||253|DROP|IN=eth0 OUT="},
        {"ICMP error with the packet it answers in brackets",
         "Feb  9 10:01:02 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=198.51.100.1 DST=192.168.1.10 LEN=88 PROTO=ICMP TYPE=3 CODE=3 "
         "[SRC=192.168.1.10 DST=198.51.100.1 LEN=60 TOS=0x00 PROTO=UDP SPT=33434 DPT=53 LEN=40 ] MTU=1500",
         "FWIN|2024-02-09|10:01:02||198.51.100.1||192.168.1.10||ICMP type 3 code 3|[UFW BLOCK]|IN=eth0 OUT="},
        {"Proxmox pve-firewall",
         "0 5 PVEFW-HOST-IN 14/Mar/2023:10:38:50 +0100 policy DROP: IN=vmbr0 PHYSIN=eno1 " + mac
             + " SRC=203.0.113.5 DST=192.168.1.20 LEN=52 TOS=0x00 PREC=0x00 TTL=64 ID=0 DF PROTO=TCP SPT=44444 DPT=8006 SEQ=1 ACK=0 WINDOW=64240 SYN",
         "FWIN|2023-03-14|10:38:50| +01:00|203.0.113.5|44444|192.168.1.20|8006|TCP SYN|PVEFW-HOST-IN policy DROP|IN=vmbr0 PHYSIN=eno1"},
        {"Proxmox accept of a guest",
         "101 6 tap101i0-IN 14/Feb/2019:18:32:24 -0500 ACCEPT: IN=fwbr101i0 OUT=fwbr101i0 PHYSIN=fwln101i0 PHYSOUT=tap101i0 SRC=192.168.1.5 DST=192.168.1.101 PROTO=TCP SPT=5000 DPT=22 SYN",
         "ALLOWFWD|2019-02-14|18:32:24| -05:00|192.168.1.5|5000|192.168.1.101|22|TCP SYN|tap101i0-IN ACCEPT|IN=fwbr101i0 OUT=fwbr101i0 PHYSIN=fwln101i0 PHYSOUT=tap101i0"},
        {"a truncated packet and a fragment's words",
         "Feb  9 10:01:02 host kernel: nft drop in: IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 LEN=1500 TOS=0x00 PREC=0x00 TTL=50 ID=7 MF FRAG:0 PROTO=TCP INCOMPLETE [65535 bytes] ",
         "FWIN|2024-02-09|10:01:02||203.0.113.5||192.168.1.10||TCP|nft drop in|IN=eth0 OUT="},
        {"firewalld's final reject, with a mark",
         "Feb  9 10:01:02 host kernel: FINAL_REJECT: IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 LEN=40 PROTO=UDP SPT=5 DPT=1900 LEN=20 MARK=0x1",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|5|192.168.1.10|1900|UDP|FINAL_REJECT|IN=eth0 OUT="},
        {"a program tag with a pid (ulogd)",
         "Feb  9 10:01:02 host ulogd[812]: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=161",
         "FWIN|2024-02-09|10:01:02||203.0.113.5|1|192.168.1.10|161|UDP|DROP|IN=eth0 OUT="},
        {"a February 29th of last year's leap day",
         "Feb 29 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2",
         "FWIN|2020-02-29|10:01:02||203.0.113.5|1|192.168.1.10|2|UDP|DROP|IN=eth0 OUT="},
    };
    // Some rows guard against reading too much. In the ICMP error row the bracketed inner packet
    // has its own SRC, DST, SPT=33434 and DPT=53, yet the entry must keep the outer addresses and
    // have no ports. In the first Proxmox row ACK=0 is a numbered field and not a flag, so the
    // transport is TCP SYN without ACK. IPv6 addresses must come out in lower case and shortened,
    // as in ff02:0:0:0:0:0:0:1 to ff02::1.
    for (const Case& c : cases) {
        const ReaderRun run = readNetfilter(c.line + "\n");
        // Comparing the whole list also proves that the line gave exactly one outcome; a second
        // entry or an added problem line would fail here.
        EXPECT_EQ(run.outcomes, QStringList{c.expected}) << c.what;
        EXPECT_EQ(run.passedOver, 0) << c.what;
    }
}

// A repeat count is unfolded into that many equal entries, so that counting entries still counts
// packets. The repeated text sits in its own square brackets, and the closing one must not end up
// in the last field or flag.
TEST(NetfilterReader, RepeatedMessagesStandForEachPacket)
{
    // The second line has the kernel uptime inside the repeat's bracket, "[[ 1234.5] DROP". It
    // must be dropped there just as at the start of an ordinary message, leaving DROP as the rule.
    const ReaderRun run = readNetfilter(
        "Feb  9 10:01:05 host kernel: message repeated 3 times: [ [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=137 LEN=20]\n"
        "Feb  9 10:01:06 host kernel: message repeated 2 times: [[ 1234.5] DROP IN=eth0 OUT= SRC=203.0.113.6 DST=192.168.1.10 PROTO=TCP SPT=2 DPT=80 SYN]\n");
    const QString first = "FWIN|2024-02-09|10:01:05||203.0.113.5|1|192.168.1.10|137|UDP|[UFW BLOCK]|IN=eth0 OUT=";
    const QString second = "FWIN|2024-02-09|10:01:06||203.0.113.6|2|192.168.1.10|80|TCP SYN|DROP|IN=eth0 OUT=";
    // Three copies and then two, five in all, with the order of the lines kept. Each copy carries
    // the time of the line that reports the repeat, as the line holds no other.
    EXPECT_EQ(run.outcomes, (QStringList{first, first, first, second, second}));
}

// What is no entry: passed over and counted, or set aside byte for byte.
TEST(NetfilterReader, OtherLinesArePassedOverAndBrokenOnesSetAside)
{
    struct Case {
        const char* what;
        QByteArray line;
        bool problem;  // else passed over
    };
    // The split is between lines that are not wanted and lines that look like a firewall entry but
    // cannot be stored. A missing stamp alone does not decide: "-- Reboot --" is passed over,
    // while the line starting "=eth0 OUT=" still shows packet fields and is set aside. UFW AUDIT
    // lines are complete, yet passed over. The count 99999999999 must be refused before it is
    // unfolded, since it would otherwise ask for that many entries.
    const Case cases[] = {
        {"another kernel message", "Feb  9 10:01:02 host kernel: [    0.000000] Linux version 6.1.0-18-amd64", false},
        {"a daemon's message", "Feb  9 10:01:02 host systemd[1]: Started Session 2 of user me.", false},
        {"ufw audit copy", "Feb  9 10:01:02 host kernel: [UFW AUDIT] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22 SYN", false},
        {"repeated ufw audit", "Feb  9 10:01:02 host kernel: message repeated 4 times: [ [UFW AUDIT] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2]", false},
        {"an ARP packet has no addresses to store", "Feb  9 10:01:02 host kernel: arp-drop IN=eth0 OUT= MAC=ff:ff ARP HTYPE=1 PTYPE=0x0800 OPCODE=1", false},
        {"text without a stamp", "-- Reboot --", false},
        {"cut at the front by a relay", "=eth0 OUT= MAC= SRC=203.0.113.5 DST=192.168.1.10 LEN=40 PROTO=TCP SPT=1 DPT=22", true},
        {"an address that is no address", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.999 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22", true},
        {"a bad day", "Feb 30 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22", true},
        {"a bad time", "2024-02-09T25:01:02+01:00 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22", true},
        {"a bad month", "2024-13-09T10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22", true},
        {"cut at the end", "Feb  9 10:01:02 host kernel: [UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:12", true},
        {"no protocol", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 LEN=40", true},
        {"a repeat of no packets", "Feb  9 10:01:02 host kernel: message repeated 0 times: [ DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2]", true},
        {"a repeat beyond any real count", "Feb  9 10:01:02 host kernel: message repeated 99999999999 times: [ DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2]", true},
        {"a port beyond 65535", "Feb  9 10:01:02 host kernel: DROP IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=70000 DPT=22", true},
    };
    for (const Case& c : cases) {
        // The line ends in CR LF, but the expected problem text has neither byte, so this also
        // checks that the line end is left out of the copied line.
        const QByteArray bytes = c.line + "\r\n";
        const ReaderRun run = readNetfilter(bytes);
        if (c.problem) {
            // Latin-1 turns each byte into one character, the same way RunReader does, so equal
            // text means equal bytes.
            EXPECT_EQ(run.outcomes, QStringList{"problem: " + QString::fromLatin1(c.line)}) << c.what;
            EXPECT_EQ(run.passedOver, 0) << c.what;
        } else {
            EXPECT_TRUE(run.outcomes.isEmpty()) << c.what << ": " << run.outcomes.join(u'\n').toStdString();
            // Lines are counted here, not packets: the audit message repeated 4 times still adds
            // 1.
            EXPECT_EQ(run.passedOver, 1) << c.what;
        }
    }
}

// Six lines are accounted for as three outcomes, two lines passed over and one empty line that
// appears in neither. The broken line in the middle must not stop the reading or move out of its
// place between the two entries. The last line has no line end and must still be read.
TEST(NetfilterReader, AKernelLogGivesItsFirewallLinesInOrder)
{
    const ReaderRun run = readNetfilter(
        "Feb  9 10:00:00 host kernel: [    0.000000] Linux version 6.1.0\n"
        "\n"
        "Feb  9 10:00:01 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22 SYN\n"
        "Feb  9 10:00:02 host kernel: [   12.000000] usb 1-1: new high-speed USB device number 2\n"
        "Feb  9 10:00:03 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=BAD DST=192.168.1.10 PROTO=TCP SPT=1 DPT=22 SYN\n"
        "Feb  9 10:00:04 host kernel: [UFW BLOCK] IN=eth0 OUT= SRC=203.0.113.6 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=53",
        kChanged);
    // This has to be an ASSERT, because the checks below index into the list and would run past
    // its end if an outcome were missing.
    ASSERT_EQ(run.outcomes.size(), 3);
    EXPECT_TRUE(run.outcomes[0].startsWith("FWIN|2024-02-09|10:00:01||203.0.113.5|"));
    EXPECT_TRUE(run.outcomes[1].startsWith("problem: Feb  9 10:00:03"));
    EXPECT_TRUE(run.outcomes[2].startsWith("FWIN|2024-02-09|10:00:04||203.0.113.6|"));
    // The boot message and the USB message. The empty line would make it 3 if it were counted.
    EXPECT_EQ(run.passedOver, 2);
    EXPECT_EQ(run.last, LogReader::Next::End);
}

TEST(NetfilterReader, TheMessageAloneReadsWithTheStampItIsGiven)
{
    // As the systemd journal hands it over: the message, and a time of its own.
    LogStamp stamp{QDate(2025, 1, 2), QTime(3, 4, 5), QStringLiteral(" +00:00")};
    // The entry and the problem are shared by all the calls below, so each check must come before
    // the next call that may overwrite them.
    LogEntry entry;
    LineProblem problem = LineProblem::None;
    EXPECT_EQ(ReadNetfilterMessage(u"[UFW BLOCK] IN=eth0 OUT= SRC=2001:DB8::1 DST=2001:db8:0:0:0:0:0:2 PROTO=TCP SPT=1 DPT=22 SYN",
                                   stamp, entry, problem),
              NetfilterLine::Entry);
    // Date, time and zone are the ones passed in, as the message has none. Both addresses are
    // brought to one spelling: 2001:DB8::1 is lowered, and 2001:db8:0:0:0:0:0:2 is shortened to
    // 2001:db8::2.
    EXPECT_EQ(test::EntryText(entry), "FWIN|2025-01-02|03:04:05| +00:00|2001:db8::1|1|2001:db8::2|22|TCP SYN|[UFW BLOCK]|IN=eth0 OUT=");
    // A protocol number no table knows is kept as written, however long.
    EXPECT_EQ(ReadNetfilterMessage(u"DROP IN=eth0 OUT= SRC=1.2.3.4 DST=5.6.7.8 PROTO=99999999999999999999", stamp, entry, problem),
              NetfilterLine::Entry);
    // Twenty nines do not fit in 64 bits, so a reader that went through an integer here would lose
    // the value or reject the line.
    EXPECT_EQ(entry.transport, QStringLiteral("99999999999999999999"));
    // NotFirewall and Broken are kept apart so that a caller can skip foreign messages and still
    // report damaged packets. This one has no packet fields at all; the next has IN=, OUT= and
    // SRC= but stops before DST= and PROTO=.
    EXPECT_EQ(ReadNetfilterMessage(u"audit: type=1400 apparmor=\"DENIED\"", stamp, entry, problem), NetfilterLine::NotFirewall);
    EXPECT_EQ(ReadNetfilterMessage(u"[UFW BLOCK] IN=eth0 OUT= SRC=1.2.3.4", stamp, entry, problem), NetfilterLine::Broken);
    // The reason is checked only after a Broken result, where it tells that a field was absent
    // rather than malformed.
    EXPECT_EQ(problem, LineProblem::MissingField);
}

} // namespace
} // namespace kestrel
