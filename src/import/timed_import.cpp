// Interim: timed imports arrive with the log import.
#include "import/timed_import.h"

namespace kestrel {

void SetUpdateTimer() {}
void UpdateTimerTick() {}

} // namespace kestrel
