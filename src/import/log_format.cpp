#include "import/log_format.h"

#include "core/helpers.h"
#include "core/ip_address.h"
#include "core/text.h"

#include <QLocale>

#include <cstring>
#include <limits>

namespace kestrel {

namespace {

QStringView trimSpaces(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.sliced(from, to - from);
}

// Reads 1..maxDigits digits at `pos`; false when there are none or too many.
bool readNumber(QStringView text, qsizetype& pos, int maxDigits, int& value, int& digits)
{
    value = 0;
    digits = 0;
    while (pos < text.size() && IsAsciiDigit(text[pos])) {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
    }
    return digits > 0;
}

// Two-digit years as a user types them: 30-99 last century, 00-29 this one.
int fullYear(int value, int digits)
{
    if (digits <= 2)
        return value < 30 ? 2000 + value : 1900 + value;
    return value >= 100 ? value : -1;
}

const QString kMs = QStringLiteral("MS");
constexpr QStringView kColon = u":";
constexpr QStringView kZero = u"0";
constexpr QStringView kNoTransport = u" ";
const QString kCutMark = QStringLiteral("...");

// Copies `text` into `to` in its own buffer when that is large enough: the
// fields of every line read go through here, and an allocation per field
// would show in a long import. `text` may lie inside `to`.
void setText(QString& to, QStringView text)
{
    const qsizetype n = text.size();
    const QChar* from = text.data();
    if (to.isDetached() && to.capacity() >= n) {
        // Shrinks or grows within the buffer, so `from` stays valid.
        to.resize(n);
        if (n > 0)   // an empty view's data may be null
            std::memmove(to.data(), from, size_t(n) * sizeof(QChar));
        return;
    }
    to = text.toString();
}

// The fields of an entry line as GetField gives them (only the first
// character of the delimiter counts), split in one pass.
class EntryFields {
public:
    static constexpr int kCount = 6;

    EntryFields(QStringView line, QStringView delimiter)
    {
        if (delimiter.isEmpty()) {
            m_fields[0] = CleanField(line);
            return;
        }
        const QChar d = delimiter.front();
        qsizetype start = 0;
        for (int i = 0; i < kCount; ++i) {
            const qsizetype end = IndexOfChar(line, d, start);
            m_fields[i] = CleanField(line.sliced(start, (end < 0 ? line.size() : end) - start));
            if (end < 0)
                break;
            start = end + 1;
        }
    }
    // Field n, from 1.
    QStringView operator[](int n) const { return m_fields[n - 1]; }

private:
    QStringView m_fields[kCount];
};

} // namespace

DateOrder DateOrderOfFormat(QStringView format)
{
    qsizetype day = -1, month = -1, year = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'd' && day < 0)
            day = i;
        else if (c == u'M' && month < 0)
            month = i;
        else if (c == u'y' && year < 0)
            year = i;
    }
    if (year >= 0 && (day < 0 || year < day) && (month < 0 || year < month))
        return DateOrder::YearMonthDay;
    if (month >= 0 && day >= 0 && month < day)
        return DateOrder::MonthDayYear;
    if (day >= 0)
        return DateOrder::DayMonthYear;
    return DateOrder::MonthDayYear;
}

DateOrder SystemDateOrder()
{
    return DateOrderOfFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
}

