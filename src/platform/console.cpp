/*
 * Tests the descriptor behind stderr with isatty, whose failure also yields false.
 */
#include "platform/console.h"

#include <cstdio>
#include <unistd.h>

namespace kestrel {

bool StandardErrorIsTerminal() { return isatty(fileno(stderr)) != 0; }

} // namespace kestrel
