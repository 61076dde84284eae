#pragma once

#include "platform/schema.h"

namespace kestrel {

// The tables of the program's database file, field for field and in order:
// the order is part of the file format (port data is copied by position).
TableDef LogTableDef(const QString& name);
TableDef SettingsTableDef();
TableDef PortsTableDef();
TableDef IPLookupTableDef();
TableDef IPLookup2TableDef();

} // namespace kestrel
