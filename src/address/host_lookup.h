#pragma once

// Reverse look-ups of one address and the address cache's write rule. The
// details window, the composer's question and the main window's DNS look-up
// all go through here; the bulk run has its own parallel engine that keeps
// the same rule.

#include <QString>

namespace kestrel {

// The host name of a dotted IPv4 address, or "N/A" when none came within
// the time-out (1000 ms) or the text is not a dotted address (nothing is
// sent then). 127.0.0.1 is not special here: callers decide.
QString LookupHostName(const QString& address);

enum class CacheWrite { Written, Kept };

// The cache write rule over the open database: a failed look-up ("N/A")
// never replaces a known name; anything else is written to IPLookup and
// IPLookup2 alike. Throws DbError when the database fails.
CacheWrite WriteHostToCache(const QString& address, const QString& host);

} // namespace kestrel
