#pragma once

#include <QString>

#include <functional>

#include <exception>

namespace kestrel {

// What ReportError does besides the message, by routine: some routines had
// opened the progress window or set the busy state; a few do not write the
// diagnostic log; start-up adds one more line break.
struct ReportOptions {
    bool closeProgress = false;
    bool clearBusy = false;
    bool writeLog = true;
    bool extraLineBreak = false;
};

// The one failure path of a routine: closes what it is told to, shows
// "description CR LF Routine: label" with the exclamation icon under the
// title "An error has occured", and appends the same text to the diagnostic
// log.
void ReportError(const QString& label, const QString& description, const ReportOptions& options = {});
// The description of a caught exception (DbError's own text, or what()).
QString DescribeException(const std::exception& e);
void ReportError(const QString& label, const std::exception& e, const ReportOptions& options = {});

// Called after ReportError has shown a failure that says the database file
// itself is damaged (the engine's "database disk image is malformed" or
// "file is not a database"), so that the window can offer its repair
// instead of failing the same way at every step. Empty: nobody is told.
void SetDamagedDatabaseListener(std::function<void()> listener);
bool IsDamagedDatabaseText(const QString& description);
// Tells the listener that a read found the file damaged where no message
// was shown (a count that came back empty, a read passed over).
void NotifyDamagedDatabase();

// Appends one line to "diagnostic.log" in the program folder: the local date
// and time "dd/mm/yy hh:mm:ss", two spaces, the label, two spaces, the text,
// CR LF; or an empty line when `blank` is set. Never fails.
void LogDiagnostic(const QString& label, const QString& text, bool blank = false);
// Writes only in diagnostic mode.
void LogStep(const QString& label, const QString& text);

// Path of the diagnostic log.
QString DiagnosticLogPath();

} // namespace kestrel
