#pragma once

#include <QString>

namespace kestrel {

// The manual page of kestrel-cli (roff, section 1), written from the same
// command table as --help, so the two never disagree.
QString CliManPage();

} // namespace kestrel
