// The dynaset behaviour the program's routines rely on.
#include "platform/recordset.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kestrel {
namespace {

// A log table, the port table and the address cache, cut down to the fields
// these tests need, with a few rows.
class RecordsetTest : public ::testing::Test {
protected:
    // Each test gets its own new database file, so a test may add or change rows without
    // disturbing the next. A fatal assertion here keeps the test body from running against a
    // database that was not made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("r.kdb")), true);
        // No insert names an ID, so the rows are numbered in the order written: the Kestrel
        // entries are 1 to 4, and the tests expect those numbers. Entry 3 has no port and entry 4
        // has port 7, which Ports lacks, so both stay unmatched in the joins. Settings is left
        // empty on purpose: tests below need a table without rows.
        m_db.executeAtomic(QStringLiteral(R"(
            CREATE TABLE Kestrel (ID INTEGER PRIMARY KEY AUTOINCREMENT, Type TEXT COLLATE NOCASE,
                Date DATETIME NOT NULL, Time DATETIME, Source TEXT COLLATE NOCASE, DestPort INTEGER,
                SourceDouble REAL DEFAULT 0);
            CREATE TABLE Ports (ID INTEGER PRIMARY KEY AUTOINCREMENT, Port INTEGER, Type TEXT COLLATE NOCASE,
                Notes LONGTEXT COLLATE NOCASE, Colour INTEGER NOT NULL);
            CREATE TABLE IPLookup (ID INTEGER PRIMARY KEY AUTOINCREMENT, IPAddress TEXT COLLATE NOCASE NOT NULL,
                DomainName TEXT COLLATE NOCASE, Tagged BOOLEAN DEFAULT 0);
            CREATE TABLE Settings (ID INTEGER PRIMARY KEY AUTOINCREMENT, LogName TEXT, LogDesc TEXT,
                FirstNew DATETIME DEFAULT '1980-01-01 00:00:00', UpdateInterval INTEGER DEFAULT 5);
            INSERT INTO Kestrel (Type, Date, Time, Source, DestPort, SourceDouble) VALUES
                ('FWIN', '2002-01-30', '23:59:59', '10.0.0.1', 80, 167772161),
                ('FWIN', '2002-01-31', '00:00:01', '10.0.0.2', 135, 167772162),
                ('PE', '2002-01-31', '12:00:00', 'C:\prog.exe', NULL, 0),
                ('FWOUT', '2002-02-01', '08:30:00', '192.168.0.1', 7, 3232235521);
            INSERT INTO Ports (Port, Type, Notes, Colour) VALUES (80, 'HTTP', 'Web server port; worms probe it.', 2),
                (135, 'DCE', NULL, 2);
            INSERT INTO IPLookup (IPAddress, DomainName, Tagged) VALUES ('10.0.0.1', 'one.example', 1);
        )"));
    }

    // Members are destroyed in reverse order, so the database object goes before the directory
    // that holds its file is removed. Keep this order.
    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(RecordsetTest, NavigatesLikeADynaset)
{
    // By date and time the entries come out as 1, 2, 3, 4, so position n holds ID n + 1 in this
    // test.
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel ORDER BY Date, Time"));
    EXPECT_FALSE(rs.eof());
    EXPECT_FALSE(rs.bof());
    EXPECT_EQ(rs.absolutePosition(), 0);
    rs.moveLast();
    EXPECT_EQ(rs.recordCount(), 4);
    EXPECT_EQ(rs.field(QStringLiteral("Type")), QVariant(QStringLiteral("FWOUT")));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), -1);
    // Past the end there is no current row, and reading a field throws instead of giving a null
    // value, which could be mistaken for a stored NULL.
    EXPECT_THROW(rs.field(0), DbError);
    rs.moveNext(); // stays at EOF
    EXPECT_TRUE(rs.eof());
    // One step back from the end lands on the last row, position 3 of 0 to 3, even after moveNext
    // was called twice there.
    rs.movePrevious();
    EXPECT_EQ(rs.absolutePosition(), 3);
    rs.moveFirst();
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    // Positions count from zero and may be set from before the first row. Position 2 is the third
    // row; 4 equals the row count and is already out of range.
    rs.setAbsolutePosition(2);
    EXPECT_EQ(rs.field(QStringLiteral("ID")), QVariant(qlonglong(3)));
    EXPECT_THROW(rs.setAbsolutePosition(4), DbError);

