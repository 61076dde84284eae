#include "analysis/location_counts.h"

#include "address/address_location.h"
#include "analysis/hit_counts.h"

#include <QHash>

#include <algorithm>

namespace kestrel {

std::vector<LocationCountRow> CountHitsByLocation(SqliteDb& db, const QString& table, LocationCountKind kind,
                                                  AddressLocations& locations)
{
    QHash<QString, LocationCountRow> rows;
    ForEachHitCount(db, table, HitCountKind::SourceAddresses, SingleHits::Include, [&](const HitCountRow& source) {
        const std::optional<AddressLocation> where = locations.find(source.value);
        QString key;
        QString name;
        if (where && kind == LocationCountKind::Countries && !where->countryCode.isEmpty()) {
            key = where->countryCode;
            name = where->countryName;
        } else if (where && kind == LocationCountKind::Networks && where->asn != 0) {
            key = QString::number(where->asn);
            name = where->asName;
        }
        LocationCountRow& row = rows[key];
        if (row.hits == 0) {
            row.key = key;
            row.name = key.isEmpty() ? kUnplacedName : name;
        }
        row.hits += source.hits;
        ++row.sources;
    });
    std::vector<LocationCountRow> out;
    out.reserve(size_t(rows.size()));
    for (const LocationCountRow& row : std::as_const(rows))
        out.push_back(row);
    std::sort(out.begin(), out.end(), [kind](const LocationCountRow& a, const LocationCountRow& b) {
        if (a.hits != b.hits)
            return a.hits > b.hits;
        if (kind == LocationCountKind::Networks)
            return a.key.toULongLong() < b.key.toULongLong();
        return a.key < b.key;
    });
    return out;
}

} // namespace kestrel
