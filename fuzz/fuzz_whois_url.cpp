// A WHOIS site entry and its URL filling: whatever the site's URL and the
// address text, an address never changes which host the URL goes to, and
// only a plain address (IPv4 or IPv6) is filled in at all.
#include "address/host_lookup.h"
#include "address/whois_sites.h"
#include "core/helpers.h"
#include "fuzz_support.h"

#include <QUrl>

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    // The input is "URL \n ADDRESS".
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf(u'\n');
    const QString url = split < 0 ? input : input.left(split);
    const QString address = split < 0 ? QStringLiteral("1.2.3.4") : input.mid(split + 1);

    const QString filled = FillWhoisUrl(url, address);
    if (filled.isEmpty())
        return 0;
    fuzz::Check(IsPlainAddress(address.trimmed()), QStringLiteral("filled with a text that is no address: ") + address);
    const QUrl result(filled);
    fuzz::Check(result.isValid(), QStringLiteral("an invalid URL: ") + filled);
    fuzz::Check(result.scheme() == QLatin1String("http") || result.scheme() == QLatin1String("https"),
                QStringLiteral("not a web address: ") + filled);
    // The same site with two harmless addresses. A site whose host does not
    // hold the address keeps that host whatever the address. One whose host
    // does (http://[ip]/) gets its host from the address, but no more
    // structure than the address's own: the same number of labels. (The
    // text itself may differ: "0[ip]" is read as an IPv4 address written
    // with a leading zero, and an international name encodes the address
    // into its label.)
    // A site that is no web address with one of them ("0...0[ip]" makes a
    // label too long for 9.9.9.9 but reads as the number 1 for 1.2.3.4) has
    // the address in its host, with nothing to compare.
    const QString referenceText = FillWhoisUrl(url, QStringLiteral("9.9.9.9"));
    const QString otherText = FillWhoisUrl(url, QStringLiteral("8.8.8.8"));
    if (referenceText.isEmpty() || otherText.isEmpty())
        return 0;
    const QUrl reference(referenceText);
    const QUrl other(otherText);
    if (reference.host() == other.host())
        fuzz::Check(result.host() == reference.host(), QStringLiteral("the address changed the host: ") + filled);
    else
        fuzz::Check(result.host().count(u'.') == reference.host().count(u'.'),
                    QStringLiteral("the address changed the host's labels: ") + filled);
    fuzz::Check(result.port() == reference.port(),
                QStringLiteral("the address changed the port: ") + filled);
    return 0;
}
