#pragma once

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

// Rebuilds the file at `path` (closed) from what can still be read.
// Throws DbError when it cannot; the file is then left as it was.
void RepairDatabaseFile(const QString& path);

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
