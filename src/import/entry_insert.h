#pragma once

#include "database/address_key.h"
#include "import/log_format.h"
#include "platform/sqlite_db.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace kestrel {

// An entry in the form its row is bound in: texts as UTF-8, the date and
// time as the table writes them, the address keys worked out. encode()
// needs no database, so the import does it on the thread that reads the
// log. The texts go one after the other into an arena the caller keeps
// (and clears) for many entries: the thread that stores them then reads
// one run of bytes, not seven small blocks per row, and nothing is
// allocated per row.
struct EncodedEntry {
    enum TextField { TypeText, SourceText, DestinationText, TransportText, ZoneText, RuleText, DetailText, TextFieldCount };
    struct Span {
        std::size_t at = 0;      // into the arena
        int size = 0;
    };
    std::array<Span, TextFieldCount> text;
    char date[11] = {};
    char time[9] = {};
    std::optional<qint32> sourcePort;
    std::optional<qint32> destPort;
    AddressKey sourceKey;
    AddressKey destKey;

    void encode(const LogEntry& entry, std::vector<char>& arena);
};

// The one INSERT of an entry into a log table, prepared once and bound in
// place for every row (no allocation per row for the plain ASCII fields
// logs nearly always hold). Every import path stores through it, so a
// file, a rotation set and the journal give the same rows.
class EntryInsert {
public:
    EntryInsert() = default;
    // Throws DbError when the table cannot take entries.
    EntryInsert(SqliteDb& db, const QString& table);
    // Stores `entry`. False when the engine refuses this one row inside a
    // transaction (the caller sets it aside); throws for any other failure.
    bool insert(const LogEntry& entry);
    // `arena`: the one the entry was encoded into, unchanged since.
    bool insert(const EncodedEntry& entry, const char* arena);

    // Rows stored a group at a time: one statement of kGroupRows rows costs
    // the engine its per-statement work (the AUTOINCREMENT counter read and
    // written back, the statement's start and end, the reset) once for all
    // of them, about a fifth of an import's inserting time. The caller
    // queues rows (copied: the arena may change after) and flushes when the
    // group is full, or whenever it must know which rows are in. A group
    // whose dates are not in order goes in row by row (see flush()).
    static constexpr int kGroupRows = 16;
    // True when the group is full: flush() is then due.
    bool queue(const EncodedEntry& entry, const char* arena);
    int queued() const { return m_queued; }
    // Stores the queued rows in their order and tells `done` of each (its
    // place in the queue; false: the engine refused this one row inside a
    // transaction, which the caller sets aside). Throws for any other
    // failure: rows not yet told of are then not stored. The queue is empty
    // afterwards either way.
    void flush(const std::function<void(int index, bool stored)>& done);
    // Forgets the queued rows (their transaction is gone).
    void drop() { m_queued = 0; }

private:
    void bindRow(Statement& statement, int first, const EncodedEntry& entry, const char* arena);

    SqliteDb* m_db = nullptr;
    Statement m_insert;
    Statement m_groupInsert;
    bool m_ruleFields = false;   // the table has Rule and Detail
    EncodedEntry m_encoded;
    std::vector<char> m_arena;
    std::array<EncodedEntry, kGroupRows> m_group;
    std::vector<char> m_groupArena;
    int m_queued = 0;
};

} // namespace kestrel
