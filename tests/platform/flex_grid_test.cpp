/*
 * Drives FlexGrid through its own calls, its item model and synthetic input events, and checks
 * that all of them agree. Two numberings meet throughout: the grid counts the title row as 0 and
 * data from 1, while the model counts data rows from 0, so grid row r is model row r - 1. Each
 * test starts from the fixture's 12 titled columns; the tests for scrolling, mouse, keys and tool
 * tips also show the window first. A model tester stays attached all the time, so a wrongly
 * announced insert or removal ends the run.
 */
#include "platform/flex_grid.h"
#include "platform/twips.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

QString listingRow(int i)
{
    return QStringLiteral("%1\t%2\tFWIN\t01/02/2003\t10:%3:00 GMT\t10.0.0.%4\thost%4.example.net\t%5\t192.168.1.2\t\t%6\tTCP")
        .arg(i)
        .arg(i % 6)
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 250)
        .arg(1024 + i)
        .arg(80 + i % 5);
}

class FlexGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.setCols(12);
        const char* titles[] = {"", "", "Type", "Date", "Time", "Source", "Host Name", "Port", "Destination",
                                "Host Name", "Port", "Transport"};
        for (int c = 0; c < 12; ++c)
            grid.setTextMatrix(0, c, QString::fromLatin1(titles[c]));
    }
    // Appends n rows. A second call starts its IDs at 1 again, so column 0 can repeat while the
    // row numbers go on.
    void fill(int n)
    {
        for (int i = 1; i <= n; ++i)
            grid.addItem(listingRow(i));
    }
    void show()
    {
        grid.resize(600, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // Takes a grid row and returns viewport coordinates, so events must go to grid.viewport(). The
    // point depends on the scroll position and column widths: ask again after either changes.
    QPoint cellCentre(int row, int col)
    {
        return grid.visualRect(grid.gridModel()->index(row - 1, col)).center();
    }

    // Declared before the tester that watches its model: members are destroyed in reverse order,
    // so the tester goes first.
    FlexGrid grid;
    QAbstractItemModelTester tester{grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FlexGridTest, TitleRowIsTheHeaderAndDataRowsStartAtOne)
{
    fill(3);
    EXPECT_EQ(grid.rows(), 4);
    EXPECT_EQ(grid.cols(), 12);
    EXPECT_EQ(grid.textMatrix(0, 5), QStringLiteral("Source"));
    EXPECT_EQ(grid.gridModel()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Source"));
    EXPECT_EQ(grid.gridModel()->rowCount(), 3);
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.textMatrix(3, 5), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(grid.textMatrix(2, 9), QString());   // empty cell inside the row
    EXPECT_EQ(grid.gridModel()->data(grid.gridModel()->index(2, 11), Qt::DisplayRole).toString(), QStringLiteral("TCP"));
}

TEST_F(FlexGridTest, TextMatrixOutOfRangeAndTabs)
{
    fill(2);
    // With two data rows the valid rows are 0 to 2 and the columns 0 to 11, so 3 and 12 are the
    // first values past the end.
    for (auto [row, col] : {std::pair{-1, 0}, {3, 0}, {1, -1}, {1, 12}, {99, 99}})
        EXPECT_EQ(grid.textMatrix(row, col), QString()) << row << "," << col;
    grid.setTextMatrix(3, 0, QStringLiteral("ignored"));   // no such row: nothing happens
    EXPECT_EQ(grid.rows(), 3);

    // A TAB cannot enter a cell, or it would split the row.
    grid.setTextMatrix(1, 6, QStringLiteral("a\tb"));
    EXPECT_EQ(grid.textMatrix(1, 6), QStringLiteral("a b"));
    // Still 1024 + 1; had the tab been stored, this column would read b.
    EXPECT_EQ(grid.textMatrix(1, 7), QStringLiteral("1025"));
    grid.setTextMatrix(2, 11, QStringLiteral("UDP ü"));
    EXPECT_EQ(grid.textMatrix(2, 11), QStringLiteral("UDP ü"));
}

TEST_F(FlexGridTest, AddRemoveClearAndSetRows)
{
    grid.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    grid.addItemUtf8("e\tx", 3);
    EXPECT_EQ(grid.rows(), 6);
    EXPECT_EQ(grid.textMatrix(5, 1), QStringLiteral("x"));
    grid.removeItem(2);
    EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("c"));
    // The arguments are first row and count. With b gone the rows are a, c, d, e, so this takes d
    // and e and leaves c as row 2.
    grid.removeItems(3, 2);
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("c"));
    grid.removeItem(0);                // the title row cannot go
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("Type"));

    // The empty listing: titles and one blank row.
    grid.clearRows();
    EXPECT_EQ(grid.rows(), 1);
    grid.setRows(2);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(1, 0), QString());
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("Type"));
    grid.setRows(0);                   // never below the title row
    EXPECT_EQ(grid.rows(), 1);
}

