#pragma once

// The systemd journal as a source of kernel messages, read through
// libsystemd's sd-journal (never by starting journalctl). Only entries the
// kernel logged are read (_TRANSPORT=kernel, a field journald sets itself):
// a message any local program can write through syslog, logger or
// systemd-cat never reaches the caller, however much it looks like a
// firewall line.

#include <QString>

#include <chrono>
#include <memory>

namespace kestrel {

struct JournalEntry {
    QString message;
    qint64 realtimeUsec = 0;   // microseconds since the epoch, UTC
    QString cursor;            // where the entry stands, for the next run
};

// Which journal: the system's (empty path), one journal file, or a folder
// of them (as `journalctl --file` and `-D` take them).
class JournalReader {
public:
    // Null with `error` set when the journal cannot be opened.
    static std::unique_ptr<JournalReader> open(const QString& path, QString* error);
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // Places the reader after the entry of `cursor` (taken at `realtimeUsec`
    // by an earlier run). When the journal no longer holds that entry (it
    // was rotated or vacuumed away), after the last entry not later than
    // that time; with an empty cursor, at the oldest entry.
    void startAfter(const QString& cursor, qint64 realtimeUsec);
    // Places the reader after the last entry not later than `realtimeUsec`
    // (where an earlier run's place is known only by its time).
    void startAfterTime(qint64 realtimeUsec);
    // The next kernel entry; false at the end (or on failure: see error()).
    bool next(JournalEntry& entry);
    // Waits up to `timeout` for the journal to change; true when it did.
    bool wait(std::chrono::milliseconds timeout);
    // The descriptor that becomes readable when the journal changes (for a
    // window's event loop), or -1; call process() after it fired.
    int changeDescriptor();
    void process();
    QString error() const { return m_error; }

private:
    struct Impl;
    explicit JournalReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    QString m_error;
};

// Whether this user may read the system journal's kernel messages: root,
// or a member of systemd-journal, adm or wheel. Empty when so; else the
// plain words of what to do.
QString SystemJournalAccessProblem();

} // namespace kestrel
