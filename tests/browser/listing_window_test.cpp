// The raw listing on the real main window: the fill, the date-range
// controls, the order by title clicks, the 10,000-entry question, the
// Severity column and the colouring of the rows in view.
#include "browser/listing.h"
#include "browser/listing_host.h"
#include "browser/listing_query.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "import/import_window.h"
#include "platform/date_picker.h"
#include "browser/grid_commands.h"
#include "core/progress.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "output/export_format.h"
#include "output/listing_export_rows.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/up_down.h"
#include "shell/main_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <set>

using namespace kestrel;
using namespace kestrel::test;

namespace {

using ListingWindow = BrowserWindowTest;

// Colour group of each sample entry, by ID.
int sampleGroup(int id)
{
    switch (id) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 9: return 3;
    case 10: return 4;
    case 8:
    case 11: return 0;
    default: return 6;   // FWOUT, PE, ACCESS, LOCK
    }
}

TEST_F(ListingWindow, RawListingOfAllEntries)
{
    listAll();
    EXPECT_TRUE(Modal::asked().empty());
    ASSERT_EQ(grid().rows(), 12);
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 11 records found "));
    EXPECT_FALSE(Listing().ReportActive);
    EXPECT_TRUE(main().mnuExport->isEnabled());
    EXPECT_EQ(Listing().CurrentQuery, ListingQuery(QStringLiteral("Kestrel"), QString(), QStringLiteral(" ORDER BY Date, Time, Kestrel.ID")));
    EXPECT_EQ(App().ListingRecordset, nullptr);
    // Date, then time: the two entries of 5 Jan in time order.
    const int ids[] = {1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 11};
    for (int r = 1; r <= 11; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, col::ID).toInt(), ids[r - 1]);
        // Every row is in view, so every row is coloured, the whole row
        // from Type on.
        const QColor expected = WinColour(App().GroupColours[std::size_t(sampleGroup(ids[r - 1]))]);
        EXPECT_EQ(grid().cellForeColor(r, col::Type), expected);
        EXPECT_EQ(grid().cellForeColor(r, col::Transport), expected);
    }
    // The listing's rows as a recordset, opened only when asked for.
    Recordset* rs = OpenListingRecordset();
    ASSERT_NE(rs, nullptr);
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 11);
}

TEST_F(ListingWindow, TodayWithoutEntriesSaysSo)
{
    listAll();
    Modal::queueButton(MsgResult::Ok);
    main().optDateRange[0]->setChecked(true);   // runs the listing at once
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, QStringLiteral("No data to display in current Range"));
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Information);
    EXPECT_EQ(grid().rows(), 2);
    EXPECT_TRUE(cell(1, col::ID).isEmpty());
    EXPECT_EQ(cell(0, col::Type), QStringLiteral("Type"));
    EXPECT_TRUE(main().lblStatus[1]->text().isEmpty());
    EXPECT_FALSE(main().mnuExport->isEnabled());

    // A quiet run says nothing.
    Modal::clear();
    FillLog(true);
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_EQ(grid().rows(), 2);
}

TEST_F(ListingWindow, MoreThanTenThousandEntriesAsksFirst)
{
    std::vector<LogEntry> many(10001 - 11, LogEntry{"FWIN", "2005-05-05", "10:00:00", " GMT", "3.3.3.3", 1, "5.6.7.8", 80, "TCP"});
    AddEntries(db(), many);

    Modal::queueButton(MsgResult::No);
    listAll();
    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& q = Modal::asked()[0].message;
    EXPECT_EQ(q.text, ManyEntriesQuestion(10001));
    EXPECT_TRUE(q.text.contains(QLatin1String("display all 10001 entries")));
    EXPECT_EQ(q.title, QStringLiteral("Information"));
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.defaultButton, 1);   // No
    EXPECT_EQ(grid().rows(), 10001);
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 10000 records found "));
    // The first 10,000 in the listing's order.
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("1"));

    Modal::clear();
    Modal::queueButton(MsgResult::Yes);
    FillLog(false);
    waitForFill();
    EXPECT_EQ(grid().rows(), 10002);
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 10001 records found "));
}

