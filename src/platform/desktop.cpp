#include "platform/desktop.h"

#include "platform/help_book.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kestrel {

namespace {

// Built on first use; the reference lets SetDesktopHooks replace the one shared set in place.
DesktopHooks& hooks()
{
    static DesktopHooks h;
    return h;
}

bool openUrl(const QUrl& url)
{
    if (hooks().openUrl)
        return hooks().openUrl(url);
    if (QDesktopServices::openUrl(url))
        return true;
    // The URL goes as one argument in its encoded form, which begins with
    // its scheme: it can never be read as an option.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace

bool OpenDocument(const QString& pathOrUrl)
{
    if (pathOrUrl.trimmed().isEmpty())
        return false;
    // A scheme of one letter is a drive letter, not a URL.
    const QUrl asUrl(pathOrUrl, QUrl::StrictMode);
    // "notes.txt" has no scheme (size 0), so it too falls through to the path branch; "mailto:"
    // gives 6.
    if (asUrl.isValid() && asUrl.scheme().size() > 1)
        return openUrl(asUrl);
    return openUrl(QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath()));
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    if (hooks().startProgram)
        return hooks().startProgram(program, arguments);
    if (program.trimmed().isEmpty())
        return false;
    return QProcess::startDetached(program, arguments, workingFolder);
}

QString TempFolder()
{
    QString folder = QDir::tempPath();
    // "/tmp" becomes "/tmp/", while a root "/" stays single.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString HelpIndexPath(const QString& helpFolder)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(helpFolder)).filePath(HelpBook::indexFile()));
}

QUrl HelpUrl(const QString& helpFolder, HelpCommand command, int context)
{
    const auto book = HelpBook::load(helpFolder);
    if (!book)
        return QUrl::fromLocalFile(HelpIndexPath(helpFolder));
    return command == HelpCommand::Context ? book->contextUrl(context) : book->urlOf(0);
}

void SetDesktopHooks(DesktopHooks h) { hooks() = std::move(h); }

} // namespace kestrel
