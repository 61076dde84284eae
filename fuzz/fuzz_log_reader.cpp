// The log reader and line parser over any bytes after a column header line:
// every line that is not empty comes out exactly once, in order, as an
// entry or as a problem line identical byte for byte to the file's.
#include "fuzz_support.h"
#include "import/log_file_reader.h"
#include "import/log_reading.h"
#include "import/test_sources.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses how the file arrives (block edges anywhere)
    // and which date order the machine has.
    const qsizetype chunk = 1 + (data[0] & 0x3F);
    const DateOrder order = (data[0] & 0x40) ? DateOrder::MonthDayYear : DateOrder::DayMonthYear;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArray file = "type,date,time,source,destination,transport\r\n" + body;

    LineReader lines(std::make_unique<test::MemorySource>(file, chunk), 256);
    const test::LogRead read = test::ReadLog(lines, order);
    fuzz::Check(read.header.verdict == LogHeader::Verdict::Ok, QStringLiteral("the header was refused"));
    fuzz::Check(read.last == LogFileReader::Next::End, QStringLiteral("the reader did not reach the end"));

    // The lines by a rule of our own: CR LF, CR or LF ends a line; an empty
    // line is passed over. (A line of spaces after the header is no empty
    // line: it is read, and fails as a problem line.)
    std::vector<QByteArray> expected;
    for (const QByteArray& line : test::SplitLines(body))
        if (!line.isEmpty())
            expected.push_back(line);
    fuzz::Check(read.sequence.size() == expected.size(),
                QStringLiteral("%1 lines came out of %2").arg(read.sequence.size()).arg(expected.size()));
    size_t problem = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (read.sequence[i])
            continue;
        fuzz::Check(read.problemLines[problem] == expected[i], QStringLiteral("problem line %1 differs").arg(i));
        ++problem;
    }
    return 0;
}
