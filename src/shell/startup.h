#pragma once

class QApplication;

namespace kestrel {

// The program from start to end: single instance, command line, database,
// main window, event loop. Returns the process exit code.
int RunProgram(QApplication& app);

} // namespace kestrel
