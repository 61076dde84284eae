// One key of the date index raised above the keys after it ends a date
// range's read there, and the engine says nothing: each analysis that reads
// a range through the index checks what it read against the table's own
// count and tells the damage listener, as a read that meets a damaged page
// does (the command then fails, the window offers the repair).
#include "analysis/activity_summary.h"
#include "analysis/attack_scan.h"
#include "analysis/port_scans.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

TEST(CutRead, EveryAnalysisOfARangeTellsAReadTheIndexEndedEarly)
{
    test::TestHome home;
    Db().CreateLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());
    {
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination, Transport, SourcePort, DestPort) "
            "VALUES ('FWIN', ?, ?, ?, '192.168.1.2', 'TCP', 40000, ?)"));
        constexpr int Entries = 8000;
        for (int i = 0; i < Entries; ++i) {
            insert.bind(1, QDate(2003, 1, 1).addDays(i * 90 / Entries).toString(Qt::ISODate));
            insert.bind(2, QStringLiteral("10:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
            insert.bind(3, QStringLiteral("10.9.%1.%2").arg(i / 256 % 4).arg(i % 256));
            insert.bind(4, qint64(20 + i % 50));
            insert.run();
        }
        insert = Statement();
        t.commit();
    }
    const QString sound = home.file(QStringLiteral("sound.kdb"));
    Db().CloseLog();
    ASSERT_TRUE(QFile::copy(App().DatabasePath, sound));
    const QDate from(2003, 1, 1), to(2003, 2, 28);   // March left out: the index finds the range

    struct Case {
        const char* name;
        std::function<void(SqliteDb&)> run;
    };
    const std::vector<Case> cases = {
        {"activity summary",
         [&](SqliteDb& db) {
             SummaryRequest request;
             request.from = from;
             request.to = to;
             request.types = SummaryTypes::AllTypes;
             EXPECT_TRUE(ComputeActivitySummary(db, request).hasData);
         }},
        {"attack analyser",
         [&](SqliteDb& db) {
             AttackRequest request;
             request.from = from;
             request.to = to;
             FindAttackBlocks(db, request);
         }},
        {"port scans",
         [&](SqliteDb& db) {
             ScanRequest request;
             request.from = from;
             request.to = to;
             FindPortScans(db, request);
         }},
    };
    bool told = false;
    SetDamagedDatabaseListener([&told] { told = true; });
    for (const bool damaged : {false, true}) {
        QFile::remove(App().DatabasePath);
        if (damaged)
            test::WriteDamagedCopy(sound, App().DatabasePath, test::RaiseIndexKey(sound, QStringLiteral("Kestrel_DateIdx")));
        else
            ASSERT_TRUE(QFile::copy(sound, App().DatabasePath));
        Db().OpenLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (damaged ? ", key raised" : ", sound"));
            told = false;
            c.run(Db().connection());
            EXPECT_EQ(told, damaged);
        }
        Db().CloseLog();
    }
    SetDamagedDatabaseListener({});
}

} // namespace
