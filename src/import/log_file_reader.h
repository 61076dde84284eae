#pragma once

#include "import/log_reader.h"

#include <QString>

namespace kestrel {

// The ZALog reader: the reading operations of an import, in their fixed
// order, over one open file. Nothing is held but the current line, so a log
// of any length reads in the same memory.
class LogFileReader final : public LogReader {
public:
    LogFileReader(LineReader& lines, DateOrder order);

    LogFormat format() const override { return LogFormat::ZALog; }

    // Blank lines, the client and Windows version lines, more blank lines,
    // the delimiter of the first candidate line and the standard check.
    const LogHeader& readHeader() override;

    // The next entry line (empty lines passed over), read into `entry`.
    // Problem: the line cannot be stored; problem() says why and copyLine()
    // gives it byte for byte for the problem file.
    Next next(LogEntry& entry) override;

    // The delimiter in force, which a line may have changed.
    QString delimiter() const override { return m_delimiter; }

private:
    // Next line that is not blank; false at the end or on failure.
    bool nextNonBlank(LineReader::Status& status);
    const LogHeader& finish(LogHeader::Verdict verdict);

    DateOrder m_order;
    QString m_delimiter;
    // The reader stands on the first candidate line, which is the first
    // entry line: next() reads it before moving on.
    bool m_candidatePending = false;
    bool m_headerRead = false;
};

} // namespace kestrel