TEST_F(FlexGridTest, AddItemsIsOneInsert)
{
    QSignalSpy inserted(grid.gridModel(), &QAbstractItemModel::rowsInserted);
    QStringList rows;
    for (int i = 0; i < 500; ++i)
        rows << listingRow(i);
    grid.addItems(rows);
    // One signal for 500 rows shows that the batch reaches the view as a single range.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(grid.rows(), 501);
}

// While redraw is off the grid's store changes at once, but the model keeps the old row count for
// the view. Turning redraw on announces the backlog.
TEST_F(FlexGridTest, RedrawOffSendsNoRowSignalsAndResumeAnnouncesOnce)
{
    fill(2);
    QSignalSpy inserted(grid.gridModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(grid.gridModel(), &QAbstractItemModel::dataChanged);
    grid.setRedraw(false);
    EXPECT_FALSE(grid.updatesEnabled());
    fill(1000);
    grid.setTextMatrix(10, 2, QStringLiteral("PE"));
    // The range covers rows 1 and 2, which the view knows, and rows 3 to 500, which it does not,
    // so resuming must handle both kinds.
    grid.setCellForeColor(1, 2, 500, 11, Qt::red);
    // Readable at once, though the view does not know them yet.
    EXPECT_EQ(grid.rows(), 1003);
    EXPECT_EQ(grid.textMatrix(10, 2), QStringLiteral("PE"));
    EXPECT_EQ(grid.cellForeColor(500, 11), QColor(Qt::red));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    grid.setRedraw(true);
    EXPECT_TRUE(grid.updatesEnabled());
    EXPECT_EQ(inserted.count(), 1);
    // Only rows 1 and 2 can need this signal; the others arrive with their text and colours
    // already set.
    EXPECT_LE(changed.count(), 1);
    EXPECT_EQ(grid.gridModel()->rowCount(), 1002);
}

TEST_F(FlexGridTest, RemovingWhileRedrawIsOffKeepsModelAndStoreInStep)
{
    fill(5);
    grid.setRedraw(false);
    fill(5);
    grid.removeItems(4, 4);   // three announced rows and one not yet announced
    // Rows 1 to 5 were announced before the pause and rows 6 to 10 were not. Removing 4 to 7
    // therefore takes two of each: the model drops from 5 rows to 3, while rows() is 1 + 10 - 4 =
    // 7.
    EXPECT_EQ(grid.rows(), 7);
    EXPECT_EQ(grid.gridModel()->rowCount(), 3);
    grid.removeItem(1);
    grid.setRedraw(true);
    EXPECT_EQ(grid.gridModel()->rowCount(), 5);
    // With row 1 gone too, the IDs are 2 and 3 from the first fill, then 3, 4 and 5 from the
    // second.
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("2"));
    EXPECT_EQ(grid.textMatrix(3, 0), QStringLiteral("3"));   // the second fill's third row
    EXPECT_EQ(grid.textMatrix(5, 0), QStringLiteral("5"));
}

TEST_F(FlexGridTest, ZeroWidthHidesAColumnAndWidthsReadBackInTwips)
{
    const int widths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};
    for (int c = 0; c < 12; ++c)
        grid.setColWidth(c, widths[c]);
    for (int c = 0; c < 12; ++c) {
        // The number set reads back exactly, without pixel rounding.
        EXPECT_EQ(grid.colWidth(c), widths[c]) << c;
        EXPECT_EQ(grid.isColumnHidden(c), widths[c] == 0) << c;
    }
    EXPECT_EQ(grid.columnWidth(2), std::lround(TwipsToPixels(600, &grid) * grid.columnScale()));
    // Shown again at a width.
    grid.setColWidth(0, 300);
    EXPECT_FALSE(grid.isColumnHidden(0));
    EXPECT_EQ(grid.colWidth(0), 300);
    // A width the user dragged reads back from the pixels.
    grid.setColumnWidth(3, 50);
    EXPECT_EQ(grid.colWidth(3), PixelsToTwips(std::lround(50 / grid.columnScale()), &grid));
    EXPECT_EQ(grid.colWidth(40), 0);

    grid.setColResizable(1, false);
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
}

