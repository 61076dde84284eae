#pragma once

#include <QString>

namespace kestrel {

// The progress window `frmMsg`: one line of text and 26 dots that light up
// as work advances. Modeless; the operation that opens it closes it.
void ShowMsg(const QString& text);
void Progress(qint64 value, qint64 maximum);
void CloseMsg();
bool MsgVisible();
// Whether dot i (0-25) is lit, for tests.
bool DotLit(int index);

} // namespace kestrel
