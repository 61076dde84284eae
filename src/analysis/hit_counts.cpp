#include "analysis/hit_counts.h"

#include "core/settings.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

namespace kestrel {

namespace {

QString fromView(std::string_view text)
{
    return text.data() ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString();
}

} // namespace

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

QString GroupedHitCountQuery(const QString& table, HitCountKind kind, SingleHits singles)
{
    const QString t = QuoteIdentifier(table);
    const QString having = singles == SingleHits::LeaveOut ? QStringLiteral(" HAVING COUNT(%1)>1") : QString();
    if (kind == HitCountKind::DestinationPorts) {
        // A port listed twice in Ports gives two rows, as the join would.
        return QStringLiteral("SELECT g.DestPort, Ports.Port, Ports.Type, g.CountPort FROM "
                              "(SELECT DestPort, COUNT(DestPort) AS CountPort FROM %1 WHERE DestPort IS NOT NULL GROUP BY DestPort%2) g "
                              "LEFT JOIN Ports ON Ports.Port = g.DestPort ORDER BY g.CountPort DESC")
            .arg(t, having.arg(QStringLiteral("DestPort")));
    }
    const bool sources = kind == HitCountKind::SourceAddresses;
    const QString address = sources ? QStringLiteral("Source") : QStringLiteral("Destination");
    const QString number = sources ? QStringLiteral("SourceDouble") : QStringLiteral("DestDouble");
    return QStringLiteral("SELECT g.%2, g.%3, IPLookup.IPAddress, IPLookup.DomainName, g.CountIP FROM "
                          "(SELECT %2, %3, COUNT(%2) AS CountIP FROM %1 GROUP BY %2, %3%4) g "
                          "LEFT JOIN IPLookup ON IPLookup.IPAddress = g.%2 ORDER BY g.CountIP DESC")
        .arg(t, address, number, having.arg(address));
}

bool IsListedAddress(const QString& address)
{
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    return dot >= 0 && Val(address.left(dot + 1)) > 0;
}

void ForEachHitCount(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles,
                     const std::function<void(const HitCountRow&)>& sink)
{
    Statement query = db.prepare(GroupedHitCountQuery(table, kind, singles));
    // Port kind: DestPort, Port, Type, CountPort; address kinds: address,
    // number, IPAddress, DomainName, CountIP.
    const bool ports = kind == HitCountKind::DestinationPorts;
    const int countColumn = ports ? 3 : 4;
    const int detailColumn = ports ? 2 : 3;
    HitCountRow row;
    while (query.step()) {
        row.value = fromView(ColumnTextView(query, 0));
        if (!ports && !IsListedAddress(row.value))
            continue;
        row.addressNumber = ports ? 0 : query.columnDouble(1);
        row.hits = query.columnInt(countColumn);
        row.detail = fromView(ColumnTextView(query, detailColumn));
        sink(row);
    }
}

std::vector<HitCountRow> CountHits(SqliteDb& db, const QString& table, HitCountKind kind, SingleHits singles)
{
    std::vector<HitCountRow> rows;
    ForEachHitCount(db, table, kind, singles, [&](const HitCountRow& row) { rows.push_back(row); });
    return rows;
}

} // namespace kestrel
