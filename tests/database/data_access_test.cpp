/*
 * Runs the shared Db() object against real database files: creating, opening, upgrading and
 * querying them, and telling of failures. Each test has its own TestHome and starts with
 * ShowDataAccessFailure installed, which turns a failure into a dialog recorded in Modal::asked().
 * A test that expects a dialog queues its button before the failing call and then reads the
 * record, while others require the record to stay empty. Tests that replace the handler look in
 * the diagnostic log or in their own list instead. Schema operations and the raw connection throw
 * DbError and do not go through the handler.
 */
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/progress.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_schema.h"
#include "import/db_settings.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "support/sql_values.h"
#include "support/test_env.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Keeps the order of the definition, so comparing the result with ListFields checks the position
// of the fields as well as their presence.
QStringList namesOf(const TableDef& table)
{
    QStringList names;
    for (const FieldDef& f : table.fields)
        names << f.name;
    return names;
}

// A log that was never written also gives an empty array, so isEmpty() covers both cases. The file
// is not opened in text mode, which keeps the "\r\n" that the tests search for.
QByteArray diagnosticLog()
{
    QFile log(DiagnosticLogPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Failures are told as the window program tells them, unless a test says
// otherwise.
class DataAccessTest : public ::testing::Test {
protected:
    // The handler is held by Db(), which outlives a single test, and some tests replace it;
    // setting it here gives each test the same start.
    void SetUp() override { Db().setFailureHandler(ShowDataAccessFailure); }

    // Builds the file at App().DatabasePath, the path that the tests closing and reopening the
    // database use again.
    void createDatabase()
    {
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
    }

    // A member, so it is built before SetUp runs, and anew for each test.
    test::TestHome home;
};

TEST_F(DataAccessTest, NewFileHoldsTheFiveTablesAndTheDefaultLogRow)
{
    createDatabase();
    EXPECT_EQ(Db().Path(), App().DatabasePath);
    QStringList tables = ListTables(Db().connection());
    // Sorted because the order in which tables are listed is not what is being tested; the
    // expected list has to be kept in sorted order too.
    tables.sort();
    EXPECT_EQ(tables, (QStringList{"IPLookup", "IPLookup2", "Kestrel", "Ports", "Settings"}));

    // Field order is part of the format: port data is copied by position.
    const TableDef defs[] = {LogTableDef("Kestrel"), SettingsTableDef(), PortsTableDef(), IPLookupTableDef(),
                             IPLookup2TableDef()};
    for (const TableDef& def : defs)
        EXPECT_EQ(ListFields(Db().connection(), def.name), namesOf(def)) << def.name.toStdString();

    // The reads below need the default log's row, so the test stops here if there is not exactly
    // one.
    ASSERT_EQ(rowCount("Settings"), 1);
    EXPECT_EQ(GetDBSetting("Kestrel", "LogDesc", {}).toString(), "Default Log");
    EXPECT_EQ(GetDBSetting("Kestrel", "UpdateInterval", {}).toInt(), 5);
    // The fallback is -1, so a field that is missing or Null cannot pass for a stored 0.
    for (const char* zero : {"AutoImport", "AutoUpdate", "EmptyLog"})
        EXPECT_EQ(GetDBSetting("Kestrel", zero, -1).toInt(), 0) << zero;
    for (const char* date : {"FirstNew", "LastNew"})
        EXPECT_EQ(GetDBSetting("Kestrel", date, {}).toDate(), QDate(1980, 1, 1)) << date;
    // The fallback here is an invalid value, and getting it back shows that a new log has no
    // location stored.
    EXPECT_FALSE(GetDBSetting("Kestrel", "LogLoc", {}).isValid());

    EXPECT_GT(rowCount("Ports"), 0);
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_FALSE(MsgVisible());
}

TEST_F(DataAccessTest, CreateLogNeverBuildsOverAnExistingFile)
{
    // The content is no database on purpose: reading the same bytes back below proves that the
    // file was neither replaced nor written to.
    const QString path = home.writeFile("Kestrel.kdb", "precious");
    Modal::queueButton(MsgResult::Ok);
    Db().CreateLog(path);
    EXPECT_FALSE(Db().LogLoaded());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "precious");
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith("\r\nRoutine: CreateLog"));
    // The failing path has to leave no message showing, just like the successful one.
    EXPECT_FALSE(MsgVisible());
}

