#pragma once

namespace kestrel {

// Whether the standard error stream goes to a terminal (a person watching)
// rather than a file or a pipe: only then is a progress bar drawn there.
bool StandardErrorIsTerminal();

} // namespace kestrel
