#pragma once

#include <functional>

namespace kestrel {

// The main window's "Import Port &Update" command: copies pdupdate.dat from
// the program folder into the open database (it then replaces DefPorts.dat),
// re-opens PortsRecordset, and calls `refreshListing` so the listing shows
// the new classes (the main window re-runs the report on display, or fills
// the listing again).
void ImportPortUpdate(const std::function<void()>& refreshListing);

} // namespace kestrel
