// The grid's popup menu, copy, delete, keys, tool tips and column widths
// on the real main window.
#include "browser/grid_commands.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "shell/main_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Runs the grid's commands on the real window and keeps the hooks, which are shared by the whole
// program, from leaking from one test into the next. After rightClick, m_shown tells whether the
// menu appeared, while the enabled states are read from the actions themselves.
class GridCommands : public BrowserWindowTest {
protected:
    void TearDown() override
    {
        // Hooks set by a test capture its local counters by reference, and those are gone once the
        // test body has returned. They are emptied before the window is torn down so that nothing
        // can call them any more.
        GridHooks() = {};
        BrowserWindowTest::TearDown();
    }

    // Right-click on a data row, then read the menu's states.
    void rightClick(int row)
    {
        GridPopupMenu(main(), row, QPoint(10, 10));
        // Visibility must be read before close(), which hides the menu again for the next
        // right-click.
        m_shown = main().mnuPopup->isVisible();
        main().mnuPopup->close();
    }

    bool m_shown = false;
};

TEST_F(GridCommands, PopupFollowsTheSelection)
{
    listAll();
    grid().selectRows(1, 2);
    rightClick(3);   // outside: that row alone
    EXPECT_TRUE(m_shown);
    EXPECT_EQ(Listing().SelectionFirst, 3);
    EXPECT_EQ(Listing().SelectionLast, 3);
    EXPECT_EQ(grid().rowSel(), 3);
    for (QAction* a : {main().mnuDetails, main().mnuTagSource, main().mnuSourceIP, main().mnuSourcePort, main().mnuEmailReport})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(main().mnuCreateReport->isEnabled());

    grid().selectRows(1, 3);
    rightClick(2);   // inside: the three rows stay
    EXPECT_EQ(Listing().SelectionFirst, 1);
    EXPECT_EQ(Listing().SelectionLast, 3);
    // Details, reports and tagging work on a single entry, so a selection of three turns them off.
    EXPECT_FALSE(main().mnuDetails->isEnabled());
    EXPECT_FALSE(main().mnuCreateReport->isEnabled());
    EXPECT_FALSE(main().mnuTagSource->isEnabled());
    EXPECT_FALSE(main().mnuEmailReport->isEnabled());   // three sources

    // Two rows of one source: the e-mail report is offered.
    Q_EMIT grid().headerClicked(col::Source);
    ASSERT_EQ(cell(4, col::Source), QStringLiteral("1.2.3.4"));
    ASSERT_EQ(cell(5, col::Source), QStringLiteral("1.2.3.4"));
    grid().selectRows(4, 5);
    rightClick(5);
    EXPECT_TRUE(main().mnuEmailReport->isEnabled());
}

TEST_F(GridCommands, LocalProgramEntriesHaveNoSourceCommands)
{
    listAll();
    // The rest only means something if row 7 is a LOCK entry, whose source is a program path and
    // not an address. The destination commands stay enabled all the same.
    ASSERT_EQ(cell(7, col::Type), QStringLiteral("LOCK"));
    rightClick(7);
    for (QAction* a : {main().mnuSourceIP, main().mnuSourcePort, main().mnuTagSource, main().mnuEmailReport})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(main().mnuDestIP->isEnabled());
    EXPECT_TRUE(main().mnuDestPort->isEnabled());
    EXPECT_TRUE(main().mnuDetails->isEnabled());
}

TEST_F(GridCommands, EmptyListingHasNoPopup)
{
    // The empty listing raises a notice, so its answer is queued before FillLog. The sample
    // entries date from 2003, which leaves nothing for today.
    Modal::queueButton(MsgResult::Ok);
    FillLog(false);   // today: nothing
    rightClick(1);
    EXPECT_FALSE(m_shown);
}

