#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// Shell stand-ins: open a document or URL with the user's program, start a
// program with arguments (no shell in between), the temporary folder, the
// help file.
bool OpenDocument(const QString& pathOrUrl);
bool StartProgram(const QString& program, const QStringList& arguments);
QString TempFolder();
// Help: the help page in the program folder ("Kestrel.html", standing in
// for the old help file), at its contents or at its search.
enum class HelpCommand { Contents, Search, Context };
bool ShowHelp(const QString& programFolder, HelpCommand command, int context = 0);

} // namespace kestrel
