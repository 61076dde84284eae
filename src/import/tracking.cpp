// Interim: the tracking alert arrives with address tagging; the import
// already calls the check where it belongs.
#include "import/tracking.h"

namespace kestrel {

void CheckTracked() {}

} // namespace kestrel
