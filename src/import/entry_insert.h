#pragma once

#include "import/log_format.h"
#include "platform/sqlite_db.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace kestrel {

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

private:
    SqliteDb* m_db = nullptr;
    Statement m_insert;
    bool m_ruleFields = false;   // the table has Rule and Detail
    enum TextField { TypeText, SourceText, DestinationText, TransportText, ZoneText, RuleText, DetailText, TextFieldCount };
    std::array<QByteArray, TextFieldCount> m_utf8;
};

} // namespace kestrel
