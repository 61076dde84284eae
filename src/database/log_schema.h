#pragma once

#include "platform/schema.h"

namespace kestrel {

// The tables of the program's database file, field for field and in order:
// the order is part of the file format (port data is copied by position).
// The user_version of a file whose rows need none of the one-time updates
// of the start-up (from 1: IPv6 rows carry their sort keys). A new file
// gets it at once; an older one when the update has run.
inline constexpr int kDatabaseUserVersion = 1;

TableDef LogTableDef(const QString& name);
TableDef SettingsTableDef();
TableDef PortsTableDef();
TableDef IPLookupTableDef();
TableDef IPLookup2TableDef();

} // namespace kestrel
