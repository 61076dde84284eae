#pragma once

#include "platform/file_lock.h"
#include "platform/schema.h"

#include <QString>

#include <optional>

namespace kestrel {

// The upkeep of the database file without any window: renaming the older
// file name, repair and compaction of the shared database's file. The
// questions and messages around them are maintenance_commands.h.

// A file operation the system refused: its error code and text.
struct FileError {
    int code = 0;
    QString text;
};

// Older versions called the file Kestrel.kdo: renames that file in the
// program folder to `databasePath` when there is one. Gives the error when
// the rename failed; nothing when it worked or there was nothing to rename.
std::optional<FileError> RenameOldDatabaseFile(const QString& databasePath);

// Drops the recordsets and closes the shared database, so that nothing
// reads the file while it is rebuilt or replaced.
void CloseSharedDatabase();

// The locks a purge, compaction or repair holds while it runs: the
// maintenance lock, which other writers check, and the import lock, so that
// no import (of the window or of kestrel-cli) writes into a file that is
// being replaced. `refusal` says why they were not taken.
struct MaintenanceLocks {
    LockAttempt maintenance;
    LockAttempt import;
    QString refusal;
    bool taken() const { return refusal.isEmpty(); }
};
MaintenanceLocks LockForMaintenance(const QString& databasePath);

// The program's own tables as a repair needs to know them: every fixed
// table, the shape of a log table, and Settings as the list of log tables.
RepairKnowledge ProgramRepairKnowledge();

// Rebuilds the file at `path` (closed) from what can still be read: see
// RepairDatabase. Every table the program needs is in the repaired file. Throws DbError when it cannot; the file is then left as
// it was.
RepairResult RepairDatabaseFile(const QString& path);

// The rows saved per table, one line each ("Kestrel: 4,980 rows saved,
// 20 lost"), lines joined by `lineBreak`.
QString RepairTableLines(const RepairResult& result, const QString& lineBreak);

// The check of the database file at open, written to the diagnostic log
// when it finds something. True when it is sound. The light one reads a few
// pages whatever the file's size (damage it misses is found when a read
// fails, see CheckAfterFailedRead); the thorough one every interior page,
// for a file the last run did not close.
enum class OpenCheck { Light, Thorough };
bool DatabaseFileLooksSound(const QString& path, OpenCheck check = OpenCheck::Thorough);

// A run with the database open claims it through "<file>.open". The marker
// there with nobody claiming it means the last run ended without closing
// the database (killed, crashed, power lost): its open gets the thorough
// check. The claim is given up by ReleaseOpenDatabase or when the run ends.
bool LastRunEndedUncleanly(const QString& path);
void ClaimOpenDatabase(const QString& path);
void ReleaseOpenDatabase();

// A database file of no bytes at all holds nothing: it is moved aside (to
// a free name beside it) so that a new one can be made. Gives the name it
// was kept under; empty when the file is not empty. Throws DbError when it
// cannot be moved.
QString SetAsideEmptyDatabase(const QString& path);

// A database whose port data never arrived (the disk filled while it was
// made) gets it now from DefPorts.dat. True when the Ports table was empty.
bool RefillEmptyPorts();

// Sizes of a compacted file, in whole kilobytes.
struct CompactionSizes {
    qint64 beforeKb = 0;
    qint64 afterKb = 0;
};

// Closes the shared database, compacts the file at `path` into a fresh copy
// that replaces it, opens it again and re-opens PortsRecordset. Throws
// DbError; the database then stays closed and the original file in place.
CompactionSizes CompactDatabaseFile(const QString& path);

} // namespace kestrel
