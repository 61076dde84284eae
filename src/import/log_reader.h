#pragma once

#include "import/line_reader.h"
#include "import/log_format.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace kestrel {

// The formats of firewall log the import reads. Auto: the file's content
// decides (DetectLogFormat); a log's Settings row may force one.
enum class LogFormat { Auto, ZALog, Netfilter, Pfirewall };

// "auto", "zalog", "netfilter", "pfirewall": the names kestrel-cli takes and
// the Settings row keeps.
QString LogFormatName(LogFormat format);
std::optional<LogFormat> LogFormatFromName(QStringView name);
// What a user reads in Options and messages ("Kernel firewall (netfilter)").
QString LogFormatTitle(LogFormat format);

// What the lines before the entries said. Only the ZALog format has a
// header that can refuse a file; the others always give Ok (or ReadFailed).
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

// What a reader needs beyond the lines.
struct LogReaderOptions {
    DateOrder dateOrder = DateOrder::DayMonthYear;
    // The day the file last changed: a syslog stamp has no year, and takes
    // this day's (or the year before, for a month and day after it).
    // Invalid: today.
    QDate fileChanged;
};

// One reader per log format, all with the same face, so the import run
// knows nothing of any format: readHeader() once, then next() until End or
// ReadFailed. Each call of next() gives one entry or one problem line; a
// line that stands for several packets ("message repeated 3 times") gives
// its entries one call after the other. Lines that are neither (blank
// lines, comment lines, the rest of a kernel log, copies of a decision
// logged twice) are passed over and counted.
//
// All readers read through one LineReader, so a problem line is always the
// current line, copied byte for byte by copyLine().
class LogReader {
public:
    enum class Next { Entry, Problem, End, ReadFailed };

    explicit LogReader(LineReader& lines)
        : m_lines(lines)
    {
    }
    virtual ~LogReader() = default;
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    virtual LogFormat format() const = 0;
    virtual const LogHeader& readHeader() = 0;
    const LogHeader& header() const { return m_header; }
    virtual Next next(LogEntry& entry) = 0;

    // Problem: why the current line cannot be stored.
    LineProblem problem() const { return m_problem; }
    // The current line as text (for messages; an overlong line only in part).
    const QString& line() const { return m_lines.text(); }
    bool copyLine(const std::function<bool(QByteArrayView)>& sink) { return m_lines.copyLine(sink); }
    // The ZALog delimiter in force (a line may have changed it); empty for
    // the other formats.
    virtual QString delimiter() const { return QString(); }
    QString errorString() const { return m_lines.errorString(); }
    qint64 position() const { return m_lines.position(); }
    qint64 lineStart() const { return m_lines.lineStart(); }
    qint64 size() const { return m_lines.size(); }
    qint64 sizeGuess() const { return m_lines.sizeGuess(); }

    // Lines that are not entries and not problems, so far.
    qint64 passedOver() const { return m_passedOver; }
    // Events the firewall itself says it could not log (pfirewall's
    // INFO-EVENTS-LOST rows), so far.
    qint64 eventsLost() const { return m_eventsLost; }

protected:
    LineReader& m_lines;
    LogHeader m_header;
    LineProblem m_problem = LineProblem::None;
    qint64 m_passedOver = 0;
    qint64 m_eventsLost = 0;
};

// The format the first bytes of a file show (blank and unreadable lines are
// passed over). A file that shows none is taken for a ZALog, whose reader
// then says why it cannot be read, as it always has.
LogFormat DetectLogFormat(QByteArrayView head);

// The reader for `format` (Auto: DetectLogFormat of `head`) over `lines`.
std::unique_ptr<LogReader> MakeLogReader(LogFormat format, QByteArrayView head, LineReader& lines,
                                         const LogReaderOptions& options);

} // namespace kestrel
