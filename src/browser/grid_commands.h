#pragma once

#include <QString>

#include <functional>

class QPoint;

namespace kestrel {

class Main;

// Commands of the listing grid that other subsystems carry out. Each is
// empty until its subsystem installs it; an empty hook makes its command do
// nothing. They act on the grid's current row or on SelectionFirst ..
// SelectionLast, which the grid sets before calling.
struct GridCommandHooks {
    std::function<void()> showDetails;          // "Details", double-click, Enter
    std::function<void()> tagSourceAddress;     // "Tag Source Address"
    std::function<void()> prepareEmailReport;   // "Prepare Email Report", Ctrl+R
};
GridCommandHooks& GridHooks();

// Wires the grid's mouse, keyboard and popup menu to the commands below.
void ConnectGridCommands(Main& main);

// The commands themselves, on the main window's grid.
void GridPopupMenu(Main& main, int row, const QPoint& globalPos);
void GridSelectAll(Main& main);
void GridCopy(Main& main);
void GridDelete(Main& main);
void GridResetColumnWidths(Main& main);
void GridOpenDetails(Main& main, int row);
// Ctrl+R: the e-mail report of the selection when it has one source and is
// not a local program's entry.
void GridEmailReportKey(Main& main);
// The tool tip for the cell under the pointer (empty: none).
QString GridToolTip(Main& main, int row, int col);

// Takes SelectionFirst and SelectionLast from the grid's selection now.
void TakeSelection(Main& main);
// Every selected row has the source of the first one.
bool SelectionHasOneSource(Main& main);
// The entry types of local programs, which have no source address to act on.
bool IsLocalProgramType(const QString& type);

} // namespace kestrel
