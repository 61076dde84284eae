/*
 * Keeps the last status text and the function that shows it in one process-wide object, and
 * formats the counts and moments such texts contain.
 */
#include "core/status_line.h"

#include <QLocale>

namespace kestrel {

namespace {

struct StatusLine {
    QString text;
    std::function<void(const QString&)> sink;
};

StatusLine& line()
{
    static StatusLine s;
    return s;
}

} // namespace

void ShowStatusLine(const QString& text)
{
    StatusLine& s = line();
    // The text is stored before the sink runs, so a call to StatusLineText() from inside the sink
    // already returns the new one.
    s.text = text;
    if (s.sink)
        s.sink(text);
}

QString StatusLineText() { return line().text; }

void SetStatusLineSink(std::function<void(const QString&)> sink) { line().sink = std::move(sink); }

QString CountText(qint64 n)
{
    // The C locale groups nothing; English groups by three with a comma.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

QString CountedText(qint64 n, const QString& one, const QString& many)
{
    return CountText(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString MomentText(const QDateTime& when)
{
    return QLocale::c().toString(when, QStringLiteral("d MMM yyyy HH:mm"));
}

} // namespace kestrel
