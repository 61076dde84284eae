#include "address/bulk_lookup.h"

#include "address/bulk_lookup_pace.h"
#include "address/host_lookup.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "database/data_access.h"
#include "platform/dns_resolver.h"
#include "platform/sqlite_db.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

const QString DiagnosticLabel = QStringLiteral("Mass DNS Lookup");

// How long the run waits for answers before it lets the window breathe.
constexpr std::chrono::milliseconds WaitSlice{15};
// A batch of cache writes is committed after this long even when it is not
// full, so another program on the same file (kestrel-cli beside the
// window) never waits long for the write lock while answers trickle in.
constexpr std::chrono::milliseconds LongestBatch{500};
// Queries sent per round at most: the first round would otherwise send
// hundreds in one burst, more than a small server's queue takes at once.
constexpr int MostStartsPerRound = 64;
// Passes over the addresses of a phase that got no answer, while the server
// showed load and each pass brings answers.
constexpr int MostRetryPasses = 3;

// The distinct addresses of one side that the cache knows no name for (or
// only "N/A", when retesting). Only texts shaped like an address (one to
// three characters, a dot, then at least two more dots; or hex digits,
// colons and dots with a colon among them, as IPv6 is stored) are taken, so
// an application path never enters the run.
QStringList AddressesToLookUp(SqliteDb& db, const QString& logTable, LookupPhase phase, bool retest)
{
    const QString table = QuoteIdentifier(logTable);
    const QString field = table + (phase == LookupPhase::Source ? QStringLiteral(".Source") : QStringLiteral(".Destination"));
    QString unknown = QStringLiteral("IPLookup.DomainName IS NULL");
    if (retest)
        unknown = QStringLiteral("(IPLookup.DomainName IS NULL OR IPLookup.DomainName = 'N/A')");
    const QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 LEFT JOIN IPLookup ON %1 = IPLookup.IPAddress "
                                       "WHERE %3 AND (%1 LIKE '_.%.%.%' OR %1 LIKE '__.%.%.%' OR %1 LIKE '___.%.%.%' "
                                       "OR (instr(%1, ':') > 0 AND %1 NOT GLOB '*[^0-9A-Fa-f:.]*'))")
                            .arg(field, table, unknown);
    Statement query = db.prepare(sql);
    QStringList addresses;
    while (query.step())
        addresses << query.columnText(0);
    return addresses;
}

// One run: the counters, the open batch of cache writes, the look-ups in
// flight and the pace that decides how many.
class BulkRun {
public:
    BulkRun(SqliteDb& db, const BulkLookupOptions& options, BulkLookupListener& listener)
        : m_db(db), m_options(options), m_listener(listener), m_writer(db), m_pace(PaceOptions(options))
    {
    }

    ~BulkRun()
    {
        // Anything not committed by finish() (a failure on the way) is
        // rolled back by its Transaction.
        m_resolver.reset();
    }

    // False when the run is to end (stopped or failed).
    bool runPhase(LookupPhase phase, const QStringList& addresses)
    {
        if (addresses.isEmpty())
            return true;
        m_phase = phase;
        m_total = int(addresses.size());
        m_handled = 0;
        m_unanswered.clear();
        m_listener.phaseStarted(phase, m_total);

        const int backOffsBefore = m_pace.backOffs();
        if (!runPass(addresses, Pass::First))
            return false;
        LogStep(DiagnosticLabel, QStringLiteral("%1 addresses asked: %2 without an answer, window %3 after %4 back-offs, "
                                                "%5% lost when unloaded, loss wait %6 ms")
                                     .arg(m_total)
                                     .arg(m_unanswered.size())
                                     .arg(m_pace.window())
                                     .arg(m_pace.backOffs() - backOffsBefore)
                                     .arg(qRound(m_pace.lossFloor() * 100))
                                     .arg(std::chrono::duration_cast<std::chrono::milliseconds>(m_pace.lossWait()).count()));
        // The server dropped queries under load: what it dropped is likely
        // answered at the pace it was found to bear, and asked again while
        // that brings answers. Without any sign of load the silence is the
        // addresses' own (their name servers do not answer), and another
        // try would only cost another time-out.
        for (int retry = 0; retry < MostRetryPasses && !m_unanswered.isEmpty(); ++retry) {
            if (!m_options.adaptive || m_pace.backOffs() == backOffsBefore)
                break;
            QStringList again;
            again.swap(m_unanswered);
            LogStep(DiagnosticLabel, QStringLiteral("Asking again for %1 addresses without an answer").arg(again.size()));
            m_result.retried += int(again.size());
            const bool last = retry + 1 == MostRetryPasses;
            // Asked again more gently than the pace that lost them.
            m_pace.easeOff();
            if (!runPass(again, last ? Pass::Last : Pass::Retry))
                return false;
            if (m_unanswered.size() == again.size())
                break;   // nothing came back: asking once more would not help
        }
        const QStringList unanswered = m_unanswered;
        m_unanswered.clear();
        for (const QString& address : unanswered)
            notAnswered(address);
        return true;
    }

