// Mutated kernel firewall and Windows Firewall lines through their readers:
// nothing may crash, every line must come out once (an entry, a problem
// line the problem file would receive byte for byte, or a line passed
// over), and every entry must hold what the table can take.
#include "import/log_reading.h"
#include "import/netfilter_reader.h"
#include "import/pfirewall_reader.h"
#include "import/test_sources.h"

#include "core/ip_address.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrel {
namespace {

using test::MemorySource;
using test::ReaderRun;
using test::RunReader;

// The kernel test draws its index from 0 to 5, the six lines here. A seed added without widening
// that range is never picked, and one removed lets the draw run past the end.
const char* const kNetfilterSeeds[] = {
    "Feb  9 10:01:02 myhost kernel: [ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:12:34:56 SRC=203.0.113.5 DST=192.168.1.10 LEN=60 PROTO=TCP SPT=51234 DPT=22 SYN URGP=0",
    "2024-02-09T10:01:02.123456+01:00 deb12 kernel: [UFW BLOCK] IN=wlp2s0 OUT= SRC=fe80:0000::0213:46ff:fe3a:4136 DST=ff02::1 LEN=72 TC=0 HOPLIMIT=255 PROTO=ICMPv6 TYPE=134 CODE=0",
    "<4>Feb  9 10:01:02 router kern.warn kernel: DROPIN=ppp0 OUT= SRC=198.51.100.9 DST=203.0.113.1 PROTO=ICMP TYPE=3 CODE=3 [SRC=203.0.113.1 DST=198.51.100.9 PROTO=UDP SPT=1 DPT=53 ]",
    "0 5 PVEFW-HOST-IN 14/Mar/2023:10:38:50 +0100 policy DROP: IN=vmbr0 PHYSIN=eno1 SRC=203.0.113.5 DST=192.168.1.20 PROTO=TCP SPT=44444 DPT=8006 SYN",
    "Feb  9 10:01:02 host kernel: [    0.000000] Linux version 6.1.0-18-amd64",
    "Feb  9 10:01:02 host kernel: [UFW AUDIT] IN=eth0 OUT= SRC=203.0.113.5 DST=192.168.1.10 PROTO=UDP SPT=1 DPT=2",
};

// Drawn by an index from 0 to 3. The last seed is a header, which counts as a row only if an edit
// takes away its leading '#' or puts something other than blanks or another '#' before it.
const char* const kPfirewallSeeds[] = {
    "2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 51515 3389 52 S 1234 0 8192 - - - RECEIVE 4",
    "2024-01-02 10:11:12 ALLOW UDP fe80::1 ff02::fb 5353 5353 0 - - - - - - - SEND 1888",
    "2024-01-02 10:11:12 DROP ICMP 203.0.113.9 192.168.1.20 - - 60 - - - - 8 0 - RECEIVE 4",
    "#Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path pid",
};

// A seed line with a few random edits from `alphabet`; never a CR or LF.
QByteArray mutate(std::mt19937& rng, QByteArray line, const char* alphabet, bool anyByte)
{
    // The alphabet must not be empty, since the highest index drawn from it is letters - 1.
    const int letters = int(std::strlen(alphabet));
    // Zero edits is one of five equally likely counts, so some lines reach the reader exactly as
    // the seed has them. Later edits work on the result of earlier ones and may undo them.
    for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) {
        const int what = std::uniform_int_distribution<int>(0, 3)(rng);
        // The position is that of an existing byte, so an insertion lands before some byte and
        // never after the last one. An empty line uses position 0.
        const qsizetype at = line.isEmpty() ? 0 : std::uniform_int_distribution<qsizetype>(0, line.size() - 1)(rng);
        char c = alphabet[std::uniform_int_distribution<int>(0, letters - 1)(rng)];
        // Only kind 3 takes a byte from the whole range 0 to 255, and kind 3 overwrites. Removals
        // and insertions therefore never bring in a byte from outside the alphabet.
        if (what == 3 && anyByte)
            c = char(std::uniform_int_distribution<int>(0, 255)(rng));
        // A line break inside the line would make the reader see two lines where the test recorded
        // one, and the totals would no longer agree.
        if (c == '\r' || c == '\n')
            c = '\0';
        // Kind 0 removes, 1 inserts, 2 and 3 overwrite. On an empty line only an insertion has an
        // effect.
        if (what == 0 && !line.isEmpty())
            line.remove(at, 1);
        else if (what == 1)
            line.insert(at, c);
        else if (!line.isEmpty())
            line[at] = c;
    }
    return line;
}

