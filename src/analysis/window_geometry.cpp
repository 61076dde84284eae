/*
 * Carries window places and grid column widths between widgets and saved text. Positions and sizes
 * are stored in twips and converted for the window in question on the way in and out; column
 * widths are passed on in the grid's own unit.
 */
#include "analysis/window_geometry.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "core/window_position.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace kestrel {

// Uses the window's current size, so any resize must come first. Over a centre of (500, 400), a
// 300 by 200 window moves to (350, 300).
void CentreOverMainWindow(QWidget& window)
{
    const QWidget* main = DialogOwner();
    QRect over;
    if (main && main->isVisible())
        over = main->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    else
        return;
    window.move(over.center() - QPoint(window.width() / 2, window.height() / 2));
    KeepOnScreen(&window);
}

void RestoreWindowGeometry(QWidget& window, const WindowGeometryKeys& keys)
{
    // `ok` tells a missing or blank setting from a stored 0, which is a valid position.
    const auto twips = [](const char* key, bool& ok) {
        const QString text = ReadSetting(key);
        ok = !text.trimmed().isEmpty();
        return int(Val(text));
    };
    bool hasWidth = false, hasHeight = false;
    const int width = twips(keys.width, hasWidth);
    const int height = twips(keys.height, hasHeight);
    // The size is applied only as a complete, positive pair, and before the placing below, which
    // should see the final size.
    if (hasWidth && hasHeight && width > 0 && height > 0)
        window.resize(TwipsToPixels(width, &window), TwipsToPixels(height, &window));
    bool hasTop = false, hasLeft = false;
    const int top = twips(keys.top, hasTop);
    const int left = twips(keys.left, hasLeft);
    // The top key alone decides whether a saved position is used.
    if (hasTop) {
        window.move(TwipsToPixels(left, &window), TwipsToPixels(top, &window));
        KeepOnScreen(&window);
    } else {
        // Beside the main window when the screen has room, so the rows the
        // analysis reports on stay in view.
        PlaceBesideMainWindow(&window);
    }
}

void SaveWindowGeometry(const QWidget& window, const WindowGeometryKeys& keys)
{
    if (window.isMaximized() || window.isMinimized() || window.isFullScreen())
        return;
    WriteSetting(keys.top, QString::number(PixelsToTwips(window.y(), &window)));
    WriteSetting(keys.left, QString::number(PixelsToTwips(window.x(), &window)));
    WriteSetting(keys.width, QString::number(PixelsToTwips(window.width(), &window)));
    WriteSetting(keys.height, QString::number(PixelsToTwips(window.height(), &window)));
}

// Includes lastCol. ApplyColumnWidths needs the same firstCol, since the text holds no column
// numbers.
QString JoinColumnWidths(const FlexGrid& grid, int firstCol, int lastCol)
{
    QStringList widths;
    for (int c = firstCol; c <= lastCol; ++c)
        widths << QString::number(grid.colWidth(c));
    return widths.join(QLatin1Char(','));
}

// With firstCol 2, defaults 50, 60, 70 and saved "80,x", columns 2 to 4 get 80, 60 and 70. A saved
// 0 is kept, a negative width is not, and surplus items are ignored.
void ApplyColumnWidths(FlexGrid& grid, const QString& saved, int firstCol, const std::vector<int>& defaults)
{
    const QStringList items = saved.split(QLatin1Char(','));
    for (size_t i = 0; i < defaults.size(); ++i) {
        int width = defaults[i];
        if (!saved.trimmed().isEmpty() && int(i) < items.size()) {
            bool ok = false;
            const int value = items[int(i)].trimmed().toInt(&ok);
            if (ok && value >= 0)
                width = value;
        }
        grid.setColWidth(firstCol + int(i), width);
    }
}

} // namespace kestrel
