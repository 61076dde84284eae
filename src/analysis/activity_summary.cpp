#include "analysis/activity_summary.h"

#include "database/read_check.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace kestrel {

namespace {

// Reads only the first ten characters, so a date with a time after it gives the same day as the
// plain date. A null data pointer, a shorter text or an unreadable date gives an invalid QDate,
// which the caller skips.
QDate storedDate(std::string_view text)
{
    if (!text.data() || text.size() < 10)
        return QDate();
    return QDate::fromString(QString::fromLatin1(text.data(), 10), Qt::ISODate);
}

QString jetDate(const QDate& date)
{
    // Four-digit years: a two-digit year would read 2030 as 1930.
    return QLatin1Char('#') + date.toString(QStringLiteral("MM dd yyyy")) + QLatin1Char('#');
}

// Binds the range (parameters 1 and 2) when there is one.
void bindRange(Statement& statement, const QDate& from, const QDate& to)
{
    // ISO text sorts in the same order as the dates it stands for, so the query can compare it
    // directly with dates stored as YYYY-MM-DD.
    statement.bind(1, from.toString(Qt::ISODate));
    statement.bind(2, to.toString(Qt::ISODate));
}

} // namespace

qint64 YAxisLimit(qint64 busiestHits)
{
    return std::max<qint64>(busiestHits, 10);
}

// Up to 1000, the top of each band is divided into ten steps, as in 150 / 15 or 400 / 40. Just
// above a band's top there are fewer lines: a limit of 201 has them at 40, 80, 120, 160 and 200.
// Above 1000 the step stays at 500, so the number of lines grows with the limit.
qint64 GridStep(qint64 yLimit)
{
    if (yLimit <= 50)
        return 5;
    if (yLimit <= 100)
        return 10;
    if (yLimit <= 150)
        return 15;
    if (yLimit <= 200)
        return 20;
    if (yLimit <= 400)
        return 40;
    if (yLimit <= 1000)
        return 100;
    return 500;
}

int BarWidthPixels(int days)
{
    // The argument is one less than the number of bars, so a single day arrives as 0 and must not
    // reach the division.
    if (days <= 0)
        return 10;
    // With 4 the quotient is 2.5 and the bar 2 pixels wide; from 7 up it rounds to 1, which joins
    // the fixed width of longer ranges.
    if (days <= 10)
        return int(std::nearbyint(10.0 / days));   // a half goes to the even neighbour
    return 1;
}

unsigned BarColour(qint64 hits)
{
    if (hits < 0)
        hits = 0;
    // At 64 hits the red part would be 4 * 64 = 256 and no longer fit its byte, so the formula
    // below stops at 63 hits: red 252, blue 2.
    if (hits >= 64)
        return 0xFF0000u;
    return unsigned(4 * hits) << 16 | unsigned(128 - 2 * hits);
}

int DayIndexAt(double scaleX)
{
    // Inverts the bar centre 2 * i + 1 used in painting: x = 7 gives day 3. The result is not held
    // within the range: with D = 5 the right edge, x = 12, gives 5.5 and so day 6, which ZoomRange
    // clamps.
    return int(std::nearbyint((scaleX - 1) / 2));
}

std::optional<ZoomDates> ZoomRange(const QDate& rangeStart, const QDate& rangeEnd, int dayIndex)
{
    if (!rangeStart.isValid() || !rangeEnd.isValid())
        return std::nullopt;
    const qint64 span = rangeStart.daysTo(rangeEnd);
    // This also keeps the upper bound of the clamp below from being negative when the dates are in
    // reverse order.
    if (span < 4)
        return std::nullopt;
    const double half = std::nearbyint(span / 2.0);
    // The pointer on the graph's outer edge reads as the first or last day.
    const QDate centre = rangeStart.addDays(std::clamp<qint64>(dayIndex, 0, span));
    // The new range takes about a quarter of the old span to each side of the centre. With a span
    // of 10, half is 5 and reach is 2 (2.5 goes to the even neighbour), so day 5 zooms to days 3
    // to 7.
    const qint64 reach = qint64(std::nearbyint(half / 2));
    QDate from = centre.addDays(-reach);
    QDate to = centre.addDays(reach);
    // Near an end the range is cut, not shifted: day 0 of a span of 10 gives days 0 to 2.
    if (from < rangeStart)
        from = rangeStart;
    if (to > rangeEnd)
        to = rangeEnd;
    return ZoomDates{from, to};
}

