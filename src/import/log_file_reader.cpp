#include "import/log_file_reader.h"

#include "core/diagnostics.h"
#include "core/helpers.h"

namespace kestrel {

namespace {

const QString kTab = QStringLiteral("\t");
const QString kTypeWord = QStringLiteral("type");

// Whether an overlong line is blank can only be told by reading all of it;
// that consumes the line, which is fine in the header part, where a blank
// line is skipped and any other overlong line ends up refused.
bool restIsBlank(LineReader& lines)
{
    bool blank = true;
    lines.copyLine([&blank](QByteArrayView piece) {
        for (char c : piece)
            if (c != ' ')
                return blank = false;
        return true;
    });
    return blank;
}

} // namespace

LogFileReader::LogFileReader(LineReader& lines, DateOrder order)
    : LogReader(lines)
    , m_order(order)
{
}

bool LogFileReader::nextNonBlank(LineReader::Status& status)
{
    for (;;) {
        status = m_lines.next();
        if (status != LineReader::Status::Line)
            return false;
        if (!IsBlankLine(m_lines.text()))
            return true;
        if (!m_lines.overlong() || restIsBlank(m_lines))
            continue;
        // Spaces for longer than a line may be, then something else: no
        // delimiter can be told from it.
        return true;
    }
}

const LogHeader& LogFileReader::finish(LogHeader::Verdict verdict)
{
    m_header.verdict = verdict;
    return m_header;
}

const LogHeader& LogFileReader::readHeader()
{
    m_header = LogHeader();
    m_headerRead = true;
    m_candidatePending = false;
    using Verdict = LogHeader::Verdict;
    const auto endVerdict = [](LineReader::Status status) {
        return status == LineReader::Status::Error ? Verdict::ReadFailed : Verdict::NoDelimiter;
    };

    LineReader::Status status;
    if (!nextNonBlank(status))
        return finish(endVerdict(status));

    if (IsClientLine(m_lines.text())) {
        m_header.hasClient = true;
        m_header.client = m_lines.text();
        status = m_lines.next();
        if (status == LineReader::Status::Error)
            return finish(Verdict::ReadFailed);
        if (status == LineReader::Status::Line)
            m_header.winVer = m_lines.text();
        if (status == LineReader::Status::End || !nextNonBlank(status))
            return finish(endVerdict(status));
    }

    // The first candidate line. Copied: the tab-header rule below may move
    // the reader on while this line is still needed. An overlong candidate
    // is judged by its first part; if it is an entry it becomes a problem
    // line like any other overlong line.
    QString candidate = m_lines.text();
    QString delimiter = FindDelimiter(candidate);
    if (delimiter.isEmpty()) {
        // A header written without any punctuation early on: the character
        // after "type". A line too short to have one has no delimiter.
        if (!candidate.contains(kTypeWord) || candidate.size() < 5)
            return finish(Verdict::NoDelimiter);
        delimiter = candidate.mid(4, 1);
    }
    m_delimiter = delimiter;
    m_header.delimiter = delimiter;

    QString field7 = GetField(candidate, 7, delimiter);
    if (!field7.isEmpty() && delimiter == kTab && IsColumnHeader(candidate)) {
        // Some versions write a tab header with extra columns; the line
        // after it decides.
        status = m_lines.next();
        if (status == LineReader::Status::Error)
            return finish(Verdict::ReadFailed);
        if (status == LineReader::Status::Line) {
            candidate = m_lines.text();
            field7 = GetField(candidate, 7, delimiter);
        }
    }
    if (!field7.isEmpty()) {
        m_header.field7 = field7;
        return finish(Verdict::NonStandard);
    }

    m_header.columnHeader = IsColumnHeader(candidate);
    m_candidatePending = !m_header.columnHeader;
    return finish(Verdict::Ok);
}

LogFileReader::Next LogFileReader::next(LogEntry& entry)
{
    if (!m_headerRead || m_header.verdict != LogHeader::Verdict::Ok)
        return Next::End;
    for (;;) {
        if (m_candidatePending) {
            m_candidatePending = false;
        } else {
            const LineReader::Status status = m_lines.next();
            if (status == LineReader::Status::End)
                return Next::End;
            if (status == LineReader::Status::Error)
                return Next::ReadFailed;
        }
        if (m_lines.overlong()) {
            entry.readMarks = 0;
            m_problem = LineProblem::Overlong;
            return Next::Problem;
        }
        const QString& text = m_lines.text();
        if (text.isEmpty())
            continue;

        m_problem = ReadEntryLine(text, m_delimiter, m_order, entry);
        if (m_problem == LineProblem::TypeTooLong) {
            const QString found = FindDelimiter(text);
            if (!found.isEmpty() && found != m_delimiter) {
                // The user may have changed the firewall's delimiter. The
                // change holds only when the line then reads as an entry, so
                // a damaged line cannot make every later line a problem.
                m_problem = ReadEntryLine(text, found, m_order, entry, false);
                if (m_problem == LineProblem::None) {
                    m_delimiter = found;
                    LogStep(QStringLiteral("Delimiter changed"), QString::number(found.at(0).unicode()));
                }
            }
        }
        return m_problem == LineProblem::None ? Next::Entry : Next::Problem;
    }
}

} // namespace kestrel
