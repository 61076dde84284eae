/*
 * Pins down two steps that come before a log is parsed: the conversion between a LogFormat and its
 * textual name, and the choice of a format from the first bytes of a file. Both are tested as
 * plain calls on values in memory, so no reader is built and the tests share no state.
 */
#include "import/log_reader.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(LogReader, FormatNamesReadBack)
{
    // Auto takes part too, as it must also have a title and a name that reads back in either case.
    // The list is written by hand, so a new LogFormat value is tested here only once it is added.
    for (LogFormat format : {LogFormat::Auto, LogFormat::ZALog, LogFormat::Netfilter, LogFormat::Pfirewall}) {
        const QString name = LogFormatName(format);
        ASSERT_FALSE(name.isEmpty());
        EXPECT_EQ(LogFormatFromName(name), format) << name.toStdString();
        EXPECT_EQ(LogFormatFromName(name.toUpper()), format) << name.toStdString();
        EXPECT_FALSE(LogFormatTitle(format).isEmpty());
    }
    // Unknown and empty names must give no value rather than fall back to Auto, so that a caller
    // can tell a bad name from a real choice.
    EXPECT_EQ(LogFormatFromName(u"syslog"), std::nullopt);
    EXPECT_EQ(LogFormatFromName(u""), std::nullopt);
}

// What the first lines of real files of each kind say about the file.
TEST(LogReader, DetectsTheFormatFromTheContent)
{
    struct Case {
        const char* what;
        QByteArray head;
        LogFormat expected;
    };
    const Case cases[] = {
        {"ZALog with client lines", "\r\nZoneAlarm Logging Client v3.1\r\nWindows 98\r\n\r\nFWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n", LogFormat::ZALog},
        {"ZALog column header", "type,date,time,source,destination,transport\r\nFWIN,2003/01/02,10:11:12,1.2.3.4:1,5.6.7.8:2,TCP\r\n", LogFormat::ZALog},
        {"ZALog entry only", "FWOUT\t2003.01.02\t10:11:12\t1.2.3.4:1\t5.6.7.8:2\tUDP\n", LogFormat::ZALog},
        {"ufw.log", "Jan  5 10:01:02 host kernel: [ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=aa:bb SRC=1.2.3.4 DST=5.6.7.8 LEN=40 PROTO=TCP SPT=1 DPT=2 SYN URGP=0\n", LogFormat::Netfilter},
        {"kern.log beginning with boot lines", "Jan  5 10:00:00 host kernel: [    0.000000] Linux version 6.1.0\nJan  5 10:00:00 host kernel: [    0.000000] Command line: ro quiet\n", LogFormat::Netfilter},
        {"RFC 3339 syslog", "2024-05-01T12:34:56.123456+02:00 host kernel: DROP: IN=eth0 OUT= SRC=1.2.3.4 DST=5.6.7.8 PROTO=UDP SPT=1 DPT=2\n", LogFormat::Netfilter},
        {"<PRI> prefix", "<4>Jan  5 10:01:02 router kernel: DROPIN=ppp0 OUT= SRC=1.2.3.4 DST=5.6.7.8 PROTO=ICMP TYPE=8 CODE=0\n", LogFormat::Netfilter},
        {"a line cut at the front, then syslog", "=ppp0 OUT= MAC= SRC=1.2.3.4\nJan  5 10:01:02 host kernel: hello\n", LogFormat::Netfilter},
        {"Proxmox firewall log", "0 5 PVEFW-HOST-IN 14/Mar/2023:10:38:50 +0100 policy DROP: IN=vmbr0 SRC=1.2.3.4 DST=5.6.7.8 PROTO=TCP SPT=1 DPT=2\n", LogFormat::Netfilter},
        {"pfirewall header", "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path\r\n\r\n", LogFormat::Pfirewall},
        {"pfirewall rows without a header", "2024-01-02 10:11:12 DROP TCP 1.2.3.4 5.6.7.8 1 2 0 - 0 0 0 - - - RECEIVE\r\n", LogFormat::Pfirewall},
        {"nothing to go by", "hello world\nthis is text\n", LogFormat::ZALog},
        {"empty", "", LogFormat::ZALog},
    };
    // ZALog is the answer when nothing matches, even for an empty head, so no row expects Auto.
    // The boot-line row holds no firewall entry; its syslog shape is enough for Netfilter.
    for (const Case& c : cases)
        EXPECT_EQ(DetectLogFormat(c.head), c.expected) << c.what;
}

} // namespace
} // namespace kestrel
