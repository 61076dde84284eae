// Interim: the upgrade from earlier versions arrives later; a current file
// never reaches these.
#include "database/upgrade.h"

namespace kestrel {

void CheckPreviousVersion(const QString&) {}
void FillIPDoubles() {}
void MigrateSettings() {}

} // namespace kestrel
