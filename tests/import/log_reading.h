#pragma once

#include "import/log_file_reader.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <vector>

namespace kestrel::test {

// Everything a whole log gave: the header, the entries, and each problem
// line byte for byte as the problem file would receive it.
struct LogRead {
    LogHeader header;
    std::vector<LogEntry> entries;
    std::vector<QByteArray> problemLines;
    std::vector<LineProblem> problems;
    // Entry (true) or problem (false), in the order of the lines.
    std::vector<bool> sequence;
    LogFileReader::Next last = LogFileReader::Next::End;
    QString delimiter;
};

inline LogRead ReadLog(LineReader& lines, DateOrder order = DateOrder::DayMonthYear)
{
    LogRead read;
    LogFileReader reader(lines, order);
    read.header = reader.readHeader();
    LogEntry entry;
    while (true) {
        read.last = reader.next(entry);
        if (read.last == LogFileReader::Next::Entry) {
            read.entries.push_back(entry);
            read.sequence.push_back(true);
        } else if (read.last == LogFileReader::Next::Problem) {
            QByteArray bytes;
            reader.copyLine([&bytes](QByteArrayView piece) {
                bytes.append(piece.data(), piece.size());
                return true;
            });
            read.problemLines.push_back(bytes);
            read.problems.push_back(reader.problem());
            read.sequence.push_back(false);
        } else {
            break;
        }
    }
    read.delimiter = reader.delimiter();
    return read;
}

// Every outcome of any format's reader over a whole file: each entry as one
// text "TYPE|date|time|zone|source|sport|destination|dport|transport|rule|detail",
// each problem line as "problem: " and its bytes.
struct ReaderRun {
    QStringList outcomes;
    qint64 passedOver = 0;
    qint64 eventsLost = 0;
    LogReader::Next last = LogReader::Next::End;
};

inline QString EntryText(const LogEntry& e)
{
    const auto port = [](const std::optional<qint32>& p) { return p ? QString::number(*p) : QString(); };
    return QStringList{e.type, e.date.toString(QStringLiteral("yyyy-MM-dd")), e.time.toString(QStringLiteral("HH:mm:ss")),
                       e.zone, e.source, port(e.sourcePort), e.destination, port(e.destPort), e.transport, e.rule, e.detail}
        .join(u'|');
}

inline ReaderRun RunReader(LogReader& reader)
{
    ReaderRun run;
    reader.readHeader();
    LogEntry entry;
    for (;;) {
        run.last = reader.next(entry);
        if (run.last == LogReader::Next::Entry) {
            run.outcomes << EntryText(entry);
        } else if (run.last == LogReader::Next::Problem) {
            QByteArray bytes;
            reader.copyLine([&bytes](QByteArrayView piece) {
                bytes.append(piece.data(), piece.size());
                return true;
            });
            run.outcomes << QStringLiteral("problem: ") + QString::fromLatin1(bytes);
        } else {
            break;
        }
    }
    run.passedOver = reader.passedOver();
    run.eventsLost = reader.eventsLost();
    return run;
}

// The file's lines by a rule independent of the reader: every CR LF, lone CR
// or lone LF ends a line.
inline QList<QByteArray> SplitLines(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    bytes.replace('\r', '\n');
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace kestrel::test
