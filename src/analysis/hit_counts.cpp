/*
 * Counts log entries per address or per port in two ways: as the text of one grouped join, and as
 * an engine that does the same work in memory. The engine scans the table once into hash maps,
 * drops values below the wanted count, and only then looks up names or port types. The rows are
 * sorted at the end, since hash maps have no useful order, and handed to the caller's sink one by
 * one.
 */
#include "analysis/hit_counts.h"

#include "core/settings.h"
#include "database/address_key.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace kestrel {

namespace {

// SQLITE_INTEGER: a port stored as text ("80 ") joins no Ports row.
constexpr int kIntegerColumn = 1;

} // namespace

// The table name goes into the text as it stands, unlike in ForEachHitCount, which quotes it. The
// count expression is spelled out again in HAVING and ORDER BY instead of using its alias.
QString HitCountQuery(const QString& table, HitCountKind kind, SingleHits singles)
{
    const QString& t = table;
    if (kind == HitCountKind::DestinationPorts) {
        const QString count = QStringLiteral("COUNT(") + t + QStringLiteral(".DestPort)");
        return QStringLiteral("SELECT ") + t + QStringLiteral(".DestPort, Ports.Port, Ports.Type, ") + count
            + QStringLiteral(" AS CountPort FROM ") + t + QStringLiteral(" LEFT JOIN Ports ON Ports.Port=") + t
            + QStringLiteral(".DestPort GROUP BY ") + t + QStringLiteral(".DestPort, Ports.Port, Ports.Type HAVING ") + t
            + QStringLiteral(".DestPort IS NOT NULL")
            + (singles == SingleHits::LeaveOut ? QStringLiteral(" AND ") + count + QStringLiteral(">1") : QString())
            + QStringLiteral(" ORDER BY ") + count + QStringLiteral(" DESC");
    }
    const bool sources = kind == HitCountKind::SourceAddresses;
    const QString address = t + (sources ? QStringLiteral(".Source") : QStringLiteral(".Destination"));
    const QString number = t + (sources ? QStringLiteral(".SourceDouble") : QStringLiteral(".DestDouble"));
    const QString count = QStringLiteral("COUNT(") + address + QLatin1Char(')');
    return QStringLiteral("SELECT ") + address + QStringLiteral(", ") + number
        + QStringLiteral(", IPLookup.IPAddress, IPLookup.DomainName, ") + count + QStringLiteral(" AS CountIP FROM ") + t
        + QStringLiteral(" LEFT JOIN IPLookup ON IPLookup.IPAddress=") + address + QStringLiteral(" GROUP BY ") + address
        + QStringLiteral(", ") + number + QStringLiteral(", IPLookup.IPAddress, IPLookup.DomainName")
        + (singles == SingleHits::LeaveOut ? QStringLiteral(" HAVING ") + count + QStringLiteral(">1") : QString())
        + QStringLiteral(" ORDER BY ") + count + QStringLiteral(" DESC");
}

bool IsListedAddress(const QString& address)
{
    if (address.contains(QLatin1Char(':'))) {
        const auto a = ParseIPAddress(address);
        return a && a->isV6() && ClassifyIPAddress(*a) != AddressScope::Unspecified;
    }
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    return dot >= 0 && Val(address.left(dot + 1)) > 0;
}

