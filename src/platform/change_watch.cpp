/*
 * Sleeps until something changes in a log's folder, and turns SIGINT and SIGTERM into a
 * process-wide flag that stays set once raised. The object owns the inotify descriptor from open()
 * to its destructor; wait() polls it and empties it through takeChanges().
 */
#include "platform/change_watch.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kestrel {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void noteInterrupt(int) { g_interrupted = 1; }

} // namespace

void CatchInterrupt()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait under way ends with EINTR.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return g_interrupted != 0; }

std::unique_ptr<FileChangeWatch> FileChangeWatch::open(const QString& logPath, QString* error)
{
    // Non-blocking is what lets takeChanges() stop: on a blocking descriptor its last read would
    // sleep until the next event.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(logPath).absolutePath());
    if (inotify_add_watch(fd, folder.constData(),
                          IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0) {
        // The message is built before close(), which may change errno.
        if (error)
            *error = QStringLiteral("%1 cannot be watched: %2")
                         .arg(QString::fromLocal8Bit(folder), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileChangeWatch>(new FileChangeWatch(fd));
}

FileChangeWatch::~FileChangeWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileChangeWatch::wait(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    // 0 is the timeout, -1 a failure such as EINTR; Interrupted() tells a caught signal from a
    // timeout.
    if (::poll(&p, 1, int(timeout.count())) <= 0)
        return false;
    takeChanges();
    return true;
}

void FileChangeWatch::takeChanges()
{
    // The events themselves do not matter: whatever changed, the import
    // looks at the rotation set again.
    alignas(inotify_event) char buffer[4096];
    // Ends when the queue is empty and read gives -1 (EAGAIN); events left behind would make the
    // next poll return at once.
    while (::read(m_fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace kestrel
