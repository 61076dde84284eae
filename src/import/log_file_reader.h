#pragma once

#include "import/line_reader.h"
#include "import/log_format.h"

#include <QString>

namespace kestrel {

// What the lines before the entries said.
struct LogHeader {
    enum class Verdict {
        Ok,
        NoDelimiter,   // "Unable to determine log file delimiter." - nothing is read
        NonStandard,   // a seventh field: "This doesn't appear to be a standard ZALog file."
        ReadFailed,    // the file failed while its first lines were read
    };

    Verdict verdict = Verdict::Ok;
    bool hasClient = false;
    QString client;          // the "Logging Client" line exactly as written
    QString winVer;          // the line after it, whatever it holds
    QString delimiter;       // one character once found
    QString field7;          // NonStandard: the seventh field, for the diagnostic log
    bool columnHeader = false; // the first candidate line was a column header
};

// The reading operations of an import, in their fixed order, over one open
// file: readHeader() once, then next() until End or ReadFailed. Nothing is
// held but the current line, so a log of any length reads in the same
// memory.
class LogFileReader {
public:
    enum class Next { Entry, Problem, End, ReadFailed };

    LogFileReader(LineReader& lines, DateOrder order);

    // Blank lines, the client and Windows version lines, more blank lines,
    // the delimiter of the first candidate line and the standard check.
    const LogHeader& readHeader();
    const LogHeader& header() const { return m_header; }

    // The next entry line (empty lines passed over), read into `entry`.
    // Problem: the line cannot be stored; problem() says why and copyLine()
    // gives it byte for byte for the problem file.
    Next next(LogEntry& entry);

    LineProblem problem() const { return m_problem; }
    // The current line as text (for messages; an overlong line only in part).
    const QString& line() const { return m_lines.text(); }
    bool copyLine(const std::function<bool(QByteArrayView)>& sink) { return m_lines.copyLine(sink); }
    // The delimiter in force, which a line may have changed.
    const QString& delimiter() const { return m_delimiter; }
    QString errorString() const { return m_lines.errorString(); }
    qint64 position() const { return m_lines.position(); }
    qint64 size() const { return m_lines.size(); }

private:
    // Next line that is not blank; false at the end or on failure.
    bool nextNonBlank(LineReader::Status& status);
    const LogHeader& finish(LogHeader::Verdict verdict);

    LineReader& m_lines;
    DateOrder m_order;
    LogHeader m_header;
    QString m_delimiter;
    LineProblem m_problem = LineProblem::None;
    // The reader stands on the first candidate line, which is the first
    // entry line: next() reads it before moving on.
    bool m_candidatePending = false;
    bool m_headerRead = false;
};

} // namespace kestrel
