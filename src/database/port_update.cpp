#include "database/port_update.h"

#include "core/app_state.h"
#include "core/helpers.h"
#include "database/data_access.h"
#include "platform/recordset.h"

namespace kestrel {

void ImportPortUpdate(const std::function<void()>& refreshListing)
{
    SetBusy(true);
    Db().AddPorts(true);
    // The old recordset holds the rows as they were before the update; the
    // grid's colours and tool tips read this one.
    App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    SetBusy(false);
    if (refreshListing)
        refreshListing();
}

} // namespace kestrel
