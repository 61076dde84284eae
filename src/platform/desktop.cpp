#include "platform/desktop.h"

#include "platform/modal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kestrel {

namespace {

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

QString helpFile(const QString& programFolder)
{
    QString folder = programFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return QDir::cleanPath(QDir::fromNativeSeparators(folder) + QStringLiteral("Kestrel.html"));
}

} // namespace

bool OpenDocument(const QString& pathOrUrl)
{
    if (pathOrUrl.trimmed().isEmpty())
        return false;
    // A scheme of one letter is a drive letter, not a URL.
    const QUrl asUrl(pathOrUrl, QUrl::StrictMode);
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
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QUrl HelpUrl(const QString& programFolder, HelpCommand command, int context)
{
    QUrl url = QUrl::fromLocalFile(helpFile(programFolder));
    switch (command) {
    case HelpCommand::Contents: url.setFragment(QStringLiteral("contents")); break;
    case HelpCommand::Search: url.setFragment(QStringLiteral("search")); break;
    case HelpCommand::Context: url.setFragment(QStringLiteral("context-%1").arg(context)); break;
    }
    return url;
}

bool ShowHelp(const QString& programFolder, HelpCommand command, int context)
{
    const QString file = helpFile(programFolder);
    if (!QFileInfo(file).isFile()) {
        Modal::message(nullptr, QStringLiteral("The help file could not be found:\n%1").arg(QDir::toNativeSeparators(file)),
                       MsgIcon::Exclamation);
        return false;
    }
    return openUrl(HelpUrl(programFolder, command, context));
}

void SetDesktopHooks(DesktopHooks h) { hooks() = std::move(h); }

} // namespace kestrel
