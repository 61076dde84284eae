#include "core/progress.h"

#include "core/progress_window.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace kestrel {

namespace {

// The one progress window. It has no Qt parent (it must not close with any
// one window), so it is owned here and destroyed before the application
// object goes, even when a caller never closed it.
std::unique_ptr<frmMsg>& window()
{
    static std::unique_ptr<frmMsg> instance;
    static const bool cleanup = [] {
        qAddPostRoutine([] { window().reset(); });
        return true;
    }();
    (void)cleanup;
    return instance;
}

} // namespace

void ShowMsg(const QString& text)
{
    // Without a window system (kestrel-cli) there is nothing to show; the
    // work it accompanies goes on all the same.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    std::unique_ptr<frmMsg>& w = window();
    if (!w) {
        w = std::make_unique<frmMsg>();
        w->centre();
    }
    w->setText(text);
    w->show();
    w->raise();
    QCoreApplication::processEvents();
}

// The level is floor(25 * min(value, maximum) / maximum) in exact integer
// arithmetic, 0 when the maximum is 0 or less. Level 0 means no dot lit;
// level L > 0 lights dots 0 to L. So (0, 1000) lights nothing, (500, 1000)
// dots 0-12, (1000, 1000) all 26, and a maximum of 0 turns every dot off.
void Progress(qint64 value, qint64 maximum)
{
    frmMsg* w = window().get();
    if (!w || !w->isVisible())
        return;
    int level = 0;
    if (maximum > 0) {
        const qint64 done = std::clamp<qint64>(value, 0, maximum);
        // Wide product: no maximum a caller can pass overflows it.
        level = static_cast<int>((25 * static_cast<__int128>(done)) / maximum);
    }
    w->showLevel(level);
}

void CloseMsg() { window().reset(); }

bool MsgVisible()
{
    const frmMsg* w = window().get();
    return w && w->isVisible();
}

bool DotLit(int index)
{
    const frmMsg* w = window().get();
    if (!w || index < 0 || index >= frmMsg::DotCount)
        return false;
    return w->dot(index)->lit();
}

} // namespace kestrel