TEST_F(ListingWindow, TitleClicksSortAndFlip)
{
    listAll();
    // The arrow sits on the sort column from the first listing on.
    EXPECT_EQ(grid().sortArrowColumn(), col::Date);
    EXPECT_FALSE(grid().sortArrowDescending());
    Q_EMIT grid().headerClicked(col::Source);
    EXPECT_EQ(grid().sortArrowColumn(), col::Source);
    EXPECT_FALSE(grid().sortArrowDescending());
    EXPECT_EQ(Listing().SortColumn, col::Source);
    EXPECT_FALSE(Listing().SortDescending);
    EXPECT_TRUE(Listing().CurrentQuery.endsWith(QLatin1String(" ORDER BY SourceDouble, Source, Date, Time, Kestrel.ID")));
    EXPECT_EQ(cell(11, col::Source), QStringLiteral("192.168.7.9"));
    Q_EMIT grid().headerClicked(col::Source);
    EXPECT_TRUE(Listing().SortDescending);
    EXPECT_TRUE(grid().sortArrowDescending());
    EXPECT_EQ(cell(1, col::Source), QStringLiteral("192.168.7.9"));
    Q_EMIT grid().headerClicked(col::Date);
    EXPECT_FALSE(Listing().SortDescending);
    EXPECT_EQ(Listing().SortColumn, col::Date);
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("1"));
    EXPECT_EQ(grid().rows(), 12);   // the date range stayed "All Entries"

    // In report mode the criteria stay.
    ReportFromValue(QStringLiteral("destport"), QStringLiteral("80"));
    ASSERT_EQ(grid().rows(), 3);
    EXPECT_EQ(main().lblStatusLine->text(), QStringLiteral("Report: destination port 80"));
    Q_EMIT grid().headerClicked(col::Type);
    EXPECT_EQ(grid().sortArrowColumn(), col::Type);
    EXPECT_TRUE(Listing().ReportActive);
    EXPECT_EQ(grid().rows(), 3);
    EXPECT_EQ(cell(1, col::Type), QStringLiteral("FWIN"));
    Q_EMIT grid().headerClicked(col::Type);
    EXPECT_EQ(cell(1, col::Type), QStringLiteral("FWOUT"));

    // A real click on a title: the header's own flip of its arrow never
    // leaves it pointing against the order.
    QHeaderView* header = grid().horizontalHeader();
    for (int click = 0; click < 3; ++click) {
        const int x = header->sectionViewportPosition(col::Date) + header->sectionSize(col::Date) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        EXPECT_EQ(grid().sortArrowColumn(), col::Date) << click;
        EXPECT_EQ(grid().sortArrowDescending(), Listing().SortDescending) << click;
        EXPECT_EQ(Listing().SortDescending, click % 2 == 1) << click;
    }
}

TEST_F(ListingWindow, DateRangeControls)
{
    main().optDateRange[2]->setChecked(true);
    EXPECT_TRUE(main().dtFrom->isEnabled());
    EXPECT_TRUE(main().dtTo->isEnabled());
    EXPECT_TRUE(main().cmdRefresh[0]->isEnabled());
    EXPECT_FALSE(main().cmdRefresh[1]->isEnabled());
    EXPECT_TRUE(main().lblStatus[1]->text().isEmpty());   // waits for "Set"

    main().dtFrom->setDate(QDate(2003, 1, 5));
    main().dtTo->setDate(QDate(2003, 1, 1));
    EXPECT_EQ(main().dtTo->date(), QDate(2003, 1, 5));   // snapped back
    main().cmdRefresh[0]->click();
    ASSERT_EQ(grid().rows(), 3);   // that one day
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("9"));

    main().optDateRange[3]->setChecked(true);
    EXPECT_FALSE(main().dtFrom->isEnabled());
    EXPECT_FALSE(main().cmdRefresh[0]->isEnabled());
    EXPECT_TRUE(main().cmdRefresh[1]->isEnabled());
    main().adjDays->setValue(5);
    Modal::queueButton(MsgResult::Ok);   // the sample is long past
    main().cmdRefresh[1]->click();
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(Listing().CurrentQuery.contains(QStringLiteral("WHERE Date >= %1 AND Date <= %2")
                                                .arg(JetDateLiteral(today.addDays(-5)), JetDateLiteral(today))));

    main().optDateRange[1]->setChecked(true);
    EXPECT_FALSE(main().cmdRefresh[1]->isEnabled());
    EXPECT_EQ(grid().rows(), 12);

    // While the window is being restored the choice runs nothing.
    Modal::clear();
    App().StartingUp = true;
    main().optDateRange[0]->setChecked(true);
    App().StartingUp = false;
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_EQ(grid().rows(), 12);
}

