#include "analysis/attack_scan.h"

#include "database/read_check.h"
#include "database/address_key.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QHash>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kestrel {

namespace {

constexpr int kNoTime = -1;

int digits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "YYYY-MM-DD" (a stored date, perhaps with a time after it) as a day
// number; 0 when it is none.
qint64 dayNumber(std::string_view text)
{
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return 0;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    return date.isValid() ? date.toJulianDay() : 0;
}

// "HH:MM:SS" (or a stored date and time) as seconds of the day; kNoTime for
// a Null or unreadable time, which has no place in a sequence of hits.
int secondOfDay(std::string_view text)
{
    if (!text.data())
        return kNoTime;
    const size_t blank = text.rfind(' ');
    if (blank != std::string_view::npos)
        text.remove_prefix(blank + 1);
    if (text.size() < 8 || text[2] != ':' || text[5] != ':')
        return kNoTime;
    const int h = digits(text, 0, 2), m = digits(text, 3, 2), s = digits(text, 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return kNoTime;
    return h * 3600 + m * 60 + s;
}

QString isoDate(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// One (source, day) group while its day is read.
struct Group {
    std::vector<AttackHit> hits;
    qint64 entries = 0;       // entries counted, also those without a time
    double sourceNumber = 0;
    IPSortKey sourceKey;
};

} // namespace

void ScanAttackHits(std::span<const AttackHit> hits, const AttackRules& rules, const std::function<void(const HitSpan&)>& found)
{
    if (hits.size() < 2)
        return;
    const auto excluded = [&](int portClass) {
        return portClass >= 0 && portClass < int(rules.excludedClasses.size()) && rules.excludedClasses[size_t(portClass)];
    };
    HitSpan block{1, 0, 0};
    for (int i = 1; i < int(hits.size()); ++i) {
        const AttackHit& last = hits[size_t(block.last)];
        const AttackHit& hit = hits[size_t(i)];
        const int gap = hit.secondOfDay / 60 - last.secondOfDay / 60;
        if (hit.day == last.day && gap <= rules.maxGapMinutes) {
            if (!excluded(hit.portClass)) {
                ++block.hits;
                block.last = i;
            }
            continue;
        }
        if (block.hits >= rules.minHits)
            found(block);
        block = HitSpan{1, i, i};
    }
    if (block.hits >= rules.minHits)
        found(block);
}

AttackPeriod PeriodOfScope(AttackScope scope, const QDate& today, const QDate& firstNew, const AttackPeriod& range)
{
    switch (scope) {
    case AttackScope::LastImported:
        return {firstNew, today};
    case AttackScope::TodayOnly:
        return {today, today};
    case AttackScope::EntireDatabase:
        return {QDate(1980, 1, 1), today};
    case AttackScope::SelectRange:
        return range;
    }
    return range;
}

QString AttackGroupsQuery(const AttackRequest& request)
{
    const QString& t = request.table;
    const auto jetDate = [](const QDate& d) { return QLatin1Char('#') + d.toString(QStringLiteral("MM dd yyyy")) + QLatin1Char('#'); };
    QString sql = QStringLiteral("SELECT ") + t + QStringLiteral(".Source, ") + t + QStringLiteral(".SourceDouble, ") + t
        + QStringLiteral(".Date, IPLookup.IPAddress, IPLookup.DomainName, COUNT(") + t + QStringLiteral(".Source) AS CountIP FROM ")
        + t + QStringLiteral(" LEFT JOIN IPLookup ON IPLookup.IPAddress=") + t + QStringLiteral(".Source WHERE ") + t
        + QStringLiteral(".Date>=") + jetDate(request.from) + QStringLiteral(" AND ") + t + QStringLiteral(".Date<=")
        + jetDate(request.to) + QStringLiteral(" AND ") + t + QStringLiteral(".Type<>'PE' ");
    if (request.friendly == FriendlyAddresses::LeaveOut)
        sql += QStringLiteral("AND (IPLookup.Friendly IS NULL OR IPLookup.Friendly = False) ");
    sql += QStringLiteral("GROUP BY ") + t + QStringLiteral(".Date, ") + t + QStringLiteral(".Source, ") + t
        + QStringLiteral(".SourceDouble, IPLookup.IPAddress, IPLookup.DomainName HAVING COUNT(") + t + QStringLiteral(".Source)>=")
        + QString::number(request.rules.minHits) + QStringLiteral(" ORDER BY ") + t + QStringLiteral(".Date");
    return sql;
}

void SortAttackBlocks(std::vector<AttackBlock>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(), [](const AttackBlock& a, const AttackBlock& b) {
        if (a.hits != b.hits)
            return a.hits > b.hits;
        if (a.date != b.date)
            return a.date < b.date;
        if (a.sourceKey != b.sourceKey)
            return a.sourceKey < b.sourceKey;
        if (a.sourceNumber != b.sourceNumber)
            return a.sourceNumber < b.sourceNumber;
        if (a.source != b.source)
            return a.source < b.source;
        return a.start < b.start;
    });
}

std::vector<AttackBlock> FindAttackBlocks(SqliteDb& db, const AttackRequest& request, const AttackProgress& progress)
{
    std::vector<AttackBlock> blocks;
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to)
        return blocks;
    const QString table = QuoteIdentifier(request.table);

