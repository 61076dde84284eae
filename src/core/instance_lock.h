#pragma once

#include "platform/file_lock.h"

#include <QString>

namespace kestrel {

// One running window per program folder. The lock is a file inside the
// folder itself, found through its real path, so a second window reaching
// the folder through a symbolic link, or started with another temporary
// folder, still finds the first one's lock.
QString InstanceLockPath(const QString& programFolder);
LockAttempt TakeInstanceLock(const QString& programFolder);

// What the user is told when the lock cannot be taken at all (a folder that
// is not writable): the program cannot guard its database and stops.
QString InstanceLockFailureText(const LockAttempt& attempt);

} // namespace kestrel
