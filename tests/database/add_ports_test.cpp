/*
 * Runs port data imports against real SQLite files in a temporary program folder and checks what
 * lands in the database. writePortFile builds either DefPorts.dat, which CreateLog loads into a
 * new database, or pdupdate.dat, which AddPorts(true) merges into the open one; storedPorts,
 * cached and cached2 then read the result back. Db(), App() and Modal are shared state, so a port
 * file has to be in place and button answers queued before the call that needs them. Messages are
 * checked through the records in Modal::asked().
 */
#include "core/app_state.h"
#include "core/progress.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/port_update.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "support/sql_values.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrel {
namespace {

// An empty optional is written as SQL NULL. A NULL colour is how a test makes a row that the
// program's own Ports table refuses, although the file's table accepts it.
struct PortRow {
    std::optional<int> port;
    QString type;
    std::optional<int> colour;
};

// The two flags are written to the file as -1 or 0, while the tests expect 1 or 0 in the database,
// so a plain copy of the number would not pass.
struct AddressRow {
    QString address;
    QString name;
    bool tagged;
    bool friendly;
    QString flags;
};

// A port data file as the ports builder lays it out: the six copied fields
// first, the file's own key last, and a field of its own that is ignored.
void writePortFile(const QString& path, const std::vector<PortRow>& ports,
                   const std::optional<std::vector<AddressRow>>& addresses = std::nullopt)
{
    // A test may write the same path twice, and CREATE TABLE would fail on a file that already
    // holds Ports.
    QFile::remove(path);
    SqliteDb file;
    file.open(path, true);
    // One transaction covers all the inserts, since a commit for each row would make the
    // 40,000-row file very slow to build. Both ways out of the function have to commit.
    Transaction transaction(file);
    file.exec("CREATE TABLE Ports (Port INTEGER, Type TEXT, Notes TEXT, Attack TEXT, IO TEXT, Colour INTEGER, "
              "ID INTEGER PRIMARY KEY, Extra TEXT)");
    // ID is left out, so SQLite numbers the rows 1, 2, 3 in the order of the vector. Attack and IO
    // are literals, which is why the colour is parameter 4 although it is the sixth field.
    Statement add = file.prepare("INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour, Extra) "
                                 "VALUES (?, ?, ?, 'scan', 'in', ?, 'ignored')");
    for (const PortRow& p : ports) {
        // SQLite itself keeps a parameter's value when a statement is reset, so a missing number
        // is bound as NULL explicitly instead of being skipped, which could repeat the previous
        // row's value.
        p.port ? add.bind(1, qint64(*p.port)) : add.bindNull(1);
        add.bind(2, p.type);
        add.bind(3, p.type + " notes");
        p.colour ? add.bind(4, qint64(*p.colour)) : add.bindNull(4);
        add.run();
    }
    // Without the argument the file has no IPLookup table at all. An empty vector is a different
    // case: it gives a table with no rows.
    if (!addresses) {
        transaction.commit();
        return;
    }
    // Tags stored the way the old engine wrote True.
    file.exec("CREATE TABLE IPLookup (ID INTEGER PRIMARY KEY, IPAddress TEXT, DomainName TEXT, Tagged INTEGER, "
              "Friendly INTEGER, Flags TEXT, IPDouble REAL)");
    // Every row gets the same IPDouble, a number not worked out from the address, so finding 1234
    // in the database shows that the field was copied and not recalculated.
    Statement addAddress = file.prepare("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, Flags, IPDouble) "
                                        "VALUES (?, ?, ?, ?, ?, 1234.0)");
    for (const AddressRow& a : *addresses) {
        addAddress.bind(1, a.address);
        addAddress.bind(2, a.name);
        addAddress.bind(3, qint64(a.tagged ? -1 : 0));
        addAddress.bind(4, qint64(a.friendly ? -1 : 0));
        addAddress.bind(5, a.flags);
        addAddress.run();
    }
    transaction.commit();
}

// A row of the program's Ports table. F6 has no counterpart in the port file, so an update has to
// leave it as it was.
struct StoredPort {
    qint64 id;
    qint64 port;
    QString type;
    QString notes;
    QString attack;
    QString io;
    qint64 colour;
    QVariant f6;
};

// The rows are copied out in key order, so a snapshot taken before an update can be compared with
// one taken after it.
std::vector<StoredPort> storedPorts()
{
    std::vector<StoredPort> rows;
    Statement s = Db().connection().prepare("SELECT ID, Port, Type, Notes, Attack, IO, Colour, F6 FROM Ports ORDER BY ID");
    while (s.step())
        rows.push_back({s.columnInt(0), s.columnInt(1), s.columnText(2), s.columnText(3), s.columnText(4),
                        s.columnText(5), s.columnInt(6), s.columnValue(7)});
    return rows;
}

// Gives the first match in key order, or nullptr. The pointer leads into the caller's vector and
// is good only as long as that vector lives.
const StoredPort* findPort(const std::vector<StoredPort>& rows, qint64 port)
{
    for (const StoredPort& r : rows)
        if (r.port == port)
            return &r;
    return nullptr;
}

// name, tagged, friendly, flags of an address in IPLookup; nullopt when absent.
struct CachedAddress {
    QString name;
    qint64 tagged;
    qint64 friendly;
    QString flags;
    double number;
};

// The address is bound, not pasted into the SQL, so one with a quote such as o'brien can be looked
// up too.
std::optional<CachedAddress> cached(const QString& address)
{
    Statement s = Db().connection().prepare(
        "SELECT DomainName, Tagged, Friendly, Flags, IPDouble FROM IPLookup WHERE IPAddress = ?");
    s.bind(1, address);
    if (!s.step())
        return std::nullopt;
    return CachedAddress{s.columnText(0), s.columnInt(1), s.columnInt(2), s.columnText(3), s.columnDouble(4)};
}

// IPLookup2 is asked for the name only; nullopt means no row, which differs from a row with an
// empty name.
std::optional<QString> cached2(const QString& address)
{
    Statement s = Db().connection().prepare("SELECT DomainName FROM IPLookup2 WHERE IPAddress = ?");
    s.bind(1, address);
    if (!s.step())
        return std::nullopt;
    return s.columnText(0);
}

// The messages are the window's, as the program shows them.
class AddPortsTest : public ::testing::Test {
protected:
    // With this handler a failure reaches Modal::asked(), where the tests read its text, icon and
    // buttons. A test that wants the raw failure installs its own handler over it.
    void SetUp() override { Db().setFailureHandler(ShowDataAccessFailure); }

