/*
 * Keeps the single set of window parts all callers share.
 */
#include "import/import_window.h"

namespace kestrel {

ImportWindowParts& ImportWindow()
{
    // Built on first call, every part null.
    static ImportWindowParts parts;
    return parts;
}

} // namespace kestrel
