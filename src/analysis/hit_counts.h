#pragma once

#include "core/ip_address.h"

#include <QString>

#include <functional>
#include <vector>

namespace kestrel {

class SqliteDb;

// Hits of the whole log table counted per source address, per destination
// address or per destination port, most hits first. The engine behind the
// "Analysis" window and `kestrel-cli analyse`; it needs no window.
enum class HitCountKind {
    SourceAddresses = 1,
    DestinationAddresses = 2,
    DestinationPorts = 3,
};

// Whether values seen only once are listed.
enum class SingleHits { LeaveOut, Include };

struct HitCountRow {
    QString value;            // the address, or the port number as text
    double addressNumber = 0; // SourceDouble / DestDouble of IPv4 (addresses only; 0 for IPv6)
    IPSortKey addressKey;     // the address's order: IPv4 first, then IPv6, each numerically
    qint64 hits = 0;
    QString detail;           // the cached host name, or the port's Type; empty when none
};

// The counting query in the program's SQL dialect, written as one join of
// every entry to the address cache (IPLookup, also for destinations: the
// listing's destination names come from IPLookup2, but the name kept with
// an address and its tag live in IPLookup) or to Ports, grouped. The
// benchmark measures the engine against it.
QString HitCountQuery(const QString& table, HitCountKind kind, SingleHits singles);
// Whether an address text is listed at all: it must hold a "." and the text
// up to that dot must read as a number above 0, or be an IPv6 address other
// than "::". This leaves out 0.0.0.0, ::, empty sources and the program
// paths of local entries.
bool IsListedAddress(const QString& address);

// Hands every listed row to `sink`, most hits first (equal counts in the
// order of their values), the rows HitCountQuery gives. The engine counts
// in one scan of the table and looks the counted values up afterwards, so
// neither the cache nor Ports is searched once per entry and no sorter
// runs over every entry. Throws DbError when the table cannot be read.
void ForEachHitCount(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles,
                     const std::function<void(const HitCountRow&)>& sink);
std::vector<HitCountRow> CountHits(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles);

} // namespace kestrel
