// Data of earlier versions: LogData.dat offered and transferred, and a
// database of the older layout brought up to date with its settings moved.
#include "core/app_state.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/upgrade.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"
#include "support/older_layout.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Checks how data left by earlier versions gets into the current database. The tests go one of two
// ways: they write a LogData.dat, queue the answers to the dialogs and call CheckPreviousVersion,
// or they give the database an older shape and call BringSchemaUpToDate. Results are read back as
// joined text through the connection Db() holds, so a log must be loaded before rows() is used.
// Answers have to be queued before the call that asks for them, and the queue must be empty again
// when a test ends.
class Upgrade : public ::testing::Test {
protected:
    // Runs after each test body, so a test that queues more answers than a path may use has to
    // drop the rest with Modal::clear(), as the test of unreadable files does.
    void TearDown() override { EXPECT_EQ(Modal::pendingAnswers(), 0) << "a queued answer was never asked for"; }

    // The ASSERT inside leaves only this helper, not the test that called it: after a failed
    // creation the test body still runs on.
    void createCurrent()
    {
        Db().setFailureHandler(ShowDataAccessFailure);
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
    }

    // The file lies in the test's own home, where CheckPreviousVersion finds it when given
    // App().ProgramFolder.
    QString oldFile() const { return home.file(QStringLiteral("LogData.dat")); }

    // LogData.dat with a log table of these column definitions and rows.
    void writeOldFile(const QString& logColumns, const QString& rows, bool withCache = true)
    {
        // A local connection, gone when the helper returns, so the test does not hold the file
        // open while CheckPreviousVersion reads and renames it.
        SqliteDb db;
        db.open(oldFile(), true);
        db.exec(QStringLiteral("CREATE TABLE Kestrel (%1)").arg(logColumns));
        // VALUES with nothing after it is a syntax error, so empty rows leave the table empty. The
        // rows are inserted by position: each tuple needs as many values as logColumns has
        // columns, in the same order.
        if (!rows.isEmpty())
            db.exec(QStringLiteral("INSERT INTO Kestrel VALUES %1").arg(rows));
        // The second cached address has a NULL name, to show that a lookup without a result is
        // carried over as NULL and not as empty text.
        if (withCache)
            db.exec(QStringLiteral("CREATE TABLE IPLookup (IPAddress TEXT, DomainName TEXT);"
                                   "INSERT INTO IPLookup VALUES ('1.2.3.4', 'old.example'), ('5.6.7.8', NULL)"));
    }

    // Gives one string per row, its fields joined by '|'. The order is the query's, so a query for
    // several rows needs an ORDER BY. A number stored as real reads back with its fraction, as in
    // 16909060.0, which lets the expected text tell it from an integer.
    QStringList rows(const QString& sql)
    {
        QStringList out;
        Statement select = Db().connection().prepare(sql);
        while (select.step()) {
            QStringList fields;
            // NULL gets a mark of its own, since as plain text it could not be told from an empty
            // string.
            for (int c = 0; c < select.columnCount(); ++c)
                fields << (select.isNull(c) ? QStringLiteral("<null>") : select.columnText(c));
            out << fields.join(u'|');
        }
        return out;
    }

    // The test framework builds a new fixture for each test, so files and database of one test do
    // not reach the next.
    test::TestHome home;
};

// The ports are TEXT here, so port values reach the transfer as strings and have to be converted.
// The tuples written with these columns follow this order.
const QString kOldColumns = QStringLiteral("Type TEXT, Date TEXT, Time TEXT, Source TEXT, Destination TEXT, Transport TEXT, "
                                           "SourcePort TEXT, DestPort TEXT");

