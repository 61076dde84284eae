#pragma once

#include <QString>

namespace kestrel {

// Data of an earlier version beside the program, offered for transfer.
void CheckPreviousVersion(const QString& programFolder);
// Computes SourceDouble/DestDouble of rows stored before those fields existed.
void FillIPDoubles();
// Moves the per-log settings of an older version into the Settings row.
void MigrateSettings();
// A file of an older version gets the fields and tables it lacks (the
// window at start, kestrel-cli before any command). Failures propagate.
void BringSchemaUpToDate();

} // namespace kestrel
