#pragma once

#include <QString>

namespace kestrel {

// Opens a web address (http or https) in the user's default browser,
// through the desktop's handler for web pages (platform/desktop.h
// OpenDocument, which tests replace with SetDesktopHooks to read back what
// would have been opened). False when it is no web address or no browser
// could be asked to open it; the caller tells the user. Used by the WHOIS
// look-up, the site editor's Test button and the About box's link.
bool StartNewBrowser(const QString& url);

} // namespace kestrel
