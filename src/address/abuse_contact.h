#pragma once

// Where abuse reports for an address go, asked of the registries by RDAP
// (RFC 9082/9083, the structured successor of WHOIS): the IP network object
// of the address, and in it the entity with the role "abuse" (registries
// nest it inside other entities) and the e-mail of its jCard. Answers are
// kept per address for 30 days in the database; a registry that answers
// "429 Too Many Requests" is not asked again before the time it gives, by
// this run or a later one (the time is kept in the settings store).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrel {

struct AbuseContact {
    QString email;        // empty when the registry names none
    QString networkName;  // the network object's "name"
    QString handle;       // its "handle"
};

// The registry's network object as a line for a tool tip: "Network AA-NET,
// handle 81.2.64.0 - 81.2.127.255" (the parts it has; empty when neither),
// what a report can quote to the abuse desk.
QString RdapNetworkText(const AbuseContact& contact);

// The contact an RDAP answer for an IP network gives; nullopt when the text
// is no such answer. Only an e-mail address that is plainly one is taken
// (it goes into a mailto: link and the composer).
std::optional<AbuseContact> ParseRdapNetwork(const QByteArray& json);

struct AbuseContactResult {
    enum class Outcome {
        Found,        // contact.email is set
        NoContact,    // the registry answered but names no abuse mailbox
        NotSent,      // a local, private or special address: nothing is asked
        NotFound,     // the registry knows no network for it (404)
        RateLimited,  // 429: not asked again until retryAt
        Failed,       // no answer, a refused or unreadable one
    };
    Outcome outcome = Outcome::Failed;
    AbuseContact contact;
    bool kept = false;            // from the database, not asked now
    bool unanswered = false;      // Failed: no server answered (time-out, no connection)
    QDateTime retryAt;            // RateLimited: when the registry may be asked again
    QString message;              // for the user, when not Found
};

// The environment variable that points the look-ups at another service
// (tests: a server on 127.0.0.1, over plain http).
inline constexpr const char* RdapUrlVariable = "KESTREL_RDAP_URL";

// The service asked first: $KESTREL_RDAP_URL, else the setting.
QString RdapServiceUrl();

// The abuse contact of `address`: kept answers first (30 days), else asked
// of the service, following its redirects to the registry (HTTPS only; plain
// http only to this machine). Writes the answer into the database when one
// is open. Waits with a local event loop: the caller shows it is busy.
inline constexpr std::chrono::milliseconds kRdapTimeout{6000};
AbuseContactResult FindAbuseContact(const QString& address, std::chrono::milliseconds timeout = kRdapTimeout);
// The kept answer for `address` when there is one of the last 30 days;
// nothing is sent.
std::optional<AbuseContactResult> KeptAbuseContact(const QString& address);

// Forgets when a registry may next be asked, here and in the store (tests).
void ResetRdapWaits();

} // namespace kestrel
