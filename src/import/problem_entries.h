#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace kestrel {

class LineReader;
class SqliteDb;

// The problem-entry file, LogFile + ".err": every line an import could not
// store, byte for byte as it stood in the log (the reader's raw bytes, not
// its decoded text, so nothing of a damaged line changes on the way), each
// ended by CR LF. Opened at the first problem and kept open for the run;
// written without a buffer of its own, so a line counted as saved is with
// the system even if the program is killed the next moment.
//
// A run killed after it wrote problem lines but before it recorded them (see
// ProblemMark) left them at the end of the file. The next run reads the same
// lines again and sets them aside again, in the same order: resumeAt()
// names where the recorded part ends, and every line written from then on
// is first compared with what stands there. What is already there is
// passed over, a line the killed run wrote only in part is completed, and
// at the first difference the rest is left as it is and writing goes on at
// the end, on a line of its own. So nothing is written twice and nothing of
// the file is ever cut away.
class ProblemEntryFile {
public:
    explicit ProblemEntryFile(const QString& logFile);
    // Problem lines written to a file of that path (see ProblemFileFor: not
    // always beside the log).
    struct At {
        QString path;
    };
    explicit ProblemEntryFile(const At& problemFile);

    // The length of the file when the last mark was recorded. Without it
    // every line is appended.
    void resumeAt(qint64 recordedLength) { m_resumeAt = recordedLength; }
    // The file whose lines these are: a problem file made now gets its read
    // and write permissions (a log only root and adm may read keeps its
    // lines as close), never more. Without one, only its owner's.
    void takePermissionsOf(const QString& path);

    // Appends the reader's current line, all of it however long. False
    // when it could not be written; the line is then counted in notSaved().
    bool SaveProblemEntry(LineReader& lines);
    // Appends one line held whole (a journal entry's message, as UTF-8).
    bool SaveProblemEntry(QByteArrayView line);
    // True while every line was written. Run before a file whose lines
    // these are is deleted.
    bool flush();

    // How far the file holds this run's lines and the ones before them:
    // what a mark records.
    qint64 length() const;

    qint64 saved() const { return m_saved; }
    qint64 notSaved() const { return m_notSaved; }
    QString error() const { return m_error; }

private:
    bool fail(const QString& error);
    bool open();
    // Before a line is written: the file open, a line end after someone
    // else's unfinished line. False (counted, the file failed) when the
    // line must not be written.
    bool startEntry();
    bool entrySaved();
    // One piece of the current line: matched against what a killed run
    // left, or written at the end.
    bool put(QByteArrayView piece);
    bool append(QByteArrayView bytes);
    // At the first difference from what a killed run left: writing goes on
    // at the end, first with the part of the current line matched so far.
    bool leaveTail();

    QFile m_file;
    QFileDevice::Permissions m_permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile m_tail;                // reads what lies past m_resumeAt
    qint64 m_resumeAt = -1;
    qint64 m_size = 0;           // of the file, as this run has written it
    mutable qint64 m_unopenedLength = -1;
    bool m_matching = false;     // comparing with what lies past the record
    qint64 m_tailPos = 0;        // next byte to compare
    qint64 m_lineStart = 0;      // where the current line began there
    bool m_lineOpen = false;     // the end of the file is inside a line
    QByteArray m_line;           // a line and its line end, written at once
    bool m_broken = false;
    qint64 m_saved = 0;
    qint64 m_notSaved = 0;
    QString m_error;
};

// How far into the file an import read, its problem lines are in the
// problem file: kept per log in the database and written in the same
// transaction as the rows and the LastNew of a batch, so a killed run can
// neither lose problem lines nor have them copied twice. A problem line
// that begins before `readUpTo` is not set aside again.
//
// A mark belongs to the content it was made on, not to a name: the log may
// have been renamed to its temporary name since, or begun anew by the
// firewall. So it holds a fingerprint of the file's first bytes (up to
// `readUpTo`) and counts only for a file that begins with the same bytes
// and is at least that long. A log that is appended to keeps its mark; a
// new one, a replaced one or one cut short does not.
struct ProblemMark {
    QString logFile;        // the log the run was for
    qint64 readUpTo = 0;    // offset into the file read
    qint64 headBytes = 0;   // how many of its first bytes the fingerprint covers
    QByteArray headHash;
    qint64 errLength = 0;   // length of the problem file that holds them
};

// How many first bytes a fingerprint covers at most.
inline constexpr qsizetype kProblemMarkHeadBytes = 64 * 1024;
QByteArray ProblemMarkHash(QByteArrayView head);

std::optional<ProblemMark> ReadProblemMark(SqliteDb& db, const QString& logName);
// Inside the caller's transaction when there is one.
void WriteProblemMark(SqliteDb& db, const QString& logName, const ProblemMark& mark);
// The log's problem lines will all be set aside again.
void ForgetProblemMark(SqliteDb& db, const QString& logName);

} // namespace kestrel