    int seen = 0;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        ++seen;
    EXPECT_EQ(seen, 4);
}

TEST_F(RecordsetTest, EmptyResultHasNoCurrentRow)
{
    // The earliest entry is of 30 January 2002, so a date in 1999 matches nothing. With no rows,
    // eof and bof hold at the same time.
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel WHERE Date = #01 01 99#"));
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.bof());
    EXPECT_EQ(rs.recordCount(), 0);
    for (auto move : {&Recordset::moveFirst, &Recordset::moveLast}) {
        try {
            (rs.*move)();
            // ADD_FAILURE lets the loop go on to the second move; FAIL would leave the test at
            // once.
            ADD_FAILURE() << "moved on an empty recordset";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), ErrNoCurrentRow);
        }
    }
    EXPECT_EQ(rs.fieldCount(), 7); // the fields are known all the same
}

TEST_F(RecordsetTest, ValuesComeBackAsTheProgramExpects)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel ORDER BY ID"));
    // Date and Time are both declared DATETIME, yet one comes back as a QDate and the other as a
    // QTime; FirstNew below, with both parts stored, gives a QDateTime. The declared type alone
    // therefore does not settle the result.
    EXPECT_EQ(rs.field(QStringLiteral("Date")), QVariant(QDate(2002, 1, 30)));
    // The lower-case name finds the column Time: field names match without regard to case.
    EXPECT_EQ(rs.field(QStringLiteral("time")), QVariant(QTime(23, 59, 59)));
    EXPECT_EQ(rs.field(QStringLiteral("DestPort")), QVariant(qlonglong(80)));
    // QVariant compares numbers of different types by value, so a whole number read as an integer
    // would pass the next check. The type needs a check of its own.
    EXPECT_EQ(rs.field(QStringLiteral("SourceDouble")).typeId(), QMetaType::Double);
    EXPECT_EQ(rs.field(QStringLiteral("SourceDouble")).toDouble(), 167772161.0);
    rs.setAbsolutePosition(2);
    EXPECT_TRUE(rs.field(QStringLiteral("DestPort")).isNull());
    EXPECT_EQ(rs.field(QStringLiteral("Source")), QVariant(QStringLiteral("C:\\prog.exe")));
    rs.moveLast();
    // This value is above the signed 32-bit limit of 2147483647, so it would show a conversion
    // through int.
    EXPECT_EQ(rs.field(6).toDouble(), 3232235521.0);

    // Only LogName is set, so the date and the interval read below must come from the column
    // defaults in the table. The moveFirst is needed because adding to an empty recordset leaves
    // it at the end.
    Recordset settings(m_db, QStringLiteral("SELECT * FROM Settings"));
    settings.addNew();
    settings.setField(QStringLiteral("LogName"), QStringLiteral("Kestrel"));
    settings.update();
    settings.moveFirst();
    EXPECT_EQ(settings.field(QStringLiteral("FirstNew")), QVariant(QDateTime(QDate(1980, 1, 1), QTime(0, 0))));
    EXPECT_EQ(settings.field(QStringLiteral("UpdateInterval")), QVariant(qlonglong(5)));

    // The stored value is 1 and the query says True, so the two must compare as equal; the field
    // then comes back as a bool, not as the number.
    Recordset tags(m_db, QStringLiteral("SELECT * FROM IPLookup WHERE Tagged=True"));
    ASSERT_EQ(tags.recordCount(), 1);
    EXPECT_EQ(tags.field(QStringLiteral("Tagged")), QVariant(true));
}

TEST_F(RecordsetTest, UnknownFieldIsReported)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel"));
    // Asking for an index is the quiet way to test for a field, with -1 for none; reading by an
    // unknown name or an index out of range throws.
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("Nope")), -1);
    try {
        rs.field(QStringLiteral("Nope"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), ErrFieldNotFound);
    }
    EXPECT_THROW(rs.field(99), DbError);
}

