#pragma once

// Hits per country and per network (AS) of their source addresses: each
// distinct source is counted once by the hit counter, then placed by the
// location database, so the database is searched once per address, not per
// entry.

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
    qint64 sources = 0;  // distinct source addresses
};

// Most hits first, equal counts by key. Throws DbError when the table
// cannot be read.
std::vector<LocationCountRow> CountHitsByLocation(SqliteDb& db, const QString& table, LocationCountKind kind,
                                                  AddressLocations& locations);

// The name the rows give addresses the location data does not place.
inline const QString kUnplacedName = QStringLiteral("(not in the location data)");

} // namespace kestrel
