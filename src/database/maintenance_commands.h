#pragma once

#include <QString>

#include <exception>

namespace kestrel {

// The database file's upkeep as the window program does it: the engine of
// maintenance.h with its questions and messages around it.

// Opening the database at start: the older file name brought up to date,
// the repair asked for on the command line, then open (offering a repair)
// or create. Returns false when the program must end.
bool OpenDatabaseAtStart(bool repairFirst);
// Opens `path` for the shared data-access object, offering a repair when it
// will not open. Returns false when the program must end.
bool OpenWithRepair(const QString& path);
// Asks, then repairs the database file. `closedAlready`: the database is not
// open (at start). True when the repair succeeded.
bool RepairDB(bool closedAlready);
// A read at start met a damaged page the check at open did not look at:
// closes the database and offers the repair with the question of a file
// that will not open. True when it was repaired (start-up then opens it
// again); false when the program must end.
bool OfferRepairOfDamageMetAtStart();
// How many repairs have run: a failure reported before the latest repair
// needs no offer of its own any more.
int RepairsRun();
// Compacts the file at `path` into a fresh copy that replaces it, then opens
// it again. Shows the sizes when `showResult`.
void CompactDB(const QString& path, bool showResult);
// The routine label and the text a failed compaction is told and written
// to the diagnostic log with, in the window and in kestrel-cli alike.
inline const QString CompactionRoutine = QStringLiteral("Compact DB");
QString CompactionFailureText(const std::exception& e);

} // namespace kestrel