std::optional<QDate> ReadLogDate(QStringView field, DateOrder order)
{
    const QStringView text = trimSpaces(field);
    int value[3];
    int digits[3];
    qsizetype pos = 0;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (pos >= text.size() || (text[pos] != u'/' && text[pos] != u'.'))
                return std::nullopt;
            ++pos;
        }
        if (!readNumber(text, pos, 4, value[part], digits[part]))
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    int y, m, d;
    if (digits[0] == 4 || order == DateOrder::YearMonthDay) {
        y = fullYear(value[0], digits[0]);
        m = value[1];
        d = value[2];
    } else if (order == DateOrder::MonthDayYear) {
        m = value[0];
        d = value[1];
        y = fullYear(value[2], digits[2]);
    } else {
        d = value[0];
        m = value[1];
        y = fullYear(value[2], digits[2]);
    }
    if (y < 100 || y > 9999)
        return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> ReadLogTime(QStringView raw)
{
    const QStringView text = trimSpaces(raw);
    qsizetype pos = 0;
    int h, m, s = 0, digits;
    if (!readNumber(text, pos, 2, h, digits))
        return std::nullopt;
    if (pos >= text.size() || text[pos] != u':')
        return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 2, m, digits))
        return std::nullopt;
    if (pos < text.size() && text[pos] == u':') {
        ++pos;
        if (!readNumber(text, pos, 2, s, digits))
            return std::nullopt;
    }
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    const QStringView suffix = text.sliced(pos);
    if (!suffix.isEmpty()) {
        const bool am = suffix.compare(u"AM", Qt::CaseInsensitive) == 0;
        const bool pm = suffix.compare(u"PM", Qt::CaseInsensitive) == 0;
        if ((!am && !pm) || h < 1 || h > 12)
            return std::nullopt;
        h = (h % 12) + (pm ? 12 : 0);
    }
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return QTime(h, m, s);
}

qint64 LeadingPortNumber(QStringView text)
{
    qsizetype pos = 0;
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    qint64 value = 0;
    for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
        value = value * 10 + (text[pos].unicode() - '0');
        if (value > std::numeric_limits<qint32>::max())
            return -1;
    }
    return value;
}

bool IsBlankLine(QStringView line)
{
    for (QChar c : line)
        if (c != u' ')
            return false;
    return true;
}

bool IsClientLine(QStringView line)
{
    return line.contains(u"Logging Client", Qt::CaseSensitive);
}

bool IsColumnHeader(QStringView line)
{
    // Lower-cased as the code page does it: only A-Z change, so a plain
    // ASCII fold matches exactly.
    static constexpr char16_t kType[] = u"type";
    if (line.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        char16_t c = line[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != kType[i])
            return false;
    }
    return true;
}

void AssignText(QString& to, QStringView text) { setText(to, text); }

namespace {

// "[2001:db8::1]:80", the form an IPv6 address with a port takes when the
// program writes entries back in this log's layout (export, the purge
// archive): the address's own colons are not the port's. Nothing else
// begins with a bracket, so every line the firewall writes reads as ever.
// False when the field is not of that form.
bool readBracketedAddress(QStringView field, QString& address, std::optional<qint32>& port, LineProblem& problem)
{
    if (field.size() < 4 || field.front() != u'[')
        return false;
    const qsizetype close = IndexOfChar(field, u']');
    if (close < 0 || !ShortIPAddressInto(field.sliced(1, close - 1), address))
        return false;
    const QStringView rest = field.sliced(close + 1);
    problem = LineProblem::None;
    port.reset();
    if (rest.isEmpty() || rest == u":")
        return true;
    if (rest.front() != u':' || rest.size() < 2 || !IsAsciiDigit(rest[1])) {
        address.clear();
        return false;
    }
    const qint64 number = LeadingPortNumber(rest.sliced(1));
    if (number < 0)
        problem = LineProblem::PortTooLarge;
    else
        port = qint32(number);
    return true;
}

} // namespace

LineProblem ReadSourceField(QStringView field, LogEntry& entry)
{
    entry.sourcePort.reset();
    LineProblem bracketed = LineProblem::None;
    if (readBracketedAddress(field, entry.source, entry.sourcePort, bracketed)) {
        entry.readMarks |= LogEntry::SourceRead;
        if (entry.sourcePort)
            entry.readMarks |= LogEntry::SourcePortRead;
        return bracketed;
    }
    const QStringView part = GetFieldView(field, 2, kColon);
    if (!part.isEmpty()) {
        const qint64 port = LeadingPortNumber(part);
        if (port < 0) {
            setText(entry.source, field);
            return LineProblem::PortTooLarge;
        }
        // A part that is no number ("\Program Files\..." after a drive
        // letter, or "00") means the colon was not an address:port one.
        if (port != 0 || part == kZero) {
            setText(entry.source, GetFieldView(field, 1, kColon));
            entry.sourcePort = qint32(port);
            entry.readMarks |= LogEntry::SourcePortRead;
        } else {
            setText(entry.source, field);
        }
    } else {
        setText(entry.source, field);
    }
    entry.readMarks |= LogEntry::SourceRead;
    // Cut rather than refused: a long source is a description or a path,
    // worth keeping in part.
    if (entry.source.size() > kMaxTextField) {
        entry.source.truncate(kMaxTextField - kCutMark.size());
        entry.source += kCutMark;
    }
    return LineProblem::None;
}

