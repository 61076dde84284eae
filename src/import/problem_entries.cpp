#include "import/problem_entries.h"

#include "core/diagnostics.h"
#include "database/program_tables.h"
#include "import/line_reader.h"
#include "platform/sqlite_db.h"

#include <QCryptographicHash>

#include <algorithm>

namespace kestrel {

namespace {

constexpr qint64 kCompareBytes = 64 * 1024;

} // namespace

ProblemEntryFile::ProblemEntryFile(const QString& logFile)
    : ProblemEntryFile(At{logFile + QStringLiteral(".err")})
{
}

ProblemEntryFile::ProblemEntryFile(const At& problemFile)
    : m_file(problemFile.path)
    , m_tail(problemFile.path)
{
}

void ProblemEntryFile::takePermissionsOf(const QString& path)
{
    const QFileDevice::Permissions all = QFile::permissions(path);
    if (all == QFileDevice::Permissions())
        return;
    // Reading and writing only: a problem file is never a program. Qt's
    // "User" bits are the owner's again for the current user.
    constexpr QFileDevice::Permissions kReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    m_permissions = (all & kReadWrite) | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool ProblemEntryFile::fail(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
    ++m_notSaved;
    return false;
}

bool ProblemEntryFile::open()
{
    // Made with the log's permissions (less, where the umask says so); one
    // that is there already keeps its own.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, m_permissions))
        return false;
    m_size = m_file.size();
    if (m_size == 0)
        return true;
    // Reading is needed to compare with what a killed run left, and to see
    // whether the file ends inside a line.
    if (!m_tail.open(QIODevice::ReadOnly))
        return true;
    m_matching = m_resumeAt >= 0 && m_size > m_resumeAt;
    m_tailPos = m_matching ? m_resumeAt : m_size;
    char last = '\n';
    m_lineOpen = m_tail.seek(m_size - 1) && m_tail.getChar(&last) && last != '\n';
    return true;
}

bool ProblemEntryFile::append(QByteArrayView bytes)
{
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return false;
    m_size += bytes.size();
    return true;
}

bool ProblemEntryFile::leaveTail()
{
    m_matching = false;
    // What stands there stays; ours goes after it, on a line of its own.
    if (m_lineOpen && !append("\r\n"))
        return false;
    m_lineOpen = false;
    // The part of the current line that matched is written again whole.
    QByteArray chunk;
    for (qint64 at = m_lineStart; at < m_tailPos;) {
        if (!m_tail.seek(at))
            return false;
        chunk = m_tail.read(std::min(kCompareBytes, m_tailPos - at));
        if (chunk.isEmpty() || !append(chunk))
            return false;
        at += chunk.size();
    }
    return true;
}

bool ProblemEntryFile::put(QByteArrayView piece)
{
    while (m_matching && !piece.isEmpty()) {
        if (m_tailPos >= m_size) {
            // All that was left is matched: the rest follows it directly,
            // completing a line the killed run wrote only in part.
            m_matching = false;
            m_lineOpen = false;
            break;
        }
        const qint64 n = std::min<qint64>({piece.size(), m_size - m_tailPos, kCompareBytes});
        QByteArray there;
        if (m_tail.seek(m_tailPos))
            there = m_tail.read(n);
        if (there.size() == n && QByteArrayView(there) == piece.first(n)) {
            m_tailPos += n;
            piece = piece.sliced(n);
            continue;
        }
        if (!leaveTail())
            return false;
    }
    return piece.isEmpty() || append(piece);
}

bool ProblemEntryFile::startEntry()
{
    // Once the file has failed it stays failed for the run: a line half
    // written after a failure would only garble the file further.
    if (m_broken)
        return fail(m_error);
    if (!m_file.isOpen() && !open()) {
        m_broken = true;
        return fail(m_file.errorString());
    }
    m_lineStart = m_matching ? m_tailPos : m_size;
    if (!m_matching && m_lineOpen) {
        // Someone else's text without a line end: ours begins on a new line.
        m_lineOpen = false;
        if (!append("\r\n")) {
            m_broken = true;
            return fail(m_file.errorString());
        }
    }
    return true;
}

bool ProblemEntryFile::entrySaved()
{
    ++m_saved;
    LogStep(QStringLiteral("Problem entry saved in error file"), QString());
    return true;
}

bool ProblemEntryFile::SaveProblemEntry(LineReader& lines)
{
    if (!lines.overlong())
        return SaveProblemEntry(lines.bytes());
    if (!startEntry())
        return false;
    if (!lines.copyLine([this](QByteArrayView piece) { return put(piece); }) || !put("\r\n")) {
        m_broken = true;
        // A failing write or a failing read of the line's tail: either way
        // the line is not whole in the file.
        return fail(m_file.error() != QFileDevice::NoError ? m_file.errorString() : lines.errorString());
    }
    return entrySaved();
}

bool ProblemEntryFile::SaveProblemEntry(QByteArrayView line)
{
    if (!startEntry())
        return false;
    // The line goes out with its line end in one write: a log with many
    // problem lines would otherwise spend a system call on every line end.
    m_line.truncate(0);
    m_line.append(line.data(), line.size()).append("\r\n", 2);
    if (!put(m_line)) {
        m_broken = true;
        return fail(m_file.errorString());
    }
    return entrySaved();
}

bool ProblemEntryFile::flush()
{
    // Written without a buffer: there is nothing left to put on the disk.
    return !m_broken;
}

qint64 ProblemEntryFile::length() const
{
    if (!m_file.isOpen()) {
        // Asked at nearly every line: looked up once, as nothing else
        // writes the file while a run has it.
        if (m_unopenedLength < 0)
            m_unopenedLength = m_file.exists() ? m_file.size() : 0;
        return m_unopenedLength;
    }
    return m_matching ? m_tailPos : m_size;
}

QByteArray ProblemMarkHash(QByteArrayView head)
{
    return QCryptographicHash::hash(head, QCryptographicHash::Sha1).toHex();
}

namespace {

const QString kMarkTable = ProblemMarksTableDef().name;

} // namespace

std::optional<ProblemMark> ReadProblemMark(SqliteDb& db, const QString& logName)
{
    try {
        Statement select = db.prepare(QStringLiteral("SELECT LogFile, ReadUpTo, HeadBytes, HeadHash, ErrLength FROM %1 "
                                                     "WHERE LogName = ? COLLATE NOCASE").arg(kMarkTable));
        select.bind(1, logName);
        if (!select.step())
            return std::nullopt;
        ProblemMark mark;
        mark.logFile = select.columnText(0);
        mark.readUpTo = select.columnInt(1);
        mark.headBytes = select.columnInt(2);
        mark.headHash = select.columnUtf8(3);
        mark.errLength = select.columnInt(4);
        return mark;
    } catch (const DbError&) {
        // No mark was ever made in this database.
        return std::nullopt;
    }
}

void WriteProblemMark(SqliteDb& db, const QString& logName, const ProblemMark& mark)
{
    EnsureProgramTable(db, ProblemMarksTableDef());
    Statement write = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (LogName, LogFile, ReadUpTo, HeadBytes, "
                                                "HeadHash, ErrLength) VALUES (?, ?, ?, ?, ?, ?)").arg(kMarkTable));
    write.bind(1, logName);
    write.bind(2, mark.logFile);
    write.bind(3, mark.readUpTo);
    write.bind(4, mark.headBytes);
    write.bind(5, QString::fromLatin1(mark.headHash));
    write.bind(6, mark.errLength);
    write.run();
}

void ForgetProblemMark(SqliteDb& db, const QString& logName)
{
    try {
        Statement drop = db.prepare(QStringLiteral("DELETE FROM %1 WHERE LogName = ? COLLATE NOCASE").arg(kMarkTable));
        drop.bind(1, logName);
        drop.run();
    } catch (const DbError&) {
        // No mark table: nothing to forget.
    }
}

} // namespace kestrel
