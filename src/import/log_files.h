#pragma once

#include "import/line_reader.h"

#include <QDate>
#include <QString>

#include <memory>

namespace kestrel {

// What a path names, as far as importing from it goes. Only a regular file
// is ever read: a device or a pipe could block or never end.
enum class PathKind { Missing, File, Folder, Special };
PathKind KindOfPath(const QString& path);
// "<path> is a folder, not a file." and the like; empty for Missing and File.
QString NotAFileText(const QString& path, PathKind kind);

// The file operations of an import. The real ones work on the disk; tests
// put their own in place, above all to play a firewall that holds its log
// open (on this platform a file in use can always be renamed, so that case
// cannot be made to happen for real).
class LogFiles {
public:
    enum class Rename { Done, InUse, TargetExists, Failed };

    virtual ~LogFiles() = default;
    virtual PathKind kind(const QString& path) const;
    // A regular file of that name.
    bool exists(const QString& path) const { return kind(path) == PathKind::File; }
    // Renames without ever replacing an existing target: the target may be
    // a leftover holding entries that were never stored.
    virtual Rename rename(const QString& from, const QString& to, QString* error);
    virtual bool remove(const QString& path, QString* error);
    virtual std::unique_ptr<ByteSource> open(const QString& path, QString* error);
    // The day the file last changed (a log without years in its stamps
    // dates them by it); invalid when it cannot be told.
    virtual QDate lastChanged(const QString& path) const;
};

// The real file operations.
LogFiles& DiskLogFiles();

} // namespace kestrel