// The sink is called only after all reading and sorting is done, so a read that throws delivers no
// rows at all.
void ForEachHitCount(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles,
                     const std::function<void(const HitCountRow&)>& sink)
{
    const qint64 fewest = singles == SingleHits::LeaveOut ? 2 : 1;
    const QString t = QuoteIdentifier(table);
    std::vector<HitCountRow> rows;

    if (kind == HitCountKind::DestinationPorts) {
        // Ports stored as numbers, and (from damaged data) anything else,
        // which joins no Ports row.
        std::unordered_map<qint64, qint64> numbers;
        std::unordered_map<std::string, qint64> others;
        Statement scan = db.prepare(QStringLiteral("SELECT DestPort FROM %1 WHERE DestPort IS NOT NULL").arg(t));
        while (scan.step()) {
            // SQLite types each value, not the column, so the type has to be checked on every row.
            if (scan.columnType(0) == kIntegerColumn)
                ++numbers[scan.columnInt(0)];
            else
                ++others[std::string(ColumnTextView(scan, 0))];
        }
        // Every Ports row of a port gives its own row, as the join does.
        std::unordered_multimap<qint64, QString> types;
        Statement ports = db.prepare(QStringLiteral("SELECT Port, Type FROM Ports WHERE Port IS NOT NULL ORDER BY ID"));
        while (ports.step())
            types.emplace(ports.columnInt(0), QStringFromUtf8(ColumnTextView(ports, 1)));
        for (const auto& [port, hits] : numbers) {
            if (hits < fewest)
                continue;
            // A port with 5 hits and two Ports rows gives two rows of 5 hits each, so the hits of
            // the listed rows can add up to more than the entries scanned.
            const auto [first, last] = types.equal_range(port);
            // A port unknown to Ports still gets one row with an empty type, as the LEFT JOIN
            // would give.
            if (first == last)
                rows.push_back(HitCountRow{QString::number(port), 0, {}, hits, QString()});
            for (auto it = first; it != last; ++it)
                rows.push_back(HitCountRow{QString::number(port), 0, {}, hits, it->second});
        }
        for (const auto& [text, hits] : others)
            if (hits >= fewest)
                rows.push_back(HitCountRow{QString::fromStdString(text), 0, {}, hits, QString()});
    } else {
        const bool sources = kind == HitCountKind::SourceAddresses;
        Statement scan = db.prepare(QStringLiteral("SELECT %2, %3 FROM %1 WHERE %2 IS NOT NULL")
                                        .arg(t, sources ? QStringLiteral("Source") : QStringLiteral("Destination"),
                                             sources ? QStringLiteral("SourceDouble") : QStringLiteral("DestDouble")));
        // Keyed by address and number, as the query groups them.
        struct Count {
            double number = 0;
            IPSortKey key;
            qint64 hits = 0;
        };
        // One address text can stand with different numbers; each pair then has its own count and
        // later its own row.
        std::unordered_map<std::string, std::vector<Count>> counts;
        while (scan.step()) {
            std::vector<Count>& seen = counts[std::string(ColumnTextView(scan, 0))];
            // An IPv6 key is a blob, which reads as no number.
            const IPSortKey key = AddressKeyOfColumn(scan, 1);
            // When the key has a family, the number is set to 0 and the key alone tells entries
            // apart.
            const double number = key.family == 0 ? scan.columnDouble(1) : 0;
            auto it = std::find_if(seen.begin(), seen.end(), [&](const Count& c) { return c.number == number && c.key == key; });
            if (it == seen.end())
                seen.push_back(Count{number, key, 1});
            else
                ++it->hits;
        }
        // Prepared once and bound again for each address that needs its names.
        Statement cached = db.prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID"));
        std::vector<QString> names;
        for (const auto& [address, numbers] : counts) {
            const QString value = QString::fromStdString(address);
            if (!IsListedAddress(value))
                continue;
            names.clear();
            bool looked = false;
            for (const Count& c : numbers) {
                if (c.hits < fewest)
                    continue;
                // The cache is asked only when a count of this address reaches the minimum, and
                // then once for all its numbers. With single hits left out, an address seen once
                // costs no lookup.
                if (!looked) {
                    cached.bind(1, value);
                    while (cached.step())
                        names.push_back(QStringFromUtf8(ColumnTextView(cached, 0)));
                    // SQLite refuses a new binding on a statement that has been stepped and not
                    // reset.
                    cached.reset();
                    looked = true;
                }
                // An address without a cached name keeps one row with an empty name; one with
                // several cached names gives a row for each, all with the same hits.
                if (names.empty())
                    rows.push_back(HitCountRow{value, c.number, c.key, c.hits, QString()});
                for (const QString& name : names)
                    rows.push_back(HitCountRow{value, c.number, c.key, c.hits, name});
            }
        }
    }
    // The tie-breaks run through every field, so the result does not depend on the order in which
    // the hash maps were walked.
    std::sort(rows.begin(), rows.end(), [](const HitCountRow& a, const HitCountRow& b) {
        if (a.hits != b.hits)
            return a.hits > b.hits;
        if (a.addressKey != b.addressKey)
            return a.addressKey < b.addressKey;
        if (a.addressNumber != b.addressNumber)
            return a.addressNumber < b.addressNumber;
        // Shorter text first puts "80" before "443"; comparing the text alone would turn them
        // round.
        if (a.value.size() != b.value.size())   // ports in numeric order
            return a.value.size() < b.value.size();
        if (a.value != b.value)
            return a.value < b.value;
        return a.detail < b.detail;
    });
    for (const HitCountRow& row : rows)
        sink(row);
}

// Copies each row, because the reference handed to the sink points into a vector that is gone once
// ForEachHitCount returns.
std::vector<HitCountRow> CountHits(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles)
{
    std::vector<HitCountRow> rows;
    ForEachHitCount(db, table, kind, singles, [&](const HitCountRow& row) { rows.push_back(row); });
    return rows;
}

} // namespace kestrel