// Over the listing's joins, Jet names the fields that occur twice by their
// table; the others keep their plain name and also answer to the long one.
TEST_F(RecordsetTest, JoinedFieldsCarryTheirTableWhenNamesRepeat)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM (Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) "
                                      "LEFT JOIN IPLookup ON Kestrel.Source = IPLookup.IPAddress ORDER BY Kestrel.ID"));
    // ID occurs in all three tables and Type in two, so both carry the table name; Date occurs
    // once and stays plain.
    EXPECT_EQ(rs.fieldName(0), QStringLiteral("Kestrel.ID"));
    EXPECT_EQ(rs.fieldName(1), QStringLiteral("Kestrel.Type"));
    EXPECT_EQ(rs.fieldName(2), QStringLiteral("Date"));
    EXPECT_EQ(rs.field(QStringLiteral("Kestrel.Type")), QVariant(QStringLiteral("FWIN")));
    EXPECT_EQ(rs.field(QStringLiteral("ports.type")), QVariant(QStringLiteral("HTTP")));
    EXPECT_EQ(rs.field(QStringLiteral("Colour")), QVariant(qlonglong(2)));
    EXPECT_EQ(rs.field(QStringLiteral("IPLookup.DomainName")), QVariant(QStringLiteral("one.example")));
    EXPECT_EQ(rs.field(QStringLiteral("DomainName")), QVariant(QStringLiteral("one.example")));
    EXPECT_EQ(rs.fieldIndex(QStringLiteral("Type")), -1); // ambiguous, as in Jet
    // A row of the join belongs to no single table, so the table name is empty and edit throws.
    EXPECT_FALSE(rs.updatable());
    EXPECT_TRUE(rs.tableName().isEmpty());
    EXPECT_THROW(rs.edit(), DbError);
    rs.moveNext();
    // The second entry shows two sources of null: its address has no row in IPLookup, so the join
    // supplies the null, while its port 135 does have a row in Ports whose Notes is stored as
    // NULL.
    EXPECT_TRUE(rs.field(QStringLiteral("IPLookup.DomainName")).isNull());
    EXPECT_TRUE(rs.field(QStringLiteral("Notes")).isNull());
    rs.moveNext();
    EXPECT_TRUE(rs.field(QStringLiteral("Ports.Type")).isNull()); // no port: outer join keeps the entry
}

TEST_F(RecordsetTest, AggregatesAreReadOnly)
{
    Recordset rs(m_db, QStringLiteral("SELECT Date, Count(*) AS Hits FROM Kestrel GROUP BY Date ORDER BY Count(*) DESC, Date DESC"));
    // Two entries fall on 31 January and one on each of the other days, so the highest count puts
    // this day first. The grouped date is still converted to a QDate.
    EXPECT_EQ(rs.field(QStringLiteral("Date")), QVariant(QDate(2002, 1, 31)));
    EXPECT_EQ(rs.field(QStringLiteral("Hits")), QVariant(qlonglong(2)));
    EXPECT_FALSE(rs.updatable());
    // The refusal comes from addNew itself, before a value has been set.
    try {
        rs.addNew();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), ErrNotUpdatable);
    }
}

TEST_F(RecordsetTest, AddNewAppendsAndKeepsThePosition)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel ORDER BY ID"));
    // The position is set to a row that is neither first nor last, so a move caused by the update
    // would show in the check after it.
    rs.setAbsolutePosition(1);
    rs.addNew();
    rs.setField(QStringLiteral("Type"), QStringLiteral("LOCK"));
    rs.setField(QStringLiteral("Date"), QDate(2003, 5, 6));
    rs.setField(QStringLiteral("Time"), QTime(1, 2, 3));
    EXPECT_EQ(rs.field(QStringLiteral("Type")), QVariant(QStringLiteral("LOCK"))); // the buffer while adding
    rs.update();
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(rs.recordCount(), 5);
    rs.moveLast();
    EXPECT_EQ(rs.field(QStringLiteral("ID")), QVariant(qlonglong(5)));
    EXPECT_EQ(rs.field(QStringLiteral("Date")), QVariant(QDate(2003, 5, 6)));
    EXPECT_EQ(rs.field(QStringLiteral("SourceDouble")), QVariant(0.0)); // the table's default

    // This reads the table without the recordset, to check the text that was stored: a QDate is
    // written without a time and a QTime without a date.
    Statement st = m_db.prepare(QStringLiteral("SELECT Type, Date, Time FROM Kestrel WHERE ID = 5"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), QStringLiteral("LOCK"));
    EXPECT_EQ(st.columnText(1), QStringLiteral("2003-05-06"));
    EXPECT_EQ(st.columnText(2), QStringLiteral("01:02:03"));
}

