#include "import/netfilter_message.h"

#include "core/ip_address.h"

#include <array>
#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

namespace kestrel {

namespace {

struct ProtocolNumber {
    int number;
    const char* name;
};

// The protocols a firewall log names by number (the kernel writes IGMP as
// "PROTO=2"; Windows writes several by number).
constexpr std::array<ProtocolNumber, 14> kProtocolNumbers{{
    {1, "ICMP"}, {2, "IGMP"}, {6, "TCP"}, {17, "UDP"}, {33, "DCCP"}, {41, "IPv6"}, {47, "GRE"},
    {50, "ESP"}, {51, "AH"}, {58, "ICMPv6"}, {103, "PIM"}, {112, "VRRP"}, {132, "SCTP"}, {136, "UDPLITE"},
}};

// The protocols whose packets carry ports.
bool hasPorts(QStringView protocol)
{
    return protocol == u"TCP" || protocol == u"UDP" || protocol == u"UDPLITE" || protocol == u"SCTP" || protocol == u"DCCP";
}

bool isIcmp(QStringView protocol) { return protocol == u"ICMP" || protocol == u"ICMPv6"; }

// The TCP flag words the kernel writes after the TCP header's numbers, in
// the order it writes them; a bit each.
constexpr std::array<const char*, 8> kTcpFlags{"CWR", "ECE", "URG", "ACK", "PSH", "RST", "SYN", "FIN"};

int tcpFlagBit(QStringView word)
{
    if (word.size() != 3)
        return -1;
    for (int i = 0; i < int(kTcpFlags.size()); ++i)
        if (word[0] == QLatin1Char(kTcpFlags[i][0]) && word[1] == QLatin1Char(kTcpFlags[i][1]) && word[2] == QLatin1Char(kTcpFlags[i][2]))
            return i;
    return -1;
}

// "0".."65535"; nullopt for anything else.
std::optional<qint32> portOf(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    qint32 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 65535)
        return std::nullopt;
    return value;
}

// Whether `text` is exactly the ASCII `word`; inline, as it runs for every
// field of every line.
inline bool isWord(QStringView text, const char* word)
{
    qsizetype i = 0;
    for (; word[i]; ++i)
        if (i >= text.size() || text[i].unicode() != char16_t(word[i]))
            return false;
    return i == text.size();
}

// A prefix in upper case, for the word tests below: a prefix is a few
// characters, read once per line, so the copy lives on the stack.
class UpperPrefix {
public:
    explicit UpperPrefix(QStringView prefix)
    {
        m_size = std::min<qsizetype>(prefix.size(), qsizetype(sizeof m_text));
        for (qsizetype i = 0; i < m_size; ++i) {
            const char16_t c = prefix[i].unicode();
            m_text[i] = c >= u'a' && c <= u'z' ? char(c - 32) : c < 0x80 ? char(c) : '?';
        }
    }
    bool contains(std::string_view word) const { return std::string_view(m_text, std::size_t(m_size)).find(word) != std::string_view::npos; }

private:
    char m_text[128];
    qsizetype m_size = 0;
};

// What the prefix says the firewall did. A prefix that names a refusal is
// a refusal even when it also says ALLOW ("NOT-ALLOWED DROP"); one that
// says nothing (a bare rule name) counts as blocked, which is what a log
// rule is nearly always written for.
bool prefixAllows(const UpperPrefix& prefix)
{
    for (std::string_view refusal : {"DROP", "REJECT", "BLOCK", "DENY"})
        if (prefix.contains(refusal))
            return false;
    return prefix.contains("ALLOW") || prefix.contains("ACCEPT");
}

// Where the KEY=VALUE part begins: at the first field the kernel always
// writes first ("IN=", even glued to the prefix), else at the first address
// field of a log that leaves the interfaces out.
qsizetype fieldsStart(QStringView message)
{
    const qsizetype in = message.indexOf(u"IN=");
    if (in >= 0)
        return in;
    qsizetype first = -1;
    for (const char16_t* key : {u"OUT=", u"MAC=", u"SRC="}) {
        const qsizetype at = message.indexOf(QStringView(key));
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first;
}

void cutToField(QString& text)
{
    if (text.size() > kMaxTextField)
        text.truncate(kMaxTextField);
}

} // namespace

QLatin1StringView KnownProtocolName(QStringView protocol)
{
    bool number = !protocol.isEmpty() && protocol.size() <= 3;
    int value = 0;
    for (qsizetype i = 0; number && i < protocol.size(); ++i) {
        const QChar c = protocol[i];
        if (c < u'0' || c > u'9')
            number = false;
        else
            value = value * 10 + (c.unicode() - u'0');
    }
    for (const ProtocolNumber& p : kProtocolNumbers) {
        const QLatin1StringView name(p.name);
        if (number ? p.number == value : protocol.compare(name, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QLatin1StringView();
}

QString ProtocolName(QStringView protocol)
{
    const QLatin1StringView known = KnownProtocolName(protocol);
    if (!known.isNull())
        return known;
    return protocol.toString().toUpper();
}

NetfilterLine ReadNetfilterMessage(QStringView message, const LogStamp& stamp, LogEntry& entry, LineProblem& problem)
{
    problem = LineProblem::None;
    const qsizetype start = fieldsStart(message);
    if (start < 0)
        return NetfilterLine::NotFirewall;
    QStringView prefix = message.first(start).trimmed();
    while (prefix.endsWith(u':'))
        prefix.chop(1);
    prefix = prefix.trimmed();
    const UpperPrefix upper(prefix);
    if (upper.contains("UFW AUDIT"))
        return NetfilterLine::Copy;

    // The fields, at the outer level only: an ICMP error carries the packet
    // it answers in brackets, with its own SRC, DST and ports. Read in one
    // pass without a search per field: this runs for every line of a
    // kernel log.
    enum Field { In, Out, PhysIn, PhysOut, Src, Dst, Proto, Spt, Dpt, IcmpType, IcmpCode, FieldCount };
    std::array<std::optional<QStringView>, FieldCount> f;
    unsigned flagBits = 0;
    int depth = 0;
    bool sawArp = false;
    const QChar* const text = message.data();
    const qsizetype size = message.size();
    qsizetype at = start;
    while (at < size) {
        while (at < size && text[at] == u' ')
            ++at;
        const qsizetype begin = at;
        qsizetype eq = -1;
        int opens = 0, closes = 0;
        for (; at < size && text[at] != u' '; ++at) {
            const char16_t c = text[at].unicode();
            if (c == u'=' && eq < 0)
                eq = at;
            else if (c == u'[')
                ++opens;
            else if (c == u']')
                ++closes;
        }
        if (at == begin)
            break;
        const QStringView token(text + begin, at - begin);
        if (depth > 0 || text[begin] == u'[') {
            depth = std::max(0, depth + opens - closes);
            continue;
        }
        if (eq < 0) {
            const int bit = tcpFlagBit(token);
            if (bit >= 0)
                flagBits |= 1u << bit;
            else if (isWord(token, "ARP"))
                sawArp = true;
            continue;
        }
        const QStringView key(text + begin, eq - begin);
        const QStringView value(text + eq + 1, at - eq - 1);
        Field which = FieldCount;
        switch (key.size()) {
        case 2:
            if (isWord(key, "IN"))
                which = In;
            break;
        case 3:
            if (isWord(key, "OUT"))
                which = Out;
            else if (isWord(key, "SRC"))
                which = Src;
            else if (isWord(key, "DST"))
                which = Dst;
            else if (isWord(key, "SPT"))
                which = Spt;
            else if (isWord(key, "DPT"))
                which = Dpt;
            break;
        case 4:
            if (isWord(key, "TYPE"))
                which = IcmpType;
            else if (isWord(key, "CODE"))
                which = IcmpCode;
            break;
        case 5:
            if (isWord(key, "PROTO"))
                which = Proto;
            break;
        case 6:
            if (isWord(key, "PHYSIN"))
                which = PhysIn;
            break;
        case 7:
            if (isWord(key, "PHYSOUT"))
                which = PhysOut;
            break;
        default:
            break;
        }
        if (which != FieldCount && !f[which])
            f[which] = value;
    }

    // A packet that is not IP (ARP through a bridge or an arp table) has no
    // addresses to store: it is no entry, and not broken either.
    if (!f[Src] && !f[Dst] && sawArp)
        return NetfilterLine::NotFirewall;

    entry.readMarks = 0;
    entry.date = stamp.date;
    entry.time = stamp.time;
    AssignText(entry.zone, stamp.zone);
    entry.readMarks |= LogEntry::DateRead | LogEntry::TimeRead;

    const bool allowed = prefixAllows(upper);
    const bool inSet = f[In] && !f[In]->isEmpty();
    const bool outSet = f[Out] && !f[Out]->isEmpty();
    const char16_t* type = nullptr;
    if (inSet && outSet)
        type = allowed ? u"ALLOWFWD" : u"FWFWD";
    else if (outSet)
        type = allowed ? u"ALLOWOUT" : u"FWOUT";
    else
        type = allowed ? u"ALLOWIN" : u"FWIN";
    AssignText(entry.type, QStringView(type));
    entry.readMarks |= LogEntry::TypeRead;

    if (!f[Src] || !f[Dst] || !f[Proto] || f[Proto]->isEmpty()) {
        problem = LineProblem::MissingField;
        return NetfilterLine::Broken;
    }
    if (!ShortIPAddressInto(*f[Src], entry.source) || !ShortIPAddressInto(*f[Dst], entry.destination)) {
        problem = LineProblem::NotAnAddress;
        return NetfilterLine::Broken;
    }
    entry.readMarks |= LogEntry::SourceRead | LogEntry::DestinationRead;

    // The transport built in the entry's own string, whose storage is kept
    // from line to line.
    QString& transport = entry.transport;
    const QLatin1StringView known = KnownProtocolName(*f[Proto]);
    if (!known.isNull()) {
        transport.resize(known.size());
        for (qsizetype i = 0; i < known.size(); ++i)
            transport[i] = QLatin1Char(known[i]);
    } else {
        transport = f[Proto]->toString().toUpper();
    }
    entry.sourcePort.reset();
    entry.destPort.reset();
    if (hasPorts(transport)) {
        for (auto [field, port, mark] : {std::tuple{Spt, &entry.sourcePort, LogEntry::SourcePortRead},
                                         std::tuple{Dpt, &entry.destPort, LogEntry::DestPortRead}}) {
            if (!f[field])
                continue;
            *port = portOf(*f[field]);
            if (!*port) {
                problem = LineProblem::BadPort;
                return NetfilterLine::Broken;
            }
            entry.readMarks |= mark;
        }
    }
    if (transport == u"TCP") {
        for (int i = 0; i < int(kTcpFlags.size()); ++i) {
            if (flagBits & (1u << i)) {
                transport += u' ';
                transport += QLatin1StringView(kTcpFlags[i]);
            }
        }
    }
    if (isIcmp(transport) && f[IcmpType]) {
        transport += QLatin1StringView(" type ");
        transport += *f[IcmpType];
        if (f[IcmpCode]) {
            transport += QLatin1StringView(" code ");
            transport += *f[IcmpCode];
        }
    }
    cutToField(transport);
    entry.readMarks |= LogEntry::TransportRead;

    AssignText(entry.rule, prefix);
    cutToField(entry.rule);
    entry.detail.resize(0);
    const auto addDetail = [&entry](const char* key, const std::optional<QStringView>& value) {
        if (!value)
            return;
        if (!entry.detail.isEmpty())
            entry.detail += u' ';
        entry.detail += QLatin1StringView(key);
        entry.detail += u'=';
        entry.detail += *value;
    };
    addDetail("IN", f[In]);
    addDetail("OUT", f[Out]);
    addDetail("PHYSIN", f[PhysIn]);
    addDetail("PHYSOUT", f[PhysOut]);
    cutToField(entry.detail);
    return NetfilterLine::Entry;
}

} // namespace kestrel