TEST_F(DataAccessTest, LookupsOfNamesIgnoreCaseAndNeverComplain)
{
    // Asked before any database is open: the lookups must answer false then, not fail or raise a
    // dialog.
    EXPECT_FALSE(Db().TableExists("Ports"));
    EXPECT_FALSE(Db().FieldExists("IPLookup", "Tagged"));
    createDatabase();

    EXPECT_TRUE(Db().FieldExists("IPLookup", "tagged"));
    EXPECT_TRUE(Db().FieldExists("Kestrel", "SOURCEDOUBLE"));
    // Tagged belongs to IPLookup alone, so the lookup must respect the table and not just find the
    // field somewhere in the file.
    EXPECT_FALSE(Db().FieldExists("IPLookup2", "Tagged"));
    EXPECT_TRUE(Db().TableExists("Settings"));
    EXPECT_FALSE(Db().TableExists("NoSuchTable"));
    // The quote in the name must not end the text it is compared with. Ports being found right
    // afterwards shows that the rest of the name was not run as a command.
    EXPECT_FALSE(Db().TableExists("Kestrel'; DROP TABLE Ports; --"));
    EXPECT_TRUE(Db().TableExists("Ports"));
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DataAccessTest, WithNothingOpenQueriesAndCommandsDoNothingQuietly)
{
    // Having nothing open is not treated as a failure: the caller gets a null recordset or false,
    // and no dialog appears.
    EXPECT_EQ(Db().ExecuteQuery("SELECT * FROM Ports"), nullptr);
    EXPECT_FALSE(Db().ExecuteCommand("DELETE * FROM Ports"));
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DataAccessTest, FailedQueryOrCommandIsReportedAndChangesNothing)
{
    createDatabase();
    // Counted before the failing calls, so that the comparison at the end can show that no row was
    // lost.
    const qint64 ports = rowCount("Ports");

    Modal::queueButton(MsgResult::Ok);
    EXPECT_EQ(Db().ExecuteQuery("SELECT * FROM NoSuchTable"), nullptr);
    // Every row would break the no-Null colour index; none may change.
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(Db().ExecuteCommand("UPDATE Ports SET Colour = Null"));

    // Both dialogs are recorded in the order of the calls, so index 0 belongs to the query and
    // index 1 to the command.
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[0].message.title, "An error has occured");
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith("\r\nRoutine: ExecuteQuery"));
    EXPECT_TRUE(Modal::asked()[1].message.text.endsWith("\r\nRoutine: ExecuteCommand"));
    // Looks for rows changed before the update failed; a command stopped halfway must be undone as
    // a whole. COUNT always gives one row, so a single step reaches it.
    Statement nulls = Db().connection().prepare("SELECT COUNT(*) FROM Ports WHERE Colour IS NULL");
    nulls.step();
    EXPECT_EQ(nulls.columnInt(0), 0);
    EXPECT_EQ(rowCount("Ports"), ports);

    const QByteArray text = diagnosticLog();
    EXPECT_TRUE(text.contains("ExecuteQuery"));
    EXPECT_TRUE(text.contains("ExecuteCommand"));
}

// The data layer itself never shows anything: without a handler a failure
// goes to the diagnostic log only, and the operation still gives none.
TEST_F(DataAccessTest, WithoutAHandlerFailuresAreOnlyLogged)
{
    createDatabase();
    // An empty handler removes the one that SetUp installed.
    Db().setFailureHandler({});
    EXPECT_EQ(Db().ExecuteQuery("SELECT * FROM NoSuchTable"), nullptr);
    EXPECT_FALSE(Db().ExecuteCommand("UPDATE Ports SET Colour = Null"));
    Db().OpenLog(home.file("absent.kdb"));
    EXPECT_TRUE(Modal::asked().empty());

    const QByteArray text = diagnosticLog();
    // The two spaces around the routine name are part of the log's format, and a failed query adds
    // the routine again on a line of its own.
    EXPECT_TRUE(text.contains("  ExecuteQuery  no such table: NoSuchTable\r\nRoutine: ExecuteQuery\r\n"));
    EXPECT_TRUE(text.contains("\r\nRoutine: ExecuteCommand\r\n"));
    EXPECT_TRUE(text.contains("  OpenLog  Database File not found\r\n"));
}

