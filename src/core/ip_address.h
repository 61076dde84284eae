#pragma once

// IPv4 and IPv6 addresses as firewalls write them: parsing, the one short
// form the database stores, the ranges that are never sent to a DNS server,
// and the key that sorts addresses. Window-free and engine-free: the import
// readers, the listing, the look-ups and kestrel-cli all call it.

#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrel {

struct IPAddress {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    // Network order. An IPv4 address fills the first four bytes only.
    std::array<std::uint8_t, 16> bytes{};

    bool isV4() const { return family == Family::V4; }
    bool isV6() const { return family == Family::V6; }
    // The IPv4 address as a number a*2^24 + b*2^16 + c*2^8 + d (0 for IPv6).
    std::uint32_t v4Number() const;
    // The IPv4 address inside ::ffff:a.b.c.d (IPv4-mapped), else nullopt.
    std::optional<IPAddress> mappedV4() const;
    bool operator==(const IPAddress&) const = default;
};

// An address as a log or a user writes it: dotted IPv4 (four decimal parts
// of 0-255), or IPv6 in any of its forms (leading zeros, upper case, "::",
// a dotted IPv4 tail, between brackets, with a "%zone" suffix, which is
// dropped: the listing, the cache and the look-ups know no interfaces).
// Surrounding spaces are allowed; anything else gives nullopt.
std::optional<IPAddress> ParseIPAddress(QStringView text);

// The stored and shown form: IPv4 in plain decimal ("10.0.0.1"), IPv6 in
// the RFC 5952 short form (lower case, no leading zeros, the longest run of
// two or more zero groups as "::", the first of equal runs; the IPv4-mapped
// range as "::ffff:192.0.2.1").
QString FormatIPAddress(const IPAddress& address);

// The short form of an address as any log writes it, or a null QString when
// the text is no address (a reader sets such a line aside). Already-short
// IPv4 text comes back without being rebuilt.
QString ShortIPAddress(QStringView text);
// The same into a string the caller reuses from line to line (the import
// calls it twice for every entry); false, and `out` cleared, when the text
// is no address.
bool ShortIPAddressInto(QStringView text, QString& out);

// True for UTF-8 text as an IPv6 address is stored: hex digits, colons and
// dots with at least one colon (a program's path has a backslash). A cheap
// test for writers that put an address beside a port with a colon: such an
// address goes between brackets ("[2001:db8::1]:80", as RFC 5952 writes it).
bool IsStoredIPv6(std::string_view text);

// What kind of address it is, for the rules about what may leave the
// machine. An IPv4-mapped IPv6 address is classed by its IPv4 part.
enum class AddressScope : std::uint8_t {
    Public,
    Unspecified,  // 0.0.0.0, ::
    Loopback,     // 127.0.0.0/8, ::1
    LinkLocal,    // 169.254.0.0/16, fe80::/10
    Private,      // 10/8, 172.16/12, 192.168/16, fc00::/7 (unique local)
    Multicast,    // 224.0.0.0/4, ff00::/8
};
AddressScope ClassifyIPAddress(const IPAddress& address);

// A public address that belongs to somebody: not in the blocks set aside for
// documentation (192.0.2/24, 198.51.100/24, 203.0.113/24, 2001:db8::/32,
// 3fff::/20), an ISP's shared space (100.64/10), benchmarking (198.18/15,
// 2001:2::/48), protocol use (192.0.0/24, 0/8, 100::/64) or later use
// (240/4 and the broadcast address). Only such an address has a country, a
// network or an abuse contact: the location data places the documentation
// blocks in the registry's larger range around them, and a registry has no
// one to report to for the rest.
bool IsGlobalAddress(const IPAddress& address);

// True for the addresses the program names "Localhost" without asking a
// server: exactly 127.0.0.1 and ::1 (in any spelling of ::1).
bool IsLocalhostAddress(QStringView text);
// True for the addresses whose names are never asked of a DNS or WHOIS
// server: 10.0.0.0/8 and link-local fe80::/10 (they mean nothing outside
// the local network, and asking would tell the server what it holds).
bool IsNeverSentAddress(QStringView text);
// The IPv6 part of that rule alone (fe80::/10), for the look-ups of one
// address, which have always sent 10.x when the user asked.
bool IsLinkLocalIPv6(QStringView text);

// Orders addresses as the listing does: every IPv4 address (and every text
// that is no address, which counts as 0) before every IPv6 address, each
// family in numeric order.
struct IPSortKey {
    std::uint8_t family = 0;  // 0 IPv4 or no address, 1 IPv6
    std::uint64_t high = 0;   // IPv6: the first 8 bytes; IPv4: 0
    std::uint64_t low = 0;    // IPv6: the last 8 bytes; IPv4: its number
    auto operator<=>(const IPSortKey&) const = default;
};
IPSortKey SortKeyOf(const IPAddress& address);
// The key of a text: that of its address, or {0, 0, 0} for no address.
IPSortKey SortKeyOf(QStringView text);

} // namespace kestrel
