#include "address/web_launcher.h"

#include "core/diagnostics.h"
#include "platform/desktop.h"

namespace kestrel {

bool StartNewBrowser(const QString& url)
{
    try {
        LogStep(QStringLiteral("StartNewBrowser"), url);
        // The desktop's own opener finds the browser; there is no
        // file-association search to run first.
        return OpenDocument(url);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("StartNewBrowser"), e);
        return false;
    }
}

} // namespace kestrel
