// Interim: the import run arrives with the log import.
#include "import/import_run.h"

namespace kestrel {

void DoImport(const QString&, bool, bool, bool, bool) {}

} // namespace kestrel
