#pragma once

#include "platform/file_lock.h"

#include <QString>

#include <chrono>

namespace kestrel {

// One import at a time per database file, whoever runs it: the window's
// import command, its timer, and kestrel-cli on the same folder. Two imports
// of one log side by side would both read the same last-date reference and
// store every new entry twice.
//
// The lock is a file beside the database (its real path, so a symbolic
// link to the folder leads to the same lock). Hold the result for the
// whole run; waiting up to `wait` while another import holds it.
QString ImportLockPath(const QString& databasePath);
LockAttempt TakeImportLock(const QString& databasePath, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// What the user is told when the lock was not taken: "An import is already
// running" while another holds it, else why it could not be made.
QString ImportLockRefusalText(const LockAttempt& attempt);

} // namespace kestrel
