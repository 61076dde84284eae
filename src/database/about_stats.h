#pragma once

#include <QString>

#include <optional>

namespace kestrel {

class SqliteDb;

// The figures of the About box: entries of the current log, cached
// addresses, known ports, and the port data version. A count that cannot be
// read is missing (its label stays empty); nothing is shown from here.
struct AboutStatistics {
    std::optional<qint64> logEntries;
    std::optional<qint64> dnsEntries;
    std::optional<qint64> knownPorts;
    QString portDataVersion;   // the short date of DefPorts.dat, or "File missing!"
};

// Reads the figures from the open database and the program folder.
AboutStatistics ReadAboutStatistics(SqliteDb& db, const QString& logTable, const QString& programFolder);
// The port data version alone: DefPorts.dat's modification date in the
// system's short date form, or "File missing!".
QString PortDataVersionText(const QString& programFolder);

} // namespace kestrel
