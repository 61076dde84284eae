#pragma once

namespace kestrel {

class Main;

// Puts the log browser into the main window: the report panel into
// fraReport, and the date-range controls, mode buttons, grid commands and
// colour key wired to their routines. Called once, as the window is built.
void InstallBrowser(Main& main);

} // namespace kestrel
