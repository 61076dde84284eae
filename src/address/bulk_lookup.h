#pragma once

// The look-up of every address of a log table that has no host name in the
// cache yet: source addresses first, then destination addresses. Many
// look-ups are in flight at once, yet what ends in IPLookup and IPLookup2
// is what one look-up after another would leave: within a phase the
// addresses are distinct and each is written by the cache rule on its own,
// and the destination phase is chosen only after the source phase is
// written, so an address seen on both sides is asked once (twice only when
// retesting and the first answer was "N/A").
//
// How many are in flight follows the server (bulk_lookup_pace.h): more
// while answers come, fewer when it starts to drop or refuse queries. An
// address no server answered in time, or whose server refused or failed,
// is not written to the cache as "N/A": that says nothing about the
// address (dnsmasq refuses what it cannot forward at the moment), and an
// "N/A" would keep it out of every later run that does not retest.
// When the server showed signs of load during a phase, the addresses of
// that phase that got no answer are asked once more at the end of it.

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace kestrel {

enum class LookupPhase { Source, Destination };

struct BulkLookupOptions {
    // Also ask again for addresses cached as "N/A".
    bool retest = false;
    // Look-ups pending at once at most, those that wait long past their
    // round trip included; 1 asks one address after another.
    int maxInFlight = 8192;
    // False: keep maxInFlight in flight whatever the server does (the old
    // fixed pace, kept to compare against).
    bool adaptive = true;
    // Addresses written per transaction.
    int batchAddresses = 500;
    // "address:port" list; empty: KESTREL_DNS_SERVERS, else the system's.
    QString servers;
    // How long one look-up waits for its answer, every server asked
    // included.
    std::chrono::milliseconds timeout{1000};
};

// One address handled, in the order the answers came.
struct BulkLookupStep {
    LookupPhase phase = LookupPhase::Source;
    int index = 0; // 1 .. total within the phase
    int total = 0;
    QString address;
    QString host;  // a name, "Localhost" or "N/A"
    // False: no server answered in time, or it refused or failed; host is
    // "N/A" and nothing was written to the cache.
    bool answered = true;
    int resolved = 0;   // over both phases so far
    int unresolved = 0;
};

// An address cached as "N/A" that a retest resolved.
struct UpdatedHost {
    QString address;
    QString host;
};

// What the run tells its face (the window, kestrel-cli) and asks of it.
class BulkLookupListener {
public:
    virtual ~BulkLookupListener() = default;
    // A phase with `total` addresses begins (not called for a phase with
    // none).
    virtual void phaseStarted(LookupPhase phase, int total) {}
    // Runs while the batch of cache writes that holds this address is still
    // open, i.e. while this process holds the database's write lock: it must
    // not block (a label is fine; a write to a pipe is not).
    virtual void addressHandled(const BulkLookupStep& step) {}
    // Called after each commit, outside any transaction: every address
    // handled so far is on disk. Output that can block (standard output
    // piped into a pager that waits) belongs here, so that no other writer
    // of the file waits for a reader.
    virtual void written() {}
    // Called every few milliseconds while the run goes on: the window lets
    // its events run here. True stops the run: look-ups in flight are
    // dropped, what was written stays.
    virtual bool keepAlive() { return false; }
};

struct BulkLookupResult {
    int resolved = 0;
    int unresolved = 0;   // unanswered included
    // Addresses that got no usable answer (a time-out, a refusal, a
    // failure; asked again when the server showed load): not marked
    // "N/A", so the next run asks them again.
    int unanswered = 0;
    // Addresses asked a second time at the end of their phase.
    int retried = 0;
    bool stopped = false;
    // In the order found; only a retest fills it.
    std::vector<UpdatedHost> updated;
    // Why the run ended early (the resolver could not start, the database
    // failed); empty when it did not. What was written before stays.
    QString failure;
    // Addresses were sent out and not one server replied to any of them:
    // the "N/A"s of this run say the network failed, not that the
    // addresses have no name.
    bool noServerAnswered = false;
    QString serversAsked;       // "127.0.0.1:53, ..."
};

// "No DNS server answered (the servers asked: ...)": the status line of a
// look-up that reached nobody.
QString NoDnsServerAnsweredText(const QString& serversAsked);

// "12 addresses got no usable answer from the DNS server (...); they were
// not marked as without a name, and the next look-up asks for them again."
QString NotAnsweredText(int unanswered);

// The answer an address gets without asking a server, or nothing when it
// is to be looked up: "N/A" for a text that is no address (no dot, longer
// than 15 characters, not dotted octets; or with a colon but no IPv6
// address), for the private 10.x range and for link-local fe80::/10,
// "Localhost" for 127.0.0.1 and ::1.
std::optional<QString> HostWithoutLookup(const QString& address);

// The run over `logTable` of the open database. Never throws: a failure
// ends the run in order and is named in the result.
BulkLookupResult RunBulkLookup(const QString& logTable, const BulkLookupOptions& options, BulkLookupListener& listener);

} // namespace kestrel
