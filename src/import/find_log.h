#pragma once

namespace kestrel {

// Locates the firewall's log file at start and enables the import command.
void FindLog();

} // namespace kestrel
