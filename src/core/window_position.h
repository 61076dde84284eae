#pragma once

class QWidget;

namespace kestrel {

// Where secondary windows open: centred over the main window (or the
// screen when there is none), or at a position kept in the settings store
// (section Settings, twips, as decimal text).

void CentreOverMainWindow(QWidget* window);
// Moves the window to the kept position when `topKey` holds one; otherwise
// centres it over the main window.
void PlaceAtSavedPosition(QWidget* window, const char* topKey, const char* leftKey);
// Keeps the window's position, unless it is minimised or maximised (a
// position of those states is no place to reopen at).
void SaveWindowPosition(const QWidget* window, const char* topKey, const char* leftKey);

} // namespace kestrel
