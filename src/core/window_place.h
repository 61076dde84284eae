#pragma once

class QWidget;

namespace kestrel {

// Centres a window over the main window (App().MainWindow), or over the
// screen when there is none, as the program's secondary windows open.
void CentreOverMainWindow(QWidget* window);

} // namespace kestrel
