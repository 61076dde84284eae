#pragma once

#include "browser/listing_host.h"

#include <QString>
#include <qnamespace.h>

#include <functional>

class QPoint;

namespace kestrel {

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

// The commands of the listing's grid; the window wires its mouse, keys and
// popup menu entries to them.
void GridPopupMenu(ListingHost& host, int row, const QPoint& globalPos);
// Which popup entries apply to the selection just taken.
GridPopupState PopupStateForSelection(ListingHost& host);
void GridSelectAll(ListingHost& host);
void GridCopy(ListingHost& host);
void GridDelete(ListingHost& host);
void GridResetColumnWidths(ListingHost& host);
void GridOpenDetails(ListingHost& host, int row);
// Ctrl+R: the e-mail report of the selection when it has one source and is
// not a local program's entry.
void GridEmailReportKey(ListingHost& host);
void GridTagSource();
// Delete, Ctrl+C, Ctrl+R and Enter pressed in the grid.
void GridKeyPressed(ListingHost& host, int key, Qt::KeyboardModifiers modifiers);
// The tool tip for the cell under the pointer (empty: none).
QString GridToolTip(ListingHost& host, int row, int col);

// Takes SelectionFirst and SelectionLast from the grid's selection now.
void TakeSelection(ListingHost& host);
// Every selected row has the source of the first one.
bool SelectionHasOneSource(ListingHost& host);
// The entry types of local programs, which have no source address to act on.
bool IsLocalProgramType(const QString& type);

} // namespace kestrel
