#pragma once

#include <QDialog>
#include <QPoint>

#include <cstdint>

class QLabel;

namespace kestrel {

class FlexGrid;

// The colour picker: a palette of 256 colours in a 16 x 16 grid and a note
// under it. A click on a cell chooses its colour; Escape or the close box
// chooses nothing. It is hidden, not destroyed, when it ends, so the palette
// is built once per run.
class frmColourSelect : public QDialog {
    Q_OBJECT
public:
    explicit frmColourSelect(QWidget* parent = nullptr);

    // Palette cell 0-255 as a colour value with red in the low byte: 216
    // mixes of 0, 50 .. 250 per channel (red slowest, blue fastest), then
    // 40 greys from black to 250.
    static std::uint32_t paletteColour(int cell);

    FlexGrid* flxColors = nullptr;
    QLabel* lblNote = nullptr;

protected:
    void reject() override;

private:
    void cellChosen(int row, int col);
};

// The choice shared by the picker and its caller: a colour value, or -1
// when nothing was chosen.
std::int32_t& ChosenColour();

// Shows the picker (one per owner, made on first use) modally with its
// top-left corner at `topLeft` (global pixels) and the note under the
// palette; returns ChosenColour. In scripted mode the modal layer answers
// instead of the window, so tests never block.
std::int32_t PickColour(QWidget* owner, const QPoint& topLeft, const QString& note);

} // namespace kestrel