TEST_F(RecordsetTest, AddNewOnAnEmptyRecordsetLeavesItAtTheEnd)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Settings"));
    // There is no position to keep here, so after the update the count is 1 but the recordset is
    // still at its end until it is moved.
    rs.addNew();
    rs.setField(QStringLiteral("LogDesc"), QStringLiteral("Default Log"));
    rs.update();
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_TRUE(rs.eof());
    rs.moveFirst();
    EXPECT_EQ(rs.field(QStringLiteral("LogDesc")), QVariant(QStringLiteral("Default Log")));
}

TEST_F(RecordsetTest, EditWritesByKeyAndRereadsTheRow)
{
    // The order is descending, so the current row is ID 2 and the next is ID 1. The direct query
    // below looks for the change under ID 2.
    Recordset rs(m_db, QStringLiteral("SELECT Source, SourceDouble, ID FROM Kestrel WHERE Type = 'fwin' ORDER BY ID DESC"));
    ASSERT_TRUE(rs.updatable());
    EXPECT_EQ(rs.tableName(), QStringLiteral("Kestrel"));
    EXPECT_EQ(rs.recordCount(), 2); // text compares without regard to case
    rs.edit();
    rs.setField(1, 42);
    // The apostrophe would end an SQL string early if the value were put into the statement
    // unescaped; it has to arrive as written.
    rs.setField(QStringLiteral("Source"), QStringLiteral("O'Neil"));
    rs.update();
    EXPECT_EQ(rs.field(1), QVariant(42.0)); // REAL affinity, as stored
    EXPECT_EQ(rs.field(0), QVariant(QStringLiteral("O'Neil")));
    Statement st = m_db.prepare(QStringLiteral("SELECT Source, SourceDouble FROM Kestrel WHERE ID = 2"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), QStringLiteral("O'Neil"));
    EXPECT_EQ(st.columnDouble(1), 42.0);
    // Other rows untouched.
    rs.moveNext();
    EXPECT_EQ(rs.field(0), QVariant(QStringLiteral("10.0.0.1")));
}

TEST_F(RecordsetTest, EditRulesAndFailures)
{
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel ORDER BY ID"));
    try {
        rs.update();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), ErrUpdateWithoutEdit);
    }
    EXPECT_THROW(rs.setField(QStringLiteral("Type"), QStringLiteral("x")), DbError);
    rs.edit();
    // The refused field does not end the edit: the next setField works without another call of
    // edit.
    EXPECT_THROW(rs.setField(QStringLiteral("ID"), 99), DbError); // numbered by the engine

    // A refusal of the engine reaches the caller with its code; the edit
    // stays open until cancelled, and nothing was written.
    rs.setField(QStringLiteral("Date"), QVariant());
    try {
        rs.update();
        FAIL();
    } catch (const DbError& e) {
        // This is SQLite's primary result code. Passing on the extended code, which tells the
        // kinds of constraint apart, would change the number callers see.
        EXPECT_EQ(e.number(), SQLITE_CONSTRAINT);
        EXPECT_TRUE(e.description().contains(QStringLiteral("NOT NULL")));
    }
    rs.cancelUpdate();
    EXPECT_EQ(rs.field(QStringLiteral("Date")), QVariant(QDate(2002, 1, 30)));
    // Cancelling closes the edit, so another update is refused as it was at the start.
    EXPECT_THROW(rs.update(), DbError);

    // Moving drops an unsaved edit.
    rs.edit();
    rs.setField(QStringLiteral("Type"), QStringLiteral("LOCK"));
    rs.moveNext();
    rs.movePrevious();
    EXPECT_EQ(rs.field(QStringLiteral("Type")), QVariant(QStringLiteral("FWIN")));
}