TEST_F(ListingWindow, SeverityColumnAndSavedWidths)
{
    WriteSetting(keys::Severity, QStringLiteral("1"));
    // Saved while the column was off: ten widths.
    WriteSetting(keys::ColWidths, QStringLiteral("700,900,1605,1400,2200,735,1400,2200,735,825"));
    SetUpGrid();
    ASSERT_EQ(grid().cols(), 13);
    EXPECT_EQ(grid().colWidth(col::Type), 700);
    EXPECT_EQ(grid().colWidth(col::Severity), 1000);
    EXPECT_EQ(grid().colWidth(col::ID), 0);
    EXPECT_EQ(grid().colWidth(col::Group), 0);
    EXPECT_EQ(cell(0, col::Severity), QStringLiteral("Severity"));
    listAll();
    EXPECT_EQ(cell(1, col::Severity), QStringLiteral("Harmless"));
    EXPECT_EQ(cell(4, col::Severity), QString());         // FWOUT
    EXPECT_EQ(cell(9, col::Severity), QStringLiteral("Unknown"));   // port without a class

    // An unreadable width is reported; the grid still gets its titles and
    // the other widths.
    WriteSetting(keys::Severity, QStringLiteral("0"));
    WriteSetting(keys::ColWidths, QStringLiteral("650,abc,1605,1400,2200,735,1400,2200,735,825"));
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    SetUpGrid();
    EXPECT_TRUE(lastMessage().contains(QLatin1String("Line: 3")));
    EXPECT_TRUE(lastMessage().endsWith(QLatin1String("Routine: GridInit")));
    EXPECT_EQ(grid().cols(), 12);
    EXPECT_EQ(grid().colWidth(col::Type), 650);
    EXPECT_EQ(grid().colWidth(col::Date), 900);
    EXPECT_EQ(cell(0, col::Transport), QStringLiteral("Transport"));
}

// Windows come and go (tests, a window rebuilt): closing an older window
// must not take the listing and the import away from the newer one.
TEST_F(ListingWindow, ClosingAnOlderWindowLeavesTheNewerAttached)
{
    auto older = std::make_unique<Main>();
    auto newer = std::make_unique<Main>();
    older.reset();
    EXPECT_EQ(CurrentListingHost(), newer.get());
    EXPECT_EQ(ImportWindow().updateTimer, newer->Timer1);
    App().StartingUp = true;
    newer->optDateRange[1]->setChecked(true);
    App().StartingUp = false;
    FillLog(false);   // the attached window's range and grid
    EXPECT_EQ(newer->flxLog->rows(), 12);
    newer.reset();
    EXPECT_EQ(CurrentListingHost(), nullptr);
    EXPECT_EQ(ImportWindow().updateTimer, nullptr);
}

