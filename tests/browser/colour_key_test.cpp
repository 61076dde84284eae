// The colour key and the colour picker.
#include "browser/colour_key.h"
#include "browser/colour_select.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "window_fixture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

using ColourKey = BrowserWindowTest;

// Queues the answer for the next colour dialog; std::nullopt plays the part of Escape. Call it
// before the click, because the click runs the dialog to its end before it returns.
void queueColour(std::optional<QColor> colour)
{
    ModalAnswer answer;
    answer.colour = colour;
    Modal::queue(answer);
}

TEST_F(ColourKey, GroupColourChosenSavedAndShown)
{
    listAll();
    queueColour(QColor(10, 20, 30));
    QTest::mouseClick(main().lblColour[2], Qt::RightButton);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].kind, ModalRecord::Colour);
    EXPECT_EQ(Modal::asked()[0].title, QStringLiteral("Select colour for Attack\r\nor ESC to cancel."));
    // Colours are packed with red in the low byte, then green, then blue: 10 + 20 * 256 + 30 *
    // 65536 = 1971210. The setting holds that number as decimal text.
    const quint32 chosen = 10 | (20 << 8) | (30 << 16);
    EXPECT_EQ(App().GroupColours[2], chosen);
    EXPECT_EQ(ReadSetting("Colour2"), QString::number(chosen));
    EXPECT_EQ(main().lblColour[2]->palette().color(QPalette::WindowText), QColor(10, 20, 30));
    // The Attack row in view is recoloured at once.
    EXPECT_EQ(grid().cellForeColor(2, col::Type), QColor(10, 20, 30));

    // Escape: nothing changes, nothing is saved.
    queueColour(std::nullopt);
    // Either mouse button opens the picker: group 2 was clicked with the right one, this group and
    // group 7 with the left.
    QTest::mouseClick(main().lblColour[5], Qt::LeftButton);
    EXPECT_TRUE(ReadSetting("Colour5").isEmpty());
    // 250 in this packing is red alone, QColor(250, 0, 0), the value the group had before the
    // click.
    EXPECT_EQ(App().GroupColours[5], 250u);
}

TEST_F(ColourKey, AllowedEntriesHaveAGroupOfTheirOwn)
{
    EXPECT_EQ(main().lblColour[7]->text(), QStringLiteral("Allowed"));
    queueColour(QColor(0, 90, 90));
    QTest::mouseClick(main().lblColour[7], Qt::LeftButton);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].title, QStringLiteral("Select colour for Allowed\r\nor ESC to cancel."));
    const quint32 chosen = 0 | (90 << 8) | (90 << 16);
    EXPECT_EQ(App().GroupColours[7], chosen);
    EXPECT_EQ(ReadSetting("Colour7"), QString::number(chosen));
    // Read back at the next start like the other groups.
    App().GroupColours.set(7, 0);
    // The group was zeroed first, so the chosen colour can only come back from the saved setting,
    // not from what the click left in memory.
    main().ApplyColourSettings();
    EXPECT_EQ(App().GroupColours[7], chosen);
}

// A dark desktop gets readable defaults; a colour the user chose stays.
TEST_F(ColourKey, TheDefaultsFollowTheDesktopsPalette)
{
    // Saved before the palette changes, so group 2 counts as the user's choice when the defaults
    // are worked out again.
    WriteSetting("Colour2", QString::number(10 | (20 << 8) | (30 << 16)));
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    QApplication::setPalette(dark);
    // The palette change reaches the widgets as events, so they are handled before any colour is
    // read.
    QCoreApplication::processEvents();
    // Group 2 is left out because its saved colour wins over the default. Lightness runs from 0 to
    // 255, and the base colour set above has 30, so a default above 110 stands well clear of it.
    for (int g : {0, 1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(App().GroupColours[std::size_t(g)], kDarkGroupColours[g]) << g;
        // Every default reads on the dark background.
        EXPECT_GT(WinColour(kDarkGroupColours[g]).lightness(), 110) << g;
        EXPECT_EQ(main().lblColour[std::size_t(g)]->palette().color(QPalette::WindowText), WinColour(kDarkGroupColours[g])) << g;
    }
    EXPECT_EQ(App().GroupColours[2], quint32(10 | (20 << 8) | (30 << 16)));
    EXPECT_EQ(grid().backColour(), QColor(30, 30, 30));

    // The application's palette is shared by every test in the process, so it must be put back.
    // Doing so also shows that the defaults return to the light set while group 2 keeps its
    // colour.
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(App().GroupColours[0], kDefaultGroupColours[0]);
    EXPECT_EQ(App().GroupColours[7], kDefaultGroupColours[7]);
    EXPECT_EQ(App().GroupColours[2], quint32(10 | (20 << 8) | (30 << 16)));
}

TEST_F(ColourKey, DisabledKeysTakeNoClicksButTheBackgroundDoes)
{
    WriteSetting(keys::Colour, QStringLiteral("1"));
    main().ApplyColouringSetting();
    // No answer is queued for this click, since no dialog may open. The background click below
    // then has to be the first one recorded.
    QTest::mouseClick(main().lblColour[0], Qt::LeftButton);
    EXPECT_TRUE(Modal::asked().empty());

    queueColour(QColor(200, 210, 220));
    QTest::mouseClick(main().lblBG, Qt::RightButton);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].title, QStringLiteral("Select background colour\r\nor ESC to cancel."));
    EXPECT_EQ(grid().backColour(), QColor(200, 210, 220));
    EXPECT_EQ(main().shpBG->palette().color(QPalette::Window), QColor(200, 210, 220));
    // Same packing as the groups: 200 + 210 * 256 + 220 * 65536 = 14471880.
    EXPECT_EQ(ReadSetting(keys::BGColour), QString::number(200 | (210 << 8) | (220 << 16)));
}

