#include "address/host_lookup.h"

// Placeholder until the resolver lands: no look-up, no cache write.

namespace kestrel {

QString LookupHostName(const QString&)
{
    return QStringLiteral("N/A");
}

CacheWrite WriteHostToCache(const QString&, const QString&)
{
    return CacheWrite::Kept;
}

} // namespace kestrel
