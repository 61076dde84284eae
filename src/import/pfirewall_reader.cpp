/*
 * Splits each row at spaces and finds its values through a table of column positions, which the
 * constructor fills with the standard layout. Comment lines can replace that table or the zone
 * anywhere in the log, and the change holds for the rows after it. next() sends lines starting
 * with # to readComment and the others to readRow, which gives an entry, a problem, or Next::End
 * for a row that only counts lost events. The split fields are views into the current line, so
 * they serve that one row only.
 */
#include "import/pfirewall_reader.h"

#include "core/ip_address.h"
#include "import/netfilter_message.h"

#include <optional>

namespace kestrel {

namespace {

struct ColumnName {
    PfirewallReader::Column column;
    const char16_t* name;
};

// A column missing from this table is never located: its position stays -1 and its value reads as
// absent. Names in the log that are not listed here, such as size or tcpwin, only take up a
// position.
constexpr std::array<ColumnName, PfirewallReader::ColumnCount> kColumnNames{{
    {PfirewallReader::Date, u"date"},         {PfirewallReader::Time, u"time"},
    {PfirewallReader::Action, u"action"},     {PfirewallReader::Protocol, u"protocol"},
    {PfirewallReader::SrcIp, u"src-ip"},      {PfirewallReader::DstIp, u"dst-ip"},
    {PfirewallReader::SrcPort, u"src-port"},  {PfirewallReader::DstPort, u"dst-port"},
    {PfirewallReader::TcpFlags, u"tcpflags"}, {PfirewallReader::IcmpType, u"icmptype"},
    {PfirewallReader::IcmpCode, u"icmpcode"}, {PfirewallReader::Info, u"info"},
    {PfirewallReader::Path, u"path"},         {PfirewallReader::Pid, u"pid"},
}};

// The columns Windows writes when no #Fields line says otherwise (the
// older layout, without pid).
constexpr std::array<const char16_t*, 17> kStandardFields{
    u"date", u"time", u"action", u"protocol", u"src-ip", u"dst-ip", u"src-port", u"dst-port", u"size",
    u"tcpflags", u"tcpsyn", u"tcpack", u"tcpwin", u"icmptype", u"icmpcode", u"info", u"path"};

// The TCP flag letters of the tcpflags column, written out as the kernel
// log writes its flag words and in the same order, so both formats read
// alike in the listing.
constexpr std::array<std::pair<char16_t, const char*>, 8> kFlagLetters{{
    {u'C', "CWR"}, {u'E', "ECE"}, {u'U', "URG"}, {u'A', "ACK"}, {u'P', "PSH"}, {u'R', "RST"}, {u'S', "SYN"}, {u'F', "FIN"},
}};

// A column the log does not have is looked up as a null view, so it counts as no value just like
// "-".
bool isNoValue(QStringView field) { return field.isEmpty() || field == u"-"; }

std::optional<qint32> pfPort(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 65535)
        return std::nullopt;
    return value;
}

// Reads exactly `count` digits starting at `from`, or gives -1 when one is missing or is something
// else. Unlike toInt() it takes no sign or space. From "2024-01-02", position 5 and count 2 give
// 1.
int pfNumber(QStringView text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

} // namespace

PfirewallReader::PfirewallReader(LineReader& lines)
    : LogReader(lines)
{
    // Columns outside the standard layout, here only pid, keep -1. "size" has no column of its own
    // but holds position 8, so tcpflags lands at 9.
    m_at.fill(-1);
    for (int i = 0; i < int(kStandardFields.size()); ++i)
        for (const ColumnName& c : kColumnNames)
            if (QStringView(kStandardFields[i]) == QStringView(c.name))
                m_at[c.column] = i;
    m_fieldCount = int(kStandardFields.size());
}

const LogHeader& PfirewallReader::readHeader()
{
    // The # lines are read where they stand, by next(): a log appended to
    // after a restart of the firewall has a header in its middle.
    m_header = LogHeader();
    return m_header;
}

void PfirewallReader::readComment(QStringView line)
{
    if (line.startsWith(u"#Fields:", Qt::CaseInsensitive)) {
        std::array<int, ColumnCount> at;
        // Built in a local table first, so that a line that turns out unusable leaves the one in
        // force untouched.
        at.fill(-1);
        int count = 0;
        for (QStringView name : line.sliced(8).split(u' ', Qt::SkipEmptyParts)) {
            for (const ColumnName& c : kColumnNames)
                if (name.compare(QStringView(c.name), Qt::CaseInsensitive) == 0)
                    at[c.column] = count;
            // Unknown names count too, because their values stand in each row and shift the
            // columns after them.
            ++count;
        }
        // A #Fields line without the columns every row needs would make
        // every row a problem; the columns in force stay.
        if (at[Date] >= 0 && at[Time] >= 0 && at[Action] >= 0 && at[SrcIp] >= 0 && at[DstIp] >= 0
            && count <= int(m_fields.size())) {
            // The table and the count change together: readRow measures a row's length against the
            // count before it trusts the positions. A layout wider than m_fields is refused above,
            // as no row could ever fill it.
            m_at = at;
            m_fieldCount = count;
        }
    } else if (line.startsWith(u"#Time Format:", Qt::CaseInsensitive)) {
        const QStringView format = line.sliced(13).trimmed();
        // Any format but UTC empties the zone, so a later "Local" header also ends an earlier UTC
        // one.
        m_zone = format.compare(u"UTC", Qt::CaseInsensitive) == 0 ? QStringLiteral(" +00:00") : QString();
    }
}

LogReader::Next PfirewallReader::readRow(QStringView row, LogEntry& entry)
{
    // The marks are added one by one as fields pass, so after a Problem they tell how far the row
    // was read. Fields without a mark may still hold an earlier row's values.
    entry.readMarks = 0;
    // Split by hand: a list per row would cost an allocation for every one
    // of a million rows.
    int count = 0;
    for (qsizetype at = 0; at < row.size() && count < int(m_fields.size());) {
        while (at < row.size() && row[at] == u' ')
            ++at;
        qsizetype end = at;
        while (end < row.size() && row[end] != u' ')
            ++end;
        // Nothing is stored for trailing spaces, and runs of spaces make no empty fields. Values
        // beyond the size of m_fields are dropped.
        if (end > at)
            m_fields[count++] = row.sliced(at, end - at);
        at = end;
    }
    const auto field = [this, count](Column column) -> QStringView {
        const int at = m_at[column];
        // The check against `count` is needed because m_fields is not cleared between rows:
        // entries past it are views into an earlier line's text.
        return at >= 0 && at < count ? m_fields[at] : QStringView();
    };
    const auto problem = [this](LineProblem why) {
        m_problem = why;
        return Next::Problem;
    };

    const QStringView action = field(Action);
    // Tested before the row's length, so a short row of this kind still counts its events instead
    // of becoming a problem.
    if (action == u"INFO-EVENTS-LOST") {
        // The number is in the info column; a row without one stands for
        // at least one lost event.
        bool ok = false;
        const qint64 lost = field(Info).toLongLong(&ok);
        m_eventsLost += ok && lost > 0 ? lost : 1;
        return Next::End; // no entry: the caller reads on
    }
    // Only too few values are a problem; extra ones at the end are ignored.
    if (count < m_fieldCount)
        return problem(LineProblem::MissingField);

    const QStringView date = field(Date);
    if (date.size() != 10 || date[4] != u'-' || date[7] != u'-')
        return problem(LineProblem::BadDate);
    entry.date = QDate(pfNumber(date, 0, 4), pfNumber(date, 5, 2), pfNumber(date, 8, 2));
    if (!entry.date.isValid())
        return problem(LineProblem::BadDate);
    entry.readMarks |= LogEntry::DateRead;
    const QStringView time = field(Time);
    if (time.size() != 8 || time[2] != u':' || time[5] != u':')
        return problem(LineProblem::BadTime);
    // A part that is no number comes back as -1, which QTime refuses, so letters in the clock end
    // as BadTime as well.
    entry.time = QTime(pfNumber(time, 0, 2), pfNumber(time, 3, 2), pfNumber(time, 6, 2));
    if (!entry.time.isValid())
        return problem(LineProblem::BadTime);
    entry.readMarks |= LogEntry::TimeRead;
    AssignText(entry.zone, m_zone);

    const QStringView path = field(Path);
    const bool allowed = action == u"ALLOW" || action == u"OPEN" || action == u"CLOSE" || action == u"OPEN-INBOUND";
    // An unknown action is reported instead of being taken for a pass or a block. The words are
    // matched in capitals only.
    if (!allowed && action != u"DROP")
        return problem(LineProblem::MissingField);
    const char16_t* type = nullptr;
    // A blocked SEND gives FWOUT, an allowed one ALLOWOUT. RECEIVE, "-" and a log without a path
    // column all take the last branch and count as inbound.
    if (path == u"SEND")
        type = allowed ? u"ALLOWOUT" : u"FWOUT";
    else if (path == u"FORWARD")
        type = allowed ? u"ALLOWFWD" : u"FWFWD";
    else
        type = allowed ? u"ALLOWIN" : u"FWIN";
    AssignText(entry.type, QStringView(type));
    entry.readMarks |= LogEntry::TypeRead;

    if (!ShortIPAddressInto(field(SrcIp), entry.source) || !ShortIPAddressInto(field(DstIp), entry.destination))
        return problem(LineProblem::NotAnAddress);
    // Both marks are set together: if only the destination is bad, the source goes unmarked
    // although it was converted.
    entry.readMarks |= LogEntry::SourceRead | LogEntry::DestinationRead;

    const QStringView protocol = field(Protocol);
    if (isNoValue(protocol))
        return problem(LineProblem::MissingField);
    entry.transport = ProtocolName(protocol);
    // Cleared for every row, so a protocol without ports does not keep those of the row before.
    entry.sourcePort.reset();
    entry.destPort.reset();
    if (entry.transport == u"TCP" || entry.transport == u"UDP") {
        for (auto [column, port, mark] : {std::tuple{SrcPort, &entry.sourcePort, LogEntry::SourcePortRead},
                                          std::tuple{DstPort, &entry.destPort, LogEntry::DestPortRead}}) {
            const QStringView text = field(column);
            // A missing port is no error: it stays empty and unmarked, and the row is still an
            // entry.
            if (isNoValue(text))
                continue;
            *port = pfPort(text);
            // This asks whether the optional holds a value, not whether the port is zero, so port
            // 0 is accepted.
            if (!*port)
                return problem(LineProblem::BadPort);
            entry.readMarks |= mark;
        }
    }
    const QStringView flags = field(TcpFlags);
    if (entry.transport == u"TCP" && !isNoValue(flags)) {
        // The order comes from the table, not from the column: "SA" gives "TCP ACK SYN". The test
        // for "TCP" has to come before the loop, as the loop lengthens the very text it compares.
        for (const auto& [letter, word] : kFlagLetters) {
            if (flags.contains(QChar(letter), Qt::CaseInsensitive)) {
                entry.transport += u' ';
                entry.transport += QLatin1StringView(word);
            }
        }
    }
    const QStringView icmpType = field(IcmpType);
    if ((entry.transport == u"ICMP" || entry.transport == u"ICMPv6") && !isNoValue(icmpType)) {
        entry.transport += QLatin1StringView(" type ");
        entry.transport += icmpType;
        const QStringView icmpCode = field(IcmpCode);
        // The code is added only behind a type: 8 and 0 give "ICMP type 8 code 0", and with "-" as
        // the code it ends after the 8.
        if (!isNoValue(icmpCode)) {
            entry.transport += QLatin1StringView(" code ");
            entry.transport += icmpCode;
        }
    }
    // The ICMP values are copied in as text without a check, so they can be of any length. An
    // overlong transport makes the row a problem, whereas the detail below is merely cut.
    if (entry.transport.size() > kMaxTextField)
        return problem(LineProblem::TooLongToStore);
    entry.readMarks |= LogEntry::TransportRead;

    AssignText(entry.rule, action);
    entry.detail.clear();
    if (!isNoValue(path)) {
        entry.detail = QStringLiteral("path=");
        entry.detail += path;
    }
    const QStringView pid = field(Pid);
    if (!isNoValue(pid)) {
        // The space is added only when a path came first, giving "path=RECEIVE pid=4", or "pid=4"
        // alone.
        if (!entry.detail.isEmpty())
            entry.detail += u' ';
        entry.detail += QLatin1StringView("pid=");
        entry.detail += pid;
    }
    if (entry.detail.size() > kMaxTextField)
        entry.detail.truncate(kMaxTextField);
    m_problem = LineProblem::None;
    return Next::Entry;
}

LogReader::Next PfirewallReader::next(LogEntry& entry)
{
    for (;;) {
        const LineReader::Status status = m_lines.next();
        if (status == LineReader::Status::End)
            return Next::End;
        if (status == LineReader::Status::Error)
            return Next::ReadFailed;
        if (m_lines.overlong()) {
            entry.readMarks = 0;
            m_problem = LineProblem::Overlong;
            return Next::Problem;
        }
        // A view, so nothing is copied; the fields readRow stores point into this same text and
        // lapse with the next line.
        const QStringView line = QStringView(m_lines.text()).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            readComment(line);
            continue;
        }
        const Next read = readRow(line, entry);
        // From readRow, End means a row without an entry, so the loop reads on. The caller gets
        // End only from the check of the line reader's status above.
        if (read != Next::End)
            return read;
    }
}

} // namespace kestrel
