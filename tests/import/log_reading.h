#pragma once

#include "import/log_file_reader.h"

#include <QByteArray>
#include <QList>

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
