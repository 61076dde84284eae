#pragma once

namespace kestrel {

class Main;

// Wires the main window's import commands: "Import ZoneAlarm Log" (F2)
// and "Import Alternate ZA log" (Shift+F2).
void InstallImportCommands(Main& main);

} // namespace kestrel
