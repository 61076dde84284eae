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

} // namespace kestrel
