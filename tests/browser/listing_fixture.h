#pragma once

// Log entries, port classes and cached host names written straight into a
// real database file, for the listing's tests.

#include "platform/sqlite_db.h"
#include "support/qt_text.h"

#include <QString>

#include <ostream>
#include <vector>

namespace kestrel::test {

struct LogEntry {
    const char* type;
    const char* date;       // YYYY-MM-DD
    const char* time;       // HH:MM:SS
    const char* gmt;        // zone text, may be empty
    const char* source;
    int sourcePort;         // -1: none
    const char* destination;
    int destPort;           // -1: none
    const char* transport;
};

// Creates the log table, Ports, IPLookup and IPLookup2 (no Settings row).
void CreateListingTables(SqliteDb& db, const QString& logTable = QStringLiteral("Kestrel"));
// Inserts the entries in order (IDs 1, 2, ... on an empty table) with the
// address numbers the import stores.
void AddEntries(SqliteDb& db, const std::vector<LogEntry>& entries, const QString& logTable = QStringLiteral("Kestrel"));
void AddPort(SqliteDb& db, int port, const QString& type, int colour);
// One row in each address cache; `friendly`/`tagged` as the tag fields.
void AddHost(SqliteDb& db, const QString& address, const QString& name, bool tagged = false, bool friendly = false);

// A small realistic log: every entry type, ports of every class and none,
// resolved and unresolved addresses, entries with and without a zone text.
std::vector<LogEntry> SampleEntries();
// The port classes and host names the sample refers to.
void AddSampleReferenceData(SqliteDb& db);

} // namespace kestrel::test
