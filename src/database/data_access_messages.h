#pragma once

#include "database/data_access.h"

namespace kestrel {

// The data layer's window face: what the window program shows for the
// failures and the one question of CDataAccess. Start-up installs
// ShowDataAccessFailure on the shared object; CreateLog is handed
// AskMissingPortData where a user can answer.

// Shows the failure as a message box and writes it to the diagnostic log:
// an Error as the program's error report (ReportError), a Notice as a plain
// box, a Warning with the exclamation icon, Information with the
// information icon.
void ShowDataAccessFailure(const DataAccessFailure& failure);

// "Unable to find default Port data for the database." with Abort, Retry
// and Ignore.
MissingPortData AskMissingPortData(const QString& folder);

} // namespace kestrel
