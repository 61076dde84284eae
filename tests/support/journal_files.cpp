/*
 * Turns test entries into the journal's export text in a temporary file, then has
 * systemd-journal-remote convert that text into a journal file. Failures at any of these steps are
 * thrown.
 */
#include "support/journal_files.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <stdexcept>

namespace kestrel::test {

QString JournalRemoteTool()
{
    for (const char* path : {"/lib/systemd/systemd-journal-remote", "/usr/lib/systemd/systemd-journal-remote"})
        if (QFileInfo(QLatin1String(path)).isExecutable())
            return QLatin1String(path);
    return QString();
}

void WriteJournalFile(const QString& path, const std::vector<JournalTestEntry>& entries)
{
    const QString tool = JournalRemoteTool();
    if (tool.isEmpty())
        throw std::runtime_error("systemd-journal-remote is not installed");
    QTemporaryFile input;
    if (!input.open())
        throw std::runtime_error("no temporary file for the journal's export text");
    // Rises by 1000 per entry whatever the real timestamps are, so the first entry gets 1001000
    // and the second 1002000.
    qint64 monotonic = 1000000;
    for (const JournalTestEntry& e : entries) {
        QByteArray text;
        text += "__REALTIME_TIMESTAMP=" + QByteArray::number(e.realtimeUsec) + '\n';
        text += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(monotonic += 1000) + '\n';
        text += "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
        text += "_HOSTNAME=testbox\n";
        text += "_TRANSPORT=" + e.transport.toUtf8() + '\n';
        text += "SYSLOG_IDENTIFIER=" + e.identifier.toUtf8() + '\n';
        // The empty line ends the entry. A message must hold no line break, since a field in this
        // form ends there.
        text += "MESSAGE=" + e.message.toUtf8() + "\n\n";
        input.write(text);
    }
    // The tool opens the file by name, so buffered text must be written out first.
    input.flush();
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(tool, {QStringLiteral("--output=") + path, input.fileName()});
    // waitForFinished is also false when the tool could not be started or runs longer than 30
    // seconds.
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        throw std::runtime_error(("systemd-journal-remote failed: " + run.readAll()).toStdString());
}

} // namespace kestrel::test
