/*
 * Runs each widget test against one real main window, with a process-wide database connection and
 * window host that SetUp fills and TearDown clears. A listing fills through the event loop, so
 * starting it and waiting for its end are separate steps that a test can take singly or together.
 * The other helpers read the grid, the log table and the recorded modal boxes directly.
 */
#include "window_fixture.h"

#include "browser/listing.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace kestrel::test {

void BrowserWindowTest::SetUp()
{
    m_home = std::make_unique<TestHome>();
    Db().CreateLog(m_home->file(QStringLiteral("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    // The sample's own port classes in place of the full port table, so
    // every colour group is known.
    Db().connection().exec(QStringLiteral("DELETE FROM Ports"));
    AddSampleReferenceData(db());
    AddEntries(db(), SampleEntries());

    m_main = std::make_unique<Main>();
    SetWindowHost(m_main.get());
    App().StartingUp = true;
    m_main->LoadSettings();
    App().StartingUp = false;
    SetUpGrid();
    m_main->resize(1000, 700);
    m_main->show();
    QCoreApplication::processEvents();
}

void BrowserWindowTest::TearDown()
{
    // An EXPECT, not an ASSERT, so the cleanup below still runs when an answer is left over.
    EXPECT_EQ(Modal::pendingAnswers(), 0) << "a queued answer was never asked for";
    // The window goes while its host pointer and the log still exist; the home folder goes last
    // because the database file lies in it.
    m_main.reset();
    SetWindowHost(nullptr);
    Db().CloseLog();
    m_home.reset();
}

FlexGrid& BrowserWindowTest::grid() { return *m_main->flxLog; }

ReportPanel& BrowserWindowTest::panel() { return *FindReportPanel(); }

SqliteDb& BrowserWindowTest::db() { return Db().connection(); }

void BrowserWindowTest::waitForFill()
{
    QElapsedTimer clock;
    clock.start();
    while (ListingFilling() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(ListingFilling()) << "the listing never finished filling";
}

void BrowserWindowTest::startListingAll()
{
    // While the flag is up, checking the button starts no listing of its own, so FillLog below
    // runs the only one.
    App().StartingUp = true;
    m_main->optDateRange[1]->setChecked(true);
    App().StartingUp = false;
    FillLog(false);
}

void BrowserWindowTest::listAll()
{
    startListingAll();
    waitForFill();
}

QString BrowserWindowTest::cell(int row, int col) { return grid().textMatrix(row, col); }

int BrowserWindowTest::entryCount()
{
    Statement count = db().prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel"));
    count.step();
    return int(count.columnInt(0));
}

QString BrowserWindowTest::lastMessage()
{
    const auto& asked = Modal::asked();
    // Goes from the newest record back, passing over those that are not message boxes.
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        if (it->kind == ModalRecord::Message)
            return it->message.text;
    return QString();
}

} // namespace kestrel::test
