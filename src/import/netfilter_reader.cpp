/*
 * Turns raw kernel log lines into entries in two stages: ReadKernelLogLine peels off priority,
 * stamp, host, tag and uptime with a left-to-right cursor, then ReadNetfilterMessage reads what is
 * left. The reader's next() drives both and loops until it has an entry, a problem line, the end
 * or a read failure, counting the kernel messages it passes over on the way. The message and chain
 * handed between the stages are views into the current line's text, so they are used up before the
 * next line is fetched. A line that stands for several packets is read once and then given out
 * again from a stored copy, before any new line is read.
 */
#include "import/netfilter_reader.h"

#include <array>

namespace kestrel {

namespace {

constexpr std::array<const char16_t*, 12> kMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                      u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// A cursor over one line: the wrapper is read left to right once.
struct LineCursor {
    QStringView text;
    qsizetype at = 0;

    bool atEnd() const { return at >= text.size(); }
    // Past the end this gives a null QChar, which equals no digit, space or sign, so the readers
    // below can look ahead without checking the length first.
    QChar peek(qsizetype ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : QChar(); }
    bool digitAt(qsizetype ahead) const
    {
        const QChar c = peek(ahead);
        return c >= u'0' && c <= u'9';
    }
    // `count` digits as a number, or -1 (nothing consumed).
    int digits(int count)
    {
        // The digits are checked with peek() and the cursor moves only when all are there.
        // readClassic relies on this: on "5 " a try for two digits fails and leaves the cursor in
        // place for a try with one.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!digitAt(i))
                return -1;
            value = value * 10 + (peek(i).unicode() - u'0');
        }
        at += count;
        return value;
    }
    bool skip(QChar c)
    {
        if (peek() != c)
            return false;
        ++at;
        return true;
    }
    void skipSpaces()
    {
        while (peek() == u' ')
            ++at;
    }
    // Leading spaces are not skipped: on a space or at the end the token is empty, so callers pair
    // each token() with skipSpaces().
    QStringView token()
    {
        const qsizetype from = at;
        while (!atEnd() && text[at] != u' ')
            ++at;
        return text.sliced(from, at - from);
    }
    // The cursor may stand beyond the end after a fixed step such as `at += 3`, and sliced() must
    // not be called with such a position; the rest is then a null view.
    QStringView rest() const { return at < text.size() ? text.sliced(at) : QStringView(); }
};

// Gives 1 to 12, or 0 for a name that is no month. The comparison is case-sensitive: "Jan"
// matches, "JAN" does not.
int monthOf(QStringView name)
{
    for (int i = 0; i < int(kMonthNames.size()); ++i)
        if (name == QStringView(kMonthNames[i]))
            return i + 1;
    return 0;
}

// hh:mm:ss; an invalid time gives a null QTime (and Bad).
enum class Part { Absent, Bad, Ok };

Part readClock(LineCursor& c, QTime& time)
{
    const int h = c.digits(2);
    if (h < 0 || !c.skip(u':'))
        return Part::Bad;
    const int m = c.digits(2);
    if (m < 0 || !c.skip(u':'))
        return Part::Bad;
    const int s = c.digits(2);
    if (s < 0)
        return Part::Bad;
    time = QTime(h, m, s);
    // QTime takes seconds only up to 59, so a leap second such as 23:59:60 is Bad here.
    return time.isValid() ? Part::Ok : Part::Bad;
}

// Overwrites the digits of a fixed template: index 1 is the sign, 2 and 3 the hours, 5 and 6 the
// minutes. Minus, 5 and 30 give " -05:30". Both numbers must be from 0 to 99 to stay digits;
// readOffset admits at most 23 and 59.
QString offsetText(int sign, int hours, int minutes)
{
    QString text = QStringLiteral(" +00:00");
    text[1] = sign < 0 ? u'-' : u'+';
    text[2] = QChar(u'0' + hours / 10);
    text[3] = QChar(u'0' + hours % 10);
    text[5] = QChar(u'0' + minutes / 10);
    text[6] = QChar(u'0' + minutes % 10);
    return text;
}

// "+02:00", "+0200", "Z" (which is +00:00). Absent when none is there.
Part readOffset(LineCursor& c, QString& zone)
{
    // Cleared first, because the same stamp is filled line after line and an Absent offset must
    // not keep the one before.
    zone.clear();
    if (c.skip(u'Z')) {
        zone = offsetText(1, 0, 0);
        return Part::Ok;
    }
    const QChar sign = c.peek();
    if (sign != u'+' && sign != u'-')
        return Part::Absent;
    ++c.at;
    // A failed digits() gives -1 and is caught by the range check after both reads. The colon is
    // optional, so "+05:30" and "+0530" both end as 5 and 30.
    const int h = c.digits(2);
    c.skip(u':');
    const int m = c.digits(2);
    if (h < 0 || m < 0 || h > 23 || m > 59)
        return Part::Bad;
    zone = offsetText(sign == u'-' ? -1 : 1, h, m);
    return Part::Ok;
}

// The year a classic stamp (no year) of `month`/`day` belongs to: that of
// the file's last change, or the one before when the day lies after it.
// February 29th goes back to the last leap year.
QDate classicDate(int month, int day, QDate fileChanged)
{
    if (!fileChanged.isValid())
        fileChanged = QDate::currentDate();
    // The day's parts once per file rather than once per line.
    static thread_local QDate known;
    // `known` starts as a null date while fileChanged is valid by now, so the first call on a
    // thread always fills these.
    static thread_local int knownYear = 0, knownMonth = 0, knownDay = 0;
    if (fileChanged != known) {
        known = fileChanged;
        fileChanged.getDate(&knownYear, &knownMonth, &knownDay);
    }
    int year = knownYear;
    // With a file changed on January 3rd 2024, "Dec 30" has 12 > 1 and goes to 2023, while "Jan
    // 3" is not later and stays in 2024.
    if (month > knownMonth || (month == knownMonth && day > knownDay))
        --year;
    // Eight tries are enough for February 29th even across a century without a leap day: from 1903
    // the eighth try is 1896. A day that exists in no year, such as April 31st, fails all of them
    // and gives a null date.
    for (int back = 0; back < 8; ++back, --year)
        if (QDate::isValid(year, month, day))
            return QDate(year, month, day);
    return QDate();
}

// "Mmm dd hh:mm:ss " (the day padded with a space or a zero).
KernelLogWrapper readClassic(LineCursor& c, QDate fileChanged, LogStamp& stamp)
{
    // Needs at least three characters from the cursor on; ReadKernelLogLine calls this only with
    // more than 15 left.
    const int month = monthOf(c.text.sliced(c.at, 3));
    c.at += 3;
    if (!c.skip(u' ') || month == 0)
        return KernelLogWrapper::NoStamp;
    c.skipSpaces();
    int day = c.digits(2);
    if (day < 0)
        day = c.digits(1);
    if (day < 0 || !c.skip(u' '))
        return KernelLogWrapper::NoStamp;
    // Up to here the text might be anything that starts with a capital, hence NoStamp. With month
    // and day read it is a stamp, so a wrong clock is BadStamp.
    if (readClock(c, stamp.time) != Part::Ok)
        return KernelLogWrapper::BadStamp;
    stamp.date = classicDate(month, day, fileChanged);
    stamp.zone.clear();
    if (!stamp.date.isValid())
        return KernelLogWrapper::BadStamp;
    return KernelLogWrapper::Ok;
}

// "yyyy-mm-ddThh:mm:ss[.ffffff][Z|+hh:mm|+hhmm] ".
KernelLogWrapper readRfc3339(LineCursor& c, LogStamp& stamp)
{
    const int year = c.digits(4);
    c.skip(u'-');
    const int month = c.digits(2);
    c.skip(u'-');
    const int day = c.digits(2);
    if (year < 0 || month < 0 || day < 0 || !(c.skip(u'T') || c.skip(u' ')))
        return KernelLogWrapper::BadStamp;
    stamp.date = QDate(year, month, day);
    if (!stamp.date.isValid() || readClock(c, stamp.time) != Part::Ok)
        return KernelLogWrapper::BadStamp;
    if (c.skip(u'.') || c.skip(u',')) {
        // The second's fraction: the listing keeps whole seconds.
        if (!c.digitAt(0))
            return KernelLogWrapper::BadStamp;
        while (c.digitAt(0))
            ++c.at;
    }
    // An absent offset is accepted here and leaves the zone empty; only a malformed one fails.
    // readProxmoxStamp, in contrast, insists on an offset.
    if (readOffset(c, stamp.zone) == Part::Bad)
        return KernelLogWrapper::BadStamp;
    return KernelLogWrapper::Ok;
}

// "dd/Mon/yyyy:hh:mm:ss +zzzz" of pve-firewall.
KernelLogWrapper readProxmoxStamp(LineCursor& c, LogStamp& stamp)
{
    int day = c.digits(2);
    if (day < 0)
        day = c.digits(1);
    if (day < 0 || !c.skip(u'/'))
        return KernelLogWrapper::BadStamp;
    const int month = monthOf(c.text.sliced(c.at, std::min<qsizetype>(3, c.text.size() - c.at)));
    c.at += 3;
    if (month == 0 || !c.skip(u'/'))
        return KernelLogWrapper::BadStamp;
    const int year = c.digits(4);
    if (year < 0 || !c.skip(u':'))
        return KernelLogWrapper::BadStamp;
    stamp.date = QDate(year, month, day);
    if (!stamp.date.isValid() || readClock(c, stamp.time) != Part::Ok || !c.skip(u' '))
        return KernelLogWrapper::BadStamp;
    if (readOffset(c, stamp.zone) != Part::Ok)
        return KernelLogWrapper::BadStamp;
    return KernelLogWrapper::Ok;
}

bool digitsOnly(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return false;
    return true;
}

// Whether the cursor stands on "dd/Mon/yyyy:".
bool atProxmoxStamp(const LineCursor& c)
{
    const QStringView rest = c.rest();
    const qsizetype slash = rest.indexOf(u'/');
    // In "14/Mar/2023:" the first slash is at 2, the second at 2 + 4 = 6 and the colon at 2 + 9 =
    // 11, so the text must be longer than 11. The colon itself is left to readProxmoxStamp, which
    // then reports BadStamp.
    return (slash == 1 || slash == 2) && rest.size() > slash + 9 && rest[slash + 4] == u'/' && digitsOnly(rest.first(slash));
}

// The program tag of a syslog line: "kernel:" or "name[pid]:".
bool isTag(QStringView token)
{
    if (token == u"kernel:")
        return true;
    // "sshd[812]:" is a tag. A bracket at the very start is not, as a program name must stand
    // before it.
    return token.size() > 3 && token.endsWith(u"]:") && token.indexOf(u'[') > 0;
}

// The most digits a repeat count may have (up to 999,999 packets).
constexpr qsizetype kMaxRepeatDigits = 6;

// "[ 1234.567890] " as the kernel stamps its messages with the time since
// boot.
void skipUptime(LineCursor& c)
{
    if (c.peek() != u'[')
        return;
    // Looks ahead with `i` and moves the cursor only once the closing bracket is found, so a log
    // prefix such as "[UFW BLOCK]" stays in the message. For "[ 1234.567890]" the number runs from
    // 2 to 12, the bracket is at 13 and the cursor moves by 14.
    qsizetype i = 1;
    while (c.peek(i) == u' ')
        ++i;
    const qsizetype first = i;
    while (c.digitAt(i) || c.peek(i) == u'.')
        ++i;
    if (i == first || c.peek(i) != u']')
        return;
    c.at += i + 1;
    c.skipSpaces();
}

} // namespace

