#pragma once

// Database files as earlier versions of the program left them, for the
// upgrade's tests.

#include <QString>

namespace kestrel::test {

// A database file of the age before the address numbers and the Settings
// table: Kestrel without SourceDouble/DestDouble, IPLookup without its tag
// fields and IPDouble, IPLookup2 and Ports, no Settings. Two entries and
// one cached host name.
void WriteOlderLayoutDatabase(const QString& path);

} // namespace kestrel::test
