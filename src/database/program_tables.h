#pragma once

// The tables the program writes with its own statements, beside the ones
// log_schema.h defines field for field: the marks of how far each log was
// read and the cached abuse contacts. Their owners (import, address) make
// them from these definitions, and the repair knows them from here, so a
// file whose list of tables is damaged gets them back with their rows
// instead of losing them (lost marks make the next import read every file
// of a log from its start again).
//
// Names begin with '_' where no log table can take them (a log's name
// begins with a letter).

#include "platform/schema.h"

#include <QStringList>

namespace kestrel {

// How far each file of a log's rotation set was read (import/source_marks.h).
TableDef SourceMarksTableDef();
// How far the problem lines of a log are in its problem file
// (import/problem_entries.h).
TableDef ProblemMarksTableDef();
// Where in the systemd journal a log's import goes on (import/journal_import.h).
TableDef JournalMarksTableDef();
// The abuse contacts found for addresses (address/abuse_contact.h).
TableDef AbuseContactsTableDef();

// A repair that could not save every mark of how far the logs were read by
// position leaves each log a mark of no bytes that reads up to -1: it
// matches no file, and tells the import that the marks are not whole, so
// that until it has written fresh ones it goes by the date of the newest
// entry stored (an entry of that last second may be passed over; none is
// stored twice, as it would be if every file were read from its start).
inline constexpr qint64 kSourceMarksLostReadUpTo = -1;
// Leaves that mark for each of `logs`. Throws DbError.
void NoteSourceMarksLost(SqliteDb& db, const QStringList& logs);
// The same for a log read from the systemd journal: a place with no cursor
// at the time -1, left only where the log has no place kept; its next
// import goes on after the newest entry's time instead of from the
// journal's oldest entry. Throws DbError.
inline constexpr qint64 kJournalMarkLostRealtime = -1;
void NoteJournalMarksLost(SqliteDb& db, const QStringList& logs);
// The same for how far a log's problem lines are in its problem file: a
// mark of no file whose problem file length is -1, left only where the log
// has no mark kept. Its next import compares the problem lines it sets
// aside with the problem file from its start instead of appending them all
// again. Throws DbError.
inline constexpr qint64 kProblemMarkLostErrLength = -1;
void NoteProblemMarksLost(SqliteDb& db, const QStringList& logs);

// All four, for the repair.
std::vector<TableDef> ProgramOwnTables();

// Makes `table` (one of the above) when the file lacks it, inside the
// caller's transaction when there is one. Throws DbError.
void EnsureProgramTable(SqliteDb& db, const TableDef& table);

} // namespace kestrel
