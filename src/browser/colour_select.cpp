/*
 * Builds a modal palette window and turns one click in it into a colour value. PickColour clears
 * the shared choice, then either takes a scripted answer or runs the dialog, and reads the choice
 * back once that ends. The dialog writes its result only through ChosenColour, so the value
 * outlives the window's closing. Painting and clicking both go through paletteColour, which keeps
 * the colour shown and the colour returned the same.
 */
#include "browser/colour_select.h"

#include "core/app_state.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace kestrel {

namespace {

constexpr int kPaletteSide = 16;
constexpr int kCellTwips = 200;

} // namespace

std::int32_t& ChosenColour()
{
    // Palette colours fill only the low 24 bits, so -1 cannot be mistaken for one, black (0)
    // included.
    static std::int32_t chosen = -1;
    return chosen;
}

std::uint32_t frmColourSelect::paletteColour(int cell)
{
    if (cell < 0 || cell > 255)
        return 0;
    // The cell number is read as three base-6 digits: cell 100 gives 2, 4, 4, so red 100, green
    // 200, blue 200.
    if (cell < 216) {
        const std::uint32_t r = std::uint32_t(cell / 36) * 50;
        const std::uint32_t g = std::uint32_t(cell / 6 % 6) * 50;
        const std::uint32_t b = std::uint32_t(cell % 6) * 50;
        return r | (g << 8) | (b << 16);
    }
    // 6.4 * j never lands on a half, so plain rounding is exact here.
    const auto v = std::uint32_t(std::lround(6.4 * (cell - 216)));
    return v | (v << 8) | (v << 16);
}

frmColourSelect::frmColourSelect(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmColourSelect"));
    setWindowTitle(QStringLiteral("Select Colour"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    flxColors = new FlexGrid(this);
    flxColors->setObjectName(QStringLiteral("flxColors"));
    flxColors->setCols(kPaletteSide);
    // Row 0 is the grid's title row, hidden below, so the palette occupies rows 1 to 16.
    flxColors->setRows(kPaletteSide + 1);
    // A palette has no titles.
    flxColors->horizontalHeader()->hide();
    flxColors->setSelectionMode(QAbstractItemView::NoSelection);
    flxColors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    flxColors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int cell = TwipsToPixels(kCellTwips, this);
    flxColors->verticalHeader()->setMinimumSectionSize(cell);
    flxColors->verticalHeader()->setDefaultSectionSize(std::max(cell, flxColors->verticalHeader()->defaultSectionSize()));
    for (int c = 0; c < kPaletteSide; ++c)
        flxColors->setColWidth(c, kCellTwips);
    // Cell 17 lands in row 2, column 1; cellChosen reverses this mapping, so the two must change
    // together.
    for (int i = 0; i < kPaletteSide * kPaletteSide; ++i)
        flxColors->setCellBackColor(1 + i / kPaletteSide, i % kPaletteSide, WinColour(paletteColour(i)));
    // The grid widens its columns for a larger font, so the window is sized
    // from the widths the columns really got: with the scroll bars off, a
    // cell outside the window could never be picked.
    const int frame = 2 * flxColors->frameWidth();
    flxColors->setFixedSize(flxColors->horizontalHeader()->length() + frame, flxColors->verticalHeader()->length() + frame);
    layout->addWidget(flxColors);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblNote);
    // The window follows its contents, so a reused picker resizes when the next note is longer or
    // shorter.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(flxColors, &FlexGrid::cellClicked, this, &frmColourSelect::cellChosen);
}

void frmColourSelect::cellChosen(int row, int col)
{
    if (row < 1 || col < 0 || col >= kPaletteSide)
        return;
    // Stored before accept, which ends the exec call that PickColour is waiting in.
    ChosenColour() = std::int32_t(paletteColour((row - 1) * kPaletteSide + col));
    accept();
}

void frmColourSelect::reject()
{
    // Escape and the close box both arrive here through QDialog.
    ChosenColour() = -1;
    QDialog::reject();
}

std::int32_t PickColour(QWidget* owner, const QPoint& topLeft, const QString& note)
{
    // A choice left from an earlier call would otherwise be returned when the scripted answer is
    // missing or invalid.
    ChosenColour() = -1;
    if (Modal::scripted()) {
        const auto answer = Modal::colour(owner, QColor(), note);
        if (answer && answer->isValid())
            ChosenColour() = std::int32_t(ToWinColour(*answer));
        return ChosenColour();
    }
    // The lookup relies on the object name set in the constructor.
    auto* picker = owner ? owner->findChild<frmColourSelect*>(QStringLiteral("frmColourSelect")) : nullptr;
    if (!picker)
        picker = new frmColourSelect(owner);   // owned by `owner`, kept hidden between uses
    picker->lblNote->setText(note);
    picker->move(topLeft);
    picker->exec();
    return ChosenColour();
}

} // namespace kestrel
