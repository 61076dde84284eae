/*
 * Reads IPv4 and IPv6 addresses from text, writes them back in short form, sorts them into scopes
 * and makes sort keys. ParseIPAddress sends text with a colon to parseV6 and other text to
 * parseV4; both fill the bytes in network order, which the formatter, the range tests and the keys
 * read. An IPv6 address that wraps an IPv4 one is unwrapped by mappedV4, so that the scope tests
 * judge the inner address. The localhost, never-sent and link-local tests on text parse only when
 * there is a colon.
 */
#include "core/ip_address.h"

#include <algorithm>

namespace kestrel {

namespace {

QStringView trimmedSpaces(QStringView text)
{
    while (!text.isEmpty() && text.front() == QLatin1Char(' '))
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == QLatin1Char(' '))
        text.chop(1);
    return text;
}

int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four dotted decimal parts of 0-255 into out[0..3]. Leading zeros are read
// as decimal (never octal): that is how the firewall logs mean them.
bool parseV4(QStringView text, std::uint8_t* out)
{
    // At most three digits to a part and no part over 255, so value cannot overflow. out may be
    // partly written when this returns false.
    int part = 0;
    int digits = 0;
    unsigned value = 0;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return false;
            value = value * 10 + unsigned(c - '0');
            if (value > 255)
                return false;
        } else if (c == '.') {
            if (digits == 0 || part == 3)
                return false;
            out[part++] = std::uint8_t(value);
            digits = 0;
            value = 0;
        } else {
            return false;
        }
    }
    // The last part has no dot after it, so it is stored here; "1.2.3" and "1.2.3." both fail.
    if (digits == 0 || part != 3)
        return false;
    out[3] = std::uint8_t(value);
    return true;
}

bool parseV6(QStringView text, std::array<std::uint8_t, 16>& out)
{
    // Brackets come off before the zone is cut, so "[fe80::1%eth0]" is read as "fe80::1". The zone
    // is not kept: addresses that differ only in it come out equal. An empty zone ("fe80::1%") is
    // refused.
    if (text.size() >= 2 && text.front() == QLatin1Char('[') && text.back() == QLatin1Char(']'))
        text = text.sliced(1, text.size() - 2);
    if (const qsizetype zone = text.indexOf(QLatin1Char('%')); zone >= 0) {
        if (zone + 1 == text.size())
            return false;
        text = text.first(zone);
    }
    if (text.size() < 2)
        return false;

    std::array<std::uint16_t, 8> groups{};
    int count = 0;     // groups written so far
    int gap = -1;      // where "::" stands, as a group index
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (text.startsWith(QLatin1String("::"))) {
        gap = 0;
        i = 2;
        if (i == n) {
            out.fill(0);
            return true;
        }
    } else if (text.front() == QLatin1Char(':')) {
        return false;
    }
    while (i < n) {
        // A dotted IPv4 tail takes the last two groups.
        const qsizetype nextColon = text.indexOf(QLatin1Char(':'), i);
        const QStringView piece = text.sliced(i, (nextColon < 0 ? n : nextColon) - i);
        // Dots count as IPv4 only in the last piece. With count above 6 there is no room for two
        // more groups, so the check comes before the writes.
        if (nextColon < 0 && piece.contains(QLatin1Char('.'))) {
            std::uint8_t v4[4];
            if (count > 6 || !parseV4(piece, v4))
                return false;
            groups[size_t(count++)] = std::uint16_t((v4[0] << 8) | v4[1]);
            groups[size_t(count++)] = std::uint16_t((v4[2] << 8) | v4[3]);
            i = n;
            break;
        }
        // An empty piece here means a third colon in a row, as in "1:::2". The count test stops a
        // ninth group before it is written past the array.
        if (piece.isEmpty() || piece.size() > 4 || count == 8)
            return false;
        unsigned value = 0;
        for (const QChar c : piece) {
            const int d = hexDigit(c.unicode());
            if (d < 0)
                return false;
            value = (value << 4) | unsigned(d);
        }
        groups[size_t(count++)] = std::uint16_t(value);
        if (nextColon < 0) {
            i = n;
            break;
        }
        i = nextColon + 1;
        // i now stands after a colon; a second colon marks the gap before group number count.
        // "fe80::" may end here with i == n, while "fe80:" may not.
        if (i < n && text.at(i) == QLatin1Char(':')) {
            if (gap >= 0)
                return false;  // a second "::"
            gap = count;
            ++i;
        } else if (i == n) {
            return false;  // a lone ":" at the end
        }
    }
    if (gap < 0 && count != 8)
        return false;
    if (gap >= 0 && count > 7)
        return false;  // "::" must stand for at least one group
    std::array<std::uint16_t, 8> full{};
    if (gap < 0) {
        full = groups;
    } else {
        // Groups after the gap move to the end and the zeros stay between. "2001:db8::1" has count
        // 3 and gap 2, so tail is 1 and its last group lands in full[7].
        const int tail = count - gap;
        for (int k = 0; k < gap; ++k)
            full[size_t(k)] = groups[size_t(k)];
        for (int k = 0; k < tail; ++k)
            full[size_t(8 - tail + k)] = groups[size_t(gap + k)];
    }
    for (int k = 0; k < 8; ++k) {
        out[size_t(2 * k)] = std::uint8_t(full[size_t(k)] >> 8);
        out[size_t(2 * k + 1)] = std::uint8_t(full[size_t(k)] & 0xff);
    }
    return true;
}