// What other windows may ask of the listing: its rows, the current row,
// a cell, the count; nothing beyond the rows there are.
TEST_F(ListingWindow, TheListingsOwnInterface)
{
    listAll();
    EXPECT_EQ(ListingRowCount(), 11);
    EXPECT_EQ(Listing().RecordCount, 11);
    SetListingCurrentRow(3);
    EXPECT_EQ(ListingCurrentRow(), 3);
    EXPECT_EQ(ListingCell(3, col::ID), cell(3, col::ID));
    EXPECT_EQ(ListingCell(0, col::Type), QStringLiteral("Type"));
    SetListingCurrentRow(12);   // beyond the last row: nothing moves
    EXPECT_EQ(ListingCurrentRow(), 3);
    EXPECT_TRUE(ListingCell(12, col::ID).isEmpty());
    EXPECT_TRUE(ListingCell(1, 99).isEmpty());

    AttachListingHost(nullptr);   // no window: empty answers, no crash
    EXPECT_EQ(ListingRowCount(), 0);
    EXPECT_TRUE(ListingCell(1, col::ID).isEmpty());
    FillLog(false);
    AttachListingHost(&main());
}

TEST_F(ListingWindow, EveryRowKeepsItsGroupColour)
{
    std::vector<LogEntry> more(489, LogEntry{"FWIN", "2004-02-02", "10:00:00", " GMT", "3.3.3.3", 1, "5.6.7.8", 137, "TCP"});
    AddEntries(db(), more);
    listAll();
    ASSERT_EQ(grid().rows(), 501);
    // A row far out of view is drawn in its group's colour as soon as it
    // is shown: the group was set when the row was added.
    const QColor attack = WinColour(App().GroupColours[2]);
    EXPECT_EQ(grid().cellForeColor(500, col::Type), attack);
    EXPECT_EQ(grid().cellForeColor(500, col::Transport), attack);
    EXPECT_FALSE(grid().cellForeColor(500, col::Group).isValid());   // hidden columns are not coloured

    // A new colour for the group reaches every row at once, scrolled or not.
    App().GroupColours.set(2, 0x0000FF00u);
    ColourLog();
    EXPECT_EQ(grid().cellForeColor(500, col::Type), QColor(0, 255, 0));
    EXPECT_EQ(grid().cellForeColor(12, col::Type), QColor(0, 255, 0));

    // With colouring off nothing is coloured; switched on again, the rows
    // show their colours without a new listing.
    WriteSetting(keys::Colour, QStringLiteral("1"));
    main().ApplyColouringSetting();
    EXPECT_FALSE(grid().cellForeColor(1, col::Type).isValid());
    EXPECT_FALSE(grid().cellForeColor(500, col::Type).isValid());
    EXPECT_FALSE(main().lblColour[0]->isEnabled());
    FillLog(false);
    EXPECT_FALSE(grid().cellForeColor(1, col::Type).isValid());
    WriteSetting(keys::Colour, QStringLiteral("0"));
    main().ApplyColouringSetting();
    EXPECT_EQ(grid().cellForeColor(500, col::Type), QColor(0, 255, 0));
}

TEST_F(ListingWindow, DiagnosticModeWritesTheSteps)
{
    App().DiagMode = true;
    listAll();
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    int at = 0;
    for (const char* line : {"  GridFill  GridFill started\r\n", "  GridFill  Set up filters\r\n", "  GridFill  Set up sort option\r\n",
                             "  GridFill  Build SQL query\r\n", "  Query:  SELECT * FROM ((Kestrel LEFT JOIN Ports",
                             "  GridFill  Query database\r\n", "  GridFill  Fill grid\r\n"}) {
        const int found = int(text.indexOf(QLatin1String(line), at));
        EXPECT_GE(found, at) << line;
        at = std::max(found, at);
    }
}

// A listing big enough to fill in steps: the sample and 20,000 more.
void addManyEntries(SqliteDb& db)
{
    std::vector<LogEntry> many(20000 - 11, LogEntry{"FWIN", "2005-05-05", "10:00:00", " GMT", "3.3.3.3", 1, "5.6.7.8", 80, "TCP"});
    AddEntries(db, many);
}