bool LooksLikeFirewallLine(QStringView line)
{
    // "IN=" alone is too weak a sign, as it also ends longer words such as "MAIN="; it counts only
    // together with "OUT=".
    return line.contains(u"SRC=") || (line.contains(u"IN=") && line.contains(u"OUT="));
}

KernelLogWrapper ReadKernelLogLine(QStringView line, QDate fileChanged, KernelLogLine& out)
{
    // Reset at once because next() passes the same object for line after line. On any result but
    // Ok the other fields may be left over or half filled.
    out.chain = QStringView();
    out.repeats = 1;
    LineCursor c{line};
    c.skipSpaces();
    // <PRI>, and the version of an RFC 5424 line after it.
    if (c.peek() == u'<') {
        // For "<134>1 " the loop stops at 4, the cursor moves by 5 and then past the version.
        // Without a closing ">" nothing is consumed.
        qsizetype close = 1;
        while (close <= 4 && c.digitAt(close))
            ++close;
        if (close > 1 && c.peek(close) == u'>') {
            c.at += close + 1;
            if (c.peek() == u'1' && c.peek(1) == u' ')
                c.at += 2;
        }
    }

    KernelLogWrapper wrapper = KernelLogWrapper::NoStamp;
    bool proxmox = false;
    // The order matters: a Proxmox line also starts with a digit, but only an RFC 3339 date has
    // four digits and a hyphen. A classic stamp such as "Jan  5 10:01:02" is 15 characters long,
    // so more than 15 means something follows it.
    if (c.digitAt(0) && c.digitAt(1) && c.digitAt(2) && c.digitAt(3) && c.peek(4) == u'-') {
        wrapper = readRfc3339(c, out.stamp);
    } else if (c.peek().isUpper() && c.text.size() - c.at > 15) {
        wrapper = readClassic(c, fileChanged, out.stamp);
    } else if (c.digitAt(0)) {
        // "VMID LEVEL CHAIN dd/Mon/yyyy:..."
        LineCursor p = c;
        // Read with a copy of the cursor, which replaces `c` only when the whole shape fits. The
        // chain is an arbitrary word, so the numbers before it and the stamp after it decide.
        const QStringView vmid = p.token();
        p.skipSpaces();
        const QStringView level = p.token();
        p.skipSpaces();
        const QStringView chain = p.token();
        p.skipSpaces();
        if (digitsOnly(vmid) && digitsOnly(level) && !chain.isEmpty() && atProxmoxStamp(p)) {
            proxmox = true;
            out.chain = chain;
            wrapper = readProxmoxStamp(p, out.stamp);
            c = p;
        }
    }
    if (wrapper != KernelLogWrapper::Ok)
        return wrapper;
    c.skipSpaces();

    if (!proxmox) {
        // Host, then a facility word or two, then the program's tag; with no
        // tag the message follows the host.
        const qsizetype afterStamp = c.at;
        bool tagged = false;
        // The tag may be the second word ("host kernel:") or the third ("host kern.warn kernel:").
        // The search stops after four words, so bracketed text further into an untagged message is
        // not taken for a tag.
        for (int i = 0; i < 4 && !c.atEnd(); ++i) {
            const QStringView token = c.token();
            c.skipSpaces();
            if (isTag(token)) {
                tagged = true;
                break;
            }
        }
        if (!tagged) {
            c.at = afterStamp;
            c.token();
            c.skipSpaces();
        }
        skipUptime(c);
    }

    QStringView message = c.rest();
    static constexpr QStringView kRepeated = u"message repeated ";
    if (message.startsWith(kRepeated)) {
        // Starts behind the fixed words and works on its own cursor: if the count or " times: ["
        // is missing, the message stays whole and the line stands for one packet.
        LineCursor r{message, kRepeated.size()};
        qsizetype n = 0;
        while (r.digitAt(n))
            ++n;
        const QStringView count = message.sliced(r.at, n);
        r.at += n;
        static constexpr QStringView kTimes = u" times: [";
        if (n > 0 && r.rest().startsWith(kTimes)) {
            r.at += kTimes.size();
            r.skipSpaces();
            skipUptime(r);
            message = r.rest();
            // This bracket closes the one opened in " times: ["; a line cut short may lack it.
            if (message.endsWith(u']'))
                message.chop(1);
            // rsyslog counts the repeats of one flush interval; a count of
            // none, or of millions, is no count it wrote, and one line must
            // not stand for more packets than a real log could hold.
            out.repeats = n <= kMaxRepeatDigits ? count.toInt() : 0;
        }
    }
    out.message = message;
    return KernelLogWrapper::Ok;
}

