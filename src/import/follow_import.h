#pragma once

// "Import new entries as they are logged": while the current log's
// setting is on, the window imports whenever the log changes
// (its folder watched, or the journal waited on), quietly as the timed
// import does: no progress window, the listing refreshed in place, the
// tracking check run on what came in.

#include <QString>

namespace kestrel {

// Starts or stops following from the current log's settings; called
// wherever the update timer is armed.
void SetLogFollower();
// Whether the current log is being followed (tests, the status line).
bool LogFollowed();

// The per-log setting, kept in the user's settings (FollowLogs) so that a
// database file keeps its layout.
bool FollowLogOn(const QString& logName);
void SetFollowLogOn(const QString& logName, bool on);

} // namespace kestrel