TEST_F(FlexGridTest, AlignmentAndColoursReachTheView)
{
    fill(3);
    grid.setColAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    const QModelIndex cell = grid.gridModel()->index(0, 7);
    EXPECT_EQ(cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(grid.gridModel()->index(0, 6).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignLeft | Qt::AlignVCenter);

    QSignalSpy changed(grid.gridModel(), &QAbstractItemModel::dataChanged);
    // The arguments are first row, first column, last row, last column, both ends included. Grid
    // rows 2 and 3 are model rows 1 and 2, so model row 0 and column 1 stay uncoloured.
    grid.setCellForeColor(2, 2, 3, 11, QColor(150, 0, 0));
    EXPECT_EQ(changed.count(), 1);
    // An invalid value, not some default colour, leaves the text colour to the view.
    EXPECT_FALSE(grid.gridModel()->index(0, 2).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(grid.gridModel()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(150, 0, 0));
    EXPECT_FALSE(grid.gridModel()->index(1, 1).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(grid.cellForeColor(0, 2).isValid());   // titles are not coloured

    // The range names only row 2, so clearForeColors() below still has row 3 to clear.
    grid.setCellForeColor(2, 2, 2, 11, QColor());        // back to the default colour
    EXPECT_FALSE(grid.cellForeColor(2, 5).isValid());
    grid.clearForeColors();
    EXPECT_FALSE(grid.cellForeColor(3, 5).isValid());

    grid.setCellBackColor(1, 3, QColor(250, 250, 250));
    EXPECT_EQ(grid.gridModel()->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(250, 250, 250));
    grid.setBackColour(QColor(0, 0, 40));
    EXPECT_EQ(grid.backColour(), QColor(0, 0, 40));
}

TEST_F(FlexGridTest, SortKeepsColoursAndSelectionWithTheirRows)
{
    // The IDs start in the order 3, 1, 2. These lines have only 6 of the 12 fields, yet the colour
    // range runs to column 11.
    grid.addItems({QStringLiteral("3\t\tFWIN\t\t\t10.0.0.9"), QStringLiteral("1\t\tPE\t\t\t10.0.0.10"),
                   QStringLiteral("2\t\tFWIN\t\t\t10.0.0.1")});
    grid.setCellForeColor(2, 2, 2, 11, Qt::blue);   // the row with ID 1
    grid.selectRows(2, 2);
    grid.sortByColumn(0, FlexGrid::SortKind::NumericAscending);
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("1"));
    // ID 1 moved from row 2 to row 1. Colour, current row and selection were set by row number and
    // must move with it.
    EXPECT_EQ(grid.cellForeColor(1, 5), QColor(Qt::blue));
    EXPECT_FALSE(grid.cellForeColor(2, 5).isValid());
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(grid.selectedRows(), std::vector<int>{1});

    grid.sortByColumn(2, FlexGrid::SortKind::TextDescending);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("PE"));
    // The first sort left the IDs as 1, 2, 3. PE goes first and the FWIN rows keep 2 before 3;
    // reversing an ascending sort would swap them.
    EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("2"));   // stable among the FWIN rows
    EXPECT_EQ(grid.textMatrix(3, 0), QStringLiteral("3"));
    EXPECT_EQ(grid.textMatrix(0, 2), QStringLiteral("Type"));
}

TEST_F(FlexGridTest, RowAndSelectionInGridRows)
{
    fill(10);
    EXPECT_EQ(grid.row(), 1);   // nothing chosen yet
    // The first argument becomes the current row and the second the other end, so this selects
    // upwards. selectedRows() still answers in ascending order.
    grid.selectRows(6, 3);
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(grid.row(), 6);
    EXPECT_EQ(grid.rowSel(), 3);
    grid.setRow(8);
    EXPECT_EQ(grid.selectedRows(), std::vector<int>{8});
    EXPECT_EQ(grid.rowSel(), 8);
    // Moves only the far end; the current row stays at 8 and the rows between are selected.
    grid.setRowSel(10);
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(grid.row(), 8);
    EXPECT_EQ(grid.rowSel(), 10);
    grid.setRowSel(99);   // clamped to the last row
    EXPECT_EQ(grid.rowSel(), 10);
    // Select all covers every column.
    grid.selectRows(1, grid.rows() - 1);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 10 * 12);
}

