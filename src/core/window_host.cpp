/*
 * Holds one pointer to the installed host, null at start and never deleted here.
 */
#include "core/window_host.h"

namespace kestrel {

namespace {
WindowHost* s_host = nullptr;
}

void SetWindowHost(WindowHost* host) { s_host = host; }

WindowHost* Host() { return s_host; }

QWidget* DialogOwner() { return s_host ? s_host->ownerWidget() : nullptr; }

} // namespace kestrel
