#pragma once

// What an import tells the user about how it ended, as text: the window
// shows these in message boxes, kestrel-cli prints them. One wording for
// both faces.

#include <QDateTime>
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

// What one import brought, for the status line: "54 new entries (15 Nov
// 2006 14:57 – 16 Nov 2006 09:12), 5 lines set aside in ZALog.txt.err", or
// "No new entries".
struct ImportSummary {
    qint64 added = 0;
    QDateTime first;              // the earliest and latest new entry
    QDateTime last;
    qint64 problems = 0;          // lines set aside
    QString problemFile;          // where they went (a file name)
    qint64 passedOver = 0;        // lines of the file that are no firewall entry
    qint64 eventsLost = 0;        // events the firewall says it could not log
    // The listing's range (or report) holds none of the new entries: the
    // user would otherwise look for them in vain.
    bool noneListed = false;
};
QString ImportSummaryText(const ImportSummary& summary);

} // namespace kestrel