QString MediumDate(const QDate& date)
{
    return QLocale::system().toString(date, QStringLiteral("d MMM yyyy"));
}

QStringList ActivitySummaryQueries(const SummaryRequest& request, const QDate& foundStart, const QDate& foundEnd)
{
    const QString& t = request.table;
    const bool incoming = request.types == SummaryTypes::IncomingOnly;
    const bool ranged = request.from.isValid() && request.to.isValid();
    QString head = QStringLiteral("SELECT Date, Count(*) AS Hits FROM ") + t;
    // The type test follows AND after a date range but needs its own WHERE when it stands alone. A
    // request with just one valid date counts as having no range.
    if (ranged)
        head += QStringLiteral(" WHERE Date >= ") + jetDate(request.from) + QStringLiteral(" AND Date <= ") + jetDate(request.to)
            + (incoming ? QStringLiteral(" AND Type='FWIN'") : QString());
    else if (incoming)
        head += QStringLiteral(" WHERE Type='FWIN'");
    const QString where = QStringLiteral(" WHERE ") + t + QStringLiteral(".Date >= ") + jetDate(foundStart) + QStringLiteral(" AND ")
        + t + QStringLiteral(".Date <= ") + jetDate(foundEnd)
        + (incoming ? QStringLiteral(" AND ") + t + QStringLiteral(".Type='FWIN'") : QString());
    return {
        head + QStringLiteral(" GROUP BY Date ORDER BY Count(*) DESC, Date DESC"),
        head + QStringLiteral(" GROUP BY Date ORDER BY Date"),
        QStringLiteral("SELECT ") + t + QStringLiteral(".Source, IPLookup.IPAddress, IPLookup.DomainName, COUNT(") + t
            + QStringLiteral(".Source) AS CountIP FROM ") + t + QStringLiteral(" LEFT JOIN IPLookup ON IPLookup.IPAddress=") + t
            + QStringLiteral(".Source") + where + QStringLiteral(" GROUP BY ") + t
            + QStringLiteral(".Source, IPLookup.IPAddress, IPLookup.DomainName ORDER BY COUNT(") + t + QStringLiteral(".Source) DESC"),
        QStringLiteral("SELECT ") + t + QStringLiteral(".DestPort, Ports.Port, Ports.Type, COUNT(") + t
            + QStringLiteral(".DestPort) AS CountPort FROM ") + t + QStringLiteral(" LEFT JOIN Ports ON Ports.Port=") + t
            + QStringLiteral(".DestPort") + where + QStringLiteral(" GROUP BY ") + t + QStringLiteral(".DestPort, Ports.Port, Ports.Type HAVING ")
            + t + QStringLiteral(".DestPort IS NOT NULL ORDER BY COUNT(") + t + QStringLiteral(".DestPort) DESC"),
    };
}

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