TEST_F(FlexGridTest, TopRowScrollsAndSettingTheRowDoesNot)
{
    fill(1000);
    show();
    EXPECT_EQ(grid.topRow(), 1);
    grid.setTopRow(500);
    EXPECT_EQ(grid.topRow(), 500);
    EXPECT_GT(grid.bottomRow(), 500);
    // A loose bound, because how many rows fit into 300 pixels depends on style and font.
    EXPECT_LT(grid.bottomRow(), 530);
    // Making a cell current in a Qt view normally scrolls it into sight; here the listing must
    // stay where it is.
    grid.setRow(2);
    EXPECT_EQ(grid.topRow(), 500);
    grid.setTopRow(5000);   // clamped to the last page
    EXPECT_EQ(grid.bottomRow(), 1000);
    EXPECT_GT(grid.rowHeightTwips(), 0);
    EXPECT_EQ(grid.heightTwips(), PixelsToTwips(grid.height(), &grid));

    // Rows added with redraw off are scrolled to as well.
    grid.setRedraw(false);
    fill(1000);
    // Row 1900 is not announced yet, so the view cannot scroll there now and the request must be
    // kept until redraw is on. Of 2000 rows 100 lie below it, more than a page, so it can be the
    // top row.
    grid.setTopRow(1900);
    grid.setRedraw(true);
    EXPECT_EQ(grid.topRow(), 1900);
}

TEST_F(FlexGridTest, MouseSignalsUseGridNumbering)
{
    fill(20);
    show();
    QSignalSpy clicked(&grid, &FlexGrid::cellClicked);
    QSignalSpy doubled(&grid, &FlexGrid::cellDoubleClicked);
    QSignalSpy header(&grid, &FlexGrid::headerClicked);
    QSignalSpy menu(&grid, &FlexGrid::contextMenuAt);
    QSignalSpy moved(&grid, &FlexGrid::mouseMovedOver);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(3, 2));
    // An ASSERT, because the next lines index into the spy's list and must not run when it is
    // empty.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 3);
    EXPECT_EQ(clicked[0][1].toInt(), 2);
    // mouseRow() tells where the mouse last acted, row() which row is current. A left click sets
    // both; the right press below changes only the first.
    EXPECT_EQ(grid.mouseRow(), 3);
    EXPECT_EQ(grid.row(), 3);

    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(4, 5));
    ASSERT_GE(doubled.count(), 1);
    EXPECT_EQ(doubled.last()[0].toInt(), 4);
    EXPECT_EQ(doubled.last()[1].toInt(), 5);

    // The right button leaves the selection where it was.
    grid.selectRows(2, 4);
    QTest::mousePress(grid.viewport(), Qt::RightButton, {}, cellCentre(9, 3));
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, cellCentre(9, 3));
    EXPECT_EQ(grid.selectedRows(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(grid.mouseRow(), 9);
    // Built by hand, so the check does not rest on how a platform turns a right click into a
    // context menu.
    QContextMenuEvent context(QContextMenuEvent::Mouse, cellCentre(9, 3), grid.viewport()->mapToGlobal(cellCentre(9, 3)));
    QApplication::sendEvent(grid.viewport(), &context);
    ASSERT_GE(menu.count(), 1);
    EXPECT_EQ(menu.last()[0].toInt(), 9);
    EXPECT_EQ(menu.last()[1].toInt(), 3);

    // Any button on the title row is a header click, in grid columns.
    QHeaderView* titles = grid.horizontalHeader();
    const QPoint onSource(titles->sectionViewportPosition(5) + titles->sectionSize(5) / 2, titles->height() / 2);
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, onSource);
    QTest::mouseClick(titles->viewport(), Qt::RightButton, {}, onSource);
    ASSERT_EQ(header.count(), 2);
    EXPECT_EQ(header[0][0].toInt(), 5);
    EXPECT_EQ(header[1][0].toInt(), 5);
    EXPECT_EQ(grid.mouseRow(), 0);
    EXPECT_EQ(grid.mouseCol(), 5);

    QTest::mouseMove(grid.viewport(), cellCentre(6, 7));
    // The move may come through the event queue, so pending events run before the count.
    QApplication::processEvents();
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last()[0].toInt(), 6);
    EXPECT_EQ(moved.last()[1].toInt(), 7);
}

