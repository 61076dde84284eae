#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kestrel {

// One entry of the tracking alert: an entry of the last import whose
// source is tagged unfriendly. Date and time as the listing shows them.
struct TrackedEntry {
    QString date;
    QString time;
    QString address;
    QString host;   // empty when the address was never resolved
};

// Whether the user asked to be warned (Tracking/WarnOn exactly "True").
bool TrackingWarningOn();

// The entries of `logTable` at or after `firstNew` (an entry on a later
// day counts whatever its time of day) whose source is tagged unfriendly,
// in date and time order; nullopt when the query failed (already reported
// by the data layer).
std::optional<std::vector<TrackedEntry>> FindTrackedEntries(const QString& logTable, const QDateTime& firstNew);

// The tracking check after an import that stored entries: with the warning
// on, shows the tracking alert when a tagged unfriendly address is among
// the new entries of the current log.
void CheckTracked();

} // namespace kestrel
