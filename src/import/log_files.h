#pragma once

#include "import/line_reader.h"

#include <QString>

#include <memory>

namespace kestrel {

// The file operations of an import. The real ones work on the disk; tests
// put their own in place, above all to play a firewall that holds its log
// open (on this platform a file in use can always be renamed, so that case
// cannot be made to happen for real).
class LogFiles {
public:
    enum class Rename { Done, InUse, TargetExists, Failed };

    virtual ~LogFiles() = default;
    virtual bool exists(const QString& path) const;
    // Renames without ever replacing an existing target: the target may be
    // a leftover holding entries that were never stored.
    virtual Rename rename(const QString& from, const QString& to, QString* error);
    virtual bool remove(const QString& path, QString* error);
    virtual std::unique_ptr<ByteSource> open(const QString& path, QString* error);
};

// The real file operations.
LogFiles& DiskLogFiles();

} // namespace kestrel
