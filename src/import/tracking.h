#pragma once

namespace kestrel {

// The tracking check after an import that stored entries: shows the
// tracking alert when a tagged unfriendly address is among the new
// entries.
void CheckTracked();

} // namespace kestrel
