/*
 * Turns failures into a message for the user and a line in the diagnostic log. An exception is
 * first reduced to a description, and both ReportError forms then follow one path: tidy up the
 * window, show the message, write the log, and last tell the listener if the text speaks of a
 * damaged database. The listener is a single shared slot, which NotifyDamagedDatabase also calls
 * when no message was shown.
 */
#include "core/diagnostics.h"

#include "core/app_state.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/window_host.h"
#include "platform/db_error.h"
#include "platform/modal.h"

#include <QDateTime>
#include <QFile>

namespace kestrel {

QString DiagnosticLogPath() { return ProgramFile(QStringLiteral("diagnostic.log")); }

void LogDiagnostic(const QString& label, const QString& text, bool blank)
{
    // Opened and closed for every line so the file is complete even if the
    // program dies straight after; a log that cannot be written loses the
    // line and nothing else.
    QFile file(DiagnosticLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line;
    if (!blank) {
        line = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
        line += QLatin1String("  ") + label + QLatin1String("  ") + text;
    }
    // The file is not opened in text mode, so the CR LF is written out here on every platform.
    line += QLatin1String("\r\n");
    file.write(line.toUtf8());
}

void LogStep(const QString& label, const QString& text)
{
    if (App().DiagMode)
        LogDiagnostic(label, text);
}

QString DescribeException(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DbError*>(&e))
        return db->description();
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? QStringLiteral("Unexpected failure") : what;
}

namespace {

// Held inside a function so that it exists from the first use, whichever source file asks for it
// first.
std::function<void()>& damagedDatabaseListener()
{
    static std::function<void()> listener;
    return listener;
}

} // namespace

void SetDamagedDatabaseListener(std::function<void()> listener)
{
    damagedDatabaseListener() = std::move(listener);
}

void NotifyDamagedDatabase()
{
    // Calling an empty std::function throws, so the slot is tested first.
    if (damagedDatabaseListener())
        damagedDatabaseListener()();
}

bool IsDamagedDatabaseText(const QString& description)
{
    return description.contains(QLatin1String("database disk image is malformed"), Qt::CaseInsensitive)
        || description.contains(QLatin1String("file is not a database"), Qt::CaseInsensitive);
}

void ReportError(const QString& label, const QString& description, const ReportOptions& options)
{
    if (options.closeProgress)
        CloseMsg();
    if (options.clearBusy)
        SetBusy(false);
    const QString desc = description.isEmpty() ? QStringLiteral("Unexpected failure") : description;
    // The report holds a line break of its own, so one failure takes two lines in the log, the
    // second reading "Routine: " and the label.
    const QString report = desc + QLatin1String("\r\nRoutine: ") + label;
    YieldEvents(1);
    Modal::message(DialogOwner(), report, MsgIcon::Exclamation, MsgButtons::Ok,
                   QStringLiteral("An error has occured"));
    if (options.writeLog)
        LogDiagnostic(label, options.extraLineBreak ? report + QLatin1String("\r\n") : report);
    if (damagedDatabaseListener() && IsDamagedDatabaseText(desc))
        damagedDatabaseListener()();
}

void ReportError(const QString& label, const std::exception& e, const ReportOptions& options)
{
    ReportError(label, DescribeException(e), options);
}

} // namespace kestrel
