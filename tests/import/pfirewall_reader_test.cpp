/*
 * Runs small Windows Firewall logs, held in memory, through LineReader and PfirewallReader and
 * compares the result as text. Each case gets a new pair of readers, so a column order or time
 * format taken from one case's header cannot reach the next. A run is judged by its outcomes, a
 * list of strings for entries and problem lines, and by its count of lost events. The tests take
 * in turn rows that become entries, rows that only add to that count, and rows handed back as
 * problems.
 */
#include "import/pfirewall_reader.h"

#include "import/log_reading.h"
#include "import/test_sources.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::MemorySource;
using test::ReaderRun;
using test::RunReader;

ReaderRun readPfirewall(const QByteArray& bytes)
{
    // Declared before the reader built on it, so it is destroyed after it.
    LineReader lines(std::make_unique<MemorySource>(bytes));
    PfirewallReader reader(lines);
    return RunReader(reader);
}

// Names 18 columns. The rows added to it must have a value or "-" for each, since a value's place
// in the row is what ties it to its name.
const QByteArray kHeaderWithPid =
    "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n"
    "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path pid\r\n"
    "\r\n";
// The same columns but for the last, so rows under it end at the path and the expected detail has
// no pid.
const QByteArray kHeaderWithoutPid =
    "#Version: 1.5\r\n#Software: Microsoft Windows Firewall\r\n#Time Format: Local\r\n"
    "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path\r\n"
    "\r\n";

// The row shapes Windows writes, each with the entry it must give
// (TYPE|date|time|zone|source|sport|destination|dport|transport|rule|detail).
TEST(PfirewallReader, ReadsEveryRealRowShape)
{
    struct Case {
        const char* what;
        QByteArray file;
        QString expected;
    };
    // Action and path together give the type: DROP with RECEIVE is FWIN, DROP with FORWARD is
    // FWFWD, ALLOW or OPEN with SEND is ALLOWOUT. A "-" leaves its part empty or out: the ICMP row
    // has no ports, the FORWARD row no pid. The zone stays empty unless the header says UTC, which
    // gives " +00:00".
    const Case cases[] = {
        {"blocked coming in, with pid",
         kHeaderWithPid + "2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 51515 3389 52 S 1234 0 8192 - - - RECEIVE 4\r\n",
         "FWIN|2024-01-02|10:11:12||203.0.113.9|51515|192.168.1.20|3389|TCP SYN|DROP|path=RECEIVE pid=4"},
        {"allowed going out, without pid",
         kHeaderWithoutPid + "2024-01-02 10:11:12 ALLOW UDP 192.168.1.20 192.168.1.1 55000 53 0 - - - - - - - SEND\r\n",
         "ALLOWOUT|2024-01-02|10:11:12||192.168.1.20|55000|192.168.1.1|53|UDP|ALLOW|path=SEND"},
        {"a block of rows without any header",
         "2024-01-02 10:11:12 DROP UDP 192.168.1.7 192.168.1.255 137 137 78 - - - - - - - RECEIVE\r\n",
         "FWIN|2024-01-02|10:11:12||192.168.1.7|137|192.168.1.255|137|UDP|DROP|path=RECEIVE"},
        {"ICMP, no ports",
         kHeaderWithPid + "2024-01-02 10:11:12 DROP ICMP 203.0.113.9 192.168.1.20 - - 60 - - - - 8 0 - RECEIVE 4\r\n",
         "FWIN|2024-01-02|10:11:12||203.0.113.9||192.168.1.20||ICMP type 8 code 0|DROP|path=RECEIVE pid=4"},
        {"IPv6, written long",
         kHeaderWithPid + "2024-01-02 10:11:12 DROP UDP FE80:0:0:0:213:46FF:FE3A:4136 ff02::fb 5353 5353 0 - - - - - - - RECEIVE 1888\r\n",
         "FWIN|2024-01-02|10:11:12||fe80::213:46ff:fe3a:4136|5353|ff02::fb|5353|UDP|DROP|path=RECEIVE pid=1888"},
        {"IGMP by number",
         kHeaderWithPid + "2024-01-02 10:11:12 DROP 2 192.168.1.1 224.0.0.1 - - 36 - - - - - - - RECEIVE 4\r\n",
         "FWIN|2024-01-02|10:11:12||192.168.1.1||224.0.0.1||IGMP|DROP|path=RECEIVE pid=4"},
        {"opened and closed connections count as allowed",
         kHeaderWithPid + "2024-01-02 10:11:12 OPEN TCP 192.168.1.20 198.51.100.3 50123 443 0 - - - - - - - SEND 7120\r\n",
         "ALLOWOUT|2024-01-02|10:11:12||192.168.1.20|50123|198.51.100.3|443|TCP|OPEN|path=SEND pid=7120"},
        {"passing through",
         kHeaderWithPid + "2024-01-02 10:11:12 DROP TCP 10.0.0.2 203.0.113.9 1 25 40 AR 0 0 0 - - - FORWARD -\r\n",
         "FWFWD|2024-01-02|10:11:12||10.0.0.2|1|203.0.113.9|25|TCP ACK RST|DROP|path=FORWARD"},
        {"leading blanks and blank lines",
         kHeaderWithPid + "\r\n   \r\n  2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 1 22 52 S 0 0 0 - - - RECEIVE 4\r\n",
         "FWIN|2024-01-02|10:11:12||203.0.113.9|1|192.168.1.20|22|TCP SYN|DROP|path=RECEIVE pid=4"},
        {"the header's own column order",
         "#Fields: time date action protocol dst-ip src-ip dst-port src-port path\r\n10:11:12 2024-01-02 DROP TCP 192.168.1.20 203.0.113.9 22 40000 RECEIVE\r\n",
         "FWIN|2024-01-02|10:11:12||203.0.113.9|40000|192.168.1.20|22|TCP|DROP|path=RECEIVE"},
        {"a log kept in UTC",
         "#Time Format: UTC\r\n#Fields: date time action protocol src-ip dst-ip src-port dst-port path\r\n2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 1 22 RECEIVE\r\n",
         "FWIN|2024-01-02|10:11:12| +00:00|203.0.113.9|1|192.168.1.20|22|TCP|DROP|path=RECEIVE"},
    };
    for (const Case& c : cases) {
        const ReaderRun run = readPfirewall(c.file);
        // Comparing the whole list also proves that header lines and blank lines give no outcome
        // of their own.
        EXPECT_EQ(run.outcomes, QStringList{c.expected}) << c.what;
        EXPECT_EQ(run.eventsLost, 0) << c.what;
    }
}