TEST_F(RecordsetTest, FindFirstSearchesInRecordsetOrder)
{
    // The order here is ID 4, 3, 2, 1. Entries 1 and 2 are both FWIN, and the search must follow
    // this order and not that of the table, so it stops at 2.
    Recordset rs(m_db, QStringLiteral("SELECT * FROM Kestrel ORDER BY Date DESC, Time DESC"));
    rs.findFirst(QStringLiteral("Type = 'fwin'"));
    EXPECT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field(QStringLiteral("ID")), QVariant(qlonglong(2))); // the later FWIN comes first here
    // The criterion is in Jet's form, with a date between number signs, a two-digit year and * as
    // the wildcard. Only entry 1 is as old as 30 January 2002.
    rs.findFirst(QStringLiteral("Date <= #01/30/02# AND Source LIKE '10.*'"));
    EXPECT_FALSE(rs.noMatch());
    EXPECT_EQ(rs.field(QStringLiteral("ID")), QVariant(qlonglong(1)));

    // The doubled quote stands for one quote inside the string, so the whole text up to the last
    // quote is a single value to compare with, and no row has it.
    rs.findFirst(QStringLiteral("Source = 'x''; DROP TABLE Kestrel; --'"));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(rs.field(QStringLiteral("ID")), QVariant(qlonglong(1))); // position unchanged

    // A row added through the recordset is found too.
    rs.addNew();
    rs.setField(QStringLiteral("Date"), QDate(2004, 1, 1));
    rs.setField(QStringLiteral("Source"), QStringLiteral("9.9.9.9"));
    rs.update();
    rs.findFirst(QStringLiteral("Source = '9.9.9.9'"));
    EXPECT_FALSE(rs.noMatch());
    // By date the new row would sort first, at position 0. Position 4 shows that added rows go to
    // the end of the recordset whatever its order.
    EXPECT_EQ(rs.absolutePosition(), 4);

    // A date that cannot exist is an error, not a search without a match.
    EXPECT_THROW(rs.findFirst(QStringLiteral("Date = #99/99/99#")), DbError);
}

// The activity graph looks up each day in its grouped result; other tools
// search over joins by the names Jet gives there.
TEST_F(RecordsetTest, FindFirstWorksOnAggregatesAndJoins)
{
    Recordset days(m_db, QStringLiteral("SELECT Date, Count(*) AS Hits FROM Kestrel GROUP BY Date ORDER BY Date"));
    // The groups are 30 January, 31 January and 1 February, so the match is at position 1. The
    // failed search after it leaves the position there.
    days.findFirst(QStringLiteral("Date = #01/31/2002#"));
    ASSERT_FALSE(days.noMatch());
    EXPECT_EQ(days.absolutePosition(), 1);
    EXPECT_EQ(days.field(QStringLiteral("Hits")), QVariant(qlonglong(2)));
    days.findFirst(QStringLiteral("Date = #02 02 02#"));
    EXPECT_TRUE(days.noMatch());
    EXPECT_EQ(days.absolutePosition(), 1);

    Recordset joined(m_db, QStringLiteral("SELECT * FROM Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port "
                                          "ORDER BY Kestrel.ID DESC"));
    // Type needs its table's name because both tables have one; Port occurs once and can stand
    // alone.
    joined.findFirst(QStringLiteral("Ports.Type = 'dce' AND Kestrel.Type = 'FWIN' AND Port = 135"));
    ASSERT_FALSE(joined.noMatch());
    EXPECT_EQ(joined.field(QStringLiteral("Kestrel.ID")), QVariant(qlonglong(2)));
    // Colour is declared NOT NULL in Ports, so a null here can only come from the outer join.
    // Entries 4 and 3 both qualify, and 4 comes first in descending order.
    joined.findFirst(QStringLiteral("Colour IS NULL"));
    EXPECT_EQ(joined.field(QStringLiteral("Kestrel.ID")), QVariant(qlonglong(4))); // first in this order
    joined.findFirst(QStringLiteral("[Ports].[Type] = 'HTTP'"));
    EXPECT_EQ(joined.field(QStringLiteral("Kestrel.ID")), QVariant(qlonglong(1)));
    joined.findFirst(QStringLiteral("Source = 'x''; DROP TABLE Kestrel; --'"));
    EXPECT_TRUE(joined.noMatch());
}

