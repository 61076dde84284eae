/*
 * Decides by content how far a file has already been read, and keeps that knowledge per log in a
 * database table. A mark pairs an offset with a SHA-256 of the file's first bytes; matching hashes
 * the same number of bytes of a candidate file and compares. Reading returns a log's marks in ID
 * order, and writing replaces the whole set.
 */
#include "import/source_marks.h"

#include "database/program_tables.h"
#include "platform/sqlite_db.h"

#include <QCryptographicHash>

namespace kestrel {

namespace {

const QString kSourceMarkTable = SourceMarksTableDef().name;

// Hex digits are plain ASCII, so the hash passes through a text column and back unchanged and can
// be compared byte for byte.
QByteArray fingerprint(QByteArrayView head) { return QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex(); }

} // namespace

SourceMark MakeSourceMark(QByteArrayView head, qint64 readUpTo)
{
    SourceMark mark;
    mark.readUpTo = readUpTo;
    // The smallest of the three wins: 300 bytes read of a 4096-byte head gives a fingerprint over
    // 300. With nothing read it is 0, and MatchSourceMark passes over such a mark.
    mark.headBytes = std::min<qint64>({readUpTo, head.size(), kSourceMarkHeadBytes});
    mark.headHash = fingerprint(head.first(mark.headBytes));
    return mark;
}

const SourceMark* MatchSourceMark(const std::vector<SourceMark>& marks, QByteArrayView head)
{
    const SourceMark* best = nullptr;
    for (const SourceMark& mark : marks) {
        // A mark of no bytes would match any file.
        if (mark.headBytes <= 0 || mark.headBytes > head.size())
            continue;
        // Checked before hashing, as a shorter fingerprint cannot win; on equal lengths the
        // earlier mark stays.
        if (best && best->headBytes >= mark.headBytes)
            continue;
        if (fingerprint(head.first(mark.headBytes)) == mark.headHash)
            best = &mark;
    }
    // Points into `marks`, so it is valid only while that vector lives unchanged.
    return best;
}

std::vector<SourceMark> ReadSourceMarks(SqliteDb& db, const QString& logName)
{
    std::vector<SourceMark> marks;
    try {
        Statement select = db.prepare(QStringLiteral("SELECT HeadBytes, HeadHash, ReadUpTo, FileSize, FileTime, Path FROM %1 "
                                                     "WHERE LogName = ? COLLATE NOCASE ORDER BY ID").arg(kSourceMarkTable));
        select.bind(1, logName);
        while (select.step()) {
            SourceMark mark;
            mark.headBytes = select.columnInt(0);
            mark.headHash = select.columnUtf8(1);
            mark.readUpTo = select.columnInt(2);
            mark.fileSize = select.columnInt(3);
            mark.fileTime = select.columnInt(4);
            mark.path = select.columnText(5);
            marks.push_back(mark);
        }
    } catch (const DbError&) {
        // No run of this database ever read by position.
    }
    return marks;
}

void WriteSourceMarks(SqliteDb& db, const QString& logName, const std::vector<SourceMark>& marks)
{
    EnsureProgramTable(db, SourceMarksTableDef());
    // The old rows go first, so an empty `marks` leaves the log with none.
    ForgetSourceMarks(db, logName);
    Statement insert = db.prepare(QStringLiteral("INSERT INTO %1 (LogName, HeadBytes, HeadHash, ReadUpTo, FileSize, FileTime, "
                                                 "Path) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(kSourceMarkTable));
    for (const SourceMark& mark : marks) {
        insert.bind(1, logName);
        insert.bind(2, mark.headBytes);
        insert.bind(3, QString::fromLatin1(mark.headHash));
        insert.bind(4, mark.readUpTo);
        insert.bind(5, mark.fileSize);
        insert.bind(6, mark.fileTime);
        insert.bind(7, mark.path);
        insert.run();
    }
}

void ForgetSourceMarks(SqliteDb& db, const QString& logName)
{
    try {
        // NOCASE as in ReadSourceMarks, so a name differing only in ASCII case clears the same
        // rows that would be read.
        Statement drop = db.prepare(QStringLiteral("DELETE FROM %1 WHERE LogName = ? COLLATE NOCASE").arg(kSourceMarkTable));
        drop.bind(1, logName);
        drop.run();
    } catch (const DbError&) {
        // No mark table: nothing to forget.
    }
}

} // namespace kestrel
