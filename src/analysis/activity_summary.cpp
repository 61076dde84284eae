/*
 * Works out the hits per day and the leading source and port of a log table, and holds the
 * arithmetic that a bar graph of those days needs. ComputeActivitySummary reads the daily counts
 * first, and the first and last day found there become the bounds of the source and port queries
 * that follow. The scale and zoom functions depend only on their arguments and need no database.
 * ActivitySummaryQueries builds query text in another SQL dialect and runs none of it.
 */
#include "analysis/activity_summary.h"

#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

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

// A failed daily count ends the work, since the later queries need its dates. The source and port
// steps catch their own errors, so one can fail while the other still gives its figure.
ActivitySummary ComputeActivitySummary(SqliteDb& db, const SummaryRequest& request)
{
    ActivitySummary summary;
    const QString table = QuoteIdentifier(request.table);
    const bool ranged = request.from.isValid() && request.to.isValid();
    // Starts with AND, so a query that takes it must already have a WHERE condition; the Date IS
    // NOT NULL test provides one when no range is given.
    const QString typeCondition = request.types == SummaryTypes::IncomingOnly ? QStringLiteral(" AND Type = 'FWIN'") : QString();

    // One grouping gives both the daily hits and the busiest day. Rows
    // without a readable date have no place on the graph and are left out.
    try {
        Statement daily = db.prepare(QStringLiteral("SELECT Date, COUNT(*) FROM %1 WHERE %2%3 GROUP BY Date ORDER BY Date")
                                         .arg(table, ranged ? QStringLiteral("Date >= ?1 AND Date <= ?2") : QStringLiteral("Date IS NOT NULL"),
                                              typeCondition));
        // Without a range the query text has no ?1 and ?2 to bind.
        if (ranged)
            bindRange(daily, request.from, request.to);
        std::vector<std::pair<QDate, qint64>> days;
        while (daily.step()) {
            const QDate date = storedDate(ColumnTextView(daily, 0));
            if (!date.isValid())
                continue;
            const qint64 hits = daily.columnInt(1);
            // Comparing with the last entry is enough because rows arrive sorted by the date text,
            // which keeps texts with the same first ten characters together.
            if (!days.empty() && days.back().first == date)
                days.back().second += hits;   // the same day stored in two spellings
            else
                days.emplace_back(date, hits);
        }
        if (days.empty())
            return summary;
        summary.hasData = true;
        summary.rangeStart = days.front().first;
        summary.rangeEnd = days.back().first;
        // One slot per calendar day, both ends included: hits on the 1st and the 4th give four
        // slots, and the two days between stay 0.
        summary.dailyHits.assign(size_t(summary.rangeStart.daysTo(summary.rangeEnd) + 1), 0);
        for (const auto& [date, hits] : days) {
            summary.dailyHits[size_t(summary.rangeStart.daysTo(date))] = hits;
            summary.total += hits;
            if (hits >= summary.busiestHits) {   // later days win ties
                summary.busiestHits = hits;
                summary.busiestDay = date;
            }
        }
        const qint64 dayCount = qint64(summary.dailyHits.size());
        // Ten hits over four days give a daily average of 2 but a weekly one of 17 (2.5 * 7 =
        // 17.5), because the week starts from the unrounded quotient. The divisor is at least 1,
        // as an empty result has already returned.
        summary.averageDay = summary.total / dayCount;
        summary.averageWeek = qint64(std::floor(double(summary.total) / double(dayCount) * 7));
    } catch (const DbError& e) {
        // No database call follows the setting of hasData, so it is still false here; the failure
        // text tells this case from an empty range.
        summary.failures << e.description();
        return summary;
    }

    const QString from = summary.rangeStart.toString(Qt::ISODate), to = summary.rangeEnd.toString(Qt::ISODate);
    // Count first, then look up the one winner: the same answer as joining
    // the cache to every entry, without a look-up per entry.
    try {
        Statement top = db.prepare(QStringLiteral("SELECT Source, COUNT(Source) AS CountIP FROM %1 WHERE Date >= ?1 AND Date <= ?2%2 "
                                                  "GROUP BY Source ORDER BY CountIP DESC, Source LIMIT 1")
                                       .arg(table, typeCondition));
        top.bind(1, from);
        top.bind(2, to);
        // COUNT(Source) skips Nulls, so when no entry in the range has a source, the one group
        // returned counts 0 and is no winner.
        if (top.step() && top.columnInt(1) > 0) {
            // Set before the host look-up, so an error there still leaves the source in the
            // summary.
            summary.hasTopSource = true;
            summary.topSource = QStringFromUtf8(ColumnTextView(top, 0));
            Statement host = db.prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ? ORDER BY ID LIMIT 1"));
            host.bind(1, summary.topSource);
            if (host.step())
                summary.topSourceHost = QStringFromUtf8(ColumnTextView(host, 0));
        }
    } catch (const DbError& e) {
        summary.failures << e.description();
    }
    try {
        // Null ports are filtered out, so a row that comes back counts at least one hit and the
        // count needs no test. Equal counts go to the first port in DestPort order.
        Statement top = db.prepare(QStringLiteral("SELECT DestPort, COUNT(DestPort) AS CountPort FROM %1 WHERE Date >= ?1 AND Date <= ?2%2 "
                                                  "AND DestPort IS NOT NULL GROUP BY DestPort ORDER BY CountPort DESC, DestPort LIMIT 1")
                                       .arg(table, typeCondition));
        top.bind(1, from);
        top.bind(2, to);
        if (top.step()) {
            summary.hasTopPort = true;
            summary.topPort = top.columnInt(0);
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
