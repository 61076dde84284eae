#include "platform/desktop.h"

#include "platform/help_window.h"
#include "platform/modal.h"

#include <QApplication>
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

QString helpIndex(const QString& helpFolder)
{
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(helpFolder)).filePath(HelpBook::indexFile()));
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

QUrl HelpUrl(const QString& helpFolder, HelpCommand command, int context)
{
    const auto book = HelpBook::load(helpFolder);
    if (!book)
        return QUrl::fromLocalFile(helpIndex(helpFolder));
    return command == HelpCommand::Context ? book->contextUrl(context) : book->urlOf(0);
}

bool ShowHelp(const QString& helpFolder, HelpCommand command, int context)
{
    const QString index = helpIndex(helpFolder);
    if (!QFileInfo(index).isFile()) {
        Modal::message(nullptr, QStringLiteral("The help file could not be found:\n%1").arg(QDir::toNativeSeparators(index)),
                       MsgIcon::Exclamation);
        return false;
    }
    HelpWindow* window = OpenHelpWindow(helpFolder);
    if (!window)
        return false;
    window->showUrl(command == HelpCommand::Context ? window->book().contextUrl(context) : window->book().urlOf(0));
    if (command == HelpCommand::Search)
        window->showSearch();
    // Asked from a dialog that waits for an answer: help must be readable
    // beside it, which only its own child windows are.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window && !window->isAncestorOf(modal))
        KeepHelpUsableBeside(window, modal);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void SetDesktopHooks(DesktopHooks h) { hooks() = std::move(h); }

} // namespace kestrel
