// Commands of the main window that belong to the shell itself.
#include "shell/main_window.h"

#include "browser/listing.h"
#include "browser/listing_settings.h"
#include "core/app_state.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/desktop.h"
#include "platform/flex_grid.h"
#include "shell/options_dialog.h"

namespace kestrel {

void Main::mnuExit_Click()
{
    Db().CloseLog();
    close();
}

// Settings are noted before the dialog and compared after it, so only what changed is redone:
// other columns or places rebuild the grid and list again, while a changed colouring switch only
// recolours the rows. This relies on ShowOptionsDialog() returning once the choices are made.
void Main::mnuOptions_Click()
{
    const bool colouringBefore = App().ColouringOn;
    const ListingColumns columnsBefore = ListingColumnsSetting();
    const QString placesBefore = ReadSettingOrDefault(keys::Section, QLatin1String(keys::LocationDatabase));

    ShowOptionsDialog(this);

    const ListingColumns columnsAfter = ListingColumnsSetting();
    // Another location database matters only while places are shown; with those columns off, the
    // listing would look the same and is not filled again.
    const bool placesChanged = columnsAfter.placesShown()
        && ReadSettingOrDefault(keys::Section, QLatin1String(keys::LocationDatabase)) != placesBefore;
    if (columnsAfter.severity != columnsBefore.severity || columnsAfter.country != columnsBefore.country
        || columnsAfter.network != columnsBefore.network || placesChanged) {
        SetUpGrid();
        RefreshListing(false);
    }
    ApplyColouringSetting();
    if (App().ColouringOn == colouringBefore)
        return;
    // The palette follows the switch; the rows keep their groups.
    flxLog->setTopRow(1);
    ColourLog();
}

void Main::mnuHelpContents_Click()
{
    ShowHelpContents();
}

void Main::mnuHelpSearch_Click()
{
    ShowHelpSearch();
}

} // namespace kestrel