    // Commits the open batch; a failure here is the run's failure.
    void commitBatch()
    {
        try {
            if (m_batch) {
                m_batch->commit();
                m_unnoticed = true;
            }
        } catch (const std::exception& e) {
            fail(DescribeException(e));
        }
        m_batch.reset();
        if (m_unnoticed)
            noticeWritten();
    }

    // Tells the listener what is on disk. Never from inside the resolver's
    // callbacks: the listener may block there for as long as a reader of its
    // output waits, and no transaction is open here.
    void noticeWritten()
    {
        m_unnoticed = false;
        m_listener.written();
    }

    // The end of the run: the last batch committed, the resolver released.
    void finish()
    {
        commitBatch();
        noteServers();
        m_resolver.reset();
    }

    void fail(const QString& text)
    {
        if (m_failure.isEmpty())
            m_failure = text;
        cancelLookups();
    }

    BulkLookupResult& result()
    {
        noteServers();
        m_result.failure = m_failure;
        return m_result;
    }

private:
    enum class Pass { First, Retry, Last };

    static LookupPaceOptions PaceOptions(const BulkLookupOptions& options)
    {
        LookupPaceOptions pace;
        pace.maxWindow = std::max(1, options.maxInFlight);
        pace.maxLossWait = std::max<std::chrono::microseconds>(std::chrono::milliseconds(1), options.timeout);
        pace.initialWindow = std::min(pace.initialWindow, pace.maxWindow);
        pace.minWindow = std::min(pace.minWindow, pace.maxWindow);
        return pace;
    }

    bool runPass(const QStringList& addresses, Pass pass)
    {
        m_pass = pass;
        const int count = int(addresses.size());
        int next = 0;
        auto lastBreath = Clock::now();
        while (next < count || inFlight() > 0) {
            int started = 0;
            while (next < count && mayStart() && started < MostStartsPerRound && m_failure.isEmpty()) {
                const QString address = addresses[next++];
                if (const auto host = HostWithoutLookup(address)) {
                    handled(address, *host);
                } else {
                    if (!startLookup(address))
                        break;
                    ++started;
                }
                if (Clock::now() - lastBreath >= WaitSlice)
                    break; // let the window breathe even when nothing waits
            }
            if (!m_failure.isEmpty())
                return false;
            if (m_resolver) {
                // More may go out at once: only pick up what has come.
                const bool canSendMore = next < count && mayStart() && started > 0;
                m_resolver->process(canSendMore ? std::chrono::milliseconds(0) : waitForReplies());
                countSilentAsLost();
            }
            // A batch filled up while answers came in: the answers after it
            // opened the next one, which is committed too before the
            // listener hears of either, so no transaction stays open while
            // it prints.
            if (m_unnoticed || (m_batch && Clock::now() - m_batchStarted >= LongestBatch))
                commitBatch();
            if (!m_failure.isEmpty())
                return false;
            lastBreath = Clock::now();
            if (m_listener.keepAlive()) {
                m_result.stopped = true;
                cancelLookups();
                return false;
            }
        }
        return true;
    }

    // Whether the pace (or the fixed cap) lets one more look-up go out.
    bool mayStart() const
    {
        if (inFlight() >= std::max(1, m_options.maxInFlight))
            return false;
        return !m_options.adaptive || m_pace.maySend(int(m_live.size() + m_declined.size()));
    }