std::uint64_t bigEndian64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v = (v << 8) | p[k];
    return v;
}

void appendDecimal(QString& out, unsigned v)
{
    if (v >= 100)
        out.append(QChar(u'0' + v / 100));
    if (v >= 10)
        out.append(QChar(u'0' + v / 10 % 10));
    out.append(QChar(u'0' + v % 10));
}

void appendV4(QString& out, const std::uint8_t* b)
{
    for (int k = 0; k < 4; ++k) {
        if (k)
            out.append(QLatin1Char('.'));
        appendDecimal(out, b[k]);
    }
}

void formatInto(const IPAddress& a, QString& out)
{
    out.clear();
    if (a.isV4()) {
        appendV4(out, a.bytes.data());
        return;
    }
    std::array<unsigned, 8> g{};
    for (int k = 0; k < 8; ++k)
        g[size_t(k)] = (unsigned(a.bytes[size_t(2 * k)]) << 8) | a.bytes[size_t(2 * k + 1)];
    // The longest run of zero groups, two or more long; the first of equals.
    int bestStart = -1, bestLength = 1;
    for (int k = 0; k < 8;) {
        if (g[size_t(k)] != 0) {
            ++k;
            continue;
        }
        int end = k;
        while (end < 8 && g[size_t(end)] == 0)
            ++end;
        if (end - k > bestLength) {
            bestStart = k;
            bestLength = end - k;
        }
        k = end;
    }
    const bool mapped = a.mappedV4().has_value();
    const int groups = mapped ? 6 : 8;
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int k = 0; k < groups; ++k) {
        if (k == bestStart) {
            out.append(QLatin1String("::"));
            k += bestLength - 1;
            continue;
        }
        // The "::" already supplies the colon for the group right after the run. With no run, -1 +
        // 1 is 0, which k > 0 excludes anyway.
        if (k > 0 && k != bestStart + bestLength)
            out.append(QLatin1Char(':'));
        const unsigned v = g[size_t(k)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 0xf;
            // Drops leading zeros but always writes the last digit: 0x0db8 gives "db8" and 0 gives
            // "0".
            if (d || started || shift == 0) {
                out.append(QChar(kHex[d]));
                started = true;
            }
        }
    }
    if (mapped) {
        out.append(QLatin1Char(':'));
        appendV4(out, a.bytes.data() + 12);
    }
}