    // A database created from a DefPorts.dat with a few known ports.
    void createWith(const std::vector<PortRow>& ports)
    {
        writePortFile(home.file("DefPorts.dat"), ports);
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
    }

    // This folder starts without DefPorts.dat, so each test decides which port data exists, if
    // there is any.
    test::TestHome home{false};
};

// Ends with a line break because the message goes on with the folder; the tests append
// home.folder() to get the full text.
const QString kMissingText = QStringLiteral(
    "Unable to find default Port data for the database.\r\n"
    "Please make sure the file 'DefPorts.dat' is in the Kestrel folder:\r\n");

// Retry looks for the file again, and as it is still missing the same question comes a second
// time. Ignore then finishes the database with an empty Ports table, so two answers are queued for
// two questions.
TEST_F(AddPortsTest, MissingDefPortsRetryThenIgnoreLeavesAUsableEmptyDatabase)
{
    Modal::queueButton(MsgResult::Retry);
    Modal::queueButton(MsgResult::Ignore);
    Db().CreateLog(App().DatabasePath, AskMissingPortData);

    ASSERT_EQ(Modal::asked().size(), 2u);
    for (const ModalRecord& asked : Modal::asked()) {
        EXPECT_EQ(asked.message.text, kMissingText + home.folder());
        EXPECT_TRUE(asked.message.text.endsWith(QDir::separator()));
        EXPECT_EQ(asked.message.icon, MsgIcon::Exclamation);
        EXPECT_EQ(asked.message.buttons, MsgButtons::AbortRetryIgnore);
    }
    ASSERT_TRUE(Db().LogLoaded());
    EXPECT_EQ(rowCount("Ports"), 0);
    EXPECT_EQ(rowCount("Settings"), 1);
    EXPECT_NE(Db().ExecuteQuery("SELECT * FROM Kestrel"), nullptr);
    EXPECT_FALSE(MsgVisible());
}

// Abort undoes the creation: the log is closed, the path is cleared and the half-built file is
// gone from the disk.
TEST_F(AddPortsTest, MissingDefPortsAbortDeletesTheNewFile)
{
    Modal::queueButton(MsgResult::Abort);
    Db().CreateLog(App().DatabasePath, AskMissingPortData);

    EXPECT_EQ(Modal::asked().size(), 1u);
    EXPECT_FALSE(Db().LogLoaded());
    EXPECT_TRUE(Db().Path().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(App().DatabasePath));
    EXPECT_FALSE(MsgVisible());
}

// kestrel-cli and other owners without a user to ask: the database is kept
// without port data, and the owner hears why.
TEST_F(AddPortsTest, MissingDefPortsWithNobodyToAskKeepsTheDatabaseAndSaysSo)
{
    std::vector<DataAccessFailure> heard;
    // The handler refers to the local vector, so it may be called only while this test's body
    // runs; the next SetUp puts another in its place.
    Db().setFailureHandler([&](const DataAccessFailure& f) { heard.push_back(f); });
    Db().CreateLog(App().DatabasePath);

    ASSERT_TRUE(Db().LogLoaded());
    EXPECT_EQ(rowCount("Ports"), 0);
    ASSERT_EQ(heard.size(), 1u);
    // A Warning and not an Error, as the database is still created and stays open.
    EXPECT_EQ(heard[0].kind, DataAccessFailure::Kind::Warning);
    EXPECT_EQ(heard[0].routine, "AddPorts");
    EXPECT_EQ(heard[0].text, kMissingText + home.folder());
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_FALSE(MsgVisible());
}

// The shipped file keeps its own key first; the copy lines up the port
// fields all the same.
TEST_F(AddPortsTest, BuiltPortDataLoadsFieldForField)
{
    QFile::copy(test::BuiltDefPorts(), home.file("DefPorts.dat"));
    Db().CreateLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());
    const char* fields = "SELECT Port, Type, Notes, Attack, IO, Colour FROM Ports ORDER BY Port, Type";
    // The same query runs on the source file and on the new database. Fields are picked by name,
    // so the different place of the key in the two tables does not matter, and sorting by port and
    // type makes the rows comparable whatever their keys are.
    auto rowsOf = [fields](SqliteDb& db) {
        QStringList rows;
        Statement s = db.prepare(fields);
        while (s.step()) {
            QStringList row;
            for (int i = 0; i < 6; ++i)
                row << s.columnText(i);
            rows << row.join('|');
        }
        return rows;
    };
    SqliteDb source;
    source.open(home.file("DefPorts.dat"), false);
    const QStringList expected = rowsOf(source);
    // Two empty lists would also be equal, so the source has to be shown to hold rows.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(rowsOf(Db().connection()), expected);
    EXPECT_TRUE(Modal::asked().empty());
}

