/*
 * Checks that single fields of a log's settings row survive a round trip through SetDBSetting and
 * GetDBSetting, each test starting from a newly created database. The "Kestrel" row is there from
 * creation, as no test inserts it. Two outcomes are kept apart: a missing row, a null field or a
 * closed log yields the caller's default, while an unknown field name throws DbError. Neither may
 * bring up a message box.
 */
#include "import/db_settings.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/modal.h"
#include "support/test_env.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

class DbSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().CreateLog(App().DatabasePath);
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(Db().LogLoaded());
    }

    test::TestHome home;
};

TEST_F(DbSettingsTest, ValuesComeBackInTheirStoredTypes)
{
    const QDateTime last(QDate(2003, 5, 1), QTime(10, 0, 0));
    SetDBSetting("Kestrel", "LastNew", last);
    SetDBSetting("Kestrel", "UpdateInterval", 15);
    // The apostrophe would end a quoted SQL literal early if the value were pasted into the
    // statement.
    SetDBSetting("Kestrel", "LogLoc", "C:\\Internet Logs\\O'Neil's ZALog.txt");

    EXPECT_EQ(GetDBSetting("Kestrel", "LastNew", {}).toDateTime(), last);
    const QVariant interval = GetDBSetting("Kestrel", "UpdateInterval", 0);
    EXPECT_TRUE(interval.canConvert<int>());
    EXPECT_EQ(interval.toInt(), 15);
    EXPECT_EQ(GetDBSetting("Kestrel", "LogLoc", {}).toString(), "C:\\Internet Logs\\O'Neil's ZALog.txt");
    // Names as Jet compares them: without regard to case.
    EXPECT_EQ(GetDBSetting("kestrel", "updateinterval", 0).toInt(), 15);
}

TEST_F(DbSettingsTest, MissingRowOrNullFieldGivesTheDefault)
{
    const QVariant fallback = QStringLiteral("fallback");
    EXPECT_EQ(GetDBSetting("nosuchlog", "LogLoc", fallback), fallback);
    EXPECT_EQ(GetDBSetting("Kestrel", "LogLoc", fallback), fallback);
    // Spliced into a WHERE clause, this name would match every row. LogDesc is asked for because
    // Kestrel's holds text, so a wrong match could not pass for the fallback.
    EXPECT_EQ(GetDBSetting("x' OR '1'='1", "LogDesc", fallback), fallback);

    SetDBSetting("nosuchlog", "LogLoc", "somewhere");
    SetDBSetting("x' OR '1'='1", "LogLoc", "somewhere");
    EXPECT_EQ(GetDBSetting("Kestrel", "LogLoc", fallback), fallback);
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DbSettingsTest, UnknownFieldIsTheCallersFailure)
{
    const char* bad[] = {"NoSuchField", "LogLoc = 'x', LogDesc", "LogLoc\"; DROP TABLE Ports; --", ""};
    for (const char* field : bad) {
        EXPECT_THROW(GetDBSetting("Kestrel", field, {}), DbError) << field;
        EXPECT_THROW(SetDBSetting("Kestrel", field, "x"), DbError) << field;
    }
    // The row's identity is no setting.
    EXPECT_THROW(SetDBSetting("Kestrel", "ID", 99), DbError);
    // Had the second bad name been spliced into an UPDATE, LogDesc would now read "x".
    EXPECT_EQ(GetDBSetting("Kestrel", "LogDesc", {}).toString(), "Default Log");
    EXPECT_TRUE(Db().TableExists("Ports"));
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(DbSettingsTest, NothingOpenGivesDefaultsAndWritesNothing)
{
    Db().CloseLog();
    EXPECT_EQ(GetDBSetting("Kestrel", "UpdateInterval", 7).toInt(), 7);
    SetDBSetting("Kestrel", "UpdateInterval", 9);
    EXPECT_TRUE(Modal::asked().empty());
}

} // namespace
} // namespace kestrel