// The full transfer: the question's wording, the converted rows, both host name caches and the
// renamed file.
TEST_F(Upgrade, YesTransfersEntriesAndHostNamesThenSetsTheFileAside)
{
    createCurrent();
    writeOldFile(kOldColumns, QStringLiteral("('FWIN', '2002-01-31', '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1025', '0'),"
                                             "('FWIN', '2002-01-31', '10:20:31', '1.2.3.4', '10.0.0.1', 'TCP', '-1', ''),"
                                             "('FWIN', '2002-01-31', '10:20:32', '1.2.3.4', '10.0.0.1', 'TCP', 'abc', NULL)"));
    Modal::queueButton(MsgResult::Yes);
    CheckPreviousVersion(App().ProgramFolder);

    const MessageRequest& question = Modal::asked().at(0).message;
    EXPECT_EQ(question.title, QStringLiteral("Database update"));
    EXPECT_EQ(question.buttons, MsgButtons::YesNoCancel);
    EXPECT_TRUE(question.text.startsWith(QStringLiteral("Kestrel has found a database from a previous version.\r\n")));
    // Port text "0" keeps port 0; "-1", empty and text give none. The
    // address numbers are filled, not left at 0.
    EXPECT_EQ(rows(QStringLiteral("SELECT Time, SourcePort, DestPort, SourceDouble, DestDouble FROM Kestrel ORDER BY ID")),
              (QStringList{QStringLiteral("10:20:30|1025|0|16909060.0|167772161.0"),
                           QStringLiteral("10:20:31|<null>|<null>|16909060.0|167772161.0"),
                           QStringLiteral("10:20:32|<null>|<null>|16909060.0|167772161.0")}));
    // Each cached name once in each cache.
    const QStringList cache{QStringLiteral("1.2.3.4|old.example"), QStringLiteral("5.6.7.8|<null>")};
    EXPECT_EQ(rows(QStringLiteral("SELECT IPAddress, DomainName FROM IPLookup ORDER BY ID")), cache);
    EXPECT_EQ(rows(QStringLiteral("SELECT IPAddress, DomainName FROM IPLookup2 ORDER BY ID")), cache);
    // Set aside means renamed: the old name has to be gone, or the next start would ask again, and
    // the data stays on disk under the new one.
    EXPECT_FALSE(QFile::exists(oldFile()));
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("LogData.~at"))));
}

// Three calls on one file: Cancel leaves it in place, so the second call can ask again; No renames
// it without importing; the third call then finds nothing to ask about.
TEST_F(Upgrade, NoTransfersNothingButSetsTheFileAsideAndCancelAsksAgain)
{
    createCurrent();
    writeOldFile(kOldColumns, QStringLiteral("('FWIN', '2002-01-31', '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2')"));
    Modal::queueButton(MsgResult::Cancel);
    CheckPreviousVersion(App().ProgramFolder);
    EXPECT_TRUE(QFile::exists(oldFile()));

    Modal::queueButton(MsgResult::No);
    CheckPreviousVersion(App().ProgramFolder);
    EXPECT_FALSE(QFile::exists(oldFile()));
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM Kestrel")).isEmpty());
    // Empties the record of the first two questions, so that the check below sees only what the
    // third call asks.
    Modal::clear();
    CheckPreviousVersion(App().ProgramFolder);   // asks nothing now
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(Upgrade, AnOldFileThatCannotBeReadIsToldAndTransfersNothing)
{
    // One kind of bad file: what names it in a failure, write puts it on disk, and told is a text
    // that has to occur in one of the dialogs shown.
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* told;
    };
    // The first two are no usable database at all. The third opens, but its log has no Date and
    // Time. It lacks Transport and the ports too, yet the expected message names only the two
    // fields, as an import can do without the others.
    const Case cases[] = {
        {"not a database", [&] { home.writeFile(QStringLiteral("LogData.dat"), QByteArray("type,date,time\r\nFWIN,x,y\r\n").repeated(200)); },
         "Your previous log has not been imported."},
        {"empty", [&] { home.writeFile(QStringLiteral("LogData.dat"), QByteArray()); }, "Your previous log has not been imported."},
        {"missing columns", [&] { writeOldFile(QStringLiteral("Type TEXT, Source TEXT, Destination TEXT"), QStringLiteral("('FWIN', '1.2.3.4', '5.6.7.8')")); },
         "Its log lacks the fields Date, Time."},
    };
    createCurrent();
    for (const Case& c : cases) {
        // Drops the records of the case before, whose messages could otherwise satisfy the search
        // for told.
        Modal::clear();
        QFile::remove(oldFile());
        // The case before left its renamed file here; were it kept, the last check of the loop
        // would pass even if this case renamed nothing.
        QFile::remove(home.file(QStringLiteral("LogData.~at")));
        c.write();
        Modal::queueButton(MsgResult::Yes);   // transfer
        // The opening's own notice (when the engine refuses the file), then ours.
        for (int i = 0; i < 2; ++i)
            Modal::queueButton(MsgResult::Ok);
        CheckPreviousVersion(App().ProgramFolder);
        // The notice has no fixed place in the record, because the engine's own message may come
        // before it, so every dialog is searched.
        bool told = false;
        for (const ModalRecord& r : Modal::asked())
            told = told || r.message.text.contains(QLatin1String(c.told));
        EXPECT_TRUE(told) << c.what;
        Modal::clear();   // the notice's answer when the engine opened the file
        EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM Kestrel")).isEmpty()) << c.what;
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("LogData.~at")))) << c.what;
    }
}

