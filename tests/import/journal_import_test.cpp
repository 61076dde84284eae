// A log whose location is a journal: the kernel's firewall entries stored
// once each, through the cursor kept with the log, whatever happened to
// the run or the journal in between.
#include "import/importer.h"
#include "import/journal_import.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "import_fixture.h"
#include "support/journal_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <time.h>

namespace kestrel {
namespace {

using test::JournalTestEntry;

constexpr qint64 kStart = 1704110462000000;   // 2024-01-01 12:01:02 UTC

QString blockFrom(const char* source, int port = 22)
{
    return QStringLiteral("[UFW BLOCK] IN=eth0 OUT= MAC=00:11:22:33:44:55:66:77:88:99:aa:bb:08:00 SRC=%1 DST=10.0.0.2 "
                          "LEN=60 TOS=0x00 PREC=0x00 TTL=50 ID=1 DF PROTO=TCP SPT=40000 DPT=%2 WINDOW=1 RES=0x00 SYN URGP=0")
        .arg(QLatin1String(source))
        .arg(port);
}

class JournalImportTest : public test::ImportFixture {
protected:
    void SetUp() override
    {
        if (test::JournalRemoteTool().isEmpty())
            GTEST_SKIP() << "systemd-journal-remote is not installed";
        ImportFixture::SetUp();
    }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    ImportResult import(const ImportHooks& hooks = {}, int batchRows = 20000)
    {
        ImportOptions o;
        o.logFile = kJournalLocationPrefix + dir.path();
        o.logName = App().CurrentLog;
        o.batchRows = batchRows;
        return RunImport(o, hooks);
    }
    static QStringList sources()
    {
        QStringList out;
        for (const QString& key : test::StoredKeys())
            out << key.section(u'|', 3, 3);
        return out;
    }
    QByteArray problems() const
    {
        QFile f(JournalProblemFile(App().CurrentLog));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(JournalImportTest, StoresTheKernelsFirewallEntriesOnlyAndEachOnce)
{
    test::WriteJournalFile(file("system.journal"),
                           {{kStart, QStringLiteral("kernel"), blockFrom("1.1.1.1")},
                            // Anyone may write these: never an entry.
                            {kStart + 1, QStringLiteral("syslog"), blockFrom("6.6.6.6"), QStringLiteral("logger")},
                            {kStart + 2, QStringLiteral("stdout"), blockFrom("6.6.6.7"), QStringLiteral("evil")},
                            {kStart + 3, QStringLiteral("kernel"), QStringLiteral("usb 1-1: new high-speed USB device")},
                            {kStart + 4, QStringLiteral("kernel"), QStringLiteral("[UFW BLOCK] IN=eth0 OUT= SRC=9.9.9.9.9 DST=10.0.0.2 PROTO=TCP")},
                            {kStart + 5, QStringLiteral("kernel"), blockFrom("2.2.2.2", 80)}});
    ImportResult r = import();
    ASSERT_EQ(r.outcome, ImportResult::Outcome::Completed) << r.description.toStdString() << r.openError.toStdString();
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2")}));
    EXPECT_EQ(r.entriesAdded, 2);
    EXPECT_EQ(r.passedOver, 1);
    EXPECT_EQ(r.problemCount, 1);
    const QByteArray setAside = problems();
    EXPECT_TRUE(setAside.contains("SRC=9.9.9.9.9")) << setAside.toStdString();

    // Nothing new: nothing stored, nothing set aside again.
    r = import();
    EXPECT_EQ(r.entriesAdded, 0);
    EXPECT_EQ(r.problemCount, 0);
    EXPECT_EQ(problems(), setAside);

    // Logged later: stored with the next import, once.
    test::WriteJournalFile(file("system.journal"), {{kStart + 60000000, QStringLiteral("kernel"), blockFrom("3.3.3.3")}});
    r = import();
    EXPECT_EQ(r.entriesAdded, 1);
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2"), QStringLiteral("3.3.3.3")}));
}

// Restores the process's time zone at the end of a test that set one.
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneForTest()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

TEST_F(JournalImportTest, TheTimeIsTheLocalTimeOfTheRealtimeStampWithItsOffset)
{
    const ZoneForTest berlin("Europe/Berlin");
    constexpr qint64 kSummer = 1719835200000000;   // 2024-07-01 12:00:00 UTC
    test::WriteJournalFile(file("system.journal"), {{kStart, QStringLiteral("kernel"), blockFrom("1.1.1.1")},
                                                    {kSummer, QStringLiteral("kernel"), blockFrom("2.2.2.2")}});
    ASSERT_EQ(import().outcome, ImportResult::Outcome::Completed);
    QStringList stamps;
    for (const QString& row : test::StoredRows()) {
        const QStringList fields = row.split(u'|');
        stamps << fields[1] + u' ' + fields[2] + u'|' + fields[8];
    }
    EXPECT_EQ(stamps, (QStringList{QStringLiteral("2024-01-01 13:01:02| +01:00"), QStringLiteral("2024-07-01 14:00:00| +02:00")}));
}

TEST_F(JournalImportTest, ARunStoppedAfterABatchGoesOnWhereItsLastCommitLeft)
{
    std::vector<JournalTestEntry> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back({kStart + i, QStringLiteral("kernel"), blockFrom(QStringLiteral("1.1.1.%1").arg(i + 1).toLatin1().constData())});
    entries.push_back({kStart + 5, QStringLiteral("kernel"), QStringLiteral("[UFW BLOCK] IN=eth0 SRC=bad DST=10.0.0.2 PROTO=TCP")});
    entries.push_back({kStart + 6, QStringLiteral("kernel"), blockFrom("1.1.1.7")});
    test::WriteJournalFile(file("system.journal"), entries);

    ImportHooks stopping;
    stopping.committed = [](qint64 stored) {
        if (stored >= 2)
            throw std::runtime_error("killed");
    };
    ImportResult r = import(stopping, 2);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Failed);
    EXPECT_EQ(sources().size(), 2);

    r = import({}, 2);
    ASSERT_EQ(r.outcome, ImportResult::Outcome::Completed);
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("1.1.1.2"), QStringLiteral("1.1.1.3"),
                                      QStringLiteral("1.1.1.4"), QStringLiteral("1.1.1.5"), QStringLiteral("1.1.1.7")}));
    EXPECT_EQ(problems().count("SRC=bad"), 1);
}

