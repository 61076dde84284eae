#pragma once

#include <QString>

namespace kestrel {

// The main window's look-up of one address (the composer asks for it for
// the common source of the selected rows): the name, "Localhost" for
// 127.0.0.1 or "N/A", written to the cache by its rule and into the source
// host-name column of every selected row of the listing. Busy state while
// it waits; a failure is reported under "mainDNSLookUp" and what was saved
// stays.
void DNSLookup(const QString& address);

} // namespace kestrel