// Fields are matched by name, not by position: Extra stands before Type and shifts the others. The
// absent Transport and SourcePort are stored as NULL, and the file has no host name cache, which
// does not stop the transfer.
TEST_F(Upgrade, ExtraColumnsAreIgnoredAndAMissingTransportIsEmpty)
{
    createCurrent();
    writeOldFile(QStringLiteral("Extra TEXT, Type TEXT, Date TEXT, Time TEXT, Source TEXT, Destination TEXT, DestPort INTEGER, Notes TEXT"),
                 QStringLiteral("('x', 'FWIN', '2002-01-31', '10:20:30', '1.2.3.4', '10.0.0.1', 80, 'n')"), false);
    Modal::queueButton(MsgResult::Yes);
    CheckPreviousVersion(App().ProgramFolder);
    EXPECT_EQ(rows(QStringLiteral("SELECT Type, Date, Source, Transport, SourcePort, DestPort FROM Kestrel")),
              QStringList{QStringLiteral("FWIN|2002-01-31|1.2.3.4|<null>|<null>|80")});
}

// Older versions kept the log's settings in the settings store. The upgrade moves them into a row
// of the Settings table, deletes the old keys and fills in the address numbers. The store has to
// be filled before BringSchemaUpToDate runs.
TEST_F(Upgrade, AnOlderLayoutGetsItsAddressNumbersAndItsSettingsRow)
{
    test::WriteOlderLayoutDatabase(App().DatabasePath);
    const QString settings = QLatin1String(keys::Section);
    const QString tracking = QLatin1String(keys::TrackingSection);
    // The spaces around the path are deliberate: the stored LogLoc is expected without them.
    SaveSetting(settings, QStringLiteral("LogLoc"), QStringLiteral("  C:\\ZoneAlarm\\ZALog.txt  "));
    SaveSetting(settings, QStringLiteral("AutoImport"), QStringLiteral("1"));
    SaveSetting(settings, QStringLiteral("AutoUpdate"), QStringLiteral("1"));
    SaveSetting(settings, QStringLiteral("UpdateInterval"), QStringLiteral("0"));
    SaveSetting(settings, QStringLiteral("EmptyLog"), QStringLiteral("1"));
    SaveSetting(settings, QStringLiteral("Client"), QStringLiteral("ZoneAlarm 2.6"));
    SaveSetting(settings, QStringLiteral("WinVer"), QStringLiteral("Windows 98"));
    SaveSetting(settings, QStringLiteral("DNSTimeout"), QStringLiteral("1000"));
    SaveSetting(tracking, QStringLiteral("LastNew"), QStringLiteral("2002-02-01 11:00:00"));
    SaveSetting(tracking, QStringLiteral("FirstNew"), QString());

    Db().OpenLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());
    BringSchemaUpToDate();

    EXPECT_EQ(rows(QStringLiteral("SELECT Source, SourceDouble, DestDouble FROM Kestrel ORDER BY ID")),
              (QStringList{QStringLiteral("1.2.3.4|16909060.0|167772161.0"), QStringLiteral("200.1.2.3|3355509251.0|167772162.0")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT IPDouble FROM IPLookup")), QStringList{QStringLiteral("16909060.0")});
    // An interval of 0 leaves the default 5; an empty FirstNew the default.
    EXPECT_EQ(rows(QStringLiteral("SELECT LogName, LogDesc, DBVersion, LogLoc, AutoImport, AutoUpdate, UpdateInterval, EmptyLog, "
                                  "Client, WinVer, LastNew FROM Settings")),
              QStringList{QStringLiteral("Kestrel|Default Log|%1|C:\\ZoneAlarm\\ZALog.txt|1|1|5|1|ZoneAlarm 2.6|Windows 98|"
                                         "2002-02-01 11:00:00")
                              .arg(AppVersionText())});
    // GetSetting returns its last argument when the key is missing, so getting "<gone>" back shows
    // that the key was deleted and not just emptied. DNSTimeout is among them although it is not
    // in the row checked above.
    for (const char* key : {"LogLoc", "AutoImport", "AutoUpdate", "UpdateInterval", "EmptyLog", "Client", "WinVer", "DNSTimeout"})
        EXPECT_EQ(GetSetting(settings, QLatin1String(key), QStringLiteral("<gone>")), QStringLiteral("<gone>")) << key;
    EXPECT_EQ(GetSetting(tracking, QStringLiteral("LastNew"), QStringLiteral("<gone>")), QStringLiteral("<gone>"));

    // Once only.
    BringSchemaUpToDate();
    // A second run must not add another row for the same log.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Settings")), QStringList{QStringLiteral("1")});
}

// Rows stored before IPv6 addresses had keys hold 0 in the key fields and
// whatever spelling the log used: at start they get the short form and a
// key that sorts, in every log table and in the caches; other rows keep
// what they have.
TEST_F(Upgrade, StoredIPv6AddressesGetTheirShortFormAndAKeyThatSorts)
{
    createCurrent();
    Db().NewLogTable(QStringLiteral("Other"), QStringLiteral("Other log"));
    SqliteDb& db = Db().connection();
    // Each table gets the same four rows: long and short IPv6 forms, an IPv6 source with an IPv4
    // destination, a program path whose key is rightly 0, and an IPv4 address written in IPv6
    // form. The keys of IPv4 addresses are already filled and have to stay as they are.
    for (const char* table : {"Kestrel", "Other"})
        db.exec(QStringLiteral("INSERT INTO %1 (Type, Date, Time, Source, Destination, SourceDouble, DestDouble) VALUES "
                               "('FWIN', '2027-01-02', '10:00:00', 'FE80:0:0:0:0:0:0:10', '2001:DB8::0001', 0, 0),"
                               "('FWIN', '2027-01-02', '10:00:01', 'fe80::2', '10.0.0.1', 0, 167772161),"
                               "('PE', '2027-01-02', '10:00:02', 'C:\\app.exe', '1.2.3.4', 0, 16909060),"
                               "('FWIN', '2027-01-02', '10:00:03', '200.1.2.3', '::ffff:1.2.3.4', 3355509251, 0)")
                    .arg(QLatin1String(table)));
    // Two of these rows are the same address in two spellings. The long one keeps its spelling
    // beside the existing '::1' and only gets its key, while FE80::0001, which has no such twin,
    // is shortened to fe80::1.
    db.exec(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, IPDouble) VALUES ('FE80::0001', 'a.lan', 0),"
                           "('0:0:0:0:0:0:0:1', 'Localhost', 0), ('::1', 'Localhost', 0);"
                           "INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES ('2001:0DB8::1', 'b.example')"));
    // Makes the freshly created file count as one whose addresses were not converted yet; the
    // conversion runs once per file and would otherwise be skipped.
    db.exec(QStringLiteral("PRAGMA user_version = 0"));

    BringSchemaUpToDate();

    // IPv6 keys are blobs and the others are reals. SQLite sorts numbers before blobs and compares
    // blobs byte by byte, so fe80::2 comes before fe80::10; sorted as text, fe80::10 would come
    // first.
    for (const char* table : {"Kestrel", "Other"}) {
        EXPECT_EQ(rows(QStringLiteral("SELECT Source, Destination, typeof(SourceDouble), typeof(DestDouble) FROM %1 ORDER BY ID")
                           .arg(QLatin1String(table))),
                  (QStringList{QStringLiteral("fe80::10|2001:db8::1|blob|blob"), QStringLiteral("fe80::2|10.0.0.1|blob|real"),
                               QStringLiteral("C:\\app.exe|1.2.3.4|real|real"),
                               QStringLiteral("200.1.2.3|::ffff:1.2.3.4|real|blob")}))
            << table;
        // IPv4 (the program's path counting 0) first, then IPv6 in numeric order.
        EXPECT_EQ(rows(QStringLiteral("SELECT Source FROM %1 ORDER BY SourceDouble, Source").arg(QLatin1String(table))),
                  (QStringList{QStringLiteral("C:\\app.exe"), QStringLiteral("200.1.2.3"), QStringLiteral("fe80::2"),
                               QStringLiteral("fe80::10")}))
            << table;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT IPAddress, typeof(IPDouble) FROM IPLookup ORDER BY ID")),
              (QStringList{QStringLiteral("fe80::1|blob"), QStringLiteral("0:0:0:0:0:0:0:1|blob"), QStringLiteral("::1|blob")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT IPAddress FROM IPLookup2")), QStringList{QStringLiteral("2001:db8::1")});

    // Once per file: a row written in a long form afterwards is the
    // import's to spell, not the start's.
    db.exec(QStringLiteral("UPDATE Kestrel SET Source = 'FE80::2' WHERE Source = 'fe80::2'"));
    BringSchemaUpToDate();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Kestrel WHERE Source = 'FE80::2'")), QStringList{QStringLiteral("1")});
}

// Every log table of a file made before the kernel and Windows firewall
// logs could be read gets the fields for their rule and detail, its rows
// kept; Settings gets the log's format.
TEST_F(Upgrade, LogTablesOfAnEarlierVersionGetTheRuleFields)
{
    createCurrent();
    Db().NewLogTable(QStringLiteral("Other"), QStringLiteral("Other log"));
    SqliteDb& db = Db().connection();
    // Builds the earlier layout by taking the fields out of a current one. The one argument fills
    // every %1 in the text, so all three statements act on the same table.
    for (const char* table : {"Kestrel", "Other"})
        db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN Rule; ALTER TABLE %1 DROP COLUMN Detail;"
                               "INSERT INTO %1 (Type, Date, Time, Source, Destination) VALUES ('FWIN', '2027-01-02', '10:00:00', '1.2.3.4', '5.6.7.8')")
                    .arg(QLatin1String(table)));
    db.exec(QStringLiteral("ALTER TABLE Settings DROP COLUMN LogFormat"));
    // Makes sure the fields are really gone; otherwise the checks below would pass without the
    // upgrade doing anything.
    ASSERT_FALSE(Db().FieldExists(QStringLiteral("Other"), QStringLiteral("Rule")));

    BringSchemaUpToDate();

    for (const char* table : {"Kestrel", "Other"}) {
        // Other must end up with the same fields in the same order as Kestrel. That Kestrel got
        // its own back is shown by the query below, which names Rule and Detail.
        EXPECT_EQ(ListFields(db, QLatin1String(table)), ListFields(db, QStringLiteral("Kestrel"))) << table;
        EXPECT_EQ(rows(QStringLiteral("SELECT Source, Rule, Detail FROM %1").arg(QLatin1String(table))),
                  QStringList{QStringLiteral("1.2.3.4|<null>|<null>")})
            << table;
    }
    EXPECT_TRUE(Db().FieldExists(QStringLiteral("Kestrel"), QStringLiteral("Detail")));
    EXPECT_TRUE(Db().FieldExists(QStringLiteral("Settings"), QStringLiteral("LogFormat")));
    // Once only: a second start finds nothing to add.
    BringSchemaUpToDate();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Other")), QStringList{QStringLiteral("1")});
}

// The stored interval is a whole number, so 7.6 becomes 8 and is not cut to 7. The date 01/31/2002
// is rewritten year first, the form in which text dates sort by time.
TEST_F(Upgrade, AnIntervalIsRoundedAndAMonthFirstDateIsRead)
{
    test::WriteOlderLayoutDatabase(App().DatabasePath);
    SaveSetting(QLatin1String(keys::Section), QStringLiteral("UpdateInterval"), QStringLiteral("7.6"));
    SaveSetting(QLatin1String(keys::TrackingSection), QStringLiteral("FirstNew"), QStringLiteral("01/31/2002 10:20:30"));
    Db().OpenLog(App().DatabasePath);
    BringSchemaUpToDate();
    EXPECT_EQ(rows(QStringLiteral("SELECT UpdateInterval, FirstNew FROM Settings")), QStringList{QStringLiteral("8|2002-01-31 10:20:30")});
}

// The old engine wrote dates as month-first text or as its day count; stored
// as they were, a 2002 range would not list them and a purge through 1999
// would delete them. What is no date is left in the old file, not stored.
TEST_F(Upgrade, OldDatesAndTimesAreConvertedAndWhatIsNoDateIsLeftOut)
{
    createCurrent();
    writeOldFile(QStringLiteral("Type TEXT, Date, Time, Source TEXT, Destination TEXT, Transport TEXT, SourcePort TEXT, DestPort TEXT"),
                 QStringLiteral("('A', '01/31/2002', '10:20:30 PM', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('B', 37287.0, 0.5, '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('C', 37287, '1899-12-30 07:08:09', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('D', '2002-01-31 00:00:00', '2002-01-31', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('E', 'soon', '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('F', '2002-01-31', 'noon', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('G', '10:20:30', '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('H', -5.0, '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2'),"
                                "('I', NULL, '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', '1', '2')"),
                 false);
    Modal::queueButton(MsgResult::Yes);
    // Answers the second dialog, the notice that counts the entries left out.
    Modal::queueButton(MsgResult::Ok);
    CheckPreviousVersion(App().ProgramFolder);

    EXPECT_EQ(rows(QStringLiteral("SELECT Type, Date, Time FROM Kestrel ORDER BY ID")),
              (QStringList{QStringLiteral("A|2002-01-31|22:20:30"), QStringLiteral("B|2002-01-31|12:00:00"),
                           QStringLiteral("C|2002-01-31|07:08:09"), QStringLiteral("D|2002-01-31|00:00:00")}));
    // An ASSERT, because the next check reads the second record, which must exist.
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_TRUE(Modal::asked().at(1).message.text.startsWith(QStringLiteral("5 entries of your previous log")))
        << Modal::asked().at(1).message.text.toStdString();
    // The file is renamed even though five entries were not imported, so they can still be found
    // in it.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("LogData.~at"))));
}

} // namespace
} // namespace kestrel
