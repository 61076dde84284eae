/*
 * Turns addresses into host names by reverse DNS and stores the names in the log database.
 * ResolveHostName settles localhost and link-local addresses itself and leaves the rest to
 * LookupHostName, which waits for one look-up to end; StartReverseLookup is the step that does not
 * wait, for callers with a resolver of their own. AddressCacheWriter keeps the two tables IPLookup
 * and IPLookup2 in step and can be used for many addresses, while WriteHostToCache wraps it in a
 * transaction for a single one.
 */
#include "address/host_lookup.h"

#include "address/bulk_lookup.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "core/status_line.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "database/read_check.h"
#include "platform/dns_resolver.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace kestrel {

namespace {

// The windows repaint while a look-up waits; typing and clicks wait for it
// to end, as they would behind a blocking call.
void RepaintWhileWaiting()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool IsPlainAddress(const QString& text)
{
    if (text.contains(QLatin1Char(':'))) {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const bool plain = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F') || u == ':' || u == '.';
            if (!plain)
                return false;
        }
        return ParseIPAddress(text).has_value();
    }
    // Three dots are required, so a shortened form such as "10.1" is turned down before the parse.
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    for (QChar c : text)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    return IsIPAddress(text);
}

// Adapts a callback that wants just the name to the overload below, which delivers the whole
// answer. The explicit Answered type picks that overload, and an empty `done` is allowed.
bool StartReverseLookup(ReverseResolver& resolver, const QString& address, ReverseResolver::Done done)
{
    return StartReverseLookup(resolver, address, ReverseResolver::Answered([done = std::move(done)](const DnsAnswer& answer) {
        if (done)
            done(answer.host);
    }));
}

// Returns false when the text is no address; nothing was queued then and `done` is never called,
// so the caller must not wait for it.
bool StartReverseLookup(ReverseResolver& resolver, const QString& address, ReverseResolver::Answered done)
{
    const auto a = ParseIPAddress(address);
    if (!a)
        return false;
    // An IPv4 address is taken from the first four bytes of the parsed form, an IPv6 address from
    // the whole array.
    if (a->isV4()) {
        resolver.lookup(Ipv4Octets{a->bytes[0], a->bytes[1], a->bytes[2], a->bytes[3]}, std::move(done));
    } else {
        Ipv6Bytes bytes;
        std::copy(a->bytes.begin(), a->bytes.end(), bytes.begin());
        resolver.lookupIpv6(bytes, std::move(done));
    }
    return true;
}

// Blocks until the look-up is over, yet keeps the windows painted. Text that is no address gets
// NotAvailableHost without a query, and so does a look-up that ends without a name.
QString LookupHostName(const QString& address)
{
    if (!IsIPAddress(address))
        return NotAvailableHost;
    DnsResolverOptions options;
    options.servers = DnsServersFromEnvironment();
    ReverseResolver resolver(options);
    QString host;
    // The callback writes into the local `host` by reference, so `host` is read only after drain
    // has returned.
    StartReverseLookup(resolver, address, [&host](const QString& name) { host = name; });
    resolver.drain(RepaintWhileWaiting, std::chrono::milliseconds(20));
    // Nobody answering says nothing about the address: said where the user
    // looks, so "N/A" is not taken for "this address has no name".
    if (resolver.answeredCount() == 0)
        ShowStatusLine(NoDnsServerAnsweredText(resolver.serverListText()));
    return host.isEmpty() ? NotAvailableHost : host;
}

// Localhost has a fixed name, and a link-local IPv6 address has meaning only on its own network
// link, so neither is put to a DNS server.
QString ResolveHostName(const QString& address)
{
    if (IsLocalhostAddress(address))
        return LocalhostName;
    if (IsLinkLocalIPv6(address))
        return NotAvailableHost;
    return LookupHostName(address);
}

// The statements are prepared once per writer and bound anew for each address. They belong to the
// connection behind `db`, which is not owned here and must outlive the writer.
struct AddressCacheWriter::Statements {
    SqliteDb* db = nullptr;
    bool orderChecked = false;   // RequireAddressCachesInOrder has passed
    Statement findFirst;
    Statement findSecond;
    Statement updateFirst;
    Statement insertFirst;
    Statement updateSecond;
    Statement insertSecond;
};

