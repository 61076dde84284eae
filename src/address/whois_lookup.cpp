#include "address/whois_lookup.h"

#include "address/host_lookup.h"
#include "address/web_launcher.h"
#include "address/whois_sites.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "platform/modal.h"

namespace kestrel {

namespace {

const QString kLabel = QStringLiteral("Whois");

void tellBrowserFailed(QWidget* owner)
{
    LogDiagnostic(kLabel, QStringLiteral("Couldn't open default browser"));
    Modal::message(owner, QStringLiteral("Couldn't open default browser"), MsgIcon::Exclamation, MsgButtons::Ok,
                   QStringLiteral("An error has occured"));
}

// A long text (an application path) is cut for the message; the user
// still recognises it.
QString shown(const QString& text)
{
    // A text of 60 characters is shown whole; one of 75 becomes its first 60 plus three dots.
    constexpr int MaxShown = 60;
    return text.size() > MaxShown ? text.left(MaxShown) + QStringLiteral("...") : text;
}

} // namespace

void WHOIS(const QString& address, QWidget* owner)
{
    const QString t = address.trimmed();
    if (IsLocalhostAddress(t))
        return;
    // The same strict test as the URL filling below, so an address that
    // cannot go into a URL is told as such and never blamed on the site.
    if (!IsPlainAddress(t)) {
        Modal::message(owner, QStringLiteral("A WHOIS look-up needs an IP address; \"%1\" is not one.").arg(shown(t)),
                       MsgIcon::Exclamation);
        return;
    }
    // 10.x has always gone to the site (the user asked); a link-local
    // address is the interface's own and names no owner anywhere.
    if (IsLinkLocalIPv6(t)) {
        Modal::message(owner,
                       QStringLiteral("%1 is a link-local address: it is only meaningful on the local network, so no "
                                      "WHOIS look-up is made.").arg(t),
                       MsgIcon::Information);
        return;
    }
    LogStep(kLabel, t);
    if (Val(ReadSetting(keys::ExternalApp)) == 0) {
        const QString url = WhoisLookupUrl(t);
        if (url.isEmpty()) {
            Modal::message(owner,
                           QStringLiteral("The URL of the selected WHOIS site is not a web address beginning with "
                                          "http:// or https://. Please correct it under Tools, Options."),
                           MsgIcon::Exclamation);
            return;
        }
        if (!StartNewBrowser(url))
            tellBrowserFailed(owner);
        return;
    }
    const QString program = ReadSetting(keys::ExternalWhois).trimmed();
    if (!StartProgram(program, {t}, GetFolder(program)))
        Modal::message(owner,
                       QStringLiteral("Unable to open external program with the following command line:\r\n") + program,
                       MsgIcon::Exclamation);
}

} // namespace kestrel
