#pragma once

// The one line of the main window's status bar that says what the last
// command did: "54 new entries (…)", "Saved 1,234 entries to …", "No DNS
// server answered …". Engines and windows below the shell say it here; the
// shell shows it (without a window, as in kestrel-cli, the text is only
// kept). A message box still says what needs an answer; this line is for
// what the user would otherwise have to guess.

#include <QDateTime>
#include <QString>

#include <functional>

namespace kestrel {

void ShowStatusLine(const QString& text);
// The last text shown (empty at start): tests, and a window that is built
// after the text was said.
QString StatusLineText();
// Where the text goes; the main window installs itself, an empty function
// takes it away.
void SetStatusLineSink(std::function<void(const QString&)> sink);

// A count as the status line writes it: digits grouped by thousands with
// a comma ("14,994"), whatever the system's locale, so the texts read the
// same in the window, the help and the tests.
QString CountText(qint64 n);
// "1 entry", "1,234 entries": the noun after its count.
QString CountedText(qint64 n, const QString& one, const QString& many);
// A moment as the status line writes it: "15 Nov 2006 14:57".
QString MomentText(const QDateTime& when);

} // namespace kestrel
