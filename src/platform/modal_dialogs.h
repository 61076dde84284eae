#pragma once

namespace kestrel {

// Puts the real Qt dialogs behind Modal: a program with windows calls this
// once at start-up, after its QApplication is made.
void InstallModalDialogs();

} // namespace kestrel
