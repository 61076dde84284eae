// The import reads its log a few thousand lines ahead on a thread of its
// own. What it sees must be what it would see reading the lines itself:
// every call's outcome, the line's place and end, the entry's values (as
// bound and as the failure report gives them), problem lines byte for
// byte — also an overlong line, which only the line reader holds whole,
// and a source that fails half-way.
#include "../../bench/firewall_generator.h"
#include "../../bench/zalog_generator.h"
#include "log_reading.h"
#include "test_sources.h"

#include "import/read_ahead.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace kestrel {
namespace {

enum class Failing { No, HalfWay };

struct Case {
    const char* name;
    LogFormat format;
    Failing failing;
};

template <class Generator, class Options>
QByteArray generated(const Options& options)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("log")));
    std::FILE* out = std::fopen(path.constData(), "wb");
    Generator generator(options);
    EXPECT_TRUE(out && generator.write(out));
    if (out)
        std::fclose(out);
    QFile file(QString::fromLocal8Bit(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// A log of a few blocks' worth of lines in `format`, with a line longer
// than the line reader holds in its middle and a last line without a line
// end (as a writer leaves it).
QByteArray logOf(LogFormat format)
{
    constexpr long long kLines = 3000;
    QByteArray log;
    if (format == LogFormat::ZALog) {
        bench::GeneratorOptions options;
        options.lines = kLines;
        options.switchDelimiter = true;
        log = generated<bench::ZaLogGenerator>(options);
    } else {
        bench::FirewallLogOptions options;
        options.lines = kLines;
        options.problemPerMille = 30;
        log = format == LogFormat::Netfilter ? generated<bench::NetfilterLogGenerator>(options)
                                             : generated<bench::PfirewallLogGenerator>(options);
    }
    const qsizetype middle = log.indexOf('\n', log.size() / 2) + 1;
    const QByteArray overlong = "FWIN," + QByteArray(LineReader::kDefaultMaxLineBytes + 1000, 'x') + "\r\n";
    log.insert(middle, overlong);
    if (log.endsWith("\r\n"))
        log.chop(2);
    else if (log.endsWith('\n'))
        log.chop(1);
    return log;
}

struct Outcome {
    QStringList lines;
    qint64 passedOver = 0;
    qint64 eventsLost = 0;
};

QString describe(LogReader::Next next, qint64 lineStart, qint64 position, bool terminated, bool overlong)
{
    return QStringLiteral("%1 at %2..%3%4%5")
        .arg(int(next))
        .arg(lineStart)
        .arg(position)
        .arg(terminated ? QStringLiteral(" ended") : QString(), overlong ? QStringLiteral(" overlong") : QString());
}

QByteArray wholeLine(LineReader& lines)
{
    QByteArray bytes;
    lines.copyLine([&bytes](QByteArrayView piece) {
        bytes.append(piece.data(), piece.size());
        return true;
    });
    return bytes;
}

std::unique_ptr<LineReader> linesOf(const QByteArray& log, Failing failing)
{
    // Small chunks: block edges fall inside lines.
    auto source = std::make_unique<test::MemorySource>(log, 7000);
    if (failing == Failing::HalfWay)
        source->failAfter(log.size() * 3 / 4, QStringLiteral("The share went away"));
    return std::make_unique<LineReader>(std::move(source));
}

// The reader called directly, as the import did before it read ahead.
Outcome readDirectly(const QByteArray& log, const Case& c)
{
    const auto lines = linesOf(log, c.failing);
    const auto reader = MakeLogReader(c.format, log.first(4096), *lines, {});
    reader->readHeader();
    Outcome outcome;
    LogEntry entry;
    for (;;) {
        const LogReader::Next next = reader->next(entry);
        QString line = describe(next, lines->lineStart(), lines->position(), lines->terminated(), lines->overlong());
        if (next == LogReader::Next::Entry)
            line += u' ' + test::EntryText(entry);
        if (next == LogReader::Next::Problem)
            line += u' ' + QString::fromLatin1(wholeLine(*lines).toBase64());
        if (next == LogReader::Next::ReadFailed)
            line += u' ' + reader->errorString();
        line += QStringLiteral(" [%1] %2").arg(reader->line(), reader->delimiter());
        entry.readMarks = 0;
        outcome.lines << line;
        if (next == LogReader::Next::End || next == LogReader::Next::ReadFailed)
            break;
    }
    outcome.passedOver = reader->passedOver();
    outcome.eventsLost = reader->eventsLost();
    return outcome;
}

Outcome readAhead(const QByteArray& log, const Case& c, ReadAhead::Mode mode)
{
    const auto lines = linesOf(log, c.failing);
    const auto reader = MakeLogReader(c.format, log.first(4096), *lines, {});
    reader->readHeader();
    Outcome outcome;
    {
        ReadAhead ahead(*reader, *lines, mode);
        for (;;) {
            const ReadLine& read = ahead.next();
            QString line = describe(read.next, read.lineStart, read.position, read.terminated, read.overlong);
            if (read.next == LogReader::Next::Entry)
                line += u' ' + test::EntryText(ahead.values(read));
            if (read.next == LogReader::Next::Problem)
                line += u' ' + QString::fromLatin1((read.overlong ? wholeLine(*lines) : read.bytes.toByteArray()).toBase64());
            if (read.next == LogReader::Next::ReadFailed)
                line += u' ' + read.error;
            line += QStringLiteral(" [%1] %2").arg(ahead.text(read), *read.delimiter);
            outcome.lines << line;
            if (read.next == LogReader::Next::End || read.next == LogReader::Next::ReadFailed)
                break;
            // What is bound is what the entry says.
            if (read.next == LogReader::Next::Entry && read.encoded) {
                const auto text = read.encoded->text[EncodedEntry::SourceText];
                EXPECT_EQ(QString::fromUtf8(read.arena + text.at, text.size), ahead.values(read).source);
            }
        }
    }
    outcome.passedOver = reader->passedOver();
    outcome.eventsLost = reader->eventsLost();
    return outcome;
}

TEST(ReadAhead, GivesWhatTheReaderGives)
{
    const Case cases[] = {
        {"zalog", LogFormat::ZALog, Failing::No},
        {"netfilter", LogFormat::Netfilter, Failing::No},
        {"pfirewall", LogFormat::Pfirewall, Failing::No},
        {"zalog on a failing share", LogFormat::ZALog, Failing::HalfWay},
        {"netfilter on a failing share", LogFormat::Netfilter, Failing::HalfWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray log = logOf(c.format);
        const Outcome direct = readDirectly(log, c);
        ASSERT_GT(direct.lines.size(), 2000);
        EXPECT_EQ(direct.lines.filter(QStringLiteral(" overlong")).size(), 1);
        for (const ReadAhead::Mode mode : {ReadAhead::Mode::Thread, ReadAhead::Mode::InLine}) {
            const Outcome ahead = readAhead(log, c, mode);
            ASSERT_EQ(ahead.lines.size(), direct.lines.size());
            for (qsizetype i = 0; i < direct.lines.size(); ++i)
                ASSERT_EQ(ahead.lines[i], direct.lines[i]) << "line " << i;
            EXPECT_EQ(ahead.passedOver, direct.passedOver);
            EXPECT_EQ(ahead.eventsLost, direct.eventsLost);
        }
    }
}

// The run may stop anywhere (a failure, a held-back last line): the
// thread, waiting for room or standing on an overlong line, stops with it.
TEST(ReadAhead, StopsWhereTheRunStops)
{
    const QByteArray log = logOf(LogFormat::Netfilter);
    const Case c{"netfilter", LogFormat::Netfilter, Failing::No};
    for (const int stopAfter : {0, 1, 100, 1600}) {
        const auto lines = linesOf(log, c.failing);
        const auto reader = MakeLogReader(c.format, log.first(4096), *lines, {});
        reader->readHeader();
        ReadAhead ahead(*reader, *lines, ReadAhead::Mode::Thread);
        for (int i = 0; i < stopAfter; ++i) {
            const ReadLine& read = ahead.next();
            if (read.overlong)
                break;  // the thread stands on it now
        }
    }
}

} // namespace
} // namespace kestrel
