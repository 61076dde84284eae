#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace kestrel {

class SqliteDb;

// The field types of the program's tables and how each is stored in SQLite
// (declared type in brackets):
//  - Long, Integer -> INTEGER; an auto-increment Long that is the whole
//    primary key is INTEGER PRIMARY KEY AUTOINCREMENT, its constraint named
//    after the index (PK);
//  - Double -> REAL;
//  - Text(n) -> TEXT(n) with CHECK(length(f) <= n); Memo -> LONGTEXT (text
//    affinity, no limit). Both COLLATE NOCASE, because Jet compares and sorts
//    text without regard to case; the indexes on such fields carry the same
//    collation, so = and joins on them still use the index. A field without
//    zero-length refuses '' through CHECK(f <> '');
//  - Yes/No -> BOOLEAN (integer 0/1; read back as bool);
//  - Date/Time -> DATETIME holding ISO text: "YYYY-MM-DD", "HH:MM:SS" or
//    "YYYY-MM-DD HH:MM:SS" (Recordset reads them as QDate/QTime/QDateTime).
// A required field, and every field of a required (no-Null) index, is NOT
// NULL. Default texts map as Jet reads them: "1/1/1980" on a Date/Time field
// -> '1980-01-01 00:00:00' (Jet's date value at midnight), "Yes"/"True" -> 1,
// "No"/"False" -> 0, numbers as numbers, text as a quoted literal.
// Index names are global in an SQLite file while Jet's are per table (PK and
// IPIdx exist on several tables), so an index is stored as "<Table>_<Index>";
// ListIndexes gives the plain name back.
enum class FieldType { Long, Integer, Double, Text, Memo, DateTime, YesNo };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;              // Text(n): n
    bool autoIncrement = false;
    bool required = false;
    bool allowZeroLength = true;
    QString defaultValue;      // Jet default-value text ("0", "No", "1/1/1980"); empty for none
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool primary = false;
    bool unique = false;
    bool required = false;     // no-Null: a row whose indexed field is Null is refused
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    // A table the program writes with its own statement (the marks of how
    // far each log was read, cached answers): made by `sql` as it stands,
    // which must make it only when it is missing; `fields` give its shape.
    QString sql;
};

// Creates the table with its fields (in order) and indexes in one
// transaction. Throws DbError.
void CreateTable(SqliteDb& db, const TableDef& table);
// Appends a field at the end of an existing table. Throws DbError.
void AppendField(SqliteDb& db, const QString& table, const FieldDef& field);
// User tables of the file (no sqlite_ internals), in creation order.
QStringList ListTables(SqliteDb& db);
// Field names of a table in order; empty when there is no such table.
QStringList ListFields(SqliteDb& db, const QString& table);
// The table's rowid alias: its one INTEGER PRIMARY KEY column, which the
// engine reads as the rowid whatever a record stores there; -1 when none.
int RowidAliasColumn(SqliteDb& db, const QString& table);
// Indexes of a table under their plain names; the primary key comes first.
std::vector<IndexDef> ListIndexes(SqliteDb& db, const QString& table);
bool TableExists(SqliteDb& db, const QString& table);   // case-insensitive
bool FieldExists(SqliteDb& db, const QString& table, const QString& field); // case-insensitive

// A closed database file copied into a new, compact file. Throws DbError;
// `target` must not exist.
void CompactDatabase(const QString& source, const QString& target);

// What the repair saved of one table.
struct TableRepair {
    QString name;
    qint64 rowsSaved = 0;
    qint64 rowsLost = 0;        // rows known to be lost
    bool lossUncounted = false; // rows were lost, how many cannot be told
    bool rebuilt = false;       // its definition was unreadable and was made again from the program's own
    bool lost() const { return rowsLost > 0 || lossUncounted; }
};

struct RepairResult {
    bool wasIntact = false;     // integrity check passed, nothing to do
    int tablesRecovered = 0;
    qint64 rowsRecovered = 0;
    qint64 rowsLost = 0;        // rows known to be lost, over all tables
    bool rowsMayBeLost = false; // some table lost rows that could not be counted
    std::vector<TableRepair> tables; // in the order of the file's schema
    QString damagedCopy;        // where the damaged file was kept
    QString details;            // what the checks found
};
// What the program knows of its own file, so that a repair can make its
// tables again when the file's own definitions of them are unreadable, and
// tell their rows apart by their shape (a row's width and the kind of each
// value) when no readable tree leads to them.
struct RepairKnowledge {
    std::vector<TableDef> tables;                      // the fixed tables, every one needed
    // Tables a file holds only once some run has used them: made again, from
    // their definition, when their rows are found with no readable
    // definition; never missed when none are.
    std::vector<TableDef> optionalTables;
    std::function<TableDef(const QString&)> logTable;  // a log table of the given name
    QString primaryLog, primaryLogDescription;         // the log table every file holds
    // Where the log tables are listed: one row per table, its name and the
    // description the user knows it by.
    QString logList, logListName, logListDescription;
    // Log rows whose table cannot be told go into a log table of their own.
    QString recoveredLog, recoveredLogDescription;
    bool knows() const { return !tables.empty() && logTable; }
};

// Repairs a closed file in place: an integrity check, and when it fails (or
// the engine cannot read the file at all) every row on a readable page is
// read from the file's pages and written into a fresh file that replaces it.
// The damaged file is kept beside it (<path>.damaged) before it is replaced.
// With `knowledge`, every table it names is in the repaired file, made from
// the program's own definition where the file's is unreadable.
// Throws DbError when nothing can be read, when the file is empty, or when
// the file or its folder may not be written; the file is then left as it was.
RepairResult RepairDatabase(const QString& path, const RepairKnowledge& knowledge = {});

// The checks of a file's structure as its pages give it, without reading
// every row (see CheckDatabaseFileStructure), empty when nothing is wrong:
// the light one reads the header, the list of tables and each root page (a
// few pages, at every open); the quick one every interior page too (after
// a run that did not close the file).
QStringList LightCheckDatabaseFile(const QString& path);
QStringList QuickCheckDatabaseFile(const QString& path);
// The engine's check of every page of a closed or open file, without
// comparing indexes to their tables (PRAGMA quick_check): for a file whose
// read ended early. Empty when sound.
QStringList PageCheckDatabaseFile(const QString& path);
// The engine's full integrity check of a closed file. Empty when sound.
QStringList FullCheckDatabaseFile(const QString& path);

// Puts `from` in the place of `to` in one step: at every moment one of the
// two files is at `to`. Throws DbError.
void ReplaceFile(const QString& from, const QString& to);

// Whether a failure means the file itself is damaged (the engine's
// "malformed" and "not a database").
bool IsDamagedFileFailure(int errorNumber);

} // namespace kestrel
