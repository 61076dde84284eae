#pragma once

#include <QStringList>

#include <memory>

class QApplication;
class QLockFile;

namespace kestrel {

class Main;

// What start-up leaves behind for the run: the single-instance lock and the
// main window. Destroyed in reverse order at the end of the run.
struct Session {
    Session();
    ~Session();
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<Main> window;
    // Start-up ended the program (another instance, a database that would not
    // open, a failure): the code to exit with.
    bool ended = false;
    int exitCode = 0;
};

// Runs the start-up sequence for the given command-line arguments (without
// the program name). On success the main window is shown and the listing
// filled; the caller runs the event loop.
std::unique_ptr<Session> StartUp(const QStringList& arguments);

// The program from start to end. Returns the process exit code.
int RunProgram(QApplication& app);

} // namespace kestrel
