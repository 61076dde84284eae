#pragma once

// Importing a log whose location is the systemd journal: "journal:" for
// the system's, "journal:PATH" for a journal file or a folder of them. The
// entries are the kernel's firewall messages, read by the same reader as
// the kernel firewall lines of a file; what is new is decided by the
// journal's cursor, kept with the log in the same transaction as the rows
// read before it, so a killed, repeated or rotated run never loses or
// doubles an entry.

#include "import/importer.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>

namespace kestrel {

class JournalReader;

inline constexpr QLatin1StringView kJournalLocationPrefix("journal:");

bool IsJournalLocation(QStringView location);
// The journal file or folder a journal location names; empty for the
// system journal.
QString JournalPathOf(QStringView location);
// "the system journal" or "the journal at PATH", for messages.
QString JournalLocationText(QStringView location);
// Where the problem messages of a journal log go: the program folder (a
// journal's own folder is never the program's to write).
QString JournalProblemFile(const QString& logName);

// Where the last run of a log stopped in its journal.
struct JournalMark {
    QString location;     // the log's location then: a mark counts only for it
    QString cursor;
    qint64 realtimeUsec = 0;
    qint64 errLength = 0; // of the problem file, with the messages read before the cursor
};

class SqliteDb;
std::optional<JournalMark> ReadJournalMark(SqliteDb& db, const QString& logName);
// Inside the caller's transaction when there is one.
void WriteJournalMark(SqliteDb& db, const QString& logName, const JournalMark& mark);

// One journal log being imported; kept open between runs by a follow
// mode, which waits on the journal between them.
class JournalImport {
public:
    JournalImport(const ImportOptions& options, const ImportHooks& hooks);
    ~JournalImport();
    JournalImport(const JournalImport&) = delete;
    JournalImport& operator=(const JournalImport&) = delete;

    // Reads every kernel entry after the log's mark and stores the firewall
    // entries among them into the open database (Db()).
    ImportResult run();
    // After run(): waits up to `timeout` for the journal to change.
    bool wait(std::chrono::milliseconds timeout);
    // For an event loop: readable when the journal changed (then process()),
    // or -1 when the journal is not open.
    int changeDescriptor();
    void process();

private:
    struct Run;
    class Reading;
    ImportOptions m_options;
    ImportHooks m_hooks;
    // The thread that alone uses the journal, from its opening to its end.
    std::unique_ptr<Reading> m_reading;
    bool m_open = false;
};

ImportResult RunJournalImport(const ImportOptions& options, const ImportHooks& hooks = {});

} // namespace kestrel
