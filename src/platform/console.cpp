#include "platform/console.h"

#include <csignal>

#include <cstdio>
#include <unistd.h>

namespace kestrel {

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace kestrel