    // How long to wait for replies: no longer than until the oldest
    // look-up in the window is due to count as lost, which opens the window.
    std::chrono::milliseconds waitForReplies() const
    {
        if (!m_options.adaptive || (m_live.empty() && m_declined.empty()))
            return WaitSlice;
        auto sent = Clock::time_point::max();
        if (!m_live.empty())
            sent = m_live.begin()->second;
        if (!m_declined.empty())
            sent = std::min(sent, m_declined.front());
        const auto due = sent + m_pace.lossWait();
        const auto now = Clock::now();
        if (due <= now)
            return std::chrono::milliseconds(0);
        return std::min(WaitSlice, std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }

    // Look-ups without a reply for longer than the pace's loss wait leave
    // the window (they stay pending; a late reply still counts).
    void countSilentAsLost()
    {
        if (!m_options.adaptive)
            return;
        const auto now = Clock::now();
        const auto wait = m_pace.lossWait();
        while (!m_live.empty() && m_live.begin()->second + wait <= now) {
            m_pace.lost(m_live.begin()->first);
            m_live.erase(m_live.begin());
        }
        while (!m_declined.empty() && m_declined.front() + wait <= now)
            m_declined.pop_front();
    }

    void cancelLookups()
    {
        if (m_resolver)
            m_resolver->cancelAll();
        m_live.clear();
        m_declined.clear();
    }

    int inFlight() const { return m_resolver ? m_resolver->pending() : 0; }

    bool startLookup(const QString& address)
    {
        try {
            if (!m_resolver) {
                DnsResolverOptions resolverOptions;
                resolverOptions.servers =
                    m_options.servers.isEmpty() ? DnsServersFromEnvironment() : m_options.servers;
                resolverOptions.timeout = m_options.timeout;
                m_resolver = std::make_unique<ReverseResolver>(resolverOptions);
            }
        } catch (const DnsResolverError& e) {
            fail(e.text());
            return false;
        }
        ++m_asked;
        const LookupPace::Sequence sequence = m_pace.sent();
        m_live.emplace(sequence, Clock::now());
        const bool sent = StartReverseLookup(*m_resolver, address, ReverseResolver::Answered([this, address, sequence](const DnsAnswer& answer) {
            answered(address, sequence, answer);
        }));
        if (!sent) {
            m_live.erase(sequence);
            m_pace.withdrawn(sequence);
            handled(address, NotAvailableHost);  // nothing a server could be asked about
        }
        return true;
    }

    void answered(const QString& address, LookupPace::Sequence sequence, const DnsAnswer& answer)
    {
        const bool wasLive = m_live.erase(sequence) > 0;
        if (ServerReplied(answer.outcome)) {
            LookupPace::Reply how = LookupPace::Reply::FirstTry;
            if (answer.outcome == DnsOutcome::Refused || answer.outcome == DnsOutcome::ServerFailure) {
                how = LookupPace::Reply::Declined;
                // A refusal comes at once: were its place free at once,
                // a window larger than what the server holds would send
                // query after query into refusals, thousands a second.
                // It keeps its place for as long as a lost one would.
                if (wasLive)
                    m_declined.push_back(Clock::now() - std::chrono::duration_cast<Clock::duration>(answer.elapsed));
            } else if (answer.resent > 0) {
                how = LookupPace::Reply::AfterResend;
            }
            m_pace.replied(sequence, answer.elapsed, !wasLive, how);
        }
        else if (wasLive)
            m_pace.lost(sequence);
        switch (answer.outcome) {
        case DnsOutcome::Name:
            handled(address, answer.host);
            break;
        case DnsOutcome::NoName:
            handled(address, NotAvailableHost);
            break;
        // A refusal says nothing of the address either: dnsmasq refuses
        // what it cannot forward at the moment.
        case DnsOutcome::Refused:
        case DnsOutcome::ServerFailure:
        case DnsOutcome::TimedOut:
            if (m_pass == Pass::Last)
                notAnswered(address);
            else
                m_unanswered << address;
            break;
        }
    }

    // No answer came: counted, told, nothing written.
    void notAnswered(const QString& address)
    {
        if (!m_failure.isEmpty())
            return;
        ++m_handled;
        ++m_result.unresolved;
        ++m_result.unanswered;
        BulkLookupStep step = stepFor(address, NotAvailableHost);
        step.answered = false;
        m_listener.addressHandled(step);
    }

    BulkLookupStep stepFor(const QString& address, const QString& host) const
    {
        BulkLookupStep step;
        step.phase = m_phase;
        step.index = m_handled;
        step.total = m_total;
        step.address = address;
        step.host = host;
        step.resolved = m_result.resolved;
        step.unresolved = m_result.unresolved;
        return step;
    }

    // Whether any server answered, while the resolver that knows is there.
    void noteServers()
    {
        if (!m_resolver)
            return;
        m_result.serversAsked = m_resolver->serverListText();
        m_result.noServerAnswered = m_asked > 0 && m_resolver->answeredCount() == 0 && !m_result.stopped;
    }

    void handled(const QString& address, const QString& host)
    {
        if (!m_failure.isEmpty())
            return;
        ++m_handled;
        if (host == NotAvailableHost)
            ++m_result.unresolved;
        else
            ++m_result.resolved;
        if (!store(address, host))
            return;
        m_listener.addressHandled(stepFor(address, host));
    }

    // The cache rule for one address, inside the open batch. Each address
    // is its own savepoint, so one row the database refuses (a value it
    // cannot take) costs only that address.
    bool store(const QString& address, const QString& host)
    {
        try {
            if (!m_batch) {
                m_batch = std::make_unique<Transaction>(m_db);
                m_batchStarted = Clock::now();
                m_inBatch = 0;
            }
            Transaction one(m_db);
            CacheWriteOutcome outcome;
            try {
                outcome = m_writer.write(address, host, DiagnosticLabel);
                one.commit();
            } catch (const DbError& e) {
                if (!IsRowLevelFailure(e))
                    throw;
                LogDiagnostic(DiagnosticLabel, QStringLiteral("%1 not stored: %2").arg(address, e.description()));
            }
            if (m_options.retest && host != NotAvailableHost && outcome.write == CacheWrite::Written
                && outcome.previousName == NotAvailableHost)
                m_result.updated.push_back({address, host});
            if (++m_inBatch >= m_options.batchAddresses) {
                m_batch->commit();
                m_batch.reset();
                m_unnoticed = true;   // told from the run's loop
            }
            return true;
        } catch (const std::exception& e) {
            fail(DescribeException(e));
            return false;
        }
    }

    SqliteDb& m_db;
    const BulkLookupOptions& m_options;
    BulkLookupListener& m_listener;
    AddressCacheWriter m_writer;
    std::unique_ptr<Transaction> m_batch;
    Clock::time_point m_batchStarted;
    int m_inBatch = 0;
    bool m_unnoticed = false;   // committed since the listener was told
    std::unique_ptr<ReverseResolver> m_resolver;
    LookupPace m_pace;
    // Look-ups that count in the window, by sequence (so by age), with the
    // moment each was sent.
    std::map<LookupPace::Sequence, Clock::time_point> m_live;
    // When each look-up refused or failed was sent, oldest first: they
    // count in the window until their loss wait has passed.
    std::deque<Clock::time_point> m_declined;
    Pass m_pass = Pass::First;
    // The phase's addresses that got no answer on their first try.
    QStringList m_unanswered;
    LookupPhase m_phase = LookupPhase::Source;
    int m_total = 0;
    int m_handled = 0;
    int m_asked = 0;
    BulkLookupResult m_result;
    QString m_failure;
};

} // namespace

