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

// Help: the help page in the program folder ("Kestrel.html", standing in
// for the old help file), at its contents (#contents), its search (#search)
// or a context number (#context-N; a page without that anchor opens at its
// top). A missing page gives an exclamation message through Modal naming
// the file, and false.
enum class HelpCommand { Contents, Search, Context };
bool ShowHelp(const QString& programFolder, HelpCommand command, int context = 0);
// The URL ShowHelp opens (for tests and for callers that show it elsewhere).
QUrl HelpUrl(const QString& programFolder, HelpCommand command, int context = 0);

// Tests see what would have been opened or started instead of a browser
// window appearing: set the hooks, and every OpenDocument / StartProgram
// goes to them. Empty hooks restore the real behaviour.
struct DesktopHooks {
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
};
void SetDesktopHooks(DesktopHooks hooks);

} // namespace kestrel
