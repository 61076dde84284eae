#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrel {

class SqliteDb;

// The activity summary's figures: hits per day over a range of the log table
// and the statistics of that range. Needs no window; the "Activity Summary"
// window and `kestrel-cli summary` draw and print what this computes.

enum class SummaryTypes { IncomingOnly, AllTypes };   // IncomingOnly: FWIN entries only

struct SummaryRequest {
    QString table = QStringLiteral("Kestrel");
    // Both invalid: all data.
    QDate from;
    QDate to;
    SummaryTypes types = SummaryTypes::IncomingOnly;
};

struct ActivitySummary {
    bool hasData = false;          // false: "No data in selected range"
    // The first and last day with hits within the range asked for.
    QDate rangeStart;
    QDate rangeEnd;
    // Hits of each day from rangeStart to rangeEnd (D + 1 values).
    std::vector<qint64> dailyHits;
    qint64 total = 0;
    qint64 averageDay = 0;         // whole part of total / (D + 1)
    qint64 averageWeek = 0;        // whole part of total / (D + 1) * 7
    QDate busiestDay;              // ties go to the later day
    qint64 busiestHits = 0;
    bool hasTopSource = false;
    QString topSource;
    QString topSourceHost;         // empty when none cached
    bool hasTopPort = false;
    qint64 topPort = 0;
    QString topPortType;           // empty when the port is not known
    // Steps that failed are passed over; their figures stay unset. One text
    // per failed step.
    QStringList failures;

    // D: days from the range start to its end (0 for one day).
    int days() const { return dailyHits.empty() ? 0 : int(dailyHits.size()) - 1; }
    qint64 hitsOn(int dayIndex) const
    {
        return dayIndex >= 0 && dayIndex < int(dailyHits.size()) ? dailyHits[size_t(dayIndex)] : 0;
    }
};

ActivitySummary ComputeActivitySummary(SqliteDb& db, const SummaryRequest& request);

// The four queries of the per-query method, in the program's SQL dialect
// (busiest day, daily hits, top source, top port), the last two over
// `found` (the range the daily hits gave). The benchmark measures the engine
// against them.
QStringList ActivitySummaryQueries(const SummaryRequest& request, const QDate& foundStart, const QDate& foundEnd);

// The graph's scale rules.
// The top of the Y axis: the busiest day's hits, at least 10.
qint64 YAxisLimit(qint64 busiestHits);
// The step of the grey grid lines for a Y axis limit.
qint64 GridStep(qint64 yLimit);
// The bars' width in pixels for a graph of D + 1 days.
int BarWidthPixels(int days);
// A day's bar colour, as 0xRRGGBB: blue turning red with the hits, pure red
// from 64 hits.
unsigned BarColour(qint64 hits);
// The day under the graph's x (in its scale, 2 per day), rounded.
int DayIndexAt(double scaleX);

// The range a double-click zooms to, or none when the range is less than
// four days long. `dayIndex` is the day under the pointer.
struct ZoomDates {
    QDate from;
    QDate to;
};
std::optional<ZoomDates> ZoomRange(const QDate& rangeStart, const QDate& rangeEnd, int dayIndex);

// "d MMM yyyy" in the system's month names: the medium form, four-digit year.
QString MediumDate(const QDate& date);

} // namespace kestrel
