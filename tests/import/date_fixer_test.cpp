/*
 * Drives the date synchronising dialog without a user: the tests fill a fresh log, load the
 * window, click its buttons and compare the stored LastNew reference with what they expect.
 * Answers to message boxes are queued before the call that shows them. SetUp creates the log in a
 * temporary home, and load() has to succeed before a button is clicked.
 */
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "import/date_fixer.h"
#include "import/db_settings.h"
#include "platform/modal.h"
#include "support/test_env.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class DateFixerTest : public ::testing::Test {
protected:
    test::TestHome home;

    void SetUp() override
    {
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
    }
    void addEntry(const char* date, const char* time)
    {
        ASSERT_TRUE(Db().ExecuteCommand(QStringLiteral("INSERT INTO Kestrel (Type, [Date], [Time], Source) VALUES ('FWIN', '%1', '%2', '1.2.3.4')")
                                            .arg(QLatin1String(date), QLatin1String(time))));
    }
};

TEST_F(DateFixerTest, EmptyLogSaysSoAndLeavesTheProgramRunning)
{
    Modal::queueButton(MsgResult::Ok);
    frmDateFix window;
    EXPECT_FALSE(window.load());
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, "No entries found in database.");
    EXPECT_TRUE(Db().LogLoaded());
}

TEST_F(DateFixerTest, SynchroniseMovesTheReferenceBackToTheNewestEntry)
{
    // The newest entry is inserted in the middle, so neither the last row added nor the latest
    // time of day, 23:59:59, gives the right answer; date and time count together.
    addEntry("2003-04-30", "23:59:59");
    addEntry("2003-05-01", "10:00:00");
    addEntry("2003-05-01", "09:00:00");
    // Later than every entry, so the click has to move it back to 2003-05-01 10:00.
    SetDBSetting("Kestrel", "LastNew", QDateTime(QDate(2004, 1, 1), QTime(0, 0)));

    frmDateFix window;
    ASSERT_TRUE(window.load());
    EXPECT_EQ(window.lblLogName->text(), "Log Name:  Default Log");
    EXPECT_FALSE(window.txtLog->text().isEmpty());

    Modal::queueButton(MsgResult::Ok);
    window.cmdSync->click();
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, "Synchronised");
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(GetDBSetting("Kestrel", "LastNew", QVariant()).toDateTime(), QDateTime(QDate(2003, 5, 1), QTime(10, 0)));
    EXPECT_EQ(window.txtStored->text(), window.txtLog->text());

    // Written whatever the diagnostic mode says.
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Date re-sync"));
    EXPECT_TRUE(text.contains("  Internal Ref  "));
}

TEST_F(DateFixerTest, CancelChangesNothing)
{
    addEntry("2003-05-01", "10:00:00");
    // Differs from the only entry's time, so a synchronisation done by mistake on Cancel would
    // show.
    const QDateTime reference(QDate(2004, 1, 1), QTime(0, 0));
    SetDBSetting("Kestrel", "LastNew", reference);
    frmDateFix window;
    ASSERT_TRUE(window.load());
    window.cmdCancel->click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_EQ(GetDBSetting("Kestrel", "LastNew", QVariant()).toDateTime(), reference);
}

} // namespace