NetfilterReader::NetfilterReader(LineReader& lines, const LogReaderOptions& options)
    : LogReader(lines)
    , m_fileChanged(options.fileChanged)
{
}

const LogHeader& NetfilterReader::readHeader()
{
    // A kernel log has no header: every line is read as it comes.
    m_header = LogHeader();
    return m_header;
}

LogReader::Next NetfilterReader::next(LogEntry& entry)
{
    // For "repeated 3 times" the first entry comes from the line itself and sets this to 2; the
    // next two calls hand out copies without touching the file.
    if (m_repeatsLeft > 0) {
        --m_repeatsLeft;
        entry = m_repeated;
        return Next::Entry;
    }
    KernelLogLine line;
    for (;;) {
        const LineReader::Status status = m_lines.next();
        if (status == LineReader::Status::End)
            return Next::End;
        if (status == LineReader::Status::Error)
            return Next::ReadFailed;
        if (m_lines.overlong()) {
            // The entry is the caller's and may still carry marks from an earlier line; zero says
            // that no field was read from this one.
            entry.readMarks = 0;
            m_problem = LineProblem::Overlong;
            return Next::Problem;
        }
        const QString& text = m_lines.text();
        if (IsBlankLine(text))
            continue;

        const KernelLogWrapper wrapper = ReadKernelLogLine(text, m_fileChanged, line);
        if (wrapper != KernelLogWrapper::Ok) {
            if (LooksLikeFirewallLine(text)) {
                entry.readMarks = 0;
                // BadDate also covers a bad clock or offset, since the wrapper reports them all as
                // BadStamp.
                m_problem = wrapper == KernelLogWrapper::BadStamp ? LineProblem::BadDate : LineProblem::MissingField;
                return Next::Problem;
            }
            ++m_passedOver;
            continue;
        }
        // A repeat with an unusable count is reported before its message is read, so it yields no
        // entry at all.
        if (line.repeats < 1) {
            entry.readMarks = 0;
            m_problem = LineProblem::MissingField;
            return Next::Problem;
        }
        const NetfilterLine read = ReadNetfilterMessage(line.message, line.stamp, entry, m_problem);
        if (read == NetfilterLine::Broken)
            return Next::Problem;
        if (read != NetfilterLine::Entry) {
            ++m_passedOver;
            continue;
        }
        if (!line.chain.isEmpty()) {
            // The space goes in first and the chain before it, giving chain, space, rule. This
            // comes before the repeat copy below, so repeated entries carry the chain too.
            entry.rule.prepend(u' ');
            entry.rule.prepend(line.chain);
            if (entry.rule.size() > kMaxTextField)
                entry.rule.truncate(kMaxTextField);
        }
        if (line.repeats > 1) {
            m_repeatsLeft = line.repeats - 1;
            m_repeated = entry;
        }
        return Next::Entry;
    }
}

} // namespace kestrel
