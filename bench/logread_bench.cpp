// Reads and parses a firewall log the way an import does (without the
// database) and prints lines per second and the peak memory of the process.
//   logread_bench [LOG] [--lines N]
// Without LOG a realistic log of N lines (default 1,000,000) is generated
// into a temporary folder first, and the reader's counts are checked against
// what the generator wrote.
#include "zalog_generator.h"

#include "import/line_reader.h"
#include "import/log_file_reader.h"

#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "bench_support.h"

using namespace kestrel;

namespace {


} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[LOG] [--lines N]\n"
            "  reads LOG, or a generated log of N lines (1,000,000), as an import does"))
        return 0;
    QString path;
    long long lines = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--lines") && i + 1 < argc)
            lines = std::atoll(argv[++i]);
        else
            path = QString::fromLocal8Bit(argv[i]);
    }

    QTemporaryDir dir;
    std::optional<bench::GeneratorCounts> expected;
    if (path.isEmpty()) {
        if (!dir.isValid()) {
            std::fprintf(stderr, "no temporary folder\n");
            return 1;
        }
        path = dir.filePath(QStringLiteral("ZALog.txt"));
        bench::GeneratorOptions options;
        options.lines = lines;
        options.switchDelimiter = true;
        std::FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
        bench::ZaLogGenerator generator(options);
        if (!out || !generator.write(out) || std::fclose(out) != 0) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        expected = generator.counts();
        std::printf("generated %lld lines, %.1f MB; peak memory so far %ld kB\n",
                    expected->entries + expected->problems, expected->bytes / 1e6, bench::StatusKb("VmHWM"));
    }

    QString error;
    LineReader lineReader(OpenFileSource(path, &error));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    // CPU time beside wall time: on a shared machine the wall clock mostly
    // measures the neighbours.
    const std::clock_t cpuStart = std::clock();
    const auto start = std::chrono::steady_clock::now();
    LogFileReader reader(lineReader, SystemDateOrder());
    const LogHeader& header = reader.readHeader();
    if (header.verdict != LogHeader::Verdict::Ok) {
        std::fprintf(stderr, "the log was refused (verdict %d)\n", int(header.verdict));
        return 1;
    }
    long long entries = 0, problems = 0, problemBytes = 0;
    LogEntry entry;
    LogFileReader::Next next;
    while ((next = reader.next(entry)) != LogFileReader::Next::End && next != LogFileReader::Next::ReadFailed) {
        if (next == LogFileReader::Next::Entry) {
            ++entries;
        } else {
            ++problems;
            // What the import does with a problem line: hand it on whole.
            reader.copyLine([&problemBytes](QByteArrayView piece) {
                problemBytes += piece.size();
                return true;
            });
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (next == LogFileReader::Next::ReadFailed) {
        std::fprintf(stderr, "reading failed: %s\n", qPrintable(reader.errorString()));
        return 1;
    }

    const long long total = entries + problems;
    std::printf("read %lld lines (%lld entries, %lld problem lines) in %.3f s: %.0f lines/s, %.1f MB/s\n", total, entries,
                problems, seconds, total / seconds, reader.size() / 1e6 / seconds);
    std::printf("CPU time %.3f s: %.0f lines per CPU second\n", cpuSeconds, total / cpuSeconds);
    std::printf("peak memory (VmHWM) %ld kB, now (VmRSS) %ld kB\n", bench::StatusKb("VmHWM"), bench::StatusKb("VmRSS"));
    if (expected && (expected->entries != entries || expected->problems != problems)) {
        std::fprintf(stderr, "MISMATCH: the generator wrote %lld entries and %lld problem lines\n", expected->entries,
                     expected->problems);
        return 1;
    }
    return 0;
}
