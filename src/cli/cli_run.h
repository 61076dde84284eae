#pragma once

#include "cli/cli_args.h"

#include <cstdio>

namespace kestrel {

// Runs one command: opens (or makes) the program folder's database as the
// window does and picks the log when the command needs it, then runs it.
// The result goes to `out`; every message the window would show goes to
// `err`, in the window's words. Returns the exit code.
int RunCli(const CliArgs& args, std::FILE* out, std::FILE* err);

} // namespace kestrel
