#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

OutputBesideARead::OutputBesideARead(std::FILE* out, std::size_t memoryBytes)
    : m_memory(memoryBytes)
{
    std::fflush(out);
    m_fd = fileno(out);
    struct stat st {};
    // Only a pipe is made not to wait: its other end is a reader of ours
    // alone. A socket may be shared with the program that started us.
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0 && ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) == 0)
            m_flags = flags;
    }
}

OutputBesideARead::~OutputBesideARead()
{
    restoreWaiting();
    if (m_spill)
        std::fclose(m_spill);
}

void OutputBesideARead::restoreWaiting()
{
    if (m_flags >= 0) {
        ::fcntl(m_fd, F_SETFL, m_flags);
        m_flags = -1;
    }
}

void OutputBesideARead::writeKept()
{
    while (m_start < m_kept.size() && !m_failed) {
        const ssize_t n = ::write(m_fd, m_kept.data() + m_start, m_kept.size() - m_start);
        if (n > 0) {
            m_start += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;   // the reader is behind: kept for drain()
        } else {
            m_failed = true;
        }
    }
    // What was written goes once it is most of the buffer, so a reader
    // that takes a little at a time costs no copy per write.
    if (m_start == m_kept.size()) {
        m_kept.clear();
        m_start = 0;
    } else if (m_start > m_kept.size() / 2) {
        m_kept.erase(0, m_start);
        m_start = 0;
    }
}

void OutputBesideARead::writeWaiting(const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size && !m_failed) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0)
            done += std::size_t(n);
        else if (!(n < 0 && errno == EINTR))
            m_failed = true;
    }
}

bool OutputBesideARead::spill(std::string_view bytes)
{
    if (!m_spill)
        m_spill = std::tmpfile();
    return m_spill && std::fwrite(bytes.data(), 1, bytes.size(), m_spill) == bytes.size();
}

void OutputBesideARead::write(std::string_view bytes)
{
    if (m_failed || m_fd < 0)
        return;
    // Once bytes wait in the file, everything after them goes there too.
    if (m_spill || m_kept.size() - m_start + bytes.size() > m_memory) {
        if (spill(bytes))
            return;
        // No room for the rest anywhere: wait for the reader after all,
        // which is what a command without this did.
        drain();
        writeWaiting(bytes.data(), bytes.size());
        return;
    }
    m_kept.append(bytes);
    writeKept();
}

bool OutputBesideARead::drain()
{
    restoreWaiting();
    writeKept();
    if (m_spill) {
        std::fflush(m_spill);
        std::rewind(m_spill);
        char buffer[1 << 16];
        std::size_t n = 0;
        while (!m_failed && (n = std::fread(buffer, 1, sizeof buffer, m_spill)) > 0)
            writeWaiting(buffer, n);
        std::fclose(m_spill);
        m_spill = nullptr;
    }
    return !m_failed && m_start == m_kept.size();
}

} // namespace kestrel
