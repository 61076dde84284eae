#include "import/netfilter_message.h"

#include "core/ip_address.h"

#include <array>
#include <optional>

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
// the order it writes them.
bool isTcpFlag(QStringView word)
{
    static constexpr std::array<const char16_t*, 8> kFlags{u"CWR", u"ECE", u"URG", u"ACK", u"PSH", u"RST", u"SYN", u"FIN"};
    if (word.size() != 3)
        return false;
    for (const char16_t* flag : kFlags)
        if (word == QStringView(flag))
            return true;
    return false;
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

bool containsWord(QStringView text, QLatin1StringView word) { return text.contains(word, Qt::CaseInsensitive); }

// What the prefix says the firewall did. A prefix that names a refusal is
// a refusal even when it also says ALLOW ("NOT-ALLOWED DROP"); one that
// says nothing (a bare rule name) counts as blocked, which is what a log
// rule is nearly always written for.
bool prefixAllows(QStringView prefix)
{
    for (const char* refusal : {"DROP", "REJECT", "BLOCK", "DENY"})
        if (containsWord(prefix, QLatin1StringView(refusal)))
            return false;
    return containsWord(prefix, QLatin1StringView("ALLOW")) || containsWord(prefix, QLatin1StringView("ACCEPT"));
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

QString ProtocolName(QStringView protocol)
{
    bool number = false;
    const int value = protocol.toInt(&number);
    if (number) {
        for (const ProtocolNumber& p : kProtocolNumbers)
            if (p.number == value)
                return QString::fromLatin1(p.name);
        return protocol.toString();
    }
    if (protocol.compare(u"ICMPv6", Qt::CaseInsensitive) == 0)
        return QStringLiteral("ICMPv6");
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
    if (prefix.contains(u"UFW AUDIT"))
        return NetfilterLine::Copy;

    // The fields, at the outer level only: an ICMP error carries the packet
    // it answers in brackets, with its own SRC, DST and ports.
    std::optional<QStringView> in, out, physIn, physOut, src, dst, proto, spt, dpt, icmpType, icmpCode;
    QString flags;
    int depth = 0;
    bool sawArp = false;
    const QStringView fields = message.sliced(start);
    qsizetype at = 0;
    while (at < fields.size()) {
        qsizetype end = fields.indexOf(u' ', at);
        if (end < 0)
            end = fields.size();
        const QStringView token = fields.sliced(at, end - at);
        at = end + 1;
        if (token.isEmpty())
            continue;
        if (depth > 0 || token.startsWith(u'[')) {
            depth += int(token.count(u'[')) - int(token.count(u']'));
            if (depth < 0)
                depth = 0;
            continue;
        }
        const qsizetype eq = token.indexOf(u'=');
        if (eq < 0) {
            if (proto && *proto == u"TCP" && isTcpFlag(token)) {
                if (!flags.isEmpty())
                    flags += u' ';
                flags += token;
            } else if (token == u"ARP") {
                sawArp = true;
            }
            continue;
        }
        const QStringView key = token.first(eq);
        const QStringView value = token.sliced(eq + 1);
        const auto take = [&value](std::optional<QStringView>& field) {
            if (!field)
                field = value;
        };
        if (key == u"IN")
            take(in);
        else if (key == u"OUT")
            take(out);
        else if (key == u"SRC")
            take(src);
        else if (key == u"DST")
            take(dst);
        else if (key == u"PROTO")
            take(proto);
        else if (key == u"SPT")
            take(spt);
        else if (key == u"DPT")
            take(dpt);
        else if (key == u"TYPE")
            take(icmpType);
        else if (key == u"CODE")
            take(icmpCode);
        else if (key == u"PHYSIN")
            take(physIn);
        else if (key == u"PHYSOUT")
            take(physOut);
    }

    // A packet that is not IP (ARP through a bridge or an arp table) has no
    // addresses to store: it is no entry, and not broken either.
    if (!src && !dst && sawArp)
        return NetfilterLine::NotFirewall;

    entry.readMarks = 0;
    entry.date = stamp.date;
    entry.time = stamp.time;
    AssignText(entry.zone, stamp.zone);
    entry.readMarks |= LogEntry::DateRead | LogEntry::TimeRead;

    const bool allowed = prefixAllows(prefix);
    const bool inSet = in && !in->isEmpty();
    const bool outSet = out && !out->isEmpty();
    const char16_t* type = nullptr;
    if (inSet && outSet)
        type = allowed ? u"ALLOWFWD" : u"FWFWD";
    else if (outSet)
        type = allowed ? u"ALLOWOUT" : u"FWOUT";
    else
        type = allowed ? u"ALLOWIN" : u"FWIN";
    AssignText(entry.type, QStringView(type));
    entry.readMarks |= LogEntry::TypeRead;

    if (!src || !dst || !proto || proto->isEmpty()) {
        problem = LineProblem::MissingField;
        return NetfilterLine::Broken;
    }
    if (!ShortIPAddressInto(*src, entry.source) || !ShortIPAddressInto(*dst, entry.destination)) {
        problem = LineProblem::NotAnAddress;
        return NetfilterLine::Broken;
    }
    entry.readMarks |= LogEntry::SourceRead | LogEntry::DestinationRead;

    entry.transport = ProtocolName(*proto);
    entry.sourcePort.reset();
    entry.destPort.reset();
    if (hasPorts(entry.transport)) {
        if (spt) {
            entry.sourcePort = portOf(*spt);
            if (!entry.sourcePort) {
                problem = LineProblem::BadPort;
                return NetfilterLine::Broken;
            }
            entry.readMarks |= LogEntry::SourcePortRead;
        }
        if (dpt) {
            entry.destPort = portOf(*dpt);
            if (!entry.destPort) {
                problem = LineProblem::BadPort;
                return NetfilterLine::Broken;
            }
            entry.readMarks |= LogEntry::DestPortRead;
        }
    }
    if (!flags.isEmpty())
        entry.transport += u' ' + flags;
    if (isIcmp(entry.transport) && icmpType) {
        entry.transport += QLatin1StringView(" type ");
        entry.transport += *icmpType;
        if (icmpCode) {
            entry.transport += QLatin1StringView(" code ");
            entry.transport += *icmpCode;
        }
    }
    cutToField(entry.transport);
    entry.readMarks |= LogEntry::TransportRead;

    AssignText(entry.rule, prefix);
    cutToField(entry.rule);
    entry.detail.clear();
    const auto addDetail = [&entry](const char* key, const std::optional<QStringView>& value) {
        if (!value)
            return;
        if (!entry.detail.isEmpty())
            entry.detail += u' ';
        entry.detail += QLatin1StringView(key);
        entry.detail += u'=';
        entry.detail += *value;
    };
    addDetail("IN", in);
    addDetail("OUT", out);
    addDetail("PHYSIN", physIn);
    addDetail("PHYSOUT", physOut);
    cutToField(entry.detail);
    return NetfilterLine::Entry;
}

} // namespace kestrel