// Cells 0 to 215 are a cube of six steps of 50 per channel, numbered 36 * red + 6 * green + blue,
// so 215 is 250 in all three. Cells 216 to 255 are forty greys from 0 to 250, 250 / 39 apart and
// rounded: the third is 12.8, which gives 13 or 0x0D.
TEST(ColourPicker, PaletteCells)
{
    EXPECT_EQ(frmColourSelect::paletteColour(0), 0u);
    EXPECT_EQ(frmColourSelect::paletteColour(1), 50u << 16);           // blue changes fastest
    EXPECT_EQ(frmColourSelect::paletteColour(6), 50u << 8);
    EXPECT_EQ(frmColourSelect::paletteColour(36), 50u);                // red slowest
    EXPECT_EQ(frmColourSelect::paletteColour(215), 0xFAFAFAu);
    EXPECT_EQ(frmColourSelect::paletteColour(216), 0u);                // the greys start at black
    EXPECT_EQ(frmColourSelect::paletteColour(217), 0x060606u);
    EXPECT_EQ(frmColourSelect::paletteColour(218), 0x0D0D0Du);
    EXPECT_EQ(frmColourSelect::paletteColour(255), 0xFAFAFAu);
}

TEST(ColourPicker, ClickChoosesEscapeCancels)
{
    frmColourSelect picker;
    ASSERT_EQ(picker.flxColors->cols(), 16);
    // Row 0 holds no palette colour, hence 17 rows for 16 rows of colours. A cell's number is (row
    // - 1) * 16 + column: row 16, column 15 is 255.
    ASSERT_EQ(picker.flxColors->rows(), 17);
    EXPECT_EQ(picker.flxColors->cellBackColor(16, 15), WinColour(frmColourSelect::paletteColour(255)));
    EXPECT_EQ(picker.flxColors->cellBackColor(1, 1), WinColour(frmColourSelect::paletteColour(1)));

    picker.show();
    // -1 means no colour was chosen. The value is global to the program, so it is reset before
    // each pick that is checked.
    ChosenColour() = -1;
    // Row 2, column 3 is cell (2 - 1) * 16 + 3 = 19.
    Q_EMIT picker.flxColors->cellClicked(2, 3);
    EXPECT_EQ(ChosenColour(), std::int32_t(frmColourSelect::paletteColour(19)));
    EXPECT_FALSE(picker.isVisible());

    picker.show();
    QTest::keyClick(picker.flxColors, Qt::Key_Escape);
    // The click above left the colour of cell 19 here, so -1 shows that the second showing did not
    // keep the earlier choice.
    EXPECT_EQ(ChosenColour(), -1);
    EXPECT_FALSE(picker.isVisible());
}

// With the scroll bars off, a cell outside the window could never be
// picked: every one of the 256 must be inside the visible part of the grid,
// with the system's font and with a larger grid font, which widens columns.
TEST(ColourPicker, EveryCellIsInView)
{
    for (const int points : {0, 14}) {
        SCOPED_TRACE(points);
        QWidget owner;
        if (points > 0) {
            QFont font = owner.font();
            font.setPointSize(points);
            owner.setFont(font);
        }
        // The owner deletes the picker at the end of each pass, so it is made with new and never
        // deleted here.
        auto* picker = new frmColourSelect(&owner);
        picker->show();
        // The layout has to settle before the viewport and the cells are measured.
        QCoreApplication::processEvents();
        FlexGrid& grid = *picker->flxColors;
        const QRect visible = grid.viewport()->rect();
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 16; ++column) {
                // The model does not count the grid's row 0: model row 0 is grid row 1, so these
                // loops run from 0 to 15.
                const QRect cell = grid.visualRect(grid.model()->index(row, column));
                EXPECT_TRUE(visible.contains(cell)) << "row " << row << " column " << column;
            }
        }
        // The last cell, the lightest grey, answers a real click.
        ChosenColour() = -1;
        const QRect last = grid.visualRect(grid.model()->index(15, 15));
        // The click goes through the viewport at a real position, so it also tests that the point
        // leads to the right cell, which emitting cellClicked would skip.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, last.center());
        EXPECT_EQ(ChosenColour(), std::int32_t(0xFAFAFA));
    }
}

} // namespace
