#include "address/bulk_lookup.h"

#include "address/host_lookup.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "database/data_access.h"
#include "platform/dns_resolver.h"
#include "platform/sqlite_db.h"

#include <QStringList>

#include <chrono>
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

// One run: the counters, the open batch of cache writes and the look-ups in
// flight.
class BulkRun {
public:
    BulkRun(SqliteDb& db, const BulkLookupOptions& options, BulkLookupListener& listener)
        : m_db(db), m_options(options), m_listener(listener), m_writer(db)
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
        m_listener.phaseStarted(phase, m_total);

        int next = 0;
        auto lastBreath = Clock::now();
        while (m_handled < m_total) {
            int started = 0;
            while (next < m_total && inFlight() < m_options.maxInFlight && started < MostStartsPerRound
                   && m_failure.isEmpty()) {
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
            if (m_resolver)
                m_resolver->process(WaitSlice);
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
                if (m_resolver)
                    m_resolver->cancelAll();
                return false;
            }
        }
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
        if (m_resolver)
            m_resolver->cancelAll();
    }

    BulkLookupResult& result()
    {
        noteServers();
        m_result.failure = m_failure;
        return m_result;
    }

private:
    // Whether any server answered, while the resolver that knows is there.
    void noteServers()
    {
        if (!m_resolver)
            return;
        m_result.serversAsked = m_resolver->serverListText();
        m_result.noServerAnswered = m_asked > 0 && m_resolver->answeredCount() == 0 && !m_result.stopped;
    }

    int inFlight() const { return m_resolver ? m_resolver->pending() : 0; }

    bool startLookup(const QString& address)
    {
        try {
            if (!m_resolver) {
                DnsResolverOptions resolverOptions;
                resolverOptions.servers =
                    m_options.servers.isEmpty() ? DnsServersFromEnvironment() : m_options.servers;
                m_resolver = std::make_unique<ReverseResolver>(resolverOptions);
            }
        } catch (const DnsResolverError& e) {
            fail(e.text());
            return false;
        }
        ++m_asked;
        const bool sent = StartReverseLookup(*m_resolver, address, [this, address](const QString& name) {
            handled(address, name.isEmpty() ? NotAvailableHost : name);
        });
        if (!sent)
            handled(address, NotAvailableHost);  // nothing a server could be asked about
        return true;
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

        BulkLookupStep step;
        step.phase = m_phase;
        step.index = m_handled;
        step.total = m_total;
        step.address = address;
        step.host = host;
        step.resolved = m_result.resolved;
        step.unresolved = m_result.unresolved;
        m_listener.addressHandled(step);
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