TEST(PfirewallReader, LostEventsAreCountedNotStored)
{
    // The number lost stands in the info column, the 16th, after twelve dashes. The ordinary row
    // between the two shows that reading goes on after such a line.
    const ReaderRun run = readPfirewall(kHeaderWithPid
                                        + "2024-01-02 10:11:12 INFO-EVENTS-LOST - - - - - - - - - - - - 12 - -\r\n"
                                          "2024-01-02 10:11:13 DROP UDP 192.168.1.7 192.168.1.255 137 137 78 - - - - - - - RECEIVE 4\r\n"
                                          "2024-01-02 10:11:14 INFO-EVENTS-LOST - - - - - - - - - - - - 3 - -\r\n");
    EXPECT_EQ(run.outcomes.size(), 1);
    // The counts add up over the run: 12 + 3 = 15.
    EXPECT_EQ(run.eventsLost, 15);
}

TEST(PfirewallReader, RowsThatCannotBeReadWholeAreSetAsideByteForByte)
{
    // Each row breaks in its own way. The first stops after 8 of 18 columns; 2024 is a leap year,
    // yet February still ends on the 29th; 99999 is above the highest port, 65535. In the last,
    // "1:12" is what remains of the time, so it lands in the date column and the row is one value
    // short.
    const QByteArray rows[] = {
        "2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 1 22",                       // columns missing
        "2024-01-02 10:11:12 DROP TCP 203.0.113.999 192.168.1.20 1 22 52 S 0 0 0 - - - RECEIVE 4", // no address
        "2024-02-30 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 1 22 52 S 0 0 0 - - - RECEIVE 4",   // no such day
        "2024-01-02 10:61:12 DROP TCP 203.0.113.9 192.168.1.20 1 22 52 S 0 0 0 - - - RECEIVE 4",   // no such time
        "2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 1 99999 52 S 0 0 0 - - - RECEIVE 4", // no such port
        "1:12 DROP TCP 203.0.113.9 192.168.1.20 1 22 52 S 0 0 0 - - - RECEIVE 4",                // cut at the front
    };
    for (const QByteArray& row : rows) {
        const ReaderRun run = readPfirewall(kHeaderWithPid + row + "\r\n");
        // The line end added above is not part of the problem text. Latin-1 turns each byte into
        // one character, so a changed byte would show.
        EXPECT_EQ(run.outcomes, QStringList{"problem: " + QString::fromLatin1(row)}) << row.constData();
    }
}

} // namespace
} // namespace kestrel
