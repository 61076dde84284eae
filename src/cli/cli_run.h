#pragma once

#include "cli/cli_args.h"

#include <cstdio>

namespace kestrel {

// Exit codes of kestrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one command: opens (or makes) the program folder's database as the
// window does, picks the log, and imports or lists. The result goes to
// `out`; every message the window would show goes to `err`, in the
// window's words. Returns the exit code.
int RunCli(const CliArgs& args, std::FILE* out, std::FILE* err);

} // namespace kestrel
