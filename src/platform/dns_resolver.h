#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

struct hostent;

namespace kestrel {

// Reverse (PTR) look-ups of IPv4 and IPv6 addresses through c-ares (under
// in-addr.arpa and ip6.arpa), without blocking
// system calls: many look-ups can be in flight on one resolver, each ends
// with a name or nothing within its time-out, and the caller decides what
// happens while it waits (the window repaints, the bulk run starts more).
// Each look-up also says how it ended: a server saying "no such name" is
// not the same as no server saying anything, and only the first may be
// remembered as "this address has no name".

// A resolver that cannot be set up: the servers named are not a list of
// addresses, or the resolver library cannot start.
class DnsResolverError : public std::runtime_error {
public:
    explicit DnsResolverError(const QString& text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The environment variable that names the DNS servers to ask instead of the
// system's: "127.0.0.1:5353,127.0.0.1:5354" (a port may be left out).
inline constexpr const char* DnsServersVariable = "KESTREL_DNS_SERVERS";
// Its value, trimmed; empty when unset.
QString DnsServersFromEnvironment();

struct DnsResolverOptions {
    // Comma-separated "address[:port]" list; empty: the system's resolver
    // configuration.
    QString servers;
    // The whole look-up, every server asked included, ends within this.
    std::chrono::milliseconds timeout{1000};
};

using Ipv4Octets = std::array<std::uint8_t, 4>;
using Ipv6Bytes = std::array<std::uint8_t, 16>;  // network order

// The name a look-up hands on for a reply: the answer's host name when it
// reads as one (letters, digits and "-._/", at most 255 characters, a
// trailing root dot dropped), else empty. A reply comes from whoever answers
// the UDP port, and its name goes into the address cache, the listing and
// reports, so nothing else (control characters, line breaks, markup, c-ares'
// backslash escapes) passes.
QString HostNameFromAnswer(int status, const hostent* host);
// The same for the bytes of a PTR reply to a look-up of `address`, read by
// the resolver library as it reads a reply off the wire.
QString HostNameFromPtrReply(std::span<const std::uint8_t> reply, const Ipv4Octets& address);

// How one look-up ended.
enum class DnsOutcome {
    Name,          // a host name came back
    NoName,        // the server said the address has none (NXDOMAIN, or no
                   // PTR record), or its reply held none that can be read
    Refused,       // the server will not answer this question (REFUSED,
                   // NOTIMP, FORMERR): asking again changes nothing
    ServerFailure, // the server could not get an answer (SERVFAIL), or it
                   // could not be reached at all (connection refused)
    TimedOut,      // nothing came back within the time-out
};

struct DnsAnswer {
    DnsOutcome outcome = DnsOutcome::TimedOut;
    QString host;   // the name when outcome is Name, else empty
    // From the query's start to its end (the reply, or the time-out).
    std::chrono::microseconds elapsed{0};
    // Tries sent again because an earlier one had no reply in time: a
    // reply after one says nothing of the round trip (which try did it
    // answer?), and that the server lost a query it could answer.
    int resent = 0;
};

// Whether a server replied to the question at all (a name, "no name", a
// refusal or a failure it reported): the look-up's ending says something
// about the server's load, and for NoName and Refused about the address.
bool ServerReplied(DnsOutcome outcome);

// The outcome c-ares' status of a finished PTR query stands for.
DnsOutcome OutcomeOfStatus(int aresStatus);

class ReverseResolver {
public:
    // The host name found, or empty when none came within the time-out (no
    // answer, a refusal, an answer that cannot be read).
    using Done = std::function<void(const QString& host)>;
    // The same with how the look-up ended.
    using Answered = std::function<void(const DnsAnswer& answer)>;

    // Throws DnsResolverError.
    explicit ReverseResolver(const DnsResolverOptions& options = {});
    ~ReverseResolver();
    ReverseResolver(const ReverseResolver&) = delete;
    ReverseResolver& operator=(const ReverseResolver&) = delete;

    // Sends the PTR query of a.b.c.d; `done` runs later, from process().
    void lookup(const Ipv4Octets& address, Done done);
    // The same for an IPv6 address (the query under ip6.arpa).
    void lookupIpv6(const Ipv6Bytes& address, Done done);
    // The same for an address packed as PackIPAddress packs it: the four
    // octets in network order in memory, read as a little-endian integer.
    void lookupPacked(std::int32_t packed, Done done);
    void lookup(const Ipv4Octets& address, Answered answered);
    void lookupIpv6(const Ipv6Bytes& address, Answered answered);
    // Waits at most `wait` for answers and runs `done` of every look-up that
    // ended meanwhile (answered, failed or timed out). Returns at once when
    // nothing is pending.
    void process(std::chrono::milliseconds wait);
    // Look-ups started whose `done` has not run yet.
    int pending() const;
    // Drops every pending look-up; their `done` never runs.
    void cancelAll();

    // Waits for everything pending, running `whileWaiting` every `slice`
    // (a window repaints there).
    void drain(const std::function<void()>& whileWaiting, std::chrono::milliseconds slice);

    // How many servers the resolver asks, for diagnostics and tests.
    int serverCount() const;
    // The servers asked, "address:port" joined by ", ".
    QString serverListText() const;
    // Replies read from the servers so far, with a name or without one (a
    // "no such name" is a reply). None after look-ups ended: no server
    // answered at all (every one silent or refusing), which says nothing
    // about the addresses asked.
    int answeredCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrel
