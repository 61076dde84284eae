#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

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

// The place a window of `frame` (its outer rectangle) takes on a screen of
// `available` room: no larger than the room, and moved the least distance
// that puts all of it inside. A saved position from a larger screen, a
// scale factor since raised, or a window taller than the screen would
// otherwise open partly or wholly out of reach.
QRect FitOnScreen(const QRect& frame, const QRect& available);
// Applies that to a window: the screen is the one under the window's centre,
// else the nearest to it, else the primary one.
void KeepOnScreen(QWidget* window);

// A window that reports on the listing's rows (an analysis, an entry's
// details) opens beside the main window, on the side with room for it, so
// it does not cover those rows; centred over it when neither side has room.
void PlaceBesideMainWindow(QWidget* window);
// Where a window of outer `size` goes beside the main window's outer
// rectangle `main` on a screen of `room`: to its right when that side has
// room, else to its left, top edges level (kept on the screen); nothing when
// neither side has room.
std::optional<QPoint> PlaceBeside(const QRect& main, const QSize& size, const QRect& room);

} // namespace kestrel
