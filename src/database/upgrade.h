#pragma once

#include <QString>

namespace kestrel {

// Data of an earlier version beside the program (LogData.dat), offered for
// transfer; the file is renamed to LogData.~at once the offer is answered
// with Yes or No.
void CheckPreviousVersion(const QString& programFolder);
// Copies the entries and cached host names of LogData.dat in `programFolder`
// into the primary log and the address caches: one transaction per table,
// so a failure leaves that table as it was and keeps what went before.
void Xferdata(const QString& programFolder);
// Computes SourceDouble/DestDouble (and the cache's IPDouble) of rows
// stored before those fields existed. Failures propagate.
void FillIPDoubles();
// Moves the per-log settings of an older version into a new Settings row
// of the primary log and deletes them from the store. Failures propagate.
void MigrateSettings();
// Rows an earlier version stored with an IPv6 address get the address in
// its short form and the key that sorts it (the key fields held 0 for them),
// in every log table and the address caches. Runs once per file: the file's
// user_version says it has been done. Failures propagate.
void UpdateAddressKeys();
// Every log table gets the Rule and Detail fields and Settings the
// LogFormat field, where the file lacks them. Failures propagate.
void AddReaderFields();
// A file of an older version gets the fields and tables it lacks (the
// window at start, kestrel-cli before any command). Failures propagate.
void BringSchemaUpToDate();

} // namespace kestrel
