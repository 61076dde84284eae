/*
 * Works out where secondary windows open and moves them there. FitOnScreen() and PlaceBeside() are
 * plain rectangle arithmetic, while the other functions take their rectangles from live widgets
 * and screens. Placing beside the main window or at a kept position falls back on centring, and a
 * window that has been moved then goes through KeepOnScreen(), which corrects its frame to the
 * screen's available area.
 */
#include "core/window_position.h"

#include "core/app_state.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "platform/twips.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestrel {

void CentreOverMainWindow(QWidget* window)
{
    if (!window)
        return;
    // A window given its size keeps it; the others take their layout's.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QRect over;
    QWidget* main = DialogOwner();
    // The main window passed as the argument would be centred over itself; it goes to the middle
    // of the primary screen instead.
    if (main && main != window && main->isVisible())
        over = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    else
        return;
    const QSize size = window->frameGeometry().size();
    window->move(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
    KeepOnScreen(window);
}

QRect FitOnScreen(const QRect& frame, const QRect& available)
{
    if (!available.isValid())
        return frame;
    // The size is cut first, so pulling in the right or bottom edge can't push the opposite one
    // out. With room from 0 to 1919, a frame 400 wide at x 1800 ends at 2199 and is moved to 1520.
    QRect fitted(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

namespace {

QScreen* screenFor(const QRect& frame)
{
    if (QScreen* under = QGuiApplication::screenAt(frame.center()))
        return under;
    QScreen* nearest = nullptr;
    qint64 best = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QPoint d = screen->availableGeometry().center() - frame.center();
        // The squared distance is enough to compare, and 64 bits keep the products of large
        // coordinates from overflowing.
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (!nearest || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    return nearest ? nearest : QGuiApplication::primaryScreen();
}

// The window's outer rectangle; before the window system has framed it
// the frame is taken as the title bar and borders usually are.
QRect outerRect(const QWidget* window)
{
    if (window->isVisible() && window->frameGeometry() != window->geometry())
        return window->frameGeometry();
    const int border = 4, title = 30;
    const QRect g = window->geometry();
    return g.adjusted(-border, -title, border, border);
}

} // namespace

void KeepOnScreen(QWidget* window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QRect outer = outerRect(window);
    QScreen* screen = screenFor(outer);
    if (!screen)
        return;
    const QRect fitted = FitOnScreen(outer, screen->availableGeometry());
    if (fitted == outer)
        return;
    const QRect inner = window->geometry();
    // The frame's thickness on each side, real or assumed: taking it off the fitted outer
    // rectangle gives the inner one, which resize() and setGeometry() expect.
    const QMargins decoration(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    const QSize innerSize = (fitted - decoration).size().expandedTo(window->minimumSize().boundedTo((fitted - decoration).size()));
    if (!window->isVisible()) {
        // A window never placed is left for the window manager to place;
        // one placed is given its inner rectangle, which the window system
        // takes before it knows the frame (a move now would put the title
        // bar above the screen).
        if (!window->testAttribute(Qt::WA_Moved))
            window->resize(innerSize);
        else
            window->setGeometry(QRect((fitted - decoration).topLeft(), innerSize));
        return;
    }
    if (innerSize != inner.size())
        window->resize(innerSize);
    // move() places the frame's top left corner.
    window->move(fitted.topLeft());
}

void PlaceBesideMainWindow(QWidget* window)
{
    if (!window)
        return;
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    QWidget* main = DialogOwner();
    if (!main || main == window || !main->isVisible()) {
        CentreOverMainWindow(window);
        return;
    }
    const QRect m = main->frameGeometry();
    QScreen* screen = screenFor(m);
    if (!screen) {
        CentreOverMainWindow(window);
        return;
    }
    const std::optional<QPoint> beside = PlaceBeside(m, outerRect(window).size(), screen->availableGeometry());
    if (!beside) {
        CentreOverMainWindow(window);
        return;
    }
    window->move(*beside);
    KeepOnScreen(window);
}

std::optional<QPoint> PlaceBeside(const QRect& main, const QSize& size, const QRect& room)
{
    // The top follows the main window but stops where the bottom edge still fits: in a room 1040
    // high from 0, a window 600 high goes no lower than 440. The inner max() keeps clamp()'s
    // limits in order when the window is taller than the room.
    const int top = std::clamp(main.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    // right() is the last column inside, so the difference counts the free columns: 1919 - 1199
    // leaves 720, and a window exactly 720 wide still fits, starting at 1200.
    if (room.right() - main.right() >= size.width())
        return QPoint(main.right() + 1, top);
    if (main.left() - room.left() >= size.width())
        return QPoint(main.left() - size.width(), top);
    return std::nullopt;
}

void PlaceAtSavedPosition(QWidget* window, const char* topKey, const char* leftKey)
{
    if (!window)
        return;
    const QString top = ReadSetting(topKey);
    if (top.isEmpty()) {
        CentreOverMainWindow(window);
        return;
    }
    const int y = TwipsToPixels(int(Val(top)), window);
    const int x = TwipsToPixels(int(Val(ReadSetting(leftKey))), window);
    // move() also marks the window as moved, without which KeepOnScreen() would only resize a
    // hidden window.
    window->move(x, y);
    KeepOnScreen(window);
}

void SaveWindowPosition(const QWidget* window, const char* topKey, const char* leftKey)
{
    if (!window || window->isMinimized() || window->isMaximized() || window->isFullScreen())
        return;
    // y() and x() give the frame's corner, which is also what move() takes in
    // PlaceAtSavedPosition().
    WriteSetting(topKey, QString::number(PixelsToTwips(window->y(), window)));
    WriteSetting(leftKey, QString::number(PixelsToTwips(window->x(), window)));
}

} // namespace kestrel
