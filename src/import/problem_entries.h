#pragma once

#include <QFile>
#include <QString>

namespace kestrel {

class LineReader;

// The problem-entry file, LogFile + ".err": every line an import could not
// store, byte for byte as it stood in the log (the reader's raw bytes, not
// its decoded text, so nothing of a damaged line changes on the way), each
// ended by CR LF. Opened at the first problem and kept open for the run.
class ProblemEntryFile {
public:
    explicit ProblemEntryFile(const QString& logFile);

    // Appends the reader's current line, all of it however long. False
    // when it could not be written; the line is then counted in notSaved().
    bool SaveProblemEntry(LineReader& lines);
    // Puts what is buffered on the disk; false when that failed. Run before
    // a file whose lines these are is deleted.
    bool flush();

    qint64 saved() const { return m_saved; }
    qint64 notSaved() const { return m_notSaved; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& error);

    QFile m_file;
    bool m_broken = false;
    qint64 m_saved = 0;
    qint64 m_notSaved = 0;
    QString m_error;
};

} // namespace kestrel