LineProblem ReadDestinationField(QStringView field, LogEntry& entry)
{
    entry.destPort.reset();
    LineProblem bracketed = LineProblem::None;
    if (readBracketedAddress(field, entry.destination, entry.destPort, bracketed)) {
        entry.readMarks |= LogEntry::DestinationRead;
        if (entry.destPort)
            entry.readMarks |= LogEntry::DestPortRead;
        return bracketed;
    }
    const QStringView part = GetFieldView(field, 2, kColon);
    // Text after the colon that does not start with a digit is no port:
    // a program path with its drive letter stays whole instead of becoming
    // the address "C" with port 0.
    if (!part.isEmpty() && !IsAsciiDigit(part[0])) {
        setText(entry.destination, field);
        entry.readMarks |= LogEntry::DestinationRead;
        return LineProblem::None;
    }
    setText(entry.destination, GetFieldView(field, 1, kColon));
    entry.readMarks |= LogEntry::DestinationRead;
    if (!part.isEmpty()) {
        const qint64 port = LeadingPortNumber(part);
        if (port < 0)
            return LineProblem::PortTooLarge;
        entry.destPort = qint32(port);
        entry.readMarks |= LogEntry::DestPortRead;
    }
    return LineProblem::None;
}

LineProblem ReadEntryLine(const QString& line, const QString& delimiter, DateOrder order, LogEntry& entry,
                          bool checkTypeLength)
{
    const EntryFields fields(line, delimiter);
    entry.readMarks = 0;
    // The ZALog names no rule and no interface.
    entry.rule.clear();
    entry.detail.clear();
    setText(entry.type, fields[1]);
    entry.readMarks |= LogEntry::TypeRead;
    if (checkTypeLength && entry.type.size() > kMaxTypeLength)
        return LineProblem::TypeTooLong;

    const std::optional<QDate> date = ReadLogDate(fields[2], order);
    if (!date)
        return LineProblem::BadDate;
    entry.date = *date;
    entry.readMarks |= LogEntry::DateRead;

    const QStringView timeField = fields[3];
    const std::optional<QTime> time = ReadLogTime(timeField.left(8));
    if (!time)
        return LineProblem::BadTime;
    entry.time = *time;
    setText(entry.zone, timeField.size() > 8 ? timeField.sliced(8) : QStringView());
    entry.readMarks |= LogEntry::TimeRead;

    if (const LineProblem problem = ReadSourceField(fields[4], entry); problem != LineProblem::None)
        return problem;

    if (entry.type == kMs) {
        // A quarantined attachment has no destination; fields 5 and 6, if
        // any, are not read.
        entry.destination.truncate(0);
        entry.destPort.reset();
        setText(entry.transport, kNoTransport);
    } else {
        if (const LineProblem problem = ReadDestinationField(fields[5], entry); problem != LineProblem::None)
            return problem;
        setText(entry.transport, fields[6].isEmpty() ? kNoTransport : fields[6]);
        entry.readMarks |= LogEntry::TransportRead;
    }

    if (entry.type.size() > kMaxTextField || entry.destination.size() > kMaxTextField
        || entry.transport.size() > kMaxTextField || entry.zone.size() > kMaxZoneText)
        return LineProblem::TooLongToStore;
    return LineProblem::None;
}

} // namespace kestrel
