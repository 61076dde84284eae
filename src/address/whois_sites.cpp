/*
 * Keeps the user's list of WHOIS sites in the settings and turns the selected one into a web
 * address for a look-up. Each entry is stored as "name;url" under a number from 1 up to a stored
 * count, with the selected number kept beside them. MakeDefaultWhoisSites has to run before
 * AppendWhoisSite, which refuses to add to a list that was never made. A look-up goes from the
 * selected key to its entry and URL, or to a fallback, and then through FillWhoisUrl, which
 * returns an empty text for whatever it cannot accept.
 */
#include "address/whois_sites.h"

#include "address/host_lookup.h"
#include "core/helpers.h"
#include "core/settings.h"

#include <QUrl>

namespace kestrel {

namespace {

// The default entries and the fallback below spell this text out themselves, so changing it here
// alone would leave their addresses unfilled.
const QString Placeholder = QStringLiteral("[ip]");

QString read(const QString& key) { return ReadSettingIn(keys::WhoisSection, key); }
void write(const QString& key, const QString& value) { WriteSettingIn(keys::WhoisSection, key, value); }

// Differs from the default SamSpade entry in having no ipblock parameter. It contains "clueless",
// which keeps UpdateWhoisAddresses from replacing it again.
QString samSpadeUpgrade()
{
    return QStringLiteral("SamSpade;http://") + WhoisHost(WhoisService::SamSpade) +
           QStringLiteral("/t/lookat.cgi?address=[ip]&whois=on&clueless=no");
}

} // namespace

QString WhoisHost(WhoisService service)
{
    const char* key = keys::HexillionHost;
    if (service == WhoisService::GeekTools)
        key = keys::GeekToolsHost;
    else if (service == WhoisService::SamSpade)
        key = keys::SamSpadeHost;
    return ReadSettingOrDefault(keys::WhoisSection, QLatin1String(key)).trimmed();
}

QString DefaultWhoisEntry(WhoisService service)
{
    switch (service) {
    case WhoisService::Hexillion:
        return QStringLiteral("Hexillion;http://") + WhoisHost(service) +
               QStringLiteral("/utilities/DomainDossier.vbs.asp?addr=[ip]&addr_lkup=1&dom_whois=1&net_whois=1&dom_dns=1");
    case WhoisService::GeekTools:
        return QStringLiteral("GeekTools;http://") + WhoisHost(service) +
               QStringLiteral("/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto");
    case WhoisService::SamSpade:
        return QStringLiteral("SamSpade;http://") + WhoisHost(service) +
               QStringLiteral("/t/lookat.cgi?address=[ip]&whois=on&ipblock=on&clueless=no");
    }
    return QString();
}

QString WhoisSiteName(const QString& entry)
{
    return GetField(entry, 1, QStringLiteral(";"));
}

QString WhoisSiteUrl(const QString& entry)
{
    const qsizetype semicolon = entry.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? QString() : entry.mid(semicolon + 1).trimmed();
}

QString WhoisSiteEntry(int key)
{
    // Keys start at 1; 0 or less stands for no site and reads nothing.
    return key > 0 ? read(QString::number(key)) : QString();
}

int WhoisSiteCount()
{
    return std::max(0, int(Val(read(QLatin1String(keys::WhoisCount)))));
}

bool WhoisSitesMade()
{
    // Tests that a count is stored, not how large it is, so a stored "0" still counts as a list
    // already made.
    return !read(QLatin1String(keys::WhoisCount)).isEmpty();
}

// Creates the list once and returns true only when it did so.
bool MakeDefaultWhoisSites()
{
    if (WhoisSitesMade())
        return false;
    const QString old = ReadSetting(keys::Whois);
    QStringList entries;
    // An earlier single URL that does not mention samspade is kept as site 1, and the three
    // defaults follow as 2 to 4; otherwise they are 1 to 3.
    if (!old.isEmpty() && !old.contains(QLatin1String("samspade")))
        entries << QStringLiteral("Old Setting;") + old;
    for (WhoisService s : {WhoisService::Hexillion, WhoisService::GeekTools, WhoisService::SamSpade})
        entries << DefaultWhoisEntry(s);
    for (int i = 0; i < entries.size(); ++i)
        write(QString::number(i + 1), entries[i]);
    // Written last because the count marks the list as made: if writing stops before this, the
    // next call starts over.
    write(QLatin1String(keys::WhoisCount), QString::number(entries.size()));
    return true;
}

// Replaces outdated Hexillion and SamSpade entries, stores the new text under the same key and
// returns it. Other entries come back unchanged.
QString UpdateWhoisAddresses(const QString& entry, int key)
{
    QString e = entry;
    // The present page, "DomainDossier.vbs.asp", does not contain "DomainDossier.asp", so an entry
    // already replaced does not match on that name again.
    if ((e.contains(QLatin1String("DomainDossier.asp")) || e.contains(QLatin1String("samples"))) &&
        e.contains(QLatin1String("hexillion"))) {
        e = DefaultWhoisEntry(WhoisService::Hexillion);
        write(QString::number(key), e);
    }
    if (!e.contains(QLatin1String("clueless")) && e.contains(QLatin1String("samspade"))) {
        e = samSpadeUpgrade();
        write(QString::number(key), e);
    }
    return e;
}

// Reading can also write, since outdated entries are replaced on the way. Empty entries are
// skipped but the others keep their keys: with 2 empty, sites 1 and 3 are returned as 1 and 3, so
// the stored selection still fits.
std::vector<WhoisSite> ReadWhoisSites()
{
    std::vector<WhoisSite> sites;
    const int count = WhoisSiteCount();
    for (int k = 1; k <= count; ++k) {
        const QString entry = WhoisSiteEntry(k);
        if (entry.isEmpty())
            continue;
        sites.push_back({k, WhoisSiteName(UpdateWhoisAddresses(entry, k))});
    }
    return sites;
}

// 0 means no site is selected, and WhoisLookupUrl then uses the fallback.
int WhoisSelectedKey()
{
    return std::max(0, int(Val(read(QLatin1String(keys::WhoisSelected)))));
}

void SaveWhoisSelectedKey(int key)
{
    write(QLatin1String(keys::WhoisSelected), QString::number(std::max(0, key)));
}

// Returns the message for the first rule broken, or an empty text when the site can be saved.
QString WhoisSiteProblem(const QString& name, const QString& url)
{
    if (name.isEmpty())
        return QStringLiteral("Please give this site a Name.");
    if (url.isEmpty())
        return QStringLiteral("Please enter a URL for this site.");
    if (!url.contains(Placeholder))
        return QStringLiteral("You haven't inserted an IP address variable in the URL.");
    // The entry is split at its first ";": a name holding one would hand
    // the rest of the name to the URL.
    if (name.contains(QLatin1Char(';')))
        return QStringLiteral("The site's Name cannot contain a semicolon (;).");
    if (FillWhoisUrl(url, QLatin1String(WhoisTestAddress)).isEmpty())
        return QStringLiteral("The URL must be a web address beginning with http:// or https://.");
    return QString();
}

void SaveWhoisSite(int key, const QString& name, const QString& url)
{
    write(QString::number(key), name + QLatin1Char(';') + url);
}

int AppendWhoisSite(const QString& name, const QString& url)
{
    // Writing a count here would make the list look made and keep MakeDefaultWhoisSites from ever
    // adding the defaults.
    if (!WhoisSitesMade())
        return 0;
    const int key = WhoisSiteCount() + 1;
    // The entry goes in before the count, so the count does not cover a key that has not been
    // written.
    SaveWhoisSite(key, name, url);
    write(QLatin1String(keys::WhoisCount), QString::number(key));
    return key;
}

QString FillWhoisUrl(const QString& url, const QString& address)
{
    const QString t = address.trimmed();
    // Only a plain address (dotted IPv4, or IPv6 of hex digits and colons)
    // goes into the URL, so nothing the entry's
    // address field holds can add a parameter or change the host. The
    // looser address test of look-ups (more than four parts, blanks inside)
    // would let "1.2.3.4.5.6" add labels to a site whose host is [ip].
    if (!IsPlainAddress(t))
        return QString();
    QString filled = url.trimmed();
    // Every placeholder is filled, and the colons of IPv6 are encoded: "::1" becomes "%3A%3A1".
    filled.replace(Placeholder, QString::fromLatin1(QUrl::toPercentEncoding(t)));
    if (!filled.contains(QLatin1String("://")))
        filled.prepend(QLatin1String("http://"));
    const QUrl parsed(filled);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // Fully encoded, the text reads back as the same web address wherever
    // it is parsed next, strict or not.
    return parsed.toString(QUrl::FullyEncoded);
}

QString WhoisFallbackUrl()
{
    return QStringLiteral("http://") + WhoisHost(WhoisService::GeekTools) +
           QStringLiteral("/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto");
}

// The fallback stands in when no site is selected or the entry has no URL. A URL that is present
// but unusable is not replaced: the result is empty, so the caller can tell the user.
QString WhoisLookupUrl(const QString& address)
{
    QString url = WhoisSiteUrl(WhoisSiteEntry(WhoisSelectedKey()));
    if (url.isEmpty())
        url = WhoisFallbackUrl();
    return FillWhoisUrl(url, address);
}

} // namespace kestrel
