// Whole generated logs in every variant: the reader must find exactly the
// entries and problem lines the generator wrote.
#include "../../bench/zalog_generator.h"

#include "import/log_reading.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using bench::GeneratorOptions;
using H = GeneratorOptions::Header;

// Each variant goes through a real file and is judged by the counts the generator kept while
// writing, so no expected numbers are written down here. The fixed seed is there to make a failure
// repeatable.
TEST(GeneratedLogs, EveryVariantReadsAsWritten)
{
    struct Case { const char* name; H header; bool tab; bool switchDelimiter; const char* lineEnd; };
    const Case cases[] = {
        {"client header, comma, CR LF", H::ClientAndColumns, false, false, "\r\n"},
        {"no header, tab, LF", H::None, true, false, "\n"},
        {"columns, comma switching to tab, CR", H::Columns, false, true, "\r"},
        {"repeated tagged headers, tab switching to comma", H::RepeatedTagged, true, true, "\r\n"},
        {"tab header of seven columns", H::TabSevenColumns, true, false, "\r\n"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        GeneratorOptions options;
        options.seed = 42;
        options.lines = 5000;
        options.header = c.header;
        options.tab = c.tab;
        options.switchDelimiter = c.switchDelimiter;
        options.lineEnd = c.lineEnd;
        options.problemPerMille = 50;
        options.emptyPerMille = 20;
        const QString path = dir.filePath("ZALog.txt");
        // Binary mode keeps the C library from translating line ends, which are part of what
        // varies. It also truncates the file the previous variant left under this name.
        std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
        ASSERT_NE(out, nullptr);
        bench::ZaLogGenerator generator(options);
        ASSERT_TRUE(generator.write(out));
        // Closing flushes the buffered tail, which the reader, opening the path on its own, would
        // otherwise miss.
        std::fclose(out);

        LineReader lines(OpenFileSource(path));
        const test::LogRead read = test::ReadLog(lines);
        ASSERT_EQ(read.header.verdict, LogHeader::Verdict::Ok) << c.name;
        EXPECT_EQ(qint64(read.entries.size()), generator.counts().entries) << c.name;
        EXPECT_EQ(qint64(read.problems.size()), generator.counts().problems) << c.name;
        EXPECT_EQ(read.header.hasClient, c.header == H::ClientAndColumns) << c.name;

        long long perType[10] = {};
        for (const LogEntry& e : read.entries) {
            // Stops before index 9, whose entries are expected under another type's text.
            for (int t = 0; t < 9; ++t)
                if (e.type == QLatin1String(bench::kTypes[t]))
                    ++perType[t];
        }
        const auto& expected = generator.counts().perType;
        // Entries generated under index 9 must come back with the text of index 2: 30 written
        // under 2 and 5 under 9 have to read as 35. Index 2 is therefore left out of the loop
        // below.
        EXPECT_EQ(perType[2], expected[2] + expected[9]) << c.name << ": PE";
        for (int t : {0, 1, 3, 4, 5, 6, 7, 8})
            EXPECT_EQ(perType[t], expected[t]) << c.name << ": " << bench::kTypes[t];
    }
}

} // namespace
} // namespace kestrel
