#pragma once

#include <QString>

namespace kestrel {

// Imports the new entries of a firewall log file into the current log.
void DoImport(const QString& logFile, bool timed, bool fillIfNoLog, bool alternate, bool mayEmpty);

} // namespace kestrel