TEST_F(FlexGridTest, KeyHandlersMaySwallowKeys)
{
    fill(5);
    show();
    grid.setRow(2);
    QList<int> keys;
    // The signal must come before the grid acts on the key, or swallowKey() would be too late to
    // stop it.
    QObject::connect(&grid, &FlexGrid::keyPressed, &grid, [&](int key, Qt::KeyboardModifiers) {
        keys << key;
        if (key == Qt::Key_Down)
            grid.swallowKey();
    });
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.row(), 2);   // swallowed: the cursor did not move
    // Swallowing holds for one key only: this Up moves the cursor from 2 to 1.
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.row(), 1);
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Delete}));
}

TEST_F(FlexGridTest, ScrollingSignalsAndToolTip)
{
    fill(300);
    show();
    QSignalSpy scrolled(&grid, &FlexGrid::scrolled);
    grid.setTopRow(100);
    EXPECT_GE(scrolled.count(), 1);

    grid.setToolTipText(QStringLiteral("Click header to sort on that field, click again to descend order"));
    // Qt sends a help event once the mouse rests on a widget; sending it directly avoids that
    // wait. Row 101 is in sight because row 100 is at the top.
    QHelpEvent help(QEvent::ToolTip, cellCentre(101, 2), grid.viewport()->mapToGlobal(cellCentre(101, 2)));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), grid.toolTipText());
    grid.setToolTipText(QString());
    EXPECT_EQ(grid.toolTipText(), QString());

    // A cell too narrow for its text tips the whole text instead.
    const QString address = QStringLiteral("2001:db8:85a3:1234:5678:8a2e:370:7334");
    grid.setTextMatrix(101, 3, address);
    // At 96 dots per inch 600 twips are 40 pixels, too few for 37 characters; the 9000 set below
    // are 600 pixels.
    grid.setColWidth(3, 600);
    grid.setToolTipText(QStringLiteral("the grid's own tip"));
    QHelpEvent narrow(QEvent::ToolTip, cellCentre(101, 3), grid.viewport()->mapToGlobal(cellCentre(101, 3)));
    QApplication::sendEvent(grid.viewport(), &narrow);
    EXPECT_EQ(QToolTip::text(), address);
    grid.setColWidth(3, 9000);
    QHelpEvent wide(QEvent::ToolTip, cellCentre(101, 3), grid.viewport()->mapToGlobal(cellCentre(101, 3)));
    QApplication::sendEvent(grid.viewport(), &wide);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("the grid's own tip"));
    grid.setToolTipText(QString());
}

TEST_F(FlexGridTest, PictureHoldsEveryRowAndColumn)
{
    fill(60);
    for (int c = 0; c < 12; ++c)
        grid.setColWidth(c, c < 2 ? 0 : 900);
    grid.setCellForeColor(30, 2, 30, 11, QColor(255, 0, 0));
    grid.resize(200, 120);   // much smaller than the content
    const QPixmap picture = grid.picture();
    EXPECT_EQ(grid.size(), QSize(200, 120));
    const int rowHeight = grid.verticalHeader()->defaultSectionSize();
    EXPECT_GE(picture.width(), 10 * TwipsToPixels(900, &grid));
    EXPECT_GE(picture.height(), 60 * rowHeight);

    // Row 30's red text is in the picture, near the 30th row band.
    const QImage image = picture.toImage();
    int redRow = -1;
    for (int y = 0; y < image.height() && redRow < 0; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Loose limits, since smoothed text edges blend the red with the background. The scan
            // ends at the first line with such a pixel, the top of the red text.
            if (pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80) {
                redRow = y;
                break;
            }
        }
    }
    ASSERT_GE(redRow, 0);
    // The titles and 29 data rows lie above row 30, so its text starts about 30 row heights down.
    // The margin allows for a title row of another height.
    EXPECT_GT(redRow, 28 * rowHeight);
    EXPECT_LT(redRow, 32 * rowHeight);
}

TEST_F(FlexGridTest, ColumnsShrinkAndGrow)
{
    fill(2);
    grid.setCols(3);
    EXPECT_EQ(grid.cols(), 3);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("FWIN"));
    EXPECT_EQ(grid.textMatrix(1, 5), QString());
    grid.setCols(13);
    grid.setTextMatrix(0, 12, QStringLiteral("Severity"));
    // The listing's lines end at column 11, so this write has to lengthen the row.
    grid.setTextMatrix(1, 12, QStringLiteral("Attack"));
    EXPECT_EQ(grid.textMatrix(1, 12), QStringLiteral("Attack"));
    EXPECT_EQ(grid.textMatrix(0, 12), QStringLiteral("Severity"));
}

} // namespace
} // namespace kestrel
