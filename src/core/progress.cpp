#include "core/progress.h"

#include <QtGlobal>

#include <algorithm>

namespace kestrel {

namespace {

ProgressFace*& face()
{
    static ProgressFace* instance = nullptr;
    return instance;
}

} // namespace

void SetProgressFace(ProgressFace* f) { face() = f; }

void ShowMsg(const QString& text)
{
    if (ProgressFace* f = face())
        f->show(text);
}

// The level is floor(25 * min(value, maximum) / maximum) in exact integer
// arithmetic, 0 when the maximum is 0 or less. Level 0 means no dot lit;
// level L > 0 lights dots 0 to L. So (0, 1000) lights nothing, (500, 1000)
// dots 0-12, (1000, 1000) all 26, and a maximum of 0 turns every dot off.
void Progress(qint64 value, qint64 maximum)
{
    ProgressFace* f = face();
    if (!f || !f->visible())
        return;
    int level = 0;
    if (maximum > 0) {
        const qint64 done = std::clamp<qint64>(value, 0, maximum);
        // Wide product: no maximum a caller can pass overflows it.
        level = static_cast<int>((25 * static_cast<__int128>(done)) / maximum);
    }
    f->showLevel(level);
}

void CloseMsg()
{
    if (ProgressFace* f = face())
        f->close();
}

bool MsgVisible()
{
    const ProgressFace* f = face();
    return f && f->visible();
}

bool DotLit(int index)
{
    const ProgressFace* f = face();
    return f && f->dotLit(index);
}

} // namespace kestrel