bool hasUpperAscii(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A source as the address field's collation groups it: ASCII letters
// folded; the folded texts compare as that collation orders them.
std::string foldedText(std::string_view text)
{
    std::string key(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// A stored date text exactly as YYYY-MM-DD writes a valid date: such a text
// lies within any range of such texts that holds its date.
bool canonicalDate(std::string_view text, const QDate& date)
{
    return text.size() == 10 && date.isValid() && text == std::string_view(date.toString(Qt::ISODate).toLatin1().constData(), 10);
}

struct DayCount {
    qint64 hits = 0;
    QDate date;              // invalid: no place on the graph
    bool canonical = false;
};

struct SourceCount {
    qint64 hits = 0;
    std::string spelling;    // as the first entry of the group wrote it
};

// The counts of the top source and port, kept for the found range only.
struct TopCounts {
    TextMap<SourceCount> sources;
    std::unordered_map<qint64, qint64> ports;
    bool portsExact = true;   // false: a port stored as other than a whole number

    void add(std::string_view source, StorageClass portKind, qint64 port)
    {
        if (source.data()) {
            auto it = hasUpperAscii(source) ? sources.find(foldedText(source)) : sources.find(source);
            if (it == sources.end())
                it = sources.emplace(foldedText(source), SourceCount{0, std::string(source)}).first;
            ++it->second.hits;
        }
        if (portKind == StorageClass::Integer)
            ++ports[port];
        else if (portKind != StorageClass::Null)
            portsExact = false;
    }
};

// An entry whose date text is not plain YYYY-MM-DD: whether it counts for
// the top source and port is known only once the range is.
struct LateEntry {
    const std::string* date;
    std::string source;
    bool sourceNull;
    StorageClass portKind;
    qint64 port;
};

} // namespace

ActivitySummary ComputeActivitySummary(SqliteDb& db, const SummaryRequest& request)
{
    ActivitySummary summary;
    const QString table = QuoteIdentifier(request.table);
    const bool ranged = request.from.isValid() && request.to.isValid();
    const QString typeCondition = request.types == SummaryTypes::IncomingOnly ? QStringLiteral(" AND Type = 'FWIN'") : QString();

    // One pass over the entries counts the days, the sources and the ports
    // (the three groupings each sorted the entries, and went through the
    // date index to the rows in whatever order they were stored). The
    // engine still applies the conditions, in the fields' own collations.
    // Rows without a readable date have no place on the graph and are left
    // out of it.
    TextMap<DayCount> dayTexts;
    TopCounts counts;
    std::vector<LateEntry> late;
    try {
        // The whole table is read in its stored order unless the range
        // leaves part of it out, where the date index finds the part.
        bool wholeTable = !ranged;
        if (ranged) {
            Statement span = db.prepare(QStringLiteral("SELECT MIN(Date), MAX(Date) FROM %1").arg(table));
            if (span.step() && StorageClassOf(span, 0) == StorageClass::Text && StorageClassOf(span, 1) == StorageClass::Text)
                wholeTable = ColumnTextView(span, 0) >= request.from.toString(Qt::ISODate).toStdString()
                    && ColumnTextView(span, 1) <= request.to.toString(Qt::ISODate).toStdString();
        }
        const QString date = wholeTable ? QStringLiteral("+Date") : QStringLiteral("Date");
        Statement pass = db.prepare(QStringLiteral("SELECT Date, Source, DestPort FROM %1 WHERE %2%3")
                                        .arg(table, ranged ? QStringLiteral("%1 >= ?1 AND %1 <= ?2").arg(date) : date + QStringLiteral(" IS NOT NULL"),
                                             typeCondition));
        if (ranged)
            bindRange(pass, request.from, request.to);
        while (pass.step()) {
            const StorageClass dateKind = StorageClassOf(pass, 0);
            const std::string_view dateText = ColumnTextView(pass, 0);
            auto day = dayTexts.find(dateText);
            if (day == dayTexts.end()) {
                DayCount added;
                if (dateKind == StorageClass::Text) {
                    added.date = storedDate(dateText);
                    added.canonical = canonicalDate(dateText, added.date);
                }
                day = dayTexts.emplace(std::string(dateText), added).first;
            }
            ++day->second.hits;
            const std::string_view source = ColumnTextView(pass, 1);
            const StorageClass portKind = StorageClassOf(pass, 2);
            const qint64 port = portKind == StorageClass::Integer ? pass.columnInt(2) : 0;
            if (day->second.canonical)
                counts.add(source, portKind, port);
            else if (dateKind == StorageClass::Text)
                late.push_back({&day->first, std::string(source), !source.data(), portKind, port});
        }
        // The date index can end the read early with no error.
        if (ranged && !wholeTable)
            ConfirmWholeRead(db, QStringLiteral("Summary"), request.table, table,
                             QStringLiteral("Date >= ?1 AND Date <= ?2") + typeCondition,
                             [&](Statement& st) { bindRange(st, request.from, request.to); });
    } catch (const DbError& e) {
        summary.failures << e.description();
        return summary;
    }

    // The days in the order of their stored texts, a day stored in two
    // spellings counted once.
    std::vector<std::pair<std::string_view, const DayCount*>> ordered;
    for (const auto& [text, count] : dayTexts)
        if (count.date.isValid())
            ordered.emplace_back(text, &count);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<QDate, qint64>> days;
    for (const auto& [text, count] : ordered) {
        if (!days.empty() && days.back().first == count->date)
            days.back().second += count->hits;
        else
            days.emplace_back(count->date, count->hits);
    }
    if (days.empty())
        return summary;
    summary.hasData = true;
    summary.rangeStart = days.front().first;
    summary.rangeEnd = days.back().first;
    // Texts that share a day sort apart when another day lies between
    // their spellings; the range is the first and last day all the same.
    for (const auto& [date, hits] : days) {
        summary.rangeStart = std::min(summary.rangeStart, date);
        summary.rangeEnd = std::max(summary.rangeEnd, date);
    }
    summary.dailyHits.assign(size_t(summary.rangeStart.daysTo(summary.rangeEnd) + 1), 0);
    for (const auto& [date, hits] : days)
        summary.dailyHits[size_t(summary.rangeStart.daysTo(date))] += hits;
    for (std::size_t i = 0; i < summary.dailyHits.size(); ++i) {
        const qint64 hits = summary.dailyHits[i];
        summary.total += hits;
        if (hits > 0 && hits >= summary.busiestHits) {   // later days win ties
            summary.busiestHits = hits;
            summary.busiestDay = summary.rangeStart.addDays(qint64(i));
        }
    }
    const qint64 dayCount = qint64(summary.dailyHits.size());
    summary.averageDay = summary.total / dayCount;
    summary.averageWeek = qint64(std::floor(double(summary.total) / double(dayCount) * 7));

    // The top source and port count the entries whose stored date text lies
    // within the found range.
    const std::string from = summary.rangeStart.toString(Qt::ISODate).toStdString();
    const std::string to = summary.rangeEnd.toString(Qt::ISODate).toStdString();
    for (const LateEntry& e : late)
        if (*e.date >= from && *e.date <= to)
            counts.add(e.sourceNull ? std::string_view() : std::string_view(e.source), e.portKind, e.port);

    // The most entries; of as many, the first in the field's order.
    const SourceCount* topSource = nullptr;
    const std::string* topKey = nullptr;
    for (const auto& [key, count] : counts.sources)
        if (!topSource || count.hits > topSource->hits || (count.hits == topSource->hits && key < *topKey)) {
            topSource = &count;
            topKey = &key;
        }
    try {
        if (topSource) {
            summary.hasTopSource = true;
            summary.topSource = QString::fromStdString(topSource->spelling);
            Statement host = db.prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
            host.bind(1, summary.topSource);
            if (host.step())
                summary.topSourceHost = QStringFromUtf8(ColumnTextView(host, 0));
        }
    } catch (const DbError& e) {
        summary.failures << e.description();
    }
    try {
        if (counts.portsExact) {
            const std::pair<const qint64, qint64>* top = nullptr;
            for (const auto& entry : counts.ports)
                if (!top || entry.second > top->second || (entry.second == top->second && entry.first < top->first))
                    top = &entry;
            if (top) {
                summary.hasTopPort = true;
                summary.topPort = top->first;
            }
        } else {
            // A port stored as text or a fraction: the engine's own order
            // of mixed kinds decides.
            Statement top = db.prepare(QStringLiteral("SELECT DestPort, COUNT(DestPort) AS CountPort FROM %1 WHERE Date >= ?1 AND Date <= ?2%2 "
                                                      "AND DestPort IS NOT NULL GROUP BY DestPort ORDER BY CountPort DESC, DestPort LIMIT 1")
                                           .arg(table, typeCondition));
            top.bind(1, QString::fromStdString(from));
            top.bind(2, QString::fromStdString(to));
            if (top.step()) {
                summary.hasTopPort = true;
                summary.topPort = top.columnInt(0);
            }
        }
        if (summary.hasTopPort) {
            Statement type = db.prepare(QStringLiteral("SELECT Type FROM Ports WHERE Port = ? ORDER BY ID LIMIT 1"));
            type.bind(1, summary.topPort);
            if (type.step())
                summary.topPortType = QStringFromUtf8(ColumnTextView(type, 0));
        }
    } catch (const DbError& e) {
        summary.failures << e.description();
    }
    return summary;
}

} // namespace kestrel