// The journal is read ahead of the inserts, several hundred entries at a
// time: a run that follows the journal (one JournalImport for every run)
// and is stopped after a commit, with the reader well past the stored
// entries, goes on from its last commit and stores each entry once.
TEST_F(JournalImportTest, AFollowingRunStoppedWhileReadingAheadGoesOnFromItsLastCommit)
{
    constexpr int kEntries = 1500;
    std::vector<JournalTestEntry> entries;
    QStringList all;
    for (int n = 0; n < kEntries; ++n) {
        const QString source = QStringLiteral("10.%1.%2.1").arg(n / 256).arg(n % 256);
        entries.push_back({kStart + n * 1000, QStringLiteral("kernel"), blockFrom(source.toLatin1().constData())});
        all << source;
        if (n % 100 == 50)
            entries.push_back({kStart + n * 1000 + 1, QStringLiteral("kernel"), QStringLiteral("usb 1-1: new device %1").arg(n)});
    }
    test::WriteJournalFile(file("system.journal"), entries);

    ImportOptions o;
    o.logFile = kJournalLocationPrefix + dir.path();
    o.logName = App().CurrentLog;
    o.batchRows = 100;
    qint64 stopAt = 0;   // rows stored when the run is stopped; 0: not stopped
    ImportHooks hooks;
    hooks.committed = [&stopAt](qint64 rows) {
        if (stopAt > 0 && rows >= stopAt)
            throw std::runtime_error("killed");
    };
    JournalImport following(o, hooks);
    stopAt = 297;
    ImportResult r = following.run();
    ASSERT_EQ(r.outcome, ImportResult::Outcome::Failed);
    EXPECT_EQ(sources(), all.mid(0, 297));   // three batches, with a usb message in each

    stopAt = 0;
    r = following.run();
    ASSERT_EQ(r.outcome, ImportResult::Outcome::Completed) << r.description.toStdString();
    EXPECT_EQ(r.entriesAdded, kEntries - 297);
    EXPECT_EQ(sources(), all);
    // Nothing new: nothing stored again.
    r = following.run();
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Completed);
    EXPECT_EQ(r.entriesAdded, 0);
    EXPECT_EQ(sources().size(), kEntries);
}

