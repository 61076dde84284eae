// Random input through the reader and the parser: nothing may crash, and
// every line must come out once, as an entry or as a problem line that the
// problem file would receive byte for byte.
#include "import/log_reading.h"
#include "import/test_sources.h"

#include <gtest/gtest.h>

#include <random>

namespace kestrel {
namespace {

using test::LogRead;
using test::MemorySource;
using test::ReadLog;
using test::SplitLines;

const char* const kSeeds[] = {
    "FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP",
    "FWOUT\t2003.12.31\t23:59:59 +2:00 GMT\t10.0.0.1:1029\t64.4.13.8:53\tUDP",
    "PE,2003/01/02,10:11:12 GMT,Internet Explorer,C:\\Program Files\\IE\\IEXPLORE.EXE,N/A",
    "ACCESS,2003/01/02,10:11:12 GMT,The firewall blocked [a.exe]: rule; (x),N/A,N/A",
    "MS,2003/01/02,10:11:12 GMT,virus.pif",
    "type,date,time,source,destination,transport [ZoneAlarm]",
};

// A seed line with a few random edits; never a CR or LF inside.
QByteArray mutate(std::mt19937& rng, QByteArray line)
{
    static const char kAlphabet[] = ",\t:/. 0123456789\"AZaz\x80\x81\xff";
    std::uniform_int_distribution<int> edits(0, 4);
    for (int n = edits(rng); n > 0; --n) {
        const int what = std::uniform_int_distribution<int>(0, 3)(rng);
        const qsizetype at = line.isEmpty() ? 0 : std::uniform_int_distribution<qsizetype>(0, line.size() - 1)(rng);
        char c = kAlphabet[std::uniform_int_distribution<int>(0, int(sizeof kAlphabet) - 2)(rng)];
        if (what == 3)
            c = char(std::uniform_int_distribution<int>(0, 255)(rng));
        if (c == '\r' || c == '\n')
            c = '\0';
        if (what == 0 && !line.isEmpty())
            line.remove(at, 1);
        else if (what == 1)
            line.insert(at, c);
        else if (!line.isEmpty())
            line[at] = c;
    }
    return line;
}

TEST(LogReadingFuzz, EveryMutatedLineIsAccountedFor)
{
    std::mt19937 rng(20030102);
    const char* const kEnds[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = "type,date,time,source,destination,transport\r\n";
        std::vector<QByteArray> lines;
        const int count = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < count; ++i) {
            const QByteArray line = mutate(rng, kSeeds[std::uniform_int_distribution<int>(0, 5)(rng)]);
            // A CR before an empty LF-ended line merges into one CR LF; the
            // empty line is not counted anyway.
            const char* end = kEnds[std::uniform_int_distribution<int>(0, 2)(rng)];
            bytes += line + end;
            if (!line.isEmpty())
                lines.push_back(line);
        }
        const qsizetype chunk = std::uniform_int_distribution<qsizetype>(1, 64)(rng);
        LineReader reader(std::make_unique<MemorySource>(bytes, chunk), 48);
        const LogRead read = ReadLog(reader);
        ASSERT_EQ(read.header.verdict, LogHeader::Verdict::Ok);
        ASSERT_EQ(read.sequence.size(), lines.size()) << "round " << round;
        size_t problem = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!read.sequence[i]) {
                EXPECT_EQ(read.problemLines[problem++], lines[i]) << "round " << round;
            }
        }
    }
}

TEST(LogReadingFuzz, RandomBytesNeverBreakTheReader)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(std::uniform_int_distribution<int>(0, 3000)(rng), Qt::Uninitialized);
        // Mostly text-like bytes so lines get far enough to test the fields.
        for (char& c : bytes) {
            const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
            c = pick < 7 ? ",\t:/.0123 \r\nFWIN"[std::uniform_int_distribution<int>(0, 16)(rng)]
                         : char(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        const qsizetype chunk = std::uniform_int_distribution<qsizetype>(1, 100)(rng);
        LineReader reader(std::make_unique<MemorySource>(bytes, chunk), 64);
        const LogRead read = ReadLog(reader);
        EXPECT_EQ(read.last, LogFileReader::Next::End);
        const QList<QByteArray> lines = SplitLines(bytes);
        EXPECT_LE(read.sequence.size(), size_t(lines.size()));
        for (const QByteArray& problem : read.problemLines)
            EXPECT_TRUE(lines.contains(problem)) << "round " << round;
        // A log that is read, not refused, is read to its last byte.
        if (read.header.verdict == LogHeader::Verdict::Ok) {
            EXPECT_EQ(reader.position(), bytes.size()) << "round " << round;
        }
    }
}

} // namespace
} // namespace kestrel
