#pragma once

#include <QString>

#include <vector>

namespace kestrel {

// The WHOIS site list of the settings store (section Whois): Count, Selected
// and the entries "1" ... Count, each "name;URL" with "[ip]" where the
// address goes. Entries are only appended or rewritten in place, so the keys
// stay consecutive.

enum class WhoisService { Hexillion, GeekTools, SamSpade };

// The host of a built-in service: the store's setting or its default.
QString WhoisHost(WhoisService service);
// The built-in entry of a service, "Hexillion;http://<host>/utilities/...".
QString DefaultWhoisEntry(WhoisService service);

// The parts of an entry. The name is the text before the first ";" (spaces
// and quotes cleaned as GetField does); the URL is everything after it, so
// a ";" inside a URL's query survives.
QString WhoisSiteName(const QString& entry);
QString WhoisSiteUrl(const QString& entry);

// The store's entry under a key (empty when there is none).
QString WhoisSiteEntry(int key);
// Count as a number; 0 when it is missing or empty.
int WhoisSiteCount();
bool WhoisSitesMade();
// Writes the built-in entries when Count is missing: the three services, or,
// when an older version left a single URL other than the SamSpade one,
// "Old Setting;<that URL>" first and the three after it. True when it wrote.
bool MakeDefaultWhoisSites();
// The upgrade of entries written by older versions of the program: old
// Hexillion and SamSpade URLs become the current ones and are saved under
// `key`. Returns the entry as it now stands.
QString UpdateWhoisAddresses(const QString& entry, int key);

// One row of the site list as the Options dialog shows it.
struct WhoisSite {
    int key = 0;
    QString name;
};
// The non-empty entries 1 ... Count, upgraded, in key order.
std::vector<WhoisSite> ReadWhoisSites();
// The key stored as Selected; 0 when none.
int WhoisSelectedKey();
void SaveWhoisSelectedKey(int key);

// Why a site cannot be saved, as the edit dialog says it; empty when it can.
QString WhoisSiteProblem(const QString& name, const QString& url);
// Saves "name;URL" under `key`.
void SaveWhoisSite(int key, const QString& name, const QString& url);
// Saves it under Count + 1 and raises Count; returns the new key, or 0 when
// the list has not been made (Count missing), in which case nothing is saved.
int AppendWhoisSite(const QString& name, const QString& url);

// The URL to open: every "[ip]" replaced by the address (trimmed and
// percent-encoded). Empty when the address is not a plain address
// (IsPlainAddress: dotted IPv4, or IPv6 of hex digits and colons) or
// the result is not an http or https address; a URL typed without a scheme
// is taken as http.
QString FillWhoisUrl(const QString& url, const QString& address);
// The web site look-up of an address: the selected site's URL, or the
// fallback on the GeekTools service when none is selected or it has no URL;
// filled as above.
QString WhoisLookupUrl(const QString& address);
QString WhoisFallbackUrl();

// The address the edit dialog's Test button looks up (a root name server).
inline constexpr const char* WhoisTestAddress = "198.41.0.6";

} // namespace kestrel
