#pragma once

#include <QString>

class QWidget;

namespace kestrel {

// Who owns an address: opens the selected WHOIS site in the browser, or
// starts the user's external WHOIS program with the address as its one
// argument (never through a shell), IPv4 or IPv6 as it stands. Nothing
// happens for 127.0.0.1 and ::1; a link-local IPv6 address (fe80::/10) is
// never sent, and the user is told why. A text that is not a plain address
// (an application path, a quoted text) never reaches a URL or a program:
// the user is told instead. `owner` owns the
// messages.
void WHOIS(const QString& address, QWidget* owner = nullptr);

} // namespace kestrel
