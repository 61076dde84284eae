// The repair of a program database hurt in the ways files are hurt: the
// list of tables damaged or gone, pages zeroed or flipped, the file cut.
// What it saves is held against a count of the rows on the pages the damage
// left alone, taken by the engine from the sound file.
#include "core/app_state.h"
#include "database/data_access.h"
#include "database/maintenance.h"
#include "database/program_tables.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::Damage;

constexpr int MainEntries = 3000;
constexpr int SecondEntries = 1200;

const TableRepair* tableOf(const RepairResult& r, const QString& name)
{
    for (const TableRepair& t : r.tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

qint64 savedOf(const RepairResult& r, const QString& name)
{
    const TableRepair* t = tableOf(r, name);
    return t ? t->rowsSaved : 0;
}

class RepairTest : public ::testing::Test {
protected:
    test::TestHome home;
    QString intact;

    void SetUp() override
    {
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        Db().NewLogTable(QStringLiteral("Second"), QStringLiteral("The office"));
        // The two logs are imported in turns, so their pages interleave as
        // they do in a file used for a while.
        SqliteDb& db = Db().connection();
        int written[2] = {0, 0};
        const int wanted[2] = {MainEntries, SecondEntries};
        const QString tables[2] = {QStringLiteral("Kestrel"), QStringLiteral("Second")};
        for (int round = 0; written[0] < wanted[0] || written[1] < wanted[1]; ++round) {
            const int which = round % 2;
            Transaction t(db);
            Statement insert = db.prepare(
                QStringLiteral("INSERT INTO %1 (Type, [Date], [Time], Source, Destination, Transport, SourcePort, "
                               "DestPort, GMT, SourceDouble, DestDouble) VALUES ('FWIN', ?, ?, ?, '192.168.1.2', "
                               "'TCP', ?, ?, '+1:00 GMT', ?, 3232235778)")
                    .arg(tables[which]));
            for (int i = 0; i < 300 && written[which] < wanted[which]; ++i, ++written[which]) {
                const int n = written[which];
                insert.bind(1, QStringLiteral("2003-%1-%2").arg(1 + n % 12, 2, 10, QLatin1Char('0')).arg(1 + n % 28, 2, 10, QLatin1Char('0')));
                insert.bind(2, QStringLiteral("%1:%2:07").arg(n % 24, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0')));
                insert.bind(3, QStringLiteral("10.%1.%2.%3").arg(which).arg(n / 256 % 256).arg(n % 256));
                insert.bind(4, qint64(1024 + n % 30000));
                insert.bind(5, qint64(n % 7 == 0 ? 80 : 135));
                insert.bind(6, double(167772160 + which * 65536 + n));
                insert.run();
            }
            insert = Statement();
            t.commit();
        }
        Db().CloseLog();
        intact = home.file("intact.kdb");
        ASSERT_TRUE(QFile::copy(App().DatabasePath, intact));
    }

    RepairResult repairWith(const Damage& damage)
    {
        QFile::remove(App().DatabasePath);
        test::WriteDamagedCopy(intact, App().DatabasePath, damage);
        return RepairDatabaseFile(App().DatabasePath);
    }

    // The byte range of a table's definition in the sound file: on page 1,
    // or on the schema's leaf pages once the definitions outgrow one page.
    std::pair<qint64, qint64> definitionRange(const QByteArray& text)
    {
        QFile f(intact);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const qint64 at = bytes.indexOf(text);
        EXPECT_GE(at, 0) << text.constData();
        return {at, at + text.size() + 40};
    }

    // The program opens the repaired file and finds every table it needs.
    void expectProgramTablesIn(const QString& path)
    {
        SqliteDb db;
        db.open(path, false);
        for (const char* table : {"Kestrel", "Second", "Settings", "Ports", "IPLookup", "IPLookup2"})
            EXPECT_TRUE(TableExists(db, QString::fromLatin1(table))) << table;
        Statement logs = db.prepare(QStringLiteral("SELECT LogName FROM Settings ORDER BY LogName"));
        QStringList names;
        while (logs.step())
            names << logs.columnText(0);
        EXPECT_TRUE(names.contains(QStringLiteral("Kestrel")) && names.contains(QStringLiteral("Second"))) << names.join(u',').toStdString();
        // The listing's query runs: its fields are the program's.
        Statement listing = db.prepare(QStringLiteral(
            "SELECT count(*) FROM Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port WHERE Kestrel.Date >= '2003-01-01'"));
        EXPECT_TRUE(listing.step());
        EXPECT_TRUE(FullCheckDatabaseFile(path).isEmpty());
    }
};

// The definitions of the program's own tables on page 1 are damaged or
// gone, while their rows sit on intact pages: every table is made again from
// the program's schema and every row comes back.
TEST_F(RepairTest, LostTableDefinitionsAreMadeAgainWithTheirRows)
{
    struct Case {
        const char* name;
        std::vector<Damage> damages; // applied one after another
    };
    const auto [kestrelFrom, kestrelTo] = definitionRange("CREATE TABLE \"Kestrel\"");
    const auto [portsFrom, portsTo] = definitionRange("CREATE TABLE \"Ports\"");
    const auto [settingsFrom, settingsTo] = definitionRange("CREATE TABLE \"Settings\"");
    const std::vector<Case> cases = {
        {"definitions flipped",
         {test::FlipBitsIn(kestrelFrom, kestrelTo, 7, 11), test::FlipBitsIn(portsFrom, portsTo, 7, 12),
          test::FlipBitsIn(settingsFrom, settingsTo, 6, 13)}},
        {"page 1 zeroed", {test::ZeroPage(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(App().DatabasePath);
        QString source = intact;
        for (std::size_t i = 0; i < c.damages.size(); ++i) {
            const QString next = home.file(QStringLiteral("step%1.kdb").arg(i));
            QFile::remove(next);
            test::WriteDamagedCopy(source, next, c.damages[i]);
            source = next;
        }
        ASSERT_TRUE(QFile::copy(source, App().DatabasePath));
        const RepairResult r = RepairDatabaseFile(App().DatabasePath);
        EXPECT_FALSE(r.wasIntact);
        EXPECT_EQ(savedOf(r, QStringLiteral("Kestrel")), MainEntries) << r.details.toStdString();
        EXPECT_EQ(savedOf(r, QStringLiteral("Second")), SecondEntries) << r.details.toStdString();
        EXPECT_GT(savedOf(r, QStringLiteral("Ports")), 100);
        expectProgramTablesIn(App().DatabasePath);
        EXPECT_TRUE(r.details.contains(QStringLiteral("made again"))) << r.details.toStdString();
        for (QString name : {"intact.kdb.damaged", "Kestrel.kdb.damaged"})
            QFile::remove(home.file(name));
    }
}

// The tables the program makes with its own statements (the marks of how
// far each log was read, the abuse contacts) come back with their rows when
// the list of tables is lost, told apart by their rows' shape; a file that
// never had them does not get them.
TEST_F(RepairTest, TablesTheProgramMakesItselfComeBackWithTheirRows)
{
    struct Filled {
        const char* table;
        const char* insert;   // ?1 is the row's number
        qint64 rows;
    };
    const std::vector<Filled> filled = {
        {"_SourceMarks", "INSERT INTO _SourceMarks (LogName, HeadBytes, HeadHash, ReadUpTo, FileSize, FileTime, Path) "
                         "VALUES ('Kestrel', 4096, hex(randomblob(32)), ?1 * 1000, ?1 * 1000, 1767225600 + ?1, '/var/log/ufw.log.' || ?1)",
         40},
        {"_ProblemMarks", "INSERT INTO _ProblemMarks VALUES ('Log' || ?1, '/var/log/ufw.log', ?1 * 100, 4096, hex(randomblob(20)), ?1)", 30},
        {"_JournalMarks", "INSERT INTO _JournalMarks VALUES ('Log' || ?1, 'journal:', 's=' || hex(randomblob(16)), 1767225600000000 + ?1, ?1)", 30},
        {"AbuseContacts", "INSERT INTO AbuseContacts VALUES ('198.51.' || (?1 / 256) || '.' || (?1 % 256), '2027-01-02 10:00:00', 1, "
                          "'abuse@example' || ?1 || '.net', 'NET-' || ?1, 'H' || ?1)",
         300},
    };
    {
        SqliteDb db;
        db.open(intact, false);
        Transaction t(db);
        for (const TableDef& def : ProgramOwnTables())
            EnsureProgramTable(db, def);
        for (const Filled& f : filled) {
            Statement insert = db.prepare(QString::fromLatin1(f.insert));
            for (qint64 i = 1; i <= f.rows; ++i) {
                insert.bind(1, i);
                insert.run();
            }
        }
        t.commit();
    }
    const auto [marksFrom, marksTo] = definitionRange("CREATE TABLE _SourceMarks");
    const auto [contactsFrom, contactsTo] = definitionRange("CREATE TABLE AbuseContacts");
    for (const Damage& damage : {test::ZeroPage(1), test::FlipBitsIn(marksFrom, marksTo, 9, 21),
                                 test::FlipBitsIn(contactsFrom, contactsTo, 9, 22)}) {
        SCOPED_TRACE(damage.describe().toStdString());
        const RepairResult r = repairWith(damage);
        for (const Filled& f : filled)
            EXPECT_EQ(savedOf(r, QString::fromLatin1(f.table)), f.rows) << f.table << "\n" << r.details.toStdString();
        expectProgramTablesIn(App().DatabasePath);
        SqliteDb db;
        db.open(App().DatabasePath, false);
        Statement marks = db.prepare(QStringLiteral("SELECT count(*), min(ReadUpTo), max(Path) FROM _SourceMarks WHERE LogName = 'Kestrel'"));
        ASSERT_TRUE(marks.step());
        EXPECT_EQ(marks.columnInt(0), 40);
        EXPECT_EQ(marks.columnInt(1), 1000);
        // Keyed by log as before: a second mark of a log replaces the first.
        db.exec(QStringLiteral("INSERT OR REPLACE INTO _ProblemMarks VALUES ('Log1', 'x', 0, 0, '', 0)"));
        Statement problem = db.prepare(QStringLiteral("SELECT count(*) FROM _ProblemMarks"));
        ASSERT_TRUE(problem.step());
        EXPECT_EQ(problem.columnInt(0), 30);
        for (QString name : {"intact.kdb.damaged", "Kestrel.kdb.damaged"})
            QFile::remove(home.file(name));
    }

    // A file that never had them.
    const RepairResult r = [&] {
        SqliteDb db;
        db.open(intact, false);
        for (const TableDef& def : ProgramOwnTables())
            db.exec(QStringLiteral("DROP TABLE ") + def.name);
        db.exec(QStringLiteral("VACUUM"));
        db.close();
        return repairWith(test::ZeroPage(1));
    }();
    for (const Filled& f : filled)
        EXPECT_EQ(tableOf(r, QString::fromLatin1(f.table)), nullptr) << f.table;
    expectProgramTablesIn(App().DatabasePath);
}

// Over a whole set of damages, every row on a page the damage left alone is
// saved, in every log table; and a repair that saved fewer rows than the
// file held says so.
TEST_F(RepairTest, EveryRowOnAnUntouchedPageIsSavedAndLossIsNeverSuccess)
{
    qint64 totalCounted = 0, totalSaved = 0;
    for (const Damage& damage : test::DamageSet(intact, 7)) {
        SCOPED_TRACE(damage.describe().toStdString());
        const std::map<QString, qint64> counted = test::RowsOnUntouchedPages(intact, damage);
        RepairResult r;
        try {
            r = repairWith(damage);
        } catch (const DbError& e) {
            ADD_FAILURE() << e.description().toStdString();
            continue;
        }
        if (r.wasIntact)
            continue; // the damage hit bytes the file does not use
        const qint64 logCounted = counted.at(QStringLiteral("Kestrel")) + counted.at(QStringLiteral("Second"));
        const qint64 logSaved =
            savedOf(r, QStringLiteral("Kestrel")) + savedOf(r, QStringLiteral("Second")) + savedOf(r, QStringLiteral("Recovered"));
        EXPECT_GE(logSaved, logCounted) << r.details.toStdString();
        // Rows are only ever put in a table of theirs, or in one of their own.
        EXPECT_LE(savedOf(r, QStringLiteral("Kestrel")), MainEntries);
        EXPECT_LE(savedOf(r, QStringLiteral("Second")), SecondEntries);
        if (!tableOf(r, QStringLiteral("Recovered"))) {
            EXPECT_GE(savedOf(r, QStringLiteral("Kestrel")), counted.at(QStringLiteral("Kestrel"))) << r.details.toStdString();
            EXPECT_GE(savedOf(r, QStringLiteral("Second")), counted.at(QStringLiteral("Second"))) << r.details.toStdString();
        }
        if (logSaved < MainEntries + SecondEntries) {
            EXPECT_TRUE(r.rowsLost > 0 || r.rowsMayBeLost) << "rows missing, reported as none lost";
        }
        expectProgramTablesIn(App().DatabasePath);
        QFile::remove(r.damagedCopy);
        totalCounted += logCounted;
        totalSaved += logSaved;
    }
    std::printf("damaged-file set: %lld log rows saved, %lld on untouched pages\n", (long long)totalSaved,
                (long long)totalCounted);
}

} // namespace
} // namespace kestrel
