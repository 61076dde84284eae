/*
 * Resolves one address to a host name, caches it, then copies it into the selected listing rows;
 * an exception skips the steps left.
 */
#include "browser/dns_lookup.h"

#include "address/host_lookup.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"

#include <exception>

namespace kestrel {

namespace {

const QString Label = QStringLiteral("mainDNSLookUp");

} // namespace

void DNSLookup(const QString& address)
{
    try {
        LogStep(Label, QStringLiteral("DNS lookup"));
        QString host;
        {
            // Destroyed at the inner brace, so before the grid is written or a failure is
            // reported.
            BusyScope busy;
            host = ResolveHostName(address);
            LogStep(Label, QStringLiteral("Store DNS data"));
            if (WriteHostToCache(address, host) == CacheWrite::Written)
                LogStep(Label, QStringLiteral("Store DNS data"));
        }
        const ListingState& listing = Listing();
        // Both ends count: 3 to 5 writes three rows; SetListingCell ignores rows outside the grid.
        for (int row = listing.SelectionFirst; row <= listing.SelectionLast; ++row)
            SetListingCell(row, col::SourceHost, host);
    } catch (const std::exception& e) {
        ReportError(Label, e);
    }
}

} // namespace kestrel
