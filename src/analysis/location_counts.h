#pragma once

// Hits per country and per network (AS) of their far addresses: the
// destination of an outgoing entry, the source of every other one
// (FarAddress, the rule of the listing's Country column and the report's
// country filter), so an outgoing entry counts where it went, not where it
// came from (this machine, in no location data). Each distinct far address
// is counted in one scan, then placed by the location database, so the
// database is searched once per address, not per entry.

#include <QString>

#include <vector>

namespace kestrel {

class AddressLocations;
class SqliteDb;

enum class LocationCountKind { Countries, Networks };

struct LocationCountRow {
    QString key;     // the two-letter country code, or the AS number; empty: not in the data
    QString name;    // the country's or the AS's name
    qint64 hits = 0;
    qint64 addresses = 0;  // distinct far addresses
};

// Most hits first, equal counts by key. Throws DbError when the table
// cannot be read.
std::vector<LocationCountRow> CountHitsByLocation(SqliteDb& db, const QString& table, LocationCountKind kind,
                                                  AddressLocations& locations);

// The name the rows give addresses the location data does not place.
inline const QString kUnplacedName = QStringLiteral("(not in the location data)");

} // namespace kestrel
