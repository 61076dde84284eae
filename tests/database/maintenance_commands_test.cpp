// Compaction and repair of the shared database as the menu commands run
// them: the engine's work on a real file, and the window's messages.
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/maintenance.h"
#include "database/maintenance_commands.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

class MaintenanceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().setFailureHandler(ShowDataAccessFailure);
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    }

    // Rows that are then deleted leave free pages for a compaction to drop.
    void growAndShrink()
    {
        const QString padding = QStringLiteral("x").repeated(250);
        Transaction transaction(Db().connection());
        Statement insert = Db().connection().prepare(
            QStringLiteral("INSERT INTO Kestrel (Type, [Date], Source, Destination) VALUES (?, '2003-01-01', ?, ?)"));
        for (int i = 0; i < 2000; ++i) {
            for (int column = 1; column <= 3; ++column)
                insert.bind(column, padding);
            insert.run();
        }
        insert = Statement();
        transaction.commit();
        ASSERT_TRUE(Db().ExecuteCommand(QStringLiteral("DELETE * FROM Kestrel")));
    }

    QString tempPath() const { return home.file(QStringLiteral("Kestrel.~bk")); }

    test::TestHome home;
};

TEST_F(MaintenanceCommandsTest, CompactionShowsWholeKilobytesAndLeavesNoCopyBehind)
{
    growAndShrink();
    const qint64 before = QFileInfo(App().DatabasePath).size();
    Modal::queueButton(MsgResult::Ok);
    CompactDB(App().DatabasePath, true);

    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    EXPECT_EQ(msg.title, "Information");
    EXPECT_EQ(msg.icon, MsgIcon::Information);
    const QRegularExpressionMatch sizes =
        QRegularExpression(QStringLiteral("^The database has been compacted\r\nBefore: (\\d+)Kb    After: (\\d+)Kb$"))
            .match(msg.text);
    ASSERT_TRUE(sizes.hasMatch()) << msg.text.toStdString();
    EXPECT_EQ(sizes.captured(1).toLongLong(), qRound64(double(before) / 1024.0));
    EXPECT_LT(sizes.captured(2).toLongLong(), sizes.captured(1).toLongLong());

    EXPECT_FALSE(QFileInfo::exists(tempPath()));
    EXPECT_FALSE(QFileInfo::exists(App().DatabasePath + ".old"));
    EXPECT_TRUE(Db().LogLoaded());
    ASSERT_NE(App().PortsRecordset, nullptr);
    EXPECT_GT(App().PortsRecordset->recordCount(), 0);
}

// The purge compacts without a message.
TEST_F(MaintenanceCommandsTest, CompactionWithoutResultIsQuiet)
{
    CompactDB(App().DatabasePath, false);
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_TRUE(Db().LogLoaded());
}

TEST_F(MaintenanceCommandsTest, FailedCompactionKeepsTheFileAndLeavesTheDatabaseClosed)
{
    // A folder in the temporary copy's place cannot be removed as a file.
    ASSERT_TRUE(QDir(home.folder()).mkdir(QStringLiteral("Kestrel.~bk")));
    const qint64 size = QFileInfo(App().DatabasePath).size();
    Modal::queueButton(MsgResult::Ok);
    CompactDB(App().DatabasePath, true);

    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& msg = Modal::asked()[0].message;
    EXPECT_TRUE(msg.text.startsWith("An error occured whilst compacting the database!\rError number: "));
    EXPECT_EQ(msg.title, "Error");
    EXPECT_EQ(msg.icon, MsgIcon::Exclamation);
    EXPECT_FALSE(Db().LogLoaded());
    EXPECT_EQ(App().PortsRecordset, nullptr);
    EXPECT_EQ(QFileInfo(App().DatabasePath).size(), size);
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("  Compact DB  An error occured whilst compacting the database!"));
}

TEST_F(MaintenanceCommandsTest, RepairFromTheMenuReopensTheDatabase)
{
    Modal::queueButton(MsgResult::Yes); // Attempt database repair?
    Modal::queueButton(MsgResult::Ok);  // Database Repair Successful!
    EXPECT_TRUE(RepairDB(false));
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[1].message.text, "Database Repair Successful!");
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_NE(App().PortsRecordset, nullptr);
}

TEST_F(MaintenanceCommandsTest, RefusedRepairTouchesNothing)
{
    Modal::queueButton(MsgResult::No);
    EXPECT_FALSE(RepairDB(false));
    EXPECT_TRUE(Db().LogLoaded());
    EXPECT_NE(App().PortsRecordset, nullptr);
}

} // namespace
} // namespace kestrel
