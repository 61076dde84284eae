#pragma once

#include <QString>

#include <vector>

class QWidget;

namespace kestrel {

class FlexGrid;

// Where the analysis windows keep their place: four keys of the settings
// store, in twips.
struct WindowGeometryKeys {
    const char* top;
    const char* left;
    const char* width;
    const char* height;
};

// The saved size when there is one; the saved position, or centred over the
// main window (or the screen) when `keys.top` is missing.
void RestoreWindowGeometry(QWidget& window, const WindowGeometryKeys& keys);
// Saves position and size, only while the window is in its normal state (a
// maximised or minimised window would save a place the user never chose).
void SaveWindowGeometry(const QWidget& window, const WindowGeometryKeys& keys);
void CentreOverMainWindow(QWidget& window);

// Column widths kept as "w1,w2,...": the widths of columns first.. in order.
QString JoinColumnWidths(const FlexGrid& grid, int firstCol, int lastCol);
// Applies the saved widths item by item from `firstCol`; an item that is
// missing or not a number keeps the default of that column.
void ApplyColumnWidths(FlexGrid& grid, const QString& saved, int firstCol, const std::vector<int>& defaults);

} // namespace kestrel