// Entries go in sixteen to a statement: one the table refuses is set aside
// in its place among the broken messages, and a run stopped after a batch
// goes on without storing or setting aside anything twice.
TEST_F(JournalImportTest, AnEntryTheTableRefusesIsSetAsideInItsPlace)
{
    std::vector<JournalTestEntry> entries;
    QStringList stored;
    QStringList setAside;
    for (int n = 1; n <= 40; ++n) {
        const QString source = QStringLiteral("1.1.1.%1").arg(n);
        entries.push_back({kStart + n * 1000, QStringLiteral("kernel"), blockFrom(source.toLatin1().constData())});
        if (n == 18 || n == 34)
            setAside << QStringLiteral("SRC=%1 ").arg(source);
        else
            stored << source;
        if (n == 5 || n == 20) {
            const QString bad = QStringLiteral("[UFW BLOCK] IN=eth0 SRC=bad%1 DST=10.0.0.2 PROTO=TCP").arg(n);
            entries.push_back({kStart + n * 1000 + 1, QStringLiteral("kernel"), bad});
            setAside << QStringLiteral("SRC=bad%1 ").arg(n);
        }
    }
    test::WriteJournalFile(file("system.journal"), entries);
    Db().connection().exec("CREATE TRIGGER refusing BEFORE INSERT ON Kestrel WHEN NEW.Source IN ('1.1.1.18', '1.1.1.34') "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    struct Case {
        int stopAfter;   // rows stored before the run is stopped; 0: not stopped
        int batch;       // messages read per batch
    };
    for (const Case& c : {Case{0, 1000}, Case{0, 20}, Case{10, 20}, Case{30, 20}}) {
        const int stopAfter = c.stopAfter;
        const int batch = c.batch;
        SCOPED_TRACE(QStringLiteral("stop after %1, batch %2").arg(stopAfter).arg(batch).toStdString());
        Db().connection().exec("DELETE FROM Kestrel");
        // A mark for no location counts for none: every entry is new.
        WriteJournalMark(Db().connection(), App().CurrentLog, JournalMark{});
        QFile::remove(JournalProblemFile(App().CurrentLog));
        if (stopAfter > 0) {
            ImportHooks stopping;
            stopping.committed = [stopAfter](qint64 rows) {
                if (rows >= stopAfter)
                    throw std::runtime_error("killed");
            };
            EXPECT_EQ(import(stopping, batch).outcome, ImportResult::Outcome::Failed);
        }
        const ImportResult r = import({}, batch);
        ASSERT_EQ(r.outcome, ImportResult::Outcome::Completed) << r.description.toStdString();
        EXPECT_EQ(sources(), stored);
        const QByteArray written = problems();
        QStringList lines = QString::fromUtf8(written).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), setAside.size()) << written.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].contains(setAside[i])) << lines[i].toStdString();
    }
}

TEST_F(JournalImportTest, AVacuumedJournalGoesOnFromTheOldestLaterEntry)
{
    test::WriteJournalFile(file("old.journal"), {{kStart, QStringLiteral("kernel"), blockFrom("1.1.1.1")}});
    ASSERT_EQ(import().entriesAdded, 1);
    // Rotated and vacuumed: the kept entry's file is gone, newer ones are there.
    ASSERT_TRUE(QFile::remove(file("old.journal")));
    test::WriteJournalFile(file("new.journal"), {{kStart - 10, QStringLiteral("kernel"), blockFrom("5.5.5.5")},
                                                 {kStart + 10, QStringLiteral("kernel"), blockFrom("2.2.2.2")}});
    const ImportResult r = import();
    EXPECT_EQ(r.entriesAdded, 1);
    EXPECT_EQ(sources(), (QStringList{QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2")}));
}

TEST_F(JournalImportTest, AJournalThatIsNotThereIsNotOpened)
{
    ImportOptions o;
    o.logFile = kJournalLocationPrefix + dir.filePath(QStringLiteral("missing"));
    o.logName = App().CurrentLog;
    const ImportResult r = RunImport(o);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::OpenFailed);
    EXPECT_FALSE(r.openError.isEmpty());
}

} // namespace
} // namespace kestrel