AddressCacheWriter::AddressCacheWriter(SqliteDb& db)
    : m(std::make_unique<Statements>())
{
    m->db = &db;
    // When several rows hold an address, the first one is the one used.
    m->findFirst = db.prepare(QStringLiteral("SELECT ID, DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
    m->findSecond = db.prepare(QStringLiteral("SELECT ID FROM IPLookup2 WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
    m->updateFirst = db.prepare(QStringLiteral("UPDATE IPLookup SET IPAddress = ?, IPDouble = ?, DomainName = ? WHERE ID = ?"));
    m->insertFirst = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, IPDouble, DomainName) VALUES (?, ?, ?)"));
    m->updateSecond = db.prepare(QStringLiteral("UPDATE IPLookup2 SET IPAddress = ?, DomainName = ? WHERE ID = ?"));
    m->insertSecond = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?, ?)"));
}

// Defined here, where Statements is a complete type, as the unique_ptr needs that to delete it.
AddressCacheWriter::~AddressCacheWriter() = default;

// Looks the address up in both tables first, then updates or inserts in each one separately, so a
// row missing from one of them is added. It opens no transaction: a caller that wants both tables
// changed together must hold one.
CacheWriteOutcome AddressCacheWriter::write(const QString& address, const QString& host, const QString& diagnosticLabel)
{
    CacheWriteOutcome outcome;

    qint64 firstId = -1;
    m->findFirst.bind(1, address);
    if (m->findFirst.step()) {
        firstId = m->findFirst.columnInt(0);
        if (!m->findFirst.isNull(1))
            outcome.previousName = m->findFirst.columnText(1);
    }
    // A stepped SQLite statement has to be reset before it can be bound again, and until then it
    // keeps its read open.
    m->findFirst.reset();

    // A row whose name is null or empty does not count as known, so a failed look-up may fill it.
    // A stored NotAvailableHost does count: a second failure then writes nothing, while a real
    // name still replaces it.
    const bool known = firstId >= 0 && !outcome.previousName.isEmpty();
    if (known && host == NotAvailableHost)
        return outcome; // a failed look-up never replaces what is known

    qint64 secondId = -1;
    m->findSecond.bind(1, address);
    if (m->findSecond.step())
        secondId = m->findSecond.columnInt(0);
    m->findSecond.reset();

    if (!diagnosticLabel.isEmpty())
        LogStep(diagnosticLabel, QStringLiteral("Store DNS data"));

    // Both tables get the same shortened name, whereas the comparison with NotAvailableHost above
    // used the full one.
    const QString name = host.left(MaxHostNameLength);
    // An address not found may be one a damaged index hides: a second row
    // for it would have the listing show its entries twice. Checked once,
    // before this writer's first new row.
    if ((firstId < 0 || secondId < 0) && !m->orderChecked) {
        RequireAddressCachesInOrder(*m->db);
        m->orderChecked = true;
    }
    // The id found above decides: -1 means that no row was there. An update also rewrites the
    // address and its key from the text given, not just the name.
    if (firstId >= 0) {
        m->updateFirst.bind(1, address);
        BindAddressKey(m->updateFirst, 2, address);
        m->updateFirst.bind(3, name);
        m->updateFirst.bind(4, firstId);
        m->updateFirst.run();
    } else {
        m->insertFirst.bind(1, address);
        BindAddressKey(m->insertFirst, 2, address);
        m->insertFirst.bind(3, name);
        m->insertFirst.run();
    }
    if (secondId >= 0) {
        m->updateSecond.bind(1, address);
        m->updateSecond.bind(2, name);
        m->updateSecond.bind(3, secondId);
        m->updateSecond.run();
    } else {
        m->insertSecond.bind(1, address);
        m->insertSecond.bind(2, name);
        m->insertSecond.run();
    }
    outcome.write = CacheWrite::Written;
    return outcome;
}

// Throws DbError when no log is open. The commit comes after both tables are written, so an
// exception from write() leaves this function without reaching it.
CacheWrite WriteHostToCache(const QString& address, const QString& host)
{
    CDataAccess& db = Db();
    if (!db.LogLoaded())
        throw DbError(ErrFileNotFound, QStringLiteral("No database is open."));
    SqliteDb& connection = db.connection();
    Transaction transaction(connection);
    AddressCacheWriter writer(connection);
    const CacheWriteOutcome outcome = writer.write(address, host);
    transaction.commit();
    return outcome.write;
}

} // namespace kestrel
