#pragma once

// The locks of a command that replaces the database file (compact, repair,
// and purge, which compacts at its end).

#include "database/maintenance.h"
#include "platform/file_lock.h"

#include <cstdio>
#include <optional>

namespace kestrel {

// A window running on the folder keeps the old file open and would go on
// writing into it, unseen, so these commands wait for it to close; other
// writers are kept out by the maintenance and import locks.
struct FileReplacementLocks {
    LockAttempt window;
    MaintenanceLocks locks;
};

// All of them taken, or nothing, with the reason said on `err`.
std::optional<FileReplacementLocks> LockForFileReplacement(std::FILE* err);

} // namespace kestrel
