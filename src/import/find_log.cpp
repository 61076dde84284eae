// Interim: finding the firewall log arrives with the log import.
#include "import/find_log.h"

namespace kestrel {

void FindLog() {}

} // namespace kestrel
