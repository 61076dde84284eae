#pragma once

#include <QString>

namespace kestrel {

// The progress window `frmMsg` (core/progress_window.h): one line of text
// (`lblMsg`) and 26 dots (`P1_0` ... `P1_25`, each with a `lit` property)
// that light up as work advances. Modeless and never focused; the
// operation that opens it closes it.

// Sets the text, shows the window (creating it afresh, no dot lit, centred
// over the main window or the screen) and lets it paint at once.
void ShowMsg(const QString& text);
// Level L = floor(25 * min(value, maximum) / maximum), 0 when maximum <= 0.
// L = 0 means no dot lit, otherwise dots 0..L are lit. Only dots whose state
// changes are repainted. Does nothing (and creates nothing) while the window
// is hidden or closed.
void Progress(qint64 value, qint64 maximum);
// Destroys the window; the next ShowMsg starts with no dot lit.
void CloseMsg();
bool MsgVisible();
// Whether dot i (0-25) is lit, for tests; false when there is no window.
bool DotLit(int index);

// The window that shows the progress, for a program with windows
// (InstallProgressWindow, core/progress_window.h). Without one (kestrel-cli)
// the routines above show nothing and the work goes on all the same.
class ProgressFace {
public:
    virtual ~ProgressFace() = default;
    // Makes the window when there is none (no dot lit, centred), sets the
    // text, shows it and lets it paint.
    virtual void show(const QString& text) = 0;
    // Lights the dots of the level; nothing while the window is hidden or
    // closed.
    virtual void showLevel(int level) = 0;
    virtual void close() = 0;
    virtual bool visible() const = 0;
    virtual bool dotLit(int index) const = 0;
};
// Null: none. The face must outlive its use.
void SetProgressFace(ProgressFace* face);

} // namespace kestrel