TEST_F(RecordsetTest, BadQueriesFailWithTheEnginesMessage)
{
    try {
        // The query fails while the recordset is being constructed, so callers must have the
        // constructor inside their try block.
        Recordset rs(m_db, QStringLiteral("SELECT * FROM Nowhere"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), SQLITE_ERROR);
        EXPECT_TRUE(e.description().contains(QStringLiteral("no such table")));
    }
    // A port criterion that is not a number (the report's text box).
    EXPECT_THROW(Recordset(m_db, QStringLiteral("SELECT * FROM Kestrel WHERE DestPort = abc")), DbError);
    // The string is never closed, so the engine cannot parse the statement.
    EXPECT_THROW(Recordset(m_db, QStringLiteral("SELECT * FROM Kestrel WHERE Source = 'open")), DbError);
}

TEST_F(RecordsetTest, LongRepeatedTextsAndWideValuesSurvivePacking)
{
    m_db.exec(QStringLiteral("CREATE TABLE W (ID INTEGER PRIMARY KEY, T TEXT, N INTEGER, R REAL, B BLOB)"));
    Statement insert = m_db.prepare(QStringLiteral("INSERT INTO W (T, N, R, B) VALUES (?, ?, ?, ?)"));
    // The text is longer than 255 characters and ends in one outside ASCII, so its length in UTF-8
    // bytes (302) differs from its length in characters (301).
    const QString longText = QString(300, u'x') + QStringLiteral("é");
    // The values sit at or just past the limits of 8, 16 and 32 bits: 32767 still fits in 16 bits,
    // -32769 does not. The last is 2^53 + 1, which a double cannot hold exactly, so a detour
    // through double would change it.
    const qint64 numbers[] = {0, -1, 127, -128, 32767, -32769, 2147483647, -2147483649LL, 9007199254740993LL};
    // Fractions, whole numbers and a negative one are mixed, with the values on either side of the
    // 32-bit unsigned limit and one far beyond any 64-bit integer.
    const double reals[] = {0.5, 0.0, 4294967295.0, 4294967296.0, -3.0, 1e300};
    Transaction transaction(m_db);
    for (int i = 0; i < 200; ++i) {
        // Every third row has the long text, 67 of the 200, and the others share seven host names,
        // so the same texts keep coming back between different ones.
        insert.bind(1, i % 3 == 0 ? longText : QStringLiteral("host-%1.example.com").arg(i % 7));
        insert.bind(2, numbers[i % 9]);
        insert.bind(3, reals[i % 6]);
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        insert.bindVariant(4, QByteArray("\0\1\2", 3));
        insert.run();
    }
    transaction.commit();
    Recordset rs(m_db, QStringLiteral("SELECT T, N, R, B FROM W ORDER BY ID"));
    ASSERT_EQ(rs.recordCount(), 200);
    // The recordset starts on its first row and advances together with i, so the formulas that
    // filled row i also give its expected values.
    for (int i = 0; i < 200; ++i, rs.moveNext()) {
        EXPECT_EQ(rs.field(0).toString(), i % 3 == 0 ? longText : QStringLiteral("host-%1.example.com").arg(i % 7));
        EXPECT_EQ(rs.field(1).toLongLong(), numbers[i % 9]);
        EXPECT_EQ(rs.field(2), QVariant(reals[i % 6]));
        EXPECT_EQ(rs.field(3).toByteArray(), QByteArray("\0\1\2", 3));
    }
}

} // namespace
} // namespace kestrel
