#pragma once

// Real systemd journal files for the tests, written by systemd's own
// systemd-journal-remote from entries in the journal's export format.

#include <QString>

#include <vector>

namespace kestrel::test {

struct JournalTestEntry {
    qint64 realtimeUsec = 0;
    QString transport;      // "kernel", "syslog", "stdout", "journal"
    QString message;
    QString identifier = QStringLiteral("kernel");
};

// The tool, or empty when it is not installed.
QString JournalRemoteTool();

// Writes `entries` into the journal file `path` (which must end in
// ".journal"); appends when the file exists. Throws std::runtime_error when
// the tool fails.
void WriteJournalFile(const QString& path, const std::vector<JournalTestEntry>& entries);

} // namespace kestrel::test