// What every entry must be, whatever line it came from.
void expectStorable(const QString& outcome)
{
    // A problem outcome carries the raw line instead of fields; problemsOf compares it with the
    // input.
    if (outcome.startsWith(QStringLiteral("problem: ")))
        return;
    const QStringList f = outcome.split(u'|');
    // The fatal assertion leaves this function at once, so the indexes up to 10 below are always
    // in range.
    ASSERT_EQ(f.size(), 11) << outcome.toStdString();
    EXPECT_TRUE(QDate::fromString(f[1], QStringLiteral("yyyy-MM-dd")).isValid()) << outcome.toStdString();
    EXPECT_TRUE(QTime::fromString(f[2], QStringLiteral("HH:mm:ss")).isValid()) << outcome.toStdString();
    // Addresses in their one stored form.
    EXPECT_EQ(ShortIPAddress(f[4]), f[4]) << outcome.toStdString();
    // Shortening an address that is already short must give the same text back, so a longer
    // spelling of the same address fails here.
    EXPECT_EQ(ShortIPAddress(f[6]), f[6]) << outcome.toStdString();
    for (int i : {8, 9, 10})
        EXPECT_LE(f[i].size(), kMaxTextField) << outcome.toStdString();
    EXPECT_LE(f[3].size(), kMaxZoneText) << outcome.toStdString();
}

// Uses up the caller's lines: each match erases everything up to and including itself, so the next
// problem must be found further on. With lines A, B, A, two problems A match the first and the
// third, and a third A fails.
qsizetype problemsOf(const ReaderRun& run, std::vector<QByteArray>& lines)
{
    qsizetype problems = 0;
    for (const QString& outcome : run.outcomes) {
        if (!outcome.startsWith(QStringLiteral("problem: ")))
            continue;
        ++problems;
        // Byte for byte one of the lines, in order.
        const QByteArray bytes = outcome.sliced(9).toLatin1();
        // The text compared starts after the nine characters of "problem: ", and toLatin1 turns
        // each character up to 255 back into one byte.
        const auto found = std::find(lines.begin(), lines.end(), bytes);
        EXPECT_NE(found, lines.end()) << outcome.toStdString();
        if (found != lines.end())
            lines.erase(lines.begin(), found + 1);
    }
    return problems;
}

TEST(FirewallReadingFuzz, EveryMutatedKernelLineIsAccountedFor)
{
    // A fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may give other values with another one.
    std::mt19937 rng(20240209);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        std::vector<QByteArray> lines;
        qsizetype nonBlank = 0;
        const int count = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int i = 0; i < count; ++i) {
            const QByteArray line =
                mutate(rng, kNetfilterSeeds[std::uniform_int_distribution<int>(0, 5)(rng)], "=: []<>.0123456789abcdefSRCDTINOU", true);
            // Line ends alternate, CRLF after even indexes and LF after odd ones, while the
            // recorded line has neither.
            bytes += line + (i % 2 ? "\n" : "\r\n");
            lines.push_back(line);
            // Blank means nothing but spaces, the empty line included, since 0 equals 0. A line
            // holding a single tab or NUL still has to be accounted for.
            if (line.count(' ') != line.size())
                ++nonBlank;
        }
        // Small chunks, down to one byte, let fields and CRLF pairs fall across two reads.
        const qsizetype chunk = std::uniform_int_distribution<qsizetype>(1, 64)(rng);
        LineReader reader(std::make_unique<MemorySource>(bytes, chunk), 512);
        LogReaderOptions options;
        // Stamps such as "Feb  9 10:01:02" name no year, so the reader is given a date one day
        // later to place them by.
        options.fileChanged = QDate(2024, 2, 10);
        NetfilterReader netfilter(reader, options);
        const ReaderRun run = RunReader(netfilter);
        ASSERT_EQ(run.last, LogReader::Next::End) << "round " << round;
        for (const QString& outcome : run.outcomes)
            expectStorable(outcome);
        const qsizetype problems = problemsOf(run, lines);
        const qsizetype entries = run.outcomes.size() - problems;
        // With 20 lines of which 2 are blank, the three totals must add up to 18; a lost line
        // gives less and a doubled one more.
        EXPECT_EQ(entries + problems + run.passedOver, nonBlank) << "round " << round;
    }
}

TEST(FirewallReadingFuzz, EveryMutatedWindowsFirewallRowIsAccountedFor)
{
    std::mt19937 rng(1888);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        std::vector<QByteArray> lines;
        qsizetype rows = 0;
        const int count = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int i = 0; i < count; ++i) {
            const QByteArray line =
                mutate(rng, kPfirewallSeeds[std::uniform_int_distribution<int>(0, 3)(rng)], " -:.#0123456789abcdefDROPTCU", false);
            bytes += line + "\r\n";
            lines.push_back(line);
            // Counted after the edits, because a '#' inserted in front turns a row into a comment.
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
                ++rows;
        }
        LineReader reader(std::make_unique<MemorySource>(bytes, std::uniform_int_distribution<qsizetype>(1, 64)(rng)), 512);
        PfirewallReader pfirewall(reader);
        const ReaderRun run = RunReader(pfirewall);
        ASSERT_EQ(run.last, LogReader::Next::End) << "round " << round;
        for (const QString& outcome : run.outcomes)
            expectStorable(outcome);
        // Called for the checks it makes on each problem line; the number itself is not needed, as
        // outcomes already hold entries and problems together.
        const qsizetype problems = problemsOf(run, lines);
        EXPECT_EQ(run.outcomes.size(), rows) << "round " << round;
        EXPECT_EQ(run.passedOver, 0);
        (void)problems;
    }
}

} // namespace
} // namespace kestrel
