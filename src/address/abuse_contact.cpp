/*
 * Looks up the abuse mailbox of an IP address over RDAP and remembers the answer. FindAbuseContact
 * takes the cheap ways out first: an address that is not public, then a row of the database, then
 * a running wait, and only after these does it send a request. The JSON that comes back goes
 * through ParseRdapNetwork, which walks the nested entities for a usable e-mail, and the outcome
 * is written back by keep. The wait after a 429 lives twice, in a static and in the settings
 * store, and both copies have to change together.
 */
#include "address/abuse_contact.h"

#include "core/ip_address.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/program_tables.h"
#include "platform/db_error.h"
#include "platform/http_get.h"
#include "platform/settings_store.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace kestrel {

namespace {

constexpr int kKeptDays = 30;
// Used when a 429 carries no Retry-After that can be read, or one that names a time already past.
constexpr int kDefaultWaitSeconds = 60;

// retryTime cuts a wait to this length and waitUntil ignores a stored one beyond it. The two must
// share the limit: were a longer time written, the next run would take it for a clock error and
// ask at once.
constexpr qint64 kLongestWaitSeconds = 24 * 3600;

// The time before which no request goes out, after a 429.
QDateTime& notBefore()
{
    // An invalid time, as at the start, means that no wait is known in this run.
    static QDateTime when;
    return when;
}

// The wait is also kept in the settings store: a script that runs kestrel-cli
// whois once per address, or a window opened again, would otherwise ask the
// registry anew at once. A stored time further off than the longest wait
// (the clock was put back) is not believed.
QDateTime waitUntil(const QDateTime& now)
{
    QDateTime when = notBefore();
    const QDateTime stored = QDateTime::fromString(ReadSetting(keys::RdapWaitUntil), Qt::ISODate);
    // The later of the two times wins, so a wait set by another process since counts here too. A
    // setting that is empty or unreadable gives an invalid date and is passed over.
    if (stored.isValid() && stored > now && stored <= now.addSecs(kLongestWaitSeconds) && (!when.isValid() || stored > when))
        when = stored;
    return when;
}

void waitFor(const QDateTime& when)
{
    notBefore() = when;
    // Written in UTC, so the text ends in Z and reads back as the same instant even if the time
    // zone of the machine changes between runs.
    WriteSetting(keys::RdapWaitUntil, when.toUTC().toString(Qt::ISODate));
    FlushSettings();
}

bool plainlyAnEmail(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    return text.size() <= 254 && shape.match(text).hasMatch();
}

// The e-mail of a jCard: ["vcard", [["email", {...}, "text", "x@y"], ...]].
QString emailOf(const QJsonObject& entity)
{
    const QJsonArray card = entity.value(QStringLiteral("vcardArray")).toArray();
    if (card.size() < 2)
        return QString();
    for (const QJsonValue& property : card.at(1).toArray()) {
        const QJsonArray p = property.toArray();
        // A jCard property is an array of name, parameters, type and value, so the value sits at
        // index 3 and a shorter array is skipped before that index is read.
        if (p.size() >= 4 && p.at(0).toString().compare(QLatin1String("email"), Qt::CaseInsensitive) == 0) {
            QString email = p.at(3).toString().trimmed();
            if (email.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                email = email.mid(7);
            // A value that fails the check does not end the search; a later email property of the
            // same card can still be taken.
            if (plainlyAnEmail(email))
                return email;
        }
    }
    return QString();
}

bool hasRole(const QJsonObject& entity, const char* role)
{
    for (const QJsonValue& r : entity.value(QStringLiteral("roles")).toArray())
        if (r.toString().compare(QLatin1String(role), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first abuse entity with an e-mail, depth first; registries nest it
// a level or two down (under the registrant or the technical contact).
QString abuseEmailIn(const QJsonArray& entities, int depth)
{
    // The top list has depth 0, so lists at depths 0 to 6 are searched and anything deeper counts
    // as empty. The bound keeps a deeply nested answer from driving the recursion on.
    if (depth > 6)
        return QString();
    for (const QJsonValue& value : entities) {
        const QJsonObject entity = value.toObject();
        if (hasRole(entity, "abuse")) {
            const QString email = emailOf(entity);
            if (!email.isEmpty())
                return email;
        }
        // Reached also for an abuse entity whose own card gave no usable e-mail, so its children
        // get their turn before the next sibling.
        const QString nested = abuseEmailIn(entity.value(QStringLiteral("entities")).toArray(), depth + 1);
        if (!nested.isEmpty())
            return nested;
    }
    return QString();
}

bool isLoopbackHost(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name other than localhost does not parse as an address and is not resolved here, so
    // it never counts as loopback.
    const std::optional<IPAddress> address = ParseIPAddress(host);
    return address && ClassifyIPAddress(*address) == AddressScope::Loopback;
}

// HTTPS anywhere; plain http only to this machine (a test server).
bool allowedUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url)));
}

// Retry-After in seconds or as an HTTP date ("Sun, 03 Jan 2027 14:00:00 GMT").
QDateTime retryTime(const QString& header, const QDateTime& now)
{
    bool ok = false;
    const int seconds = header.toInt(&ok);
    // "120" gives now plus two minutes; "172800", two days, is cut to 86400 seconds. A negative
    // number or one too large for an int falls through to the date reading, fails there too and
    // ends at the default of 60 seconds.
    if (ok && seconds >= 0)
        return now.addSecs(std::min<qint64>(seconds, kLongestWaitSeconds));
    // HTTP writes its dates with the zone "GMT", which Qt's reader of the
    // mail form does not take; as "+0000" it reads the same time.
    QString date = header.trimmed();
    // Only the three letters of the zone are cut; the space before them stays and parts the time
    // from "+0000".
    if (date.endsWith(QLatin1String(" GMT"), Qt::CaseInsensitive) || date.endsWith(QLatin1String(" UTC"), Qt::CaseInsensitive))
        date = date.chopped(3) + QStringLiteral("+0000");
    const QDateTime when = QDateTime::fromString(date, Qt::RFC2822Date);
    if (when.isValid() && when > now)
        return std::min(when, now.addSecs(kLongestWaitSeconds));
    return now.addSecs(kDefaultWaitSeconds);
}

const QString kTable = AbuseContactsTableDef().name;

void ensureTable(SqliteDb& db)
{
    EnsureProgramTable(db, AbuseContactsTableDef());
}

std::optional<AbuseContactResult> keptAnswer(const QString& address)
{
    if (!Db().LogLoaded())
        return std::nullopt;
    try {
        SqliteDb& db = Db().connection();
        // Reading does not create the table; that is left to keep, so a look-up that finds nothing
        // leaves the database unchanged.
        if (!TableExists(db, kTable))
            return std::nullopt;
        Statement row = db.prepare(QStringLiteral("SELECT Fetched, Found, Email, NetName, Handle FROM AbuseContacts WHERE Address = ?"));
        row.bind(1, address);
        if (!row.step())
            return std::nullopt;
        const QDateTime fetched = QDateTime::fromString(row.columnText(0), Qt::ISODate);
        // A row fetched on 1 March at 12:00 UTC serves until 31 March at 12:00 UTC. An expired row
        // is not deleted here, only passed over, and the caller asks again.
        if (!fetched.isValid() || fetched.addDays(kKeptDays) < QDateTime::currentDateTimeUtc())
            return std::nullopt;
        AbuseContactResult result;
        result.kept = true;
        result.contact.email = row.isNull(2) ? QString() : row.columnText(2);
        result.contact.networkName = row.isNull(3) ? QString() : row.columnText(3);
        result.contact.handle = row.isNull(4) ? QString() : row.columnText(4);
        const int found = int(row.columnInt(1));
        // The numbers are the ones keep writes: 1 for Found, 2 for NotFound, and 0, like any other
        // value, for NoContact. Change both places together, or rows already stored change their
        // meaning.
        result.outcome = found == 1 ? AbuseContactResult::Outcome::Found
            : found == 2            ? AbuseContactResult::Outcome::NotFound
                                    : AbuseContactResult::Outcome::NoContact;
        return result;
    } catch (const DbError&) {
        return std::nullopt;   // a cache that cannot be read is asked past
    }
}

// Called only for definite answers: a 404 or a network that could be parsed. Time-outs, refusals
// and 429s are not stored, since they would otherwise stand as the answer for 30 days.
void keep(const QString& address, const AbuseContactResult& result)
{
    if (!Db().LogLoaded())
        return;
    try {
        SqliteDb& db = Db().connection();
        ensureTable(db);
        Statement write = db.prepare(QStringLiteral("INSERT OR REPLACE INTO AbuseContacts (Address, Fetched, Found, Email, "
                                                    "NetName, Handle) VALUES (?, ?, ?, ?, ?, ?)"));
        write.bind(1, address);
        write.bind(2, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        write.bind(3, qint64(result.outcome == AbuseContactResult::Outcome::Found      ? 1
                             : result.outcome == AbuseContactResult::Outcome::NotFound ? 2
                                                                                       : 0));
        write.bind(4, result.contact.email);
        write.bind(5, result.contact.networkName);
        write.bind(6, result.contact.handle);
        write.run();
    } catch (const DbError&) {
        // Not kept: asked again next time, nothing else is lost.
    }
}

} // namespace

// An empty email in the returned contact means a valid network without an abuse mailbox, while
// nullopt means that the text was no network at all. FindAbuseContact turns the first into
// NoContact, which is kept, and the second into Failed, which is not.
std::optional<AbuseContact> ParseRdapNetwork(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject network = document.object();
    const QString kind = network.value(QStringLiteral("objectClassName")).toString();
    if (kind.compare(QLatin1String("ip network"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    AbuseContact contact;
    contact.networkName = network.value(QStringLiteral("name")).toString().left(255);
    contact.handle = network.value(QStringLiteral("handle")).toString().left(255);
    contact.email = abuseEmailIn(network.value(QStringLiteral("entities")).toArray(), 0);
    return contact;
}

QString RdapNetworkText(const AbuseContact& contact)
{
    QStringList parts;
    if (!contact.networkName.isEmpty())
        parts << QStringLiteral("Network %1").arg(contact.networkName);
    if (!contact.handle.isEmpty())
        parts << QStringLiteral("handle %1").arg(contact.handle);
    return parts.join(QStringLiteral(", "));
}

QString RdapServiceUrl()
{
    const QString fromEnvironment = qEnvironmentVariable(RdapUrlVariable).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return ReadSettingOrDefault(keys::Section, QLatin1String(keys::RdapService)).trimmed();
}

void ResetRdapWaits()
{
    // Both copies go, because waitUntil would otherwise bring the wait back from the one left
    // over.
    notBefore() = QDateTime();
    DeleteSetting(QLatin1String(keys::Section), QLatin1String(keys::RdapWaitUntil));
    FlushSettings();
}

std::optional<AbuseContactResult> KeptAbuseContact(const QString& given)
{
    const std::optional<IPAddress> parsed = ParseIPAddress(given);
    if (!parsed)
        return std::nullopt;
    // The address is formatted again from its parsed form, as FindAbuseContact does before it
    // writes, so different spellings of one address meet the same row.
    return keptAnswer(FormatIPAddress(*parsed));
}

AbuseContactResult FindAbuseContact(const QString& given, std::chrono::milliseconds timeout)
{
    using Outcome = AbuseContactResult::Outcome;
    AbuseContactResult result;
    const std::optional<IPAddress> parsed = ParseIPAddress(given);
    if (!parsed || !IsGlobalAddress(*parsed)) {
        result.outcome = Outcome::NotSent;
        result.message = parsed ? QStringLiteral("%1 is not a public address: no registry is asked.").arg(given)
                                : QStringLiteral("\"%1\" is not an IP address.").arg(given.left(60));
        return result;
    }
    const QString address = FormatIPAddress(*parsed);
    // Comes before the check of the wait, so an address with a fresh row is answered even while no
    // request may go out.
    if (std::optional<AbuseContactResult> kept = keptAnswer(address))
        return *kept;

    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const QDateTime until = waitUntil(now); until.isValid() && now < until) {
        result.outcome = Outcome::RateLimited;
        result.retryAt = until;
        // secsTo counts whole seconds, so with less than one left it gives 0; the message then
        // says 1.
        result.message = QStringLiteral("The registry asked to wait (429 Too Many Requests); try again in %1 s.")
                             .arg(std::max<qint64>(1, now.secsTo(until)));
        return result;
    }

    QString base = RdapServiceUrl();
    if (!base.endsWith(u'/'))
        base += u'/';
    const QUrl url(base + QStringLiteral("ip/") + address);
    if (!allowedUrl(url)) {
        // The outcome is not set here or in the other failing branches below: it stays at Failed,
        // the default of the struct.
        result.message = QStringLiteral("The RDAP service %1 is not an https:// address.").arg(base);
        return result;
    }
    HttpRequest request;
    request.url = url;
    request.accept = QByteArrayLiteral("application/rdap+json, application/json");
    request.timeout = timeout;
    // Redirects are held to the same rule as the first URL, so an https service cannot lead the
    // request on to plain http on another host.
    request.redirectAllowed = allowedUrl;
    const HttpResponse response = HttpGet(request);
    // After a redirect the messages name the host that was reached in the end, or the first one
    // when no final URL is known.
    const QString where = response.finalUrl.host().isEmpty() ? url.host() : response.finalUrl.host();
    if (!response.error.isEmpty()) {
        result.unanswered = !response.answered;
        result.message = QStringLiteral("The registry at %1 did not answer for %2: %3.").arg(where, address, response.error);
        return result;
    }
    if (response.status == 429) {
        // There is one wait for all look-ups, not one per registry: a 429 for one address holds
        // back requests for the others as well.
        waitFor(retryTime(response.retryAfter, now));
        result.outcome = Outcome::RateLimited;
        result.retryAt = notBefore();
        result.message = QStringLiteral("The registry at %1 asked to wait (429 Too Many Requests); try again in %2 s.")
                             .arg(where)
                             .arg(std::max<qint64>(1, now.secsTo(notBefore())));
        return result;
    }
    if (response.status == 404) {
        result.outcome = Outcome::NotFound;
        result.message = QStringLiteral("The registry at %1 knows no network for %2.").arg(where, address);
        keep(address, result);
        return result;
    }
    if (response.status != 200) {
        result.message = QStringLiteral("The registry at %1 refused the look-up of %2 (HTTP %3).").arg(where, address).arg(response.status);
        return result;
    }
    const std::optional<AbuseContact> contact = ParseRdapNetwork(response.body);
    if (!contact) {
        result.message = QStringLiteral("The registry at %1 sent an answer for %2 that is no RDAP network.").arg(where, address);
        return result;
    }
    result.contact = *contact;
    result.outcome = contact->email.isEmpty() ? Outcome::NoContact : Outcome::Found;
    if (result.outcome == Outcome::NoContact)
        result.message = QStringLiteral("The registry at %1 names no abuse contact for %2.").arg(where, address);
    // Without a loaded log, or when the write fails, keep returns quietly and the caller still
    // gets the answer.
    keep(address, result);
    return result;
}

} // namespace kestrel