// Dotted IPv4 text that FormatIPAddress would give back unchanged: no
// leading zeros, no spaces. Lets the common case skip the rebuild.
bool isShortV4(QStringView text)
{
    int digits = 0;
    QChar first;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            digits = 0;
            continue;
        }
        // A second digit after a first 0 means a leading zero: "01" fails, a single "0" passes.
        if (digits == 1 && first == QLatin1Char('0'))
            return false;
        if (digits == 0)
            first = c;
        ++digits;
    }
    return true;
}

} // namespace

std::uint32_t IPAddress::v4Number() const
{
    if (!isV4())
        return 0;
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

// Matches ::ffff:0:0/96: ten zero bytes, two of 0xff, then the IPv4 bytes. The result is of the
// IPv4 family, for which this returns nothing, so callers that recurse on it go one level deep.
std::optional<IPAddress> IPAddress::mappedV4() const
{
    if (!isV6())
        return std::nullopt;
    for (int k = 0; k < 10; ++k)
        if (bytes[size_t(k)] != 0)
            return std::nullopt;
    if (bytes[10] != 0xff || bytes[11] != 0xff)
        return std::nullopt;
    IPAddress v4;
    for (int k = 0; k < 4; ++k)
        v4.bytes[size_t(k)] = bytes[size_t(12 + k)];
    return v4;
}

std::optional<IPAddress> ParseIPAddress(QStringView text)
{
    text = trimmedSpaces(text);
    IPAddress a;
    // The family is set only for IPv6; the other path relies on a new IPAddress being IPv4.
    if (text.contains(QLatin1Char(':'))) {
        a.family = IPAddress::Family::V6;
        if (!parseV6(text, a.bytes))
            return std::nullopt;
        return a;
    }
    if (!parseV4(text, a.bytes.data()))
        return std::nullopt;
    return a;
}

QString FormatIPAddress(const IPAddress& address)
{
    QString out;
    formatInto(address, out);
    return out;
}

bool ShortIPAddressInto(QStringView text, QString& out)
{
    const auto a = ParseIPAddress(text);
    if (!a) {
        out.clear();
        return false;
    }
    if (a->isV4()) {
        const QStringView t = trimmedSpaces(text);
        if (isShortV4(t)) {
            out.resize(t.size());
            std::copy(t.begin(), t.end(), out.begin());
            return true;
        }
    }
    formatInto(*a, out);
    return true;
}

QString ShortIPAddress(QStringView text)
{
    QString out;
    if (!ShortIPAddressInto(text, out))
        return QString();
    return out;
}

// Looks at characters only: at least one colon, and otherwise hex digits and dots. Spaces,
// brackets and a zone make it false; how the groups are arranged is not checked.
bool IsStoredIPv6(std::string_view text)
{
    bool colon = false;
    for (const char c : text) {
        if (c == ':')
            colon = true;
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.'))
            return false;
    }
    return colon;
}

AddressScope ClassifyIPAddress(const IPAddress& address)
{
    if (const auto v4 = address.mappedV4())
        return ClassifyIPAddress(*v4);
    const auto& b = address.bytes;
    if (address.isV4()) {
        const std::uint32_t n = address.v4Number();
        if (n == 0)
            return AddressScope::Unspecified;
        if (b[0] == 127)
            return AddressScope::Loopback;
        if (b[0] == 169 && b[1] == 254)
            return AddressScope::LinkLocal;
        // For 172.20.x.x, 20 & 0xf0 is 16, so second bytes 16 to 31 match.
        if (b[0] == 10 || (b[0] == 172 && (b[1] & 0xf0) == 16) || (b[0] == 192 && b[1] == 168))
            return AddressScope::Private;
        if ((b[0] & 0xf0) == 224)
            return AddressScope::Multicast;
        return AddressScope::Public;
    }
    const std::uint64_t high = bigEndian64(b.data());
    const std::uint64_t low = bigEndian64(b.data() + 8);
    if (high == 0 && low == 0)
        return AddressScope::Unspecified;
    if (high == 0 && low == 1)
        return AddressScope::Loopback;
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return AddressScope::LinkLocal;
    if ((b[0] & 0xfe) == 0xfc)
        return AddressScope::Private;
    if (b[0] == 0xff)
        return AddressScope::Multicast;
    return AddressScope::Public;
}

bool IsGlobalAddress(const IPAddress& address)
{
    if (ClassifyIPAddress(address) != AddressScope::Public)
        return false;
    // The scope test has already looked inside a mapped address; the set-aside ranges need the
    // same, so the inner address goes through the whole test.
    if (const auto v4 = address.mappedV4())
        return IsGlobalAddress(*v4);
    const auto& b = address.bytes;
    if (address.isV4()) {
        const bool setAside = b[0] == 0 || b[0] >= 240                       // "this network", later use, broadcast
            || (b[0] == 100 && (b[1] & 0xc0) == 64)                          // shared address space
            || (b[0] == 192 && b[1] == 0 && (b[2] == 0 || b[2] == 2))        // protocol use, documentation
            || (b[0] == 198 && (b[1] & 0xfe) == 18)                          // benchmarking
            || (b[0] == 198 && b[1] == 51 && b[2] == 100)                    // documentation
            || (b[0] == 203 && b[1] == 0 && b[2] == 113);                    // documentation
        return !setAside;
    }
    const bool documentation = (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
        || (b[0] == 0x3f && b[1] == 0xff && (b[2] & 0xf0) == 0);
    const bool benchmarking = b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x00 && b[3] == 0x02 && b[4] == 0 && b[5] == 0;
    // This is 100::/64: the first byte is 1 and the next seven are 0, while the lower half is
    // free.
    const bool discard = b[0] == 0x01 && std::all_of(b.begin() + 1, b.begin() + 8, [](auto x) { return x == 0; });
    return !documentation && !benchmarking && !discard;
}

bool IsLocalhostAddress(QStringView text)
{
    if (text == QLatin1String("127.0.0.1"))
        return true;
    if (!text.contains(QLatin1Char(':')))
        return false;  // only the exact IPv4 text, as the cache has always held it
    const auto a = ParseIPAddress(text);
    return a && a->isV6() && !a->mappedV4() && ClassifyIPAddress(*a) == AddressScope::Loopback;
}

// IPv4 text is judged by its first three characters alone, with no parse. Of the IPv6 addresses,
// the link-local ones and those that wrap a 10.x.x.x address count.
bool IsNeverSentAddress(QStringView text)
{
    if (text.startsWith(QLatin1String("10.")))
        return true;
    if (!text.contains(QLatin1Char(':')))
        return false;
    const auto a = ParseIPAddress(text);
    if (!a)
        return false;
    if (const auto v4 = a->mappedV4())
        return v4->bytes[0] == 10;
    return ClassifyIPAddress(*a) == AddressScope::LinkLocal;
}

bool IsLinkLocalIPv6(QStringView text)
{
    if (!text.contains(QLatin1Char(':')))
        return false;
    const auto a = ParseIPAddress(text);
    return a && !a->mappedV4() && ClassifyIPAddress(*a) == AddressScope::LinkLocal;
}

IPSortKey SortKeyOf(const IPAddress& address)
{
    IPSortKey key;
    if (address.isV4()) {
        key.low = address.v4Number();
        return key;
    }
    key.family = 1;
    key.high = bigEndian64(address.bytes.data());
    key.low = bigEndian64(address.bytes.data() + 8);
    return key;
}

// Text that is no address gets a default-built key rather than an error.
IPSortKey SortKeyOf(QStringView text)
{
    const auto a = ParseIPAddress(text);
    return a ? SortKeyOf(*a) : IPSortKey{};
}

} // namespace kestrel
