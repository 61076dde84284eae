#pragma once

namespace kestrel {

// Whether the standard error stream goes to a terminal (a person watching)
// rather than a file or a pipe: only then is a progress bar drawn there.
bool StandardErrorIsTerminal();

// From now on a write to a pipe whose reader has gone fails with "Broken
// pipe" instead of ending the process on the spot, so that a command can
// keep what it has done and say why it stopped.
void IgnoreBrokenPipe();

} // namespace kestrel