// The file has three rows but only two ports. Port 80 is edited in place, the first 8080 is added
// and the second edits that new row, so three stored ports become four.
TEST_F(AddPortsTest, UpdateOverwritesKnownPortsAndAddsNewOnes)
{
    createWith({{21, "FTP", 4}, {80, "HTTP", 2}, {135, "RPC", 2}});
    // F6 is marked by hand; the mark survives only if the row is edited and not deleted and
    // inserted again. The unchanged ID checked below proves the same.
    Db().ExecuteCommand("UPDATE Ports SET F6 = 'mine' WHERE Port = 80");
    const auto before = storedPorts();

    // A duplicate in the file edits the row its first occurrence wrote.
    writePortFile(home.file("pdupdate.dat"), {{80, "Web", 1}, {8080, "Proxy", 3}, {8080, "Proxy2", 5}});
    // A date well in the past cannot be mistaken for the moment the file is copied.
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-30);
    {
        // QFile can set a file time only while the file is open.
        QFile update(home.file("pdupdate.dat"));
        ASSERT_TRUE(update.open(QIODevice::ReadWrite));
        update.setFileTime(stamp, QFileDevice::FileModificationTime);
    }
    Db().AddPorts(true);

    const auto after = storedPorts();
    ASSERT_EQ(after.size(), 4u);
    const StoredPort* web = findPort(after, 80);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->id, findPort(before, 80)->id);
    EXPECT_EQ(web->type, "Web");
    EXPECT_EQ(web->notes, "Web notes");
    EXPECT_EQ(web->attack, "scan");
    EXPECT_EQ(web->io, "in");
    EXPECT_EQ(web->colour, 1);
    EXPECT_EQ(web->f6.toString(), "mine");
    EXPECT_EQ(findPort(after, 21)->type, "FTP");
    EXPECT_EQ(findPort(after, 135)->type, "RPC");
    EXPECT_EQ(findPort(after, 8080)->type, "Proxy2");

    // The update becomes the data of databases created later, with its date.
    QFile def(home.file("DefPorts.dat")), upd(home.file("pdupdate.dat"));
    ASSERT_TRUE(def.open(QIODevice::ReadOnly));
    ASSERT_TRUE(upd.open(QIODevice::ReadOnly));
    EXPECT_EQ(def.readAll(), upd.readAll());
    // Compared in whole seconds, because file systems differ in how finely they keep a
    // modification time.
    EXPECT_EQ(QFileInfo(def).lastModified().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    EXPECT_TRUE(QFileInfo::exists(home.file("pdupdate.dat")));
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_FALSE(MsgVisible());
}

