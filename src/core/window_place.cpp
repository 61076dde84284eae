#include "core/window_place.h"

#include "core/app_state.h"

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
    QRect over;
    if (App().MainWindow && App().MainWindow->isVisible())
        over = App().MainWindow->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        over = screen->availableGeometry();
    else
        return;
    const QRect frame = window->frameGeometry();
    window->move(over.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace kestrel
