/*
 * Places secondary windows and remembers where they stood. SaveWindowPosition stores top and left
 * in twips, PlaceAtSavedPosition turns them back into pixels, and CentreOverMainWindow serves when
 * no top is stored.
 */
#include "core/window_position.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kestrel {

void CentreOverMainWindow(QWidget* window)
{
    if (!window)
        return;
    // A window given its size keeps it; the others take their layout's.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    // The main window itself is centred on the screen, since centring it over itself would not
    // move it. With an area 800 wide at left 100, a window 300 wide lands at 100 + 250 = 350.
    QRect over;
    QWidget* main = App().MainWindow;
    if (main && main != window && main->isVisible())
        over = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    else
        return;
    const QSize size = window->frameGeometry().size();
    window->move(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
}

void PlaceAtSavedPosition(QWidget* window, const char* topKey, const char* leftKey)
{
    if (!window)
        return;
    // The top key alone decides; a missing left counts as 0 twips.
    const QString top = ReadSetting(topKey);
    if (top.isEmpty()) {
        CentreOverMainWindow(window);
        return;
    }
    const int y = TwipsToPixels(int(Val(top)), window);
    const int x = TwipsToPixels(int(Val(ReadSetting(leftKey))), window);
    window->move(x, y);
}

void SaveWindowPosition(const QWidget* window, const char* topKey, const char* leftKey)
{
    if (!window || window->isMinimized() || window->isMaximized() || window->isFullScreen())
        return;
    WriteSetting(topKey, QString::number(PixelsToTwips(window->y(), window)));
    WriteSetting(leftKey, QString::number(PixelsToTwips(window->x(), window)));
}

} // namespace kestrel
