#pragma once

// Waiting for a log to grow, for the imports that follow a log as it is
// written, and the interrupt that ends such a wait.

#include <QString>

#include <chrono>
#include <memory>

namespace kestrel {

// From now on SIGINT and SIGTERM only set a flag (and end a wait under
// way), so that a command that runs until interrupted stops between two
// batches, with everything it read stored.
void CatchInterrupt();
bool Interrupted();

// The folder that holds a log, watched through inotify: a line appended,
// and also a rotation (the file renamed away and a new one made under its
// name, or a compressed copy written beside it), wakes the wait. Watching
// the folder, not the file, is what follows the rotation: a watch on the
// file would stay with the renamed one.
class FileChangeWatch {
public:
    // Null with `error` set when the folder cannot be watched.
    static std::unique_ptr<FileChangeWatch> open(const QString& logPath, QString* error);
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    // Waits up to `timeout` for a change in the folder; true when there
    // was one (every change so far is then taken). False on the timeout or
    // an interrupt.
    bool wait(std::chrono::milliseconds timeout);
    // Readable when the folder changed, for an event loop; then takeChanges().
    int descriptor() const { return m_fd; }
    void takeChanges();

private:
    explicit FileChangeWatch(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace kestrel
