#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kestrel {

// Shell stand-ins: open a document or URL with the user's program, start a
// program with arguments (no shell in between), the temporary folder, the
// help file.

// A URL ("http://...", "mailto:...") or a local file path; a path is turned
// into a file URL, so spaces and '#' in names are safe. The desktop's
// handler opens it (Qt's desktop services); where that has no answer, as on
// a desktop without a portal or platform plugin that knows one, xdg-open is
// asked.
bool OpenDocument(const QString& pathOrUrl);
// Starts the program detached; each argument reaches it as one argument,
// whatever characters it holds. An empty working folder keeps ours. False
// when it could not be started.
bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = QString());
// The system's temporary folder, with a trailing separator.
QString TempFolder();

// Help: a help folder's contents, its search or a context number (the page
// with the anchor "context-N"; the contents when no page has it), shown by
// ShowHelp (platform/help_window.h).
enum class HelpCommand { Contents, Search, Context };
// The page (and anchor) ShowHelp shows.
QUrl HelpUrl(const QString& helpFolder, HelpCommand command, int context = 0);
// The help folder's first page, index.html.
QString HelpIndexPath(const QString& helpFolder);

// Tests see what would have been opened or started instead of a browser
// window appearing: set the hooks, and every OpenDocument / StartProgram
// goes to them. Empty hooks restore the real behaviour.
struct DesktopHooks {
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
};
void SetDesktopHooks(DesktopHooks hooks);

} // namespace kestrel
