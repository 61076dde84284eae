#include "core/window_helpers.h"

#include <QWidget>

namespace kestrel {

void SetTopMost(QWidget* window, bool on)
{
    if (!window)
        return;
    const bool visible = window->isVisible();
    const QPoint pos = window->pos();
    // Changing a window flag hides the window; show it again where it was.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) {
        window->move(pos);
        window->show();
    }
    YieldEvents(1);
}

BusyBeside::BusyBeside(QWidget* own)
    : m_was(IsBusy())
{
    SetBusy(true);
    // Disabling the main window disabled its child windows too; a window
    // may be enabled under a disabled parent.
    if (own)
        own->setEnabled(true);
}

BusyBeside::~BusyBeside()
{
    if (!m_was)
        SetBusy(false);
}

} // namespace kestrel
