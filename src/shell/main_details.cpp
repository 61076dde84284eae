// The main window's part in the details window, tagging and the tagged
// list: the grid's hooks, Timer2 and the Tools menu's "Tagged Addresses".
#include "shell/main_window.h"

#include "address/tag_dialog.h"
#include "address/tagged_window.h"
#include "browser/grid_commands.h"
#include "browser/listing_rows.h"
#include "investigation/details_window.h"
#include "platform/flex_grid.h"

#include <QAction>
#include <QTimer>

namespace kestrel {

namespace {

// The window whose Timer2 and grid the hooks use (tests make several).
const Main* s_hooksOwner = nullptr;

} // namespace

void Main::installDetails()
{
    s_hooksOwner = this;
    GridHooks().showDetails = [] { ShowDetails(); };
    // The source of the selection's end row; TagAddress ignores anything
    // that is not an address (a local program's path, an empty cell).
    GridHooks().tagSourceAddress = [this] { TagAddress(flxLog->textMatrix(flxLog->rowSel(), col::Source)); };
    DetailsHooks().startTimer2 = [this] { startTimer2(); };
    connect(this, &Main::detailsDue, this, [] { OpenDetailsWindow(); });
    connect(mnuTagged, &QAction::triggered, this, [] { ShowTaggedAddresses(); });
}

void Main::uninstallDetails()
{
    if (s_hooksOwner != this)
        return;
    s_hooksOwner = nullptr;
    GridHooks().showDetails = nullptr;
    GridHooks().tagSourceAddress = nullptr;
    DetailsHooks().startTimer2 = nullptr;
}

} // namespace kestrel
