#include "database/program_tables.h"

#include "platform/sqlite_db.h"

namespace kestrel {

namespace {

// A field as the repair reads a row's shape: its name and the kind of
// value it holds (text, or a whole number).
FieldDef ownTableField(const char* name, FieldType type)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    return f;
}

constexpr FieldType kOwnText = FieldType::Memo;
constexpr FieldType kOwnNumber = FieldType::Long;

TableDef ownTable(const char* name, std::vector<FieldDef> fields, const char* columns)
{
    TableDef t;
    t.name = QString::fromLatin1(name);
    t.fields = std::move(fields);
    // IF NOT EXISTS lets the statement run again on any file, but a table already there keeps its
    // old columns: a field added to a definition does not reach it this way.
    t.sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(t.name, QString::fromLatin1(columns));
    return t;
}

} // namespace

// The key is a separate ID because one log has a row for each of its files, so LogName may repeat.
// NOCASE makes "Web" and "web" the same log in comparisons.
TableDef SourceMarksTableDef()
{
    return ownTable("_SourceMarks",
                 {ownTableField("ID", kOwnNumber), ownTableField("LogName", kOwnText), ownTableField("HeadBytes", kOwnNumber),
                  ownTableField("HeadHash", kOwnText), ownTableField("ReadUpTo", kOwnNumber), ownTableField("FileSize", kOwnNumber),
                  ownTableField("FileTime", kOwnNumber), ownTableField("Path", kOwnText)},
                 "ID INTEGER PRIMARY KEY, LogName TEXT COLLATE NOCASE, HeadBytes INTEGER, HeadHash TEXT, ReadUpTo INTEGER, "
                 "FileSize INTEGER, FileTime INTEGER, Path TEXT");
}

// With LogName as the key there is one row for a log, whatever its case. The INSERT OR IGNORE in
// NoteProblemMarksLost relies on this.
TableDef ProblemMarksTableDef()
{
    return ownTable("_ProblemMarks",
                 {ownTableField("LogName", kOwnText), ownTableField("LogFile", kOwnText), ownTableField("ReadUpTo", kOwnNumber),
                  ownTableField("HeadBytes", kOwnNumber), ownTableField("HeadHash", kOwnText), ownTableField("ErrLength", kOwnNumber)},
                 "LogName TEXT PRIMARY KEY COLLATE NOCASE, LogFile TEXT, ReadUpTo INTEGER, HeadBytes INTEGER, HeadHash TEXT, "
                 "ErrLength INTEGER");
}

TableDef JournalMarksTableDef()
{
    return ownTable("_JournalMarks",
                 {ownTableField("LogName", kOwnText), ownTableField("Location", kOwnText), ownTableField("Cursor", kOwnText),
                  ownTableField("Realtime", kOwnNumber), ownTableField("ErrLength", kOwnNumber)},
                 "LogName TEXT PRIMARY KEY COLLATE NOCASE, Location TEXT, Cursor TEXT, Realtime INTEGER, ErrLength INTEGER");
}

TableDef AbuseContactsTableDef()
{
    return ownTable("AbuseContacts",
                 {ownTableField("Address", kOwnText), ownTableField("Fetched", kOwnText), ownTableField("Found", kOwnNumber),
                  ownTableField("Email", kOwnText), ownTableField("NetName", kOwnText), ownTableField("Handle", kOwnText)},
                 "Address TEXT PRIMARY KEY COLLATE NOCASE, Fetched TEXT NOT NULL, Found INTEGER NOT NULL, Email TEXT, "
                 "NetName TEXT, Handle TEXT");
}

// A new table of this kind must be added here too, or the repair is not told of it.
std::vector<TableDef> ProgramOwnTables()
{
    return {SourceMarksTableDef(), ProblemMarksTableDef(), JournalMarksTableDef(), AbuseContactsTableDef()};
}

void EnsureProgramTable(SqliteDb& db, const TableDef& table)
{
    db.exec(table.sql);
}

namespace {

// Leaves each log a mark row that matches no file: `insert` takes the log's
// name and `lostValue`, the field value that tells the import the mark was
// lost. In one transaction, the table made first if the repair left it out.
void NoteMarksLost(SqliteDb& db, const TableDef& table, const char* insert, qint64 lostValue, const QStringList& logs)
{
    Transaction transaction(db);
    // Must come before prepare, since SQLite looks up the table when it compiles the INSERT.
    // Creating a table is transactional in SQLite, so it is kept or dropped together with the
    // rows.
    EnsureProgramTable(db, table);
    Statement note = db.prepare(QLatin1String(insert));
    for (const QString& log : logs) {
        // Each INSERT passed in must have exactly two placeholders, the log's name first and the
        // lost value second, whichever column that value belongs to.
        note.bind(1, log);
        note.bind(2, lostValue);
        note.run();
    }
    // Lets go of the statement before the commit instead of at the end of the function.
    note = Statement();
    transaction.commit();
}

} // namespace

// A plain INSERT, as no unique key covers LogName: the row is added beside any marks that were
// saved. For "Web" it holds 0 head bytes, ReadUpTo -1 and FileSize -1, a size no file has.
void NoteSourceMarksLost(SqliteDb& db, const QStringList& logs)
{
    NoteMarksLost(db, SourceMarksTableDef(),
                  "INSERT INTO _SourceMarks (LogName, HeadBytes, HeadHash, ReadUpTo, FileSize, FileTime, Path) "
                  "VALUES (?, 0, '', ?, -1, 0, '')",
                  kSourceMarksLostReadUpTo, logs);
}

// A log whose row survived keeps it, because the key on LogName makes OR IGNORE skip the insert.
// The -1 goes into Realtime here.
void NoteJournalMarksLost(SqliteDb& db, const QStringList& logs)
{
    NoteMarksLost(db, JournalMarksTableDef(),
                  "INSERT OR IGNORE INTO _JournalMarks (LogName, Location, Cursor, Realtime, ErrLength) "
                  "VALUES (?, '', '', ?, 0)",
                  kJournalMarkLostRealtime, logs);
}

// The lost value goes into ErrLength, while ReadUpTo is 0, unlike in the source marks, where
// ReadUpTo carries the -1.
void NoteProblemMarksLost(SqliteDb& db, const QStringList& logs)
{
    NoteMarksLost(db, ProblemMarksTableDef(),
                  "INSERT OR IGNORE INTO _ProblemMarks (LogName, LogFile, ReadUpTo, HeadBytes, HeadHash, ErrLength) "
                  "VALUES (?, '', 0, 0, '', ?)",
                  kProblemMarkLostErrLength, logs);
}

} // namespace kestrel
