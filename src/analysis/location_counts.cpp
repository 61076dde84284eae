/*
 * Adds up the log's hits per country or per network. Entries are first counted by far address,
 * then each distinct listed address is located once and its count is added to the row of its
 * place, so the number of lookups follows the addresses and not the entries.
 */
#include "analysis/location_counts.h"

#include "address/address_location.h"
#include "analysis/hit_counts.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QHash>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kestrel {

std::vector<LocationCountRow> CountHitsByLocation(SqliteDb& db, const QString& table, LocationCountKind kind,
                                                  AddressLocations& locations)
{
    // One scan, counted in memory by far address: no sort of every entry.
    std::unordered_map<std::string, qint64> far;
    Statement scan = db.prepare(QStringLiteral("SELECT Type, Source, Destination FROM ") + QuoteIdentifier(table));
    while (scan.step()) {
        const std::string_view address = FarAddress(ColumnTextView(scan, 0), ColumnTextView(scan, 1), ColumnTextView(scan, 2));
        if (!address.empty())
            ++far[std::string(address)];
    }
    QHash<QString, LocationCountRow> rows;
    for (const auto& [text, hits] : far) {
        const QString address = QString::fromStdString(text);
        // Program paths of local entries, 0.0.0.0 and the like are no place.
        if (!IsListedAddress(address))
            continue;
        const std::optional<AddressLocation> where = locations.find(address);
        QString key;
        QString name;
        // An address with no location, no country code or network number 0 keeps the empty key,
        // and all of these share one unplaced row.
        if (where && kind == LocationCountKind::Countries && !where->countryCode.isEmpty()) {
            key = where->countryCode;
            name = where->countryName;
        } else if (where && kind == LocationCountKind::Networks && where->asn != 0) {
            key = QString::number(where->asn);
            name = where->asName;
        }
        LocationCountRow& row = rows[key];
        // Each stored count is at least 1, so 0 hits marks a row just created. Two addresses of
        // one network with 5 and 3 hits end as 8 hits and 2 addresses.
        if (row.hits == 0) {
            row.key = key;
            row.name = key.isEmpty() ? kUnplacedName : name;
        }
        row.hits += hits;
        ++row.addresses;
    }
    std::vector<LocationCountRow> out;
    out.reserve(size_t(rows.size()));
    for (const LocationCountRow& row : std::as_const(rows))
        out.push_back(row);
    std::sort(out.begin(), out.end(), [kind](const LocationCountRow& a, const LocationCountRow& b) {
        if (a.hits != b.hits)
            return a.hits > b.hits;
        // Compared as numbers, 900 comes before 10000. The unplaced row's empty key converts to 0
        // and so leads among equal counts.
        if (kind == LocationCountKind::Networks)
            return a.key.toULongLong() < b.key.toULongLong();
        return a.key < b.key;
    });
    return out;
}

} // namespace kestrel