std::optional<QString> HostWithoutLookup(const QString& address)
{
    if (address.contains(QLatin1Char(':'))) {
        if (!IsIPAddress(address))
            return NotAvailableHost;
        if (IsLocalhostAddress(address))
            return LocalhostName;
        // Link-local addresses mean nothing outside the network.
        if (IsNeverSentAddress(address))
            return NotAvailableHost;
        return std::nullopt;
    }
    if (!address.contains(QLatin1Char('.')) || address.size() > 15)
        return NotAvailableHost;
    if (address == QLatin1String("127.0.0.1"))
        return LocalhostName;
    // The private range is nobody's business outside the network.
    if (address.startsWith(QLatin1String("10.")))
        return NotAvailableHost;
    if (!IsIPAddress(address))
        return NotAvailableHost;
    return std::nullopt;
}

QString NotAnsweredText(int unanswered)
{
    if (unanswered == 1)
        return QStringLiteral("1 address got no usable answer from the DNS server (a time-out, a refusal or a failure); "
                              "it was not marked as without a name, and the next look-up asks for it again.");
    return QStringLiteral("%1 addresses got no usable answer from the DNS server (a time-out, a refusal or a "
                          "failure); they were not marked as without a name, and the next look-up asks for them again.")
        .arg(unanswered);
}

QString NoDnsServerAnsweredText(const QString& serversAsked)
{
    return QStringLiteral("No DNS server answered (the servers asked: %1)")
        .arg(serversAsked.isEmpty() ? QStringLiteral("none configured") : serversAsked);
}

BulkLookupResult RunBulkLookup(const QString& logTable, const BulkLookupOptions& options, BulkLookupListener& listener)
{
    CDataAccess& db = Db();
    if (!db.LogLoaded()) {
        BulkLookupResult result;
        result.failure = QStringLiteral("No database is open.");
        return result;
    }
    SqliteDb& connection = db.connection();
    std::unique_ptr<BulkRun> run;
    try {
        run = std::make_unique<BulkRun>(connection, options, listener);
    } catch (const std::exception& e) {
        BulkLookupResult result;
        result.failure = DescribeException(e);
        return result;
    }
    for (const LookupPhase phase : {LookupPhase::Source, LookupPhase::Destination}) {
        QStringList addresses;
        try {
            // Chosen only now: the source phase's writes decide which
            // destinations are still unknown.
            run->commitBatch();
            if (!run->result().failure.isEmpty())
                break;
            addresses = AddressesToLookUp(connection, logTable, phase, options.retest);
        } catch (const std::exception& e) {
            // A phase whose query fails is skipped, as one with no rows.
            LogDiagnostic(DiagnosticLabel, DescribeException(e));
            continue;
        }
        if (!run->runPhase(phase, addresses))
            break;
    }
    run->finish();
    return run->result();
}

} // namespace kestrel
