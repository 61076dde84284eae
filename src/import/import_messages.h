#pragma once

// What an import tells the user about how it ended, as text: the window
// shows these in message boxes, kestrel-cli prints them. One wording for
// both faces.

#include <QString>

namespace kestrel {

struct ImportResult;

// No file of that name (the window says nothing; this is its diagnostic
// line).
QString ImportNotFoundText(const QString& logFile);
// `reason`: what the system said (a folder, a device, no permission);
// named on its own line when known.
QString ImportOpenFailedText(const QString& logFile, const QString& reason = QString());
QString ImportLockedText();
QString ImportNoDelimiterText();
QString ImportNonStandardText();
// An emptying run met a file that holds no firewall entry (the log named by
// mistake, or a file of the temporary name it did not leave).
QString ImportNotALogText(const ImportResult& result, const QString& logFile);
// The lines set aside, and where they went (or why they could not go there).
QString ImportProblemsText(const ImportResult& result, const QString& logFile);
// The lines passed over (other kernel messages, copies of a decision) and
// the events the firewall said it lost; empty when there were none.
QString ImportNotesText(const ImportResult& result);

} // namespace kestrel
