#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kestrel {

// Whether the standard error stream goes to a terminal (a person watching)
// rather than a file or a pipe: only then is a progress bar drawn there.
bool StandardErrorIsTerminal();

// From now on a write to a pipe whose reader has gone fails with "Broken
// pipe" instead of ending the process on the spot, so that a command can
// keep what it has done and say why it stopped.
void IgnoreBrokenPipe();

// Output written while a read of the database is open. The read holds the
// file's shared lock, which keeps every writer (an import, a tag) waiting,
// so it must never wait for a reader of the output: piped into a pager
// whose user has gone for coffee, the bytes the pipe does not take at once
// are kept here and written by drain(), once the read is over. Beyond
// `memoryBytes` they are kept in a temporary file, so a long listing costs
// no more memory than a short one. A file or a terminal is written as
// usual.
class OutputBesideARead {
public:
    explicit OutputBesideARead(std::FILE* out, std::size_t memoryBytes = std::size_t(8) << 20);
    ~OutputBesideARead();   // restores the stream as it was (drain first)
    OutputBesideARead(const OutputBesideARead&) = delete;
    OutputBesideARead& operator=(const OutputBesideARead&) = delete;

    void write(std::string_view bytes);
    // Writes what was kept, waiting as long as the reader takes. False on
    // a failure (the reader has gone).
    bool drain();

private:
    void writeKept();
    void restoreWaiting();
    void writeWaiting(const char* data, std::size_t size);
    bool spill(std::string_view bytes);

    int m_fd = -1;
    int m_flags = -1;          // the descriptor's flags before, when changed
    std::size_t m_memory;
    std::string m_kept;
    std::size_t m_start = 0;   // m_kept's bytes before it are written
    std::FILE* m_spill = nullptr;
    bool m_failed = false;
};

} // namespace kestrel
