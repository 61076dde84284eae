#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace kestrel {

class SqliteDb;

// How far the imports of a log have read each file of its rotation set,
// for the formats whose entries share seconds (kernel firewall lines,
// pfirewall.log): there the last-date reference alone would lose or double
// entries, so what is new is decided by position.
//
// A mark belongs to a file's content, not to its name: logrotate renames
// ufw.log to ufw.log.1 and later compresses it to ufw.log.2.gz, and each
// of those is still the file a run read so far into. So a mark holds a
// fingerprint of the file's first bytes (of its text, a compressed file's
// once uncompressed) and counts for a file that begins with the same
// bytes. The marks are written in the same transaction as the rows read
// before them: a run killed at any moment leaves rows and marks that agree,
// and the next run goes on at the first line not stored.
struct SourceMark {
    qint64 headBytes = 0;   // how many first bytes the fingerprint covers
    QByteArray headHash;
    qint64 readUpTo = 0;    // offset of the first line not yet read
    // The file as it stood when a run read it to its end (size and change
    // time of the file on the disk, compressed or not): while it stays so, a
    // later run need not read it again. -1 when not read to its end.
    qint64 fileSize = -1;
    qint64 fileTime = 0;
    QString path;           // where it was last seen (for the diagnostic log)
};

// How many first bytes a fingerprint covers at most.
inline constexpr qsizetype kSourceMarkHeadBytes = 4096;

// A mark of `readUpTo` bytes into a file whose first bytes are `head`: its
// fingerprint covers as much of the head as was read.
SourceMark MakeSourceMark(QByteArrayView head, qint64 readUpTo);

// The mark for a file whose first bytes are `head`: of those whose
// fingerprint it matches, the one with the longest fingerprint. Null when
// none does (a new file).
const SourceMark* MatchSourceMark(const std::vector<SourceMark>& marks, QByteArrayView head);

std::vector<SourceMark> ReadSourceMarks(SqliteDb& db, const QString& logName);
// Replaces the log's marks, inside the caller's transaction when there is one.
void WriteSourceMarks(SqliteDb& db, const QString& logName, const std::vector<SourceMark>& marks);
// Every file of the log will be read from its start again.
void ForgetSourceMarks(SqliteDb& db, const QString& logName);

} // namespace kestrel