// The blank row of an empty listing (or the one left after deleting the
// last entry) is no entry: neither the menu entry nor the key asks.
TEST_F(GridCommands, DeleteOnAnEmptyListingAsksNothing)
{
    Modal::queueButton(MsgResult::Ok);
    FillLog(false);   // today: nothing
    ASSERT_EQ(Modal::asked().size(), 1u);   // the "No data" notice
    // The window needs to be active and the grid focused for the simulated key to arrive as a
    // user's would.
    main().activateWindow();
    grid().setFocus();
    main().mnuDelete->trigger();
    QTest::keyClick(&grid(), Qt::Key_Delete);
    // Still only the notice from FillLog: a confirmation from either the menu or the key would
    // have made it two.
    EXPECT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(entryCount(), 11);
}

TEST_F(GridCommands, CopyTakesWholeRowsWithoutTitles)
{
    listAll();
    // The rows are given backwards on purpose; the copy must still run from row 1 to row 2, and
    // the stored selection must come out as first 1, last 2.
    grid().selectRows(2, 1);
    main().mnuCopy->trigger();
    QString expected;
    for (int r = 1; r <= 2; ++r) {
        QStringList cells;
        for (int c = col::Type; c <= col::Transport; ++c)
            cells << cell(r, c);
        // Each row ends in CR LF, the last one too, and the cells are separated by tabs. The ID
        // column is not part of the text.
        expected += cells.join(QLatin1Char('\t')) + QStringLiteral("\r\n");
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_TRUE(expected.startsWith(QLatin1String("FWIN\t")));
    EXPECT_EQ(Listing().SelectionFirst, 1);
    EXPECT_EQ(Listing().SelectionLast, 2);
}

TEST_F(GridCommands, DeleteRemovesExactlyTheSelectedEntries)
{
    listAll();
    grid().selectRows(5, 7);   // IDs 5, 6, 7
    // Cancel comes first, to show that the question alone removes nothing; the same selection is
    // then deleted with Yes.
    Modal::queueButton(MsgResult::Cancel);
    main().mnuDelete->trigger();
    EXPECT_EQ(entryCount(), 11);
    EXPECT_EQ(Modal::asked().back().message.text,
              QStringLiteral("Are you sure you wish to delete the highlighted entries from the database?"));
    EXPECT_EQ(Modal::asked().back().message.title, QStringLiteral("Delete Entry?"));
    EXPECT_EQ(Modal::asked().back().message.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(Modal::asked().back().message.defaultButton, 2);

    Modal::queueButton(MsgResult::Yes);
    main().mnuDelete->trigger();
    EXPECT_EQ(entryCount(), 8);
    Statement left = db().prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel WHERE ID BETWEEN 5 AND 7"));
    left.step();
    EXPECT_EQ(left.columnInt(0), 0);
    // Eight entries and the title row.
    ASSERT_EQ(grid().rows(), 9);
    // Entries 8 and 9 share a date, but 9 is at 02:00 and 8 at 23:30, so 9 is listed first and
    // follows the deleted rows. Its port 139 has colour class 3, which is why the next check uses
    // GroupColours[3]: the colour must move up with the row.
    EXPECT_EQ(cell(5, col::ID), QStringLiteral("9"));   // the next row moved up
    EXPECT_EQ(grid().cellForeColor(5, col::Type), WinColour(App().GroupColours[3]));
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 8 records found "));
    EXPECT_EQ(Listing().CurrentQuery.isEmpty(), false);
}

TEST_F(GridCommands, DeletingTheOnlyRowLeavesABlankRow)
{
    ReportFromValue(QStringLiteral("sourceip"), QStringLiteral("2.2.2.2"));
    ASSERT_EQ(grid().rows(), 2);
    Modal::queueButton(MsgResult::Yes);
    main().mnuDelete->trigger();
    EXPECT_EQ(Modal::asked().back().message.text,
              QStringLiteral("Are you sure you wish to delete the highlighted entry from the database?"));
    EXPECT_EQ(entryCount(), 10);
    // The count stays at two because a blank row takes the place of the deleted one; an empty ID
    // cell marks it as no entry.
    EXPECT_EQ(grid().rows(), 2);
    EXPECT_TRUE(cell(1, col::ID).isEmpty());
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 0 records found "));
}

TEST_F(GridCommands, KeysActOncePerPress)
{
    listAll();
    int details = 0, email = 0;
    GridHooks().showDetails = [&] { ++details; };
    GridHooks().prepareEmailReport = [&] { ++email; };
    main().activateWindow();
    grid().setFocus();
    grid().setRow(2);

    Modal::queueButton(MsgResult::No);
    // One press must ask once. If the menu's shortcut and the grid's own key handling both
    // reacted, two questions would be counted.
    QTest::keyClick(&grid(), Qt::Key_Delete);
    EXPECT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(entryCount(), 11);

    // Cleared first, so that text left from an earlier copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QLatin1String("FWIN\t")));

    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_EQ(details, 1);

    grid().selectRows(1, 2);   // two sources: nothing
    QTest::keyClick(&grid(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(email, 0);
    grid().setRow(2);
    QTest::keyClick(&grid(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(email, 1);
    grid().setRow(7);   // LOCK: no source to report
    QTest::keyClick(&grid(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(email, 1);
}

TEST_F(GridCommands, DetailsOnlyForAnEntry)
{
    int details = 0;
    GridHooks().showDetails = [&] { ++details; };
    Modal::queueButton(MsgResult::Ok);
    FillLog(false);   // empty: one blank row
    // A double-click on the blank row must not open the details.
    Q_EMIT grid().cellDoubleClicked(1, 3);
    EXPECT_EQ(details, 0);
    listAll();
    Q_EMIT grid().cellDoubleClicked(1, 3);
    main().mnuDetails->trigger();
    // One from the double-click and one from the menu entry.
    EXPECT_EQ(details, 2);
}

TEST_F(GridCommands, ToolTips)
{
    listAll();
    // Port names in the tips are looked up in this recordset, so it is opened before the first tip
    // for a port is asked for.
    App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    EXPECT_EQ(GridToolTip(main(), 0, col::Date), QStringLiteral("Click header to sort on that field, click again to descend order"));
    EXPECT_EQ(GridToolTip(main(), 1, col::DestPort), QStringLiteral("HTTP"));
    EXPECT_EQ(GridToolTip(main(), 2, col::DestPort), QStringLiteral("NetBIOS Name Service"));
    EXPECT_EQ(GridToolTip(main(), 1, col::SourcePort), QString());   // 1025 has no Ports row
    EXPECT_EQ(GridToolTip(main(), 6, col::DestPort), QString());     // empty cell
    // A host name gets a tip only when its column is too narrow to show it: none at 3000, the full
    // name at 150.
    grid().setColWidth(col::SourceHost, 3000);
    EXPECT_EQ(GridToolTip(main(), 1, col::SourceHost), QString());
    grid().setColWidth(col::SourceHost, 150);
    EXPECT_EQ(GridToolTip(main(), 1, col::SourceHost), QStringLiteral("host.example.com"));
}

TEST_F(GridCommands, SelectAllAndDefaultWidths)
{
    listAll();
    main().mnuSelectAll->trigger();
    // Carries the grid's selection into Listing(), where the next two checks read it.
    TakeSelection(main());
    EXPECT_EQ(Listing().SelectionFirst, 1);
    EXPECT_EQ(Listing().SelectionLast, 11);

    for (int c = col::Type; c <= col::Transport; ++c)
        grid().setColWidth(c, 3000);
    main().mnuResetWidths->trigger();
    // Ten widths in column order; subtracting col::Type makes the first listed column element 0.
    // The ID column has width 0, hidden from the user although its cells can still be read.
    const int defaults[] = {600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};
    for (int c = col::Type; c <= col::Transport; ++c)
        EXPECT_EQ(grid().colWidth(c), defaults[c - col::Type]) << c;
    EXPECT_EQ(grid().colWidth(col::ID), 0);
}

} // namespace