TEST_F(ListingWindow, FirstRowsShowBeforeTheFillEnds)
{
    addManyEntries(db());
    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    // Back in the event loop with the first rows on screen and more to come.
    ASSERT_TRUE(ListingFilling());
    const int shown = grid().gridModel()->rowCount();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 20000);
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("1"));
    EXPECT_EQ(grid().cellForeColor(1, col::Type), WinColour(App().GroupColours[1]));
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid().isEnabled());

    // Once filled, the listing is as one filled at once: the count, the
    // question asked once, every row in order and coloured.
    waitForFill();
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, ManyEntriesQuestion(20000));
    EXPECT_EQ(grid().gridModel()->rowCount(), 20000);
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 20000 records found "));
    EXPECT_EQ(Listing().RecordCount, 20000);
    EXPECT_FALSE(Listing().ShowsFirstRowsOnly);
    EXPECT_EQ(cell(20000, col::ID), QStringLiteral("20000"));
    EXPECT_EQ(grid().cellForeColor(20000, col::Type), WinColour(App().GroupColours[1]));
    EXPECT_FALSE(MsgVisible());
    // Nothing chosen yet, as after any listing: the first row is current.
    EXPECT_EQ(grid().row(), 1);
}

TEST_F(ListingWindow, RowsAStepLeavesForTheNextTurnAreStoredOnceInOrder)
{
    // Each step stores one block of rows and leaves the rest it took from
    // the reader for the next turn of the loop, with the reader's state
    // (more to come, paused at the question, done): nothing may be lost,
    // doubled or ended early, and a title click still finds every row.
    addManyEntries(db());
    SetListingStoreMs(0);
    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    int turns = 0;
    QElapsedTimer clock;
    clock.start();
    while (ListingFilling() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    SetListingStoreMs(-1);
    ASSERT_FALSE(ListingFilling());
    EXPECT_GT(turns, 1);
    ASSERT_EQ(Modal::asked().size(), 1u);
    ASSERT_EQ(grid().gridModel()->rowCount(), 20000);
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 20000 records found "));
    std::vector<QString> engine;
    Statement st = db().prepare(TranslateJetSql(Listing().CurrentQuery));
    while (st.step())
        engine.push_back(QString::number(st.columnInt(0)));
    ASSERT_EQ(engine.size(), 20000u);
    for (int r = 1; r <= 20000; ++r)
        ASSERT_EQ(cell(r, col::ID), engine[std::size_t(r - 1)]) << "row " << r;
    EXPECT_EQ(grid().cellForeColor(20000, col::Type), WinColour(App().GroupColours[1]));
    Q_EMIT grid().headerClicked(col::Source);
    EXPECT_FALSE(ListingFilling()) << "the held rows were sorted, not listed again";
    EXPECT_EQ(grid().gridModel()->rowCount(), 20000);
}

TEST_F(ListingWindow, AListingAskedForDuringAFillReplacesIt)
{
    addManyEntries(db());
    struct Case {
        const char* name;
        std::function<void()> ask;
        int rows;
        int questions;
    };
    const std::vector<Case> cases = {
        // A report of one address: nothing of the raw listing is left.
        {"report", [] { ReportFromValue(QStringLiteral("sourceip"), QStringLiteral("2.2.2.2")); }, 1, 1},
        // A timed import's quiet refresh of the same listing: each entry
        // once, not the rows of both runs.
        {"refresh", [] { RefreshListing(true); }, 20000, 2},
        // A title click while rows still arrive sorts by running again.
        {"title click", [this] { Q_EMIT grid().headerClicked(col::Source); }, 20000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listing().SortColumn = col::Date;
        Listing().SortDescending = false;
        Modal::clear();
        for (int i = 0; i < c.questions; ++i)
            Modal::queueButton(MsgResult::Yes);
        // Back to the raw listing's controls without the mode button's own
        // listing run.
        Listing().ReportActive = false;
        main().optMode[0]->click();
        startListingAll();
        QElapsedTimer clock;
        clock.start();
        // Past the question, with rows still to come.
        while (Modal::asked().empty() && ListingFilling() && clock.elapsed() < 30000)
            QCoreApplication::processEvents();
        ASSERT_TRUE(ListingFilling());
        c.ask();
        waitForFill();
        // The old fill's steps, still queued, must not add to the new rows.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Modal::asked().size(), std::size_t(c.questions));
        EXPECT_EQ(grid().rows(), c.rows + 1);
        EXPECT_EQ(main().lblStatus[1]->text(), RecordsFoundText(c.rows));
        EXPECT_EQ(Listing().RecordCount, c.rows);
        std::set<QString> ids;
        for (int r = 1; r <= c.rows; ++r)
            ids.insert(cell(r, col::ID));
        EXPECT_EQ(int(ids.size()), c.rows);
        EXPECT_FALSE(MsgVisible());
    }
    EXPECT_EQ(Listing().SortColumn, col::Source);
    EXPECT_TRUE(Listing().CurrentQuery.endsWith(SortClause(QStringLiteral("Kestrel"), col::Source, false)));
}

TEST_F(ListingWindow, ARefreshWhileTheQuestionIsOpenReplacesTheFill)
{
    addManyEntries(db());
    // The question's own event loop lets a timed import's refresh in; the
    // fill that asked must end without touching the new listing.
    Modal::setScripted(false);
    int asked = 0;
    Modal::setUnattended([&asked](const MessageRequest& request) {
        if (request.text.startsWith(QLatin1String("You are about to display")) && ++asked == 1)
            ReportFromValue(QStringLiteral("sourceip"), QStringLiteral("2.2.2.2"));
        return MsgResult::Yes;
    });
    startListingAll();
    waitForFill();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    Modal::setUnattended({});
    Modal::setScripted(true);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(grid().rows(), 2);
    EXPECT_EQ(cell(1, col::Source), QStringLiteral("2.2.2.2"));
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 1 records found "));
    EXPECT_TRUE(Listing().ReportActive);
}

TEST_F(ListingWindow, AReaderFinishesAFillThatReplacedItsOwnInsideTheQuestion)
{
    addManyEntries(db());
    // The first step ends before the question (as on a slow machine).
    SetListingFirstStepMs(0);
    // Select all finishes the fill; the question it brings up lets a timed
    // import's refresh in, which replaces that fill. Every row is still
    // what the reader must get: the new fill is finished as well.
    Modal::setScripted(false);
    bool armed = false;
    int asked = 0;
    Modal::setUnattended([&](const MessageRequest& request) {
        if (request.text.startsWith(QLatin1String("You are about to display"))) {
            ++asked;
            if (armed && asked == 1)
                RefreshListing(true);
        }
        return MsgResult::Yes;
    });
    startListingAll();
    const bool before = asked == 0 && ListingFilling();
    armed = true;
    if (before)
        GridSelectAll(main());
    const bool filling = ListingFilling();
    waitForFill();
    Modal::setUnattended({});
    Modal::setScripted(true);
    SetListingFirstStepMs(-1);
    ASSERT_TRUE(before) << "the first step already reached the question";
    EXPECT_FALSE(filling);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(grid().rows(), 20001);
    EXPECT_EQ(grid().rowSel(), 20000);
}

TEST_F(ListingWindow, AFillWaitsWhileAnotherTaskHasTheWindowBusy)
{
    addManyEntries(db());
    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    ASSERT_TRUE(ListingFilling());
    // An import's or a purge's progress lets events through: the fill
    // must not step (nor end and close their progress window) inside them.
    SetBusy(true);
    const int rowsBefore = grid().rows();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(grid().rows(), rowsBefore);
    EXPECT_TRUE(ListingFilling());
    SetBusy(false);
    waitForFill();
    EXPECT_EQ(grid().rows(), 20001);
}

TEST_F(ListingWindow, PurgeAndDatabaseChoiceFinishTheFillFirst)
{
    addManyEntries(db());
    for (QAction* command : {main().mnuPurge, main().mnuOpenDB}) {
        Modal::queueButton(MsgResult::Yes);
        startListingAll();
        ASSERT_TRUE(ListingFilling());
        // Both windows are modal: closed as soon as they show.
        QTimer::singleShot(0, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        command->trigger();
        EXPECT_FALSE(ListingFilling()) << command->objectName().toStdString();
        waitForFill();
    }
}

TEST_F(ListingWindow, WholeListingReadersFinishTheFillFirst)
{
    addManyEntries(db());
    const auto startFill = [this] {
        Modal::queueButton(MsgResult::Yes);
        startListingAll();
        ASSERT_TRUE(ListingFilling());
    };
    // The routines export, print and the purge read the listing through.
    startFill();
    EXPECT_EQ(ListingRowCount(), 20000);
    EXPECT_FALSE(ListingFilling());
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 20000 records found "));
    startFill();
    EXPECT_EQ(FlexGridStore::field(ListingRowText(20000), col::ID), "20000");
    EXPECT_FALSE(ListingFilling());
    startFill();
    ASSERT_NE(OpenListingRecordset(), nullptr);
    EXPECT_FALSE(ListingFilling());
    // Select all is every row, not the rows arrived so far.
    startFill();
    GridSelectAll(main());
    EXPECT_FALSE(ListingFilling());
    EXPECT_EQ(grid().rowSel(), 20000);
    // Print asks whether there are entries before it pictures the grid.
    startFill();
    EXPECT_TRUE(ListingHasEntries());
    EXPECT_FALSE(ListingFilling());
    // An export started mid-fill writes what one of a finished listing does.
    Modal::queueButton(MsgResult::Yes);
    listAll();
    ListingExportRows finished;
    const QString expected = ExportClipboardText(finished);
    startFill();
    ListingExportRows midFill;
    EXPECT_EQ(ExportClipboardText(midFill), expected);
    EXPECT_EQ(expected.count(QLatin1Char('\n')), 20001);
    // A single row's cell is read where it is, without waiting.
    startFill();
    EXPECT_EQ(ListingCell(1, col::ID), QStringLiteral("1"));
    EXPECT_TRUE(ListingFilling());
    waitForFill();
}

// Entries that came in without the user asking (a timed or followed
// import) are listed without taking the user's place: the selected rows and
// the first row shown stay, and a fill under way is not broken off.
TEST_F(ListingWindow, NewEntriesListedInPlaceKeepTheUsersPlace)
{
    addManyEntries(db());
    Modal::queueButton(MsgResult::Yes);
    listAll();
    const int rowsBefore = grid().rows();
    const int first = 1200, last = 1205, top = 1190;
    grid().setRow(first);
    grid().setRowSel(last);
    grid().setTopRow(top);
    const QString firstId = grid().textMatrix(first, col::ID), lastId = grid().textMatrix(last, col::ID);
    const QString topId = grid().textMatrix(top, col::ID);

    // A new entry earlier than all of them: every row moves down by one.
    test::AddEntries(db(), {{"FWIN", "1999-01-01", "00:00:01", " GMT", "203.0.113.1", 1, "192.168.0.9", 80, "TCP"}});
    Modal::queueButton(MsgResult::Yes);
    RefreshListingInPlace();
    waitForFill();
    ASSERT_EQ(grid().rows(), rowsBefore + 1);
    EXPECT_EQ(grid().textMatrix(grid().row(), col::ID), firstId);
    EXPECT_EQ(grid().textMatrix(grid().rowSel(), col::ID), lastId);
    EXPECT_EQ(grid().textMatrix(grid().topRow(), col::ID), topId);

    // During a fill: it goes on, and the new entry comes once it has ended.
    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    ASSERT_TRUE(ListingFilling());
    test::AddEntries(db(), {{"FWIN", "1999-01-01", "00:00:02", " GMT", "203.0.113.2", 1, "192.168.0.9", 80, "TCP"}});
    RefreshListingInPlace();
    EXPECT_TRUE(ListingFilling()) << "the fill under way was not broken off";
    Modal::queueButton(MsgResult::Yes);
    waitForFill();
    QCoreApplication::processEvents();   // the refresh that waited for the fill
    waitForFill();
    EXPECT_EQ(grid().rows(), rowsBefore + 2);
}

TEST_F(ListingWindow, TheWindowUsesTheDatabaseWhileRowsAreStillRead)
{
    addManyEntries(db());
    Modal::queueButton(MsgResult::Yes);
    listAll();
    std::vector<std::string> expected;
    for (int r = 1; r < grid().rows(); ++r)
        expected.emplace_back(ListingRowText(r));
    ASSERT_EQ(expected.size(), 20000u);

    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    ASSERT_TRUE(ListingFilling());
    // Look-ups, tags and imports write while a listing fills: each call
    // takes the connection from the thread reading the rows, which reads
    // on afterwards from where it was. (No entry has these addresses.)
    // A write before each of the first passes through the event loop: the
    // fill needs at least two more steps (one asks the question, a later
    // one finds the end), so more than one write lands mid-fill; after
    // them it reads on at its own pace rather than a few rows a write.
    // The writes need not reach the disk.
    db().exec(QStringLiteral("PRAGMA synchronous=OFF"));
    constexpr int kWrites = 20;
    int written = 0;
    while (ListingFilling()) {
        if (written < kWrites) {
            db().exec(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('0.0.%1.0', 'written.example')")
                          .arg(written));
            ++written;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_GT(written, 1);
    Statement count = db().prepare(QStringLiteral("SELECT count(*) FROM IPLookup WHERE DomainName = 'written.example'"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), written);
    ASSERT_EQ(grid().rows(), 20001);
    for (int r = 1; r <= 20000; ++r)
        ASSERT_EQ(ListingRowText(r), expected[std::size_t(r - 1)]) << "row " << r;
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 20000 records found "));
}

TEST_F(ListingWindow, AFillStopsWhenItsDatabaseIsClosed)
{
    addManyEntries(db());
    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    ASSERT_TRUE(ListingFilling());
    const int before = grid().rows();
    // Another file opened over the same connection object: the fill's
    // statement belongs to the closed one and is not stepped again.
    const QString path = App().DatabasePath;
    Db().CloseLog();
    Db().OpenLog(path);
    waitForFill();
    EXPECT_LE(grid().rows(), std::max(before, 10002));
    EXPECT_FALSE(MsgVisible());
    // The question, when the first step had not reached it, is never asked.
    Modal::clear();
}

TEST_F(ListingWindow, TitleClicksReArrangeTheHeldRowsInTheEnginesOrder)
{
    // Ties on every sort key but the ID.
    const LogEntry tie{"FWIN", "2003-01-02", "10:00:00", " GMT", "1.2.3.4", 1025, "5.6.7.8", 80, "TCP"};
    AddEntries(db(), {tie, tie, {"fwin", "2003-01-02", "10:00:00", "", "1.2.3.4", 1025, "5.6.7.8", 80, "tcp"}});
    listAll();
    // An entry stored after the listing ran: a title click re-arranges the
    // rows on display; it does not read the log again.
    AddEntries(db(), {tie});
    for (int column = col::Type; column <= col::Transport; ++column) {
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(testing::Message() << "column " << column << " click " << click);
            Q_EMIT grid().headerClicked(column);
            EXPECT_FALSE(ListingFilling());
            ASSERT_EQ(grid().rows(), 15);
            EXPECT_TRUE(Modal::asked().empty());
            // The engine's order of the query now on display, less the
            // entry stored since.
            std::vector<QString> engine;
            Statement st = db().prepare(TranslateJetSql(Listing().CurrentQuery));
            while (st.step())
                if (st.columnInt(0) != 15)
                    engine.push_back(QString::number(st.columnInt(0)));
            std::vector<QString> shown;
            for (int r = 1; r < grid().rows(); ++r)
                shown.push_back(cell(r, col::ID));
            EXPECT_EQ(shown, engine);
            EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 14 records found "));
        }
    }
    EXPECT_EQ(App().ListingRecordset, nullptr);
    // Colours go with their rows.
    for (int r = 1; r < grid().rows(); ++r)
        EXPECT_EQ(grid().cellForeColor(r, col::Type).isValid(), true);
}

TEST_F(ListingWindow, OneRowListingIsColoured)
{
    ReportFromValue(QStringLiteral("sourceip"), QStringLiteral("2.2.2.2"));
    ASSERT_EQ(grid().rows(), 2);
    EXPECT_EQ(grid().cellForeColor(1, col::Type), WinColour(App().GroupColours[0]));
}

} // namespace
