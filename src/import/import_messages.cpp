/*
 * Builds the wording for an import's outcome from the values passed in, and leaves showing it to
 * the caller. The failure texts are whole messages of several lines, split by kCrLf.
 * ImportNotesText() and ImportSummaryText() are put together from counts instead, and a count of
 * zero adds nothing. Both report passed-over lines and lost events, the first as full sentences on
 * separate lines, the second as clauses of one line.
 */
#include "import/import_messages.h"

#include "core/status_line.h"
#include "core/text.h"
#include "import/importer.h"

namespace kestrel {

QString ImportNotFoundText(const QString& logFile)
{
    return QStringLiteral("Log, ") + logFile + QStringLiteral(", not found.");
}

QString ImportOpenFailedText(const QString& logFile, const QString& reason)
{
    QString text = QStringLiteral("Kestrel encountered a problem opening the ZoneAlarm log file") + kCrLf + QStringLiteral("from  ")
        + logFile + kCrLf;
    // An unknown reason is left out altogether, so that no blank line appears before the advice.
    if (!reason.isEmpty())
        text += reason + kCrLf;
    return text + QStringLiteral("Please check the Path and File name are correct.");
}

QString ImportLockedText()
{
    return QStringLiteral("Cannot access log file, it may be locked by Zone Alarm.") + kCrLf
        + QStringLiteral("Try again in a few moments.");
}

QString ImportNoDelimiterText()
{
    return QStringLiteral("Unable to determine log file delimiter.") + kCrLf
        + QStringLiteral("The log is possibly damaged or not a true ZA log file.");
}

QString ImportNotALogText(const ImportResult& r, const QString& logFile)
{
    // Equal paths mean the chosen log itself holds no entries; different ones mean that another
    // file has the temporary copy's name. The same comparison below picks the advice, so the two
    // halves of the message must keep agreeing.
    const QString what = r.notALog == logFile ? QStringLiteral("The file ") + r.notALog
                                              : QStringLiteral("The file ") + r.notALog + QStringLiteral(", in the way of the log's temporary copy,");
    QString text = what + QStringLiteral(" holds no firewall log entries.") + kCrLf
        + QStringLiteral("Kestrel empties only a firewall's log, so it has left the file as it is.");
    if (r.notALog != logFile)
        text += kCrLf + QStringLiteral("Move it elsewhere so that the log can be imported and emptied again.");
    else
        text += kCrLf + QStringLiteral("Please check the location of the log file in the program options.");
    return text;
}

QString ImportNonStandardText()
{
    return QStringLiteral("This doesn't appear to be a standard ZALog file.") + kCrLf + QStringLiteral("Import aborted.");
}

// The ending depends on problemsNotSaved: zero names the file as holding the lines, anything else
// adds problemFileError and sends the user back to the log.
QString ImportProblemsText(const ImportResult& r, const QString& logFile)
{
    // The ZoneAlarm wording stays for its log; another firewall's lines
    // are no Zone Alarm entries.
    const QString kind = r.format == LogFormat::Netfilter || r.format == LogFormat::Pfirewall
        ? QStringLiteral("being recognised as a normal firewall log entry.")
        : QStringLiteral("being recognised as a normal Zone Alarm log entry.");
    QString text = QStringLiteral("Some entries were not imported due to being corrupt or not") + kCrLf + kind + kCrLf + kCrLf;
    // The path recorded by the import comes first; only when it is empty is one derived from the
    // log's path.
    const QString file = r.problemFile.isEmpty() ? ProblemFilePath(logFile) : r.problemFile;
    if (r.problemsNotSaved == 0)
        return text + QStringLiteral("These entries have been copied to the file: ") + kCrLf + file + kCrLf;
    // The problem file would not take them: say so rather than name a file
    // that does not hold them. They are still in the log.
    return text + QStringLiteral("They could not be copied to the file: ") + kCrLf + file + kCrLf
        + r.problemFileError + kCrLf + QStringLiteral("They remain in the log file.") + kCrLf;
}

// Each kind of note is one list item, so the join puts breaks only between notes. With passedOver
// 3 and eventsLost 1 the result is two lines, the first in the plural and the second in the
// singular; with nothing to tell it is an empty string.
QString ImportNotesText(const ImportResult& r)
{
    QStringList notes;
    if (r.passedOver == 1)
        notes << QStringLiteral("1 line of the log is not a firewall entry and was passed over.");
    else if (r.passedOver > 1)
        notes << QStringLiteral("%1 lines of the log are not firewall entries and were passed over.").arg(r.passedOver);
    // All the unreadable files share one note, their names separated by commas, as the advice is
    // the same for each.
    if (!r.unreadableRotations.isEmpty())
        notes << QStringLiteral("Not read, as they are packed by a program other than gzip: %1. Unpack them (or set the "
                                "log rotator to gzip) and import them with Shift+F2 or kestrel-cli import FILE.")
                     .arg(r.unreadableRotations.join(QStringLiteral(", ")));
    if (r.eventsLost == 1)
        notes << QStringLiteral("The firewall reported 1 event it could not log.");
    else if (r.eventsLost > 1)
        notes << QStringLiteral("The firewall reported %1 events it could not log.").arg(r.eventsLost);
    return notes.join(kCrLf);
}

// The opening phrase is followed by clauses that bring their own separator, so any of them can be
// missing. With added 0, problems 2, an empty problemFile and passedOver 3 it reads "No new
// entries, 2 lines set aside, 3 other lines passed over".
QString ImportSummaryText(const ImportSummary& s)
{
    QString text;
    if (s.added == 0) {
        text = QStringLiteral("No new entries");
    } else {
        text = CountedText(s.added, QStringLiteral("new entry"), QStringLiteral("new entries"));
        // Without a valid first moment the count stands alone, with no empty brackets after it.
        if (s.first.isValid()) {
            // The two moments are compared as the user would see them: if both print alike, or the
            // last is not valid, one is shown instead of a range.
            const QString first = MomentText(s.first), last = MomentText(s.last);
            text += QStringLiteral(" (") + first + (last == first || !s.last.isValid() ? QString() : QStringLiteral(" \u2013 ") + last)
                + QLatin1Char(')');
        }
    }
    // This stands outside the branch above because an import that added nothing can still have set
    // lines aside.
    if (s.problems > 0) {
        text += QStringLiteral(", ") + CountedText(s.problems, QStringLiteral("line"), QStringLiteral("lines"))
            + QStringLiteral(" set aside");
        if (!s.problemFile.isEmpty())
            text += QStringLiteral(" in ") + s.problemFile;
    }
    if (s.passedOver > 0)
        text += QStringLiteral(", ") + CountedText(s.passedOver, QStringLiteral("other line"), QStringLiteral("other lines"))
            + QStringLiteral(" passed over");
    if (s.eventsLost > 0)
        text += QStringLiteral(", ") + CountedText(s.eventsLost, QStringLiteral("event"), QStringLiteral("events"))
            + QStringLiteral(" lost by the firewall");
    // Tested together with added, since noneListed says nothing useful when there are no new
    // entries to look for.
    if (s.added > 0 && s.noneListed)
        text += s.added == 1 ? QStringLiteral("; it is outside the listing's range") : QStringLiteral("; none of them is in the listing's range");
    return text;
}

} // namespace kestrel