// With no ports stored beforehand, repeated ports are not merged: both rows for 25 are kept and
// the count is 3. In a filled table the second would have edited the first, as with 8080 in the
// test before.
TEST_F(AddPortsTest, UpdateIntoEmptyPortsAddsEveryRow)
{
    Modal::queueButton(MsgResult::Ignore);
    Db().CreateLog(App().DatabasePath, AskMissingPortData);
    // Drops the question asked during creation, so the check at the end covers AddPorts alone.
    Modal::clear();
    writePortFile(home.file("pdupdate.dat"), {{25, "SMTP", 1}, {25, "SMTP again", 1}, {110, "POP3", 1}});
    Db().AddPorts(true);
    EXPECT_EQ(rowCount("Ports"), 3);
    EXPECT_TRUE(Modal::asked().empty());
}

// The IPLookup table is optional in an update. Without it the user's own cached name stays and
// nothing is added to IPLookup2.
TEST_F(AddPortsTest, FileWithoutAddressTableLeavesTheCacheAlone)
{
    createWith({{80, "HTTP", 2}});
    Db().ExecuteCommand("INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('1.2.3.4', 'mine.example')");
    writePortFile(home.file("pdupdate.dat"), {{80, "Web", 1}});
    Db().AddPorts(true);
    EXPECT_EQ(rowCount("IPLookup"), 1);
    EXPECT_EQ(rowCount("IPLookup2"), 0);
    EXPECT_EQ(cached("1.2.3.4")->name, "mine.example");
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(AddPortsTest, PresetAddressesGoIntoBothCacheTables)
{
    createWith({{80, "HTTP", 2}});
    Db().ExecuteCommand("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES ('1.2.3.4', 'old', 1, 1)");
    Db().ExecuteCommand("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES ('1.2.3.4', 'old')");
    writePortFile(home.file("pdupdate.dat"), {{80, "HTTP", 2}},
                  std::vector<AddressRow>{{"1.2.3.4", "preset.example", true, false, "TS"},
                                          {"o'brien", "quoted.example", false, false, ""}});
    Db().AddPorts(true);

    EXPECT_EQ(rowCount("IPLookup"), 2);
    EXPECT_EQ(rowCount("IPLookup2"), 2);
    const auto known = cached("1.2.3.4");
    ASSERT_TRUE(known);
    EXPECT_EQ(known->name, "preset.example");
    EXPECT_EQ(known->tagged, 1);
    EXPECT_EQ(known->friendly, 0);
    EXPECT_EQ(known->flags, "TS");
    EXPECT_EQ(known->number, 1234.0);
    EXPECT_EQ(cached2("1.2.3.4"), "preset.example");
    EXPECT_EQ(cached("o'brien")->name, "quoted.example");
    EXPECT_EQ(cached2("o'brien"), "quoted.example");
    EXPECT_TRUE(Modal::asked().empty());
}

// The broken row comes first in the file, so 22 and 23 are stored only if the copy sorts by port.
// They stay after 24 is refused, and 25 is never reached: the import is not undone as a whole.
TEST_F(AddPortsTest, RefusedRowStopsTheCopyButKeepsWhatCameBefore)
{
    createWith({{21, "FTP", 4}});
    // Rows are copied in port order: 22 and 23 go in, 24 has no colour.
    writePortFile(home.file("pdupdate.dat"), {{24, "broken", std::nullopt}, {22, "SSH", 1}, {23, "Telnet", 4}, {25, "SMTP", 1}});
    // With the old file gone beforehand, finding none at the end shows that the failed update was
    // not copied into its place.
    QFile::remove(home.file("DefPorts.dat"));
    Modal::queueButton(MsgResult::Ok);
    Db().AddPorts(true);

    const auto after = storedPorts();
    EXPECT_NE(findPort(after, 22), nullptr);
    EXPECT_NE(findPort(after, 23), nullptr);
    EXPECT_EQ(findPort(after, 25), nullptr);
    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    EXPECT_TRUE(msg.text.startsWith("An operational error has occured.\r\n"));
    EXPECT_TRUE(msg.text.endsWith("\r\n\r\nThe details have been recorded in the file Diagnostic.log"));
    EXPECT_EQ(msg.icon, MsgIcon::Exclamation);
    // A failed update does not become the default data.
    EXPECT_FALSE(QFileInfo::exists(home.file("DefPorts.dat")));
    QFile log(home.file("diagnostic.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("  AddPorts  An operational error has occured."));
    EXPECT_FALSE(MsgVisible());
    // The database stays usable.
    EXPECT_TRUE(Db().ExecuteCommand("UPDATE Ports SET Type = 'x' WHERE Port = 22"));
}

// The update is asked for but pdupdate.dat was never written. One message is shown and the port
// already stored is kept.
TEST_F(AddPortsTest, MissingUpdateFileIsAnOperationalError)
{
    createWith({{21, "FTP", 4}});
    Modal::queueButton(MsgResult::Ok);
    Db().AddPorts(true);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_TRUE(Modal::asked()[0].message.text.startsWith("An operational error has occured.\r\n"));
    EXPECT_EQ(rowCount("Ports"), 1);
}

// The ports are stored even though the file cannot be replaced, so the failure costs only the
// default data for later databases. That is why the icon is Information and not Exclamation.
TEST_F(AddPortsTest, DefPortsThatCannotBeReplacedIsANoticeOnly)
{
    createWith({{21, "FTP", 4}});
    // A folder in its place can be neither removed as a file nor copied over.
    QFile::remove(home.file("DefPorts.dat"));
    QDir(home.folder()).mkdir("DefPorts.dat");
    writePortFile(home.file("pdupdate.dat"), {{22, "SSH", 1}});
    Modal::queueButton(MsgResult::Ok);
    Db().AddPorts(true);

    // The vector is a temporary, so the pointer is only compared with null here and not kept or
    // followed.
    EXPECT_NE(findPort(storedPorts(), 22), nullptr);
    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    EXPECT_EQ(msg.icon, MsgIcon::Information);
    EXPECT_TRUE(msg.text.startsWith("Kestrel encountered an error whilst trying to replace DefPorts.dat,\r\n"));
    EXPECT_TRUE(msg.text.endsWith(
        "\r\n\r\nThis isn't a major problem but does mean that if you delete the Kestrel database\r\n"
        "at any time then create a new one it will not contain the updated port data. Also,\r\n"
        "the date displayed on the About box regarding the port data version will be wrong.\r\n\r\n"
        "To correct the problem manually you can simply rename the file pdupdate.dat to DefPorts.dat"));
    EXPECT_FALSE(MsgVisible());
}

// The old engine's 16-bit row count stopped at 32,767 rows; a bigger file
// must simply load.
TEST_F(AddPortsTest, LargePortFileLoadsCompletely)
{
    std::vector<PortRow> ports;
    for (int port = 0; port < 40000; ++port)
        ports.push_back({port, "p", port % 6});
    // Ports is not empty, so every row is checked against the stored ones. Port 1 is edited in
    // place, which gives 40,000 rows at the end and not 40,001.
    createWith({{1, "one", 1}});
    writePortFile(home.file("pdupdate.dat"), ports);
    Db().AddPorts(true);
    EXPECT_EQ(rowCount("Ports"), 40000);
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(AddPortsTest, PortUpdateCommandReopensPortsAndRefreshes)
{
    createWith({{21, "FTP", 4}});
    // Stands for a ports list that is open when the update starts. It sees one row now; afterwards
    // the recordset in App() has to show three, the old 21 plus 22 and 23.
    App().PortsRecordset = Db().ExecuteQuery("SELECT * FROM Ports");
    writePortFile(home.file("pdupdate.dat"), {{22, "SSH", 1}, {23, "Telnet", 4}});
    int refreshed = 0;
    // The callback counts its calls, so refreshing twice would fail as surely as not refreshing at
    // all.
    ImportPortUpdate([&] { ++refreshed; });
    EXPECT_EQ(refreshed, 1);
    ASSERT_NE(App().PortsRecordset, nullptr);
    EXPECT_EQ(App().PortsRecordset->recordCount(), 3);
    EXPECT_FALSE(MsgVisible());
    EXPECT_TRUE(Modal::asked().empty());
}

} // namespace
} // namespace kestrel
