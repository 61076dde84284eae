#include "address/web_launcher.h"

#include "core/diagnostics.h"
#include "platform/desktop.h"

#include <QUrl>

namespace kestrel {

bool StartNewBrowser(const QString& url)
{
    try {
        LogStep(QStringLiteral("StartNewBrowser"), url);
        // Only a web address: anything else would be opened as a local file
        // or handed to whatever program claims its scheme.
        const QUrl parsed(url, QUrl::StrictMode);
        const QString scheme = parsed.scheme().toLower();
        if (!parsed.isValid() || parsed.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            LogStep(QStringLiteral("StartNewBrowser"), QStringLiteral("Not a web address"));
            return false;
        }
        // The desktop's own opener finds the browser; there is no
        // file-association search to run first.
        return OpenDocument(parsed.toString(QUrl::FullyEncoded));
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("StartNewBrowser"), e);
        return false;
    }
}

} // namespace kestrel