// What kestrel-cli and the window install: the handler hears every failure
// with its routine and text, and is then the only one that tells it.
TEST_F(DataAccessTest, InstalledHandlerHearsRoutineKindAndText)
{
    using Kind = DataAccessFailure::Kind;
    createDatabase();
    // Filled by the handler, so its size tells how many times a failure was told.
    std::vector<DataAccessFailure> heard;
    Db().setFailureHandler([&](const DataAccessFailure& f) { heard.push_back(f); });

    // Each row carries its own operation, because the calls differ in what they return; those
    // checks run inside the lambda.
    struct Case {
        const char* name;
        std::function<void()> run;
        Kind kind;
        const char* routine;
        const char* textStart;
    };
    // Failed SQL and CreateLog count as errors, while OpenLog's failures are notices. The
    // "existing file" row must stay last, since the check after the loop uses the failure it
    // leaves behind.
    const Case cases[] = {
        {"query", [] { EXPECT_EQ(Db().ExecuteQuery("SELECT * FROM NoSuchTable"), nullptr); }, Kind::Error,
         "ExecuteQuery", "no such table: NoSuchTable"},
        {"command", [] { EXPECT_FALSE(Db().ExecuteCommand("UPDATE Ports SET Colour = Null")); }, Kind::Error,
         "ExecuteCommand", ""},
        {"missing file", [&] { Db().OpenLog(home.file("absent.kdb")); }, Kind::Notice, "OpenLog",
         "Database File not found"},
        {"not a database", [&] { Db().OpenLog(home.writeFile("bad.kdb", QByteArray(4096, 'x'))); }, Kind::Notice,
         "OpenLog", "Error opening database file\r\n"},
        {"existing file", [&] { Db().CreateLog(home.writeFile("taken.kdb", "precious")); }, Kind::Error,
         "CreateLog", "The file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.run();
        // Exactly one report per failure is required, and the checks below index the list, so the
        // test stops here otherwise.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].kind, c.kind);
        EXPECT_EQ(heard[0].routine, c.routine);
        // Needed for the "command" row: its expected start is empty, which any text would match.
        EXPECT_FALSE(heard[0].text.isEmpty());
        EXPECT_TRUE(heard[0].text.startsWith(c.textStart)) << heard[0].text.toStdString();
    }
    // Still holds the failure of the last row, which is why CreateLog is the routine expected
    // here.
    EXPECT_EQ(FailureReport(heard[0]), heard[0].text + "\r\nRoutine: CreateLog");
    EXPECT_TRUE(Modal::asked().empty());
    // With a handler installed nothing is logged on the side; a handler that wants a log entry has
    // to see to it.
    EXPECT_TRUE(diagnosticLog().isEmpty());
}

TEST_F(DataAccessTest, CommandsAndQueriesSpeakTheJetDialect)
{
    createDatabase();
    // Dates stand between # signs here, the asterisk is the LIKE wildcard below, and DELETE takes
    // a "*". The row is stored with #05 01 2003# and found with #05/01/03#, so both spellings must
    // come to the same day and the year 03 must be read as 2003.
    EXPECT_TRUE(Db().ExecuteCommand(
        "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination) "
        "VALUES ('FWIN', #05 01 2003#, #10:00:00#, '1.2.3.4', '5.6.7.8')"));
    auto rs = Db().ExecuteQuery("SELECT * FROM Kestrel WHERE [Date] = #05/01/03# AND Source LIKE '1.2.*'");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->recordCount(), 1);
    // Lets go of the recordset before the rows it was reading are deleted.
    rs.reset();
    EXPECT_TRUE(Db().ExecuteCommand("DELETE * FROM Kestrel"));
    EXPECT_EQ(rowCount("Kestrel"), 0);
    EXPECT_TRUE(Modal::asked().empty());
}

// Covers a path with no file and a file that is no database. The 4096 "x" bytes lack the header an
// SQLite file starts with, so that file exists but cannot be opened as one.
TEST_F(DataAccessTest, OpenLogFailuresLeaveItClosed)
{
    struct Case {
        const char* name;
        QByteArray contents; // empty: no file at all
        const char* message;
    } cases[] = {
        {"missing", {}, "Database File not found"},
        {"garbage", QByteArray(4096, 'x'), "Error opening database file\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of dialogs grows from row to row; without clearing it the second row would
        // find two and fail the size check.
        Modal::clear();
        const QString path = c.contents.isEmpty() ? home.file("absent.kdb") : home.writeFile("bad.kdb", c.contents);
        Modal::queueButton(MsgResult::Ok);
        Db().OpenLog(path);
        EXPECT_FALSE(Db().LogLoaded());
        // The path has to be empty as well, so that nobody takes the file that failed to open for
        // the current one.
        EXPECT_TRUE(Db().Path().isEmpty());
        ASSERT_EQ(Modal::asked().size(), 1u);
        EXPECT_TRUE(Modal::asked()[0].message.text.startsWith(c.message));
        EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::None);
        EXPECT_TRUE(diagnosticLog().contains(QByteArray("  OpenLog  ") + c.message));
    }
}