    // The class of every known port, read once instead of a join per hit.
    // A port listed twice keeps its first class.
    std::unordered_map<qint64, int> portClasses;
    {
        Statement ports = db.prepare(QStringLiteral("SELECT Port, Colour FROM Ports WHERE Port IS NOT NULL ORDER BY ID"));
        while (ports.step())
            portClasses.try_emplace(ports.columnInt(0), ports.isNull(1) ? 0 : int(ports.columnInt(1)));
    }
    // Friendly is what counts, whether or not the address is still tagged.
    std::unordered_set<std::string> friendly;
    if (request.friendly == FriendlyAddresses::LeaveOut) {
        Statement tags = db.prepare(QStringLiteral("SELECT IPAddress FROM IPLookup WHERE Friendly <> 0 AND IPAddress IS NOT NULL"));
        while (tags.step())
            friendly.emplace(ColumnTextView(tags, 0));
    }
    Statement hostOf = db.prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
    QHash<QString, QString> hosts;
    const auto host = [&](const QString& source) {
        auto it = hosts.constFind(source);
        if (it != hosts.constEnd())
            return *it;
        hostOf.bind(1, source);
        const QString name = hostOf.step() ? hostOf.columnText(0) : QString();
        hostOf.reset();
        return *hosts.insert(source, name);
    };

    const QString from = isoDate(request.from), to = isoDate(request.to);
    qint64 firstDay = 0, lastDay = 0;
    {
        Statement span = db.prepare(QStringLiteral("SELECT MIN(Date), MAX(Date) FROM %1 WHERE Date >= ?1 AND Date <= ?2").arg(table));
        span.bind(1, from);
        span.bind(2, to);
        if (span.step()) {
            firstDay = dayNumber(ColumnTextView(span, 0));
            lastDay = dayNumber(ColumnTextView(span, 1));
        }
    }
    if (firstDay == 0)
        return blocks;
    const qint64 totalDays = lastDay - firstDay + 1;

    // Rows come in date order from the date index, and within a day in the
    // order they were stored, so a stable sort by time puts equal times in
    // entry order.
    Statement entries = db.prepare(QStringLiteral("SELECT Date, Source, Time, DestPort, SourceDouble FROM %1 "
                                                  "WHERE Date >= ?1 AND Date <= ?2 AND Type <> 'PE' ORDER BY Date")
                                       .arg(table));
    entries.bind(1, from);
    entries.bind(2, to);

    std::unordered_map<std::string, Group> groups;
    std::string lastDateText;
    qint64 day = 0;
    bool stopped = false;
    std::vector<AttackHit> ordered;

    const auto scanDay = [&] {
        for (auto& entry : groups) {
            // Named, not a structured binding: the block lambda below needs
            // them, and not every compiler we build with captures bindings.
            const std::string& source = entry.first;
            Group& group = entry.second;
            if (group.entries < request.rules.minHits || friendly.count(source))
                continue;
            ordered = std::move(group.hits);
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const AttackHit& a, const AttackHit& b) { return a.secondOfDay < b.secondOfDay; });
            const QString sourceText = QString::fromStdString(source);
            // Copied: clang before 16 cannot capture a structured binding.
            const double sourceNumber = group.sourceNumber;
            const IPSortKey sourceKey = group.sourceKey;
            ScanAttackHits(ordered, request.rules, [&](const HitSpan& span) {
                AttackBlock block;
                block.date = QDate::fromJulianDay(day);
                block.start = QTime(0, 0).addSecs(ordered[size_t(span.first)].secondOfDay);
                block.end = QTime(0, 0).addSecs(ordered[size_t(span.last)].secondOfDay);
                block.source = sourceText;
                block.sourceNumber = sourceNumber;
                block.sourceKey = sourceKey;
                block.host = host(sourceText);
                block.hits = span.hits;
                blocks.push_back(std::move(block));
            });
        }
        groups.clear();
    };

    qint64 rowsRead = 0;
    while (entries.step()) {
        const std::string_view dateText = ColumnTextView(entries, 0);
        if (!dateText.data())
            continue;
        if (dateText != lastDateText) {
            scanDay();
            if (progress && !progress(day ? day - firstDay + 1 : 0, totalDays)) {
                stopped = true;
                break;
            }
            lastDateText.assign(dateText);
            day = dayNumber(dateText);
        }
        // A row without a readable date or a source cannot form a group
        // (COUNT(Source) leaves a Null source out as well). An empty source
        // is left out too: its block could not be shown as a report, which
        // would list every source of those minutes instead.
        const std::string_view source = ColumnTextView(entries, 1);
        if (day == 0 || source.empty())
            continue;
        Group& group = groups[std::string(source)];
        if (group.entries++ == 0) {
            // An IPv6 key is a blob, which reads as no number.
            group.sourceKey = AddressKeyOfColumn(entries, 4);
            group.sourceNumber = group.sourceKey.family == 0 ? entries.columnDouble(4) : 0;
        }
        const int second = secondOfDay(ColumnTextView(entries, 2));
        if (second != kNoTime) {
            int portClass = 0;
            if (!entries.isNull(3)) {
                const auto it = portClasses.find(entries.columnInt(3));
                if (it != portClasses.end())
                    portClass = it->second;
            }
            group.hits.push_back(AttackHit{day, second, portClass});
        }
        // A very busy day keeps the window answering while it is read.
        if (progress && (++rowsRead & 0xFFFF) == 0 && !progress(day - firstDay, totalDays)) {
            stopped = true;
            groups.clear();
            break;
        }
    }
    if (!stopped) {
        scanDay();
        // The date index can end the read early with no error.
        ConfirmWholeRead(db, QStringLiteral("Attack Analysis"), request.table, table,
                         QStringLiteral("Date >= ?1 AND Date <= ?2 AND Type <> 'PE'"), [&](Statement& st) {
                             st.bind(1, from);
                             st.bind(2, to);
                         });
        if (progress)
            progress(totalDays, totalDays);
    }
    SortAttackBlocks(blocks);
    return blocks;
}

} // namespace kestrel
