#pragma once

// Reverse look-ups of one address and the address cache's write rule. The
// details window, the composer's question and the main window's DNS look-up
// all go through here; the bulk run has its own parallel engine that keeps
// the same rule (AddressCacheWriter below).

#include "platform/dns_resolver.h"

#include <QString>

#include <memory>

namespace kestrel {

class SqliteDb;

// What the cache holds for an address tried without success.
inline const QString NotAvailableHost = QStringLiteral("N/A");
// What the cache holds for 127.0.0.1 and ::1, which are never sent to a server.
inline const QString LocalhostName = QStringLiteral("Localhost");
// The longest name the cache's DomainName field takes; a longer text (a
// hand-typed one) is cut there rather than refused.
inline constexpr int MaxHostNameLength = 255;

// A plain address as a command line or a web address takes it: a dotted
// IPv4 address of four octets 0-255 and nothing else (no spaces, no fifth
// part), or an IPv6 address of hex digits, colons and dots alone (no
// brackets, no zone, no spaces).
bool IsPlainAddress(const QString& text);

// The host name of an IPv4 or IPv6 address (PTR under in-addr.arpa or
// ip6.arpa), or "N/A" when none came within the time-out (1000 ms) or the
// text is not an address (nothing is sent then). 127.0.0.1 is not special here: callers decide. The servers
// are those of KESTREL_DNS_SERVERS, else the system's. While it waits, the
// windows keep repainting (input is held back). Throws DnsResolverError
// (platform/dns_resolver.h) when the resolver cannot start, e.g. a
// KESTREL_DNS_SERVERS that is not a list of addresses.
QString LookupHostName(const QString& address);

// Sends the PTR query of an IPv4 or IPv6 address on `resolver`; false (and
// nothing sent) when the text is no address.
bool StartReverseLookup(ReverseResolver& resolver, const QString& address, ReverseResolver::Done done);
// The same, told how the look-up ended (a time-out is not "no name").
bool StartReverseLookup(ReverseResolver& resolver, const QString& address, ReverseResolver::Answered answered);

// The name the windows and kestrel-cli give one address: "Localhost" for
// 127.0.0.1 and ::1, which are never sent to a server, "N/A" for a
// link-local IPv6 address (fe80::/10, never sent either), else
// LookupHostName's answer.
QString ResolveHostName(const QString& address);

enum class CacheWrite { Written, Kept };

// The cache write rule over the open database: a failed look-up ("N/A")
// never replaces a known name; anything else is written to IPLookup and
// IPLookup2 alike. Throws DbError when the database fails.
CacheWrite WriteHostToCache(const QString& address, const QString& host);

// What one application of the rule found and did.
struct CacheWriteOutcome {
    CacheWrite write = CacheWrite::Kept;
    // The IPLookup row's DomainName before the write; null when there was
    // no row or the name was Null.
    QString previousName;
};

// The rule through prepared statements on one connection, for runs that
// write many addresses inside the caller's transaction. Both rows of an
// address are written, or (on a failure, DbError) the caller rolls back.
class AddressCacheWriter {
public:
    explicit AddressCacheWriter(SqliteDb& db);
    ~AddressCacheWriter();
    AddressCacheWriter(const AddressCacheWriter&) = delete;
    AddressCacheWriter& operator=(const AddressCacheWriter&) = delete;

    // `diagnosticLabel`: when the rule writes, "Store DNS data" goes to the
    // diagnostic log under it first (diagnostic mode only).
    CacheWriteOutcome write(const QString& address, const QString& host, const QString& diagnosticLabel = QString());

private:
    struct Statements;
    std::unique_ptr<Statements> m;
};

} // namespace kestrel