TEST_F(DataAccessTest, OpeningAReadOnlyFileMakesItWritable)
{
    createDatabase();
    // Closed first, so that OpenLog below really opens the file again and meets the changed
    // permissions.
    Db().CloseLog();
    EXPECT_FALSE(Db().LogLoaded());
    EXPECT_TRUE(Db().Path().isEmpty());

    const QString path = App().DatabasePath;
    // Leaves the owner only the right to read, which OpenLog has to widen before the database can
    // be changed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    Db().OpenLog(path);
    ASSERT_TRUE(Db().LogLoaded());
    EXPECT_TRUE(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
    // An actual write is tried because the permission bit alone does not show that the connection
    // can write.
    EXPECT_TRUE(Db().ExecuteCommand("UPDATE Settings SET LogLoc = 'x'"));
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DataAccessTest, NewLogTableAddsTableAndItsSettingsRow)
{
    createDatabase();
    // The apostrophe in the description must reach the Settings row intact, and it would end an
    // SQL text if it were pasted in unquoted.
    Db().NewLogTable("abcdefgh", "Work's log");
    EXPECT_EQ(ListFields(Db().connection(), "abcdefgh"), namesOf(LogTableDef("abcdefgh")));
    EXPECT_EQ(GetDBSetting("abcdefgh", "LogDesc", {}).toString(), "Work's log");
    EXPECT_EQ(GetDBSetting("abcdefgh", "UpdateInterval", {}).toInt(), 5);

    // Table names are pasted into SQL everywhere; only plain names are taken.
    EXPECT_THROW(Db().NewLogTable("a b; DROP TABLE Ports", "x"), DbError);
    // The schema operations leave failures to their caller.
    EXPECT_THROW(Db().NewLogTable("abcdefgh", "again"), DbError);
    // Throws because createDatabase() already made the Settings table; start-up code must
    // therefore check or catch before adding it.
    EXPECT_THROW(Db().AddSettingsTable(), DbError);
    EXPECT_TRUE(Db().TableExists("Ports"));
    // One row for Kestrel and one for abcdefgh: the refused calls must not leave a settings row
    // behind.
    EXPECT_EQ(rowCount("Settings"), 2);
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DataAccessTest, NoNullIndexesRefuseRows)
{
    createDatabase();
    // Uses the connection directly, since ExecuteCommand would report the failure and return false
    // where this test expects the exception.
    SqliteDb& db = Db().connection();
    // Each insert fills a single column, leaving others Null that an index forbids. For Ports,
    // giving the port alone leaves Colour without a value.
    const char* refused[] = {
        "INSERT INTO Kestrel (Type) VALUES ('FWIN')",
        "INSERT INTO Ports (Port) VALUES (80)",
        "INSERT INTO IPLookup (DomainName) VALUES ('x')",
        "INSERT INTO IPLookup2 (DomainName) VALUES ('x')",
    };
    for (const char* sql : refused)
        EXPECT_THROW(db.exec(sql), DbError) << sql;
}

// A file of the earliest shape: no number fields in the log, no tags in the
// address cache, no Settings table.
TEST_F(DataAccessTest, OldFileGetsTheMissingFieldsAppendedInOrder)
{
    {
        // Lives only in this inner block, so the old connection is gone before Db() opens the same
        // file.
        SqliteDb old;
        old.open(App().DatabasePath, true);
        // Takes the definition by value and keeps its leading fields, which gives an old shape
        // only as long as newer fields are defined at the end.
        auto trimmed = [](TableDef def, int keep) {
            def.fields.resize(std::size_t(keep));
            return def;
        };
        CreateTable(old, PortsTableDef());
        CreateTable(old, trimmed(IPLookupTableDef(), 3));
        CreateTable(old, IPLookup2TableDef());
        CreateTable(old, trimmed(LogTableDef("Kestrel"), 10));
        // A row from before the upgrade, needed below to see what value the added fields take in
        // existing data.
        old.exec("INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('1.2.3.4', 'host')");
    }
    Db().OpenLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());

    // What start-up does to bring such a file up to date.
    ASSERT_FALSE(Db().FieldExists("IPLookup", "Tagged"));
    // The steps run in this order, and the check before each one shows that the earlier steps have
    // not already added its field. AddTrackingFields brings Tagged, AddIPDouble the number fields
    // and AddReaderFields the rest of the log's fields.
    Db().AddTrackingFields();
    ASSERT_FALSE(Db().FieldExists("Kestrel", "SourceDouble"));
    Db().AddIPDouble();
    ASSERT_FALSE(Db().FieldExists("Kestrel", "Rule"));
    Db().AddReaderFields("Kestrel");
    Db().AddSettingsTable();

    // Fields are appended at the end of a table, so the upgraded file matches a new one only if
    // they are added in the order of the definition.
    EXPECT_EQ(ListFields(Db().connection(), "IPLookup"), namesOf(IPLookupTableDef()));
    EXPECT_EQ(ListFields(Db().connection(), "Kestrel"), namesOf(LogTableDef("Kestrel")));
    EXPECT_EQ(ListFields(Db().connection(), "Settings"), namesOf(SettingsTableDef()));
    // The old row takes the new fields' defaults.
    auto rs = Db().ExecuteQuery("SELECT * FROM IPLookup");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->field("Tagged").toInt(), 0);
    EXPECT_EQ(rs->field("IPDouble").toDouble(), 0.0);
    EXPECT_TRUE(Modal::asked().empty());
}

} // namespace
} // namespace kestrel
