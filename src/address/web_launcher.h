#pragma once

#include <QString>

namespace kestrel {

// Opens a web address in the user's default browser. False when no browser
// could be asked to open it; the caller tells the user.
bool StartNewBrowser(const QString& url);

} // namespace kestrel
