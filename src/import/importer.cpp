#include "import/importer.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/text.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "database/program_tables.h"
#include "import/db_settings.h"
#include "import/entry_insert.h"
#include "import/journal_import.h"
#include "import/log_reader.h"
#include "import/log_files.h"
#include "import/log_places.h"
#include "import/log_rotations.h"
#include "import/problem_entries.h"
#include "import/read_ahead.h"
#include "import/source_marks.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

namespace kestrel {

namespace {

using Outcome = ImportResult::Outcome;

// An entry's date and time as seconds: integers compare fast and know
// nothing of time zones, so a time that daylight saving skips or repeats
// is compared as written.
using Stamp = qint64;
constexpr Stamp kEarliest = std::numeric_limits<Stamp>::min();

Stamp stampOf(QDate date, QTime time) { return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000; }

// "YYYY-MM-DD HH:MM:SS", the form of the Settings row's date fields.
QString stampText(Stamp stamp)
{
    const QDate date = QDate::fromJulianDay(stamp / 86400);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(stamp % 86400) * 1000);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// A stored date and time back as a stamp. The Date field holds the day,
// the Time field the time of day; values moved over from older files may
// carry both in either, so only the part each one is for is read.
std::optional<Stamp> readStamp(const QString& dateText, const QString& timeText)
{
    const QDate date = QDate::fromString(dateText.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = timeText.size() >= 8 ? QTime::fromString(timeText.right(8), QStringLiteral("HH:mm:ss")) : QTime();
    if (!date.isValid())
        return std::nullopt;
    return stampOf(date, time.isValid() ? time : QTime(0, 0));
}

// Thrown to end the run with the import-error report.
struct RunFailure {
    QString description;
};

class Importer {
public:
    Importer(const ImportOptions& options, const ImportHooks& hooks)
        : m_o(options)
        , m_hooks(hooks)
        , m_files(hooks.files ? *hooks.files : DiskLogFiles())
        , m_db(Db().connection())
        , m_problemFile(ProblemFileFor(options.logFile))
        , m_problems(ProblemEntryFile::At{m_problemFile})
        , m_diag(App().DiagMode)
    {
    }

    ImportResult run();

private:
    enum class FileEnd { Done, Refused };

    void step(const char* text) const
    {
        if (m_diag)
            LogDiagnostic(kImportLogLabel, QString::fromLatin1(text));
    }

    void findReference();
    // The formats whose entries share seconds are read by position, file by
    // file through the log's rotation set; the firewall's own log by date.
    bool readsByPosition();
    ImportResult importRotationSet();
    // Before a file of the set is read: the mark it goes on from. False
    // when it is as the last run left it at its end (nothing to read).
    bool beginByPosition(const QString& path);
    void writeSourceMarks(qint64 readUpTo, qint64 errLength);
    // False when the leftover is no log: it stays, and the run ends.
    bool importLeftover();
    FileEnd importFile(const QString& path);
    FileEnd readEntries(LogReader& reader, LineReader& lines);
    // The current line to the problem file: whole from the line reader
    // when it is overlong, else as read.
    void setAside(LineReader& lines);
    void setAside(const ReadLine& line, LineReader& lines);
    bool setAsideFrom(qint64 lineStart);
    void entry(LineReader& lines);
    void store();
    // Stores the queued rows: before anything that must know which rows are
    // in (a commit, a problem line, a failure).
    void flushQueue();
    // Commits the open batch with its LastNew and the problem mark: the
    // problem lines of the file read up to `readUpTo` are in the problem
    // file, which is then `errLength` long.
    // nullopt: the problem file's length once the queued rows are in.
    void commitBatch(Stamp lastNew, qint64 readUpTo, std::optional<qint64> errLength = std::nullopt);
    void writeMark(qint64 readUpTo, qint64 errLength);
    void readMark();
    void checkMark(qint64 fileSize);
    void keepStoredRows();
    void noteZone();
    bool renameLog(const QString& from, const QString& to);
    void refuseWideText(ByteSource& source, const QString& path);
    bool recognisedAsLog(const QString& path);
    void flushProblems();
    void removeFile(const QString& path);
    ImportResult fail(const QString& description);

    const ImportOptions& m_o;
    const ImportHooks& m_hooks;
    LogFiles& m_files;
    SqliteDb& m_db;
    const QString m_problemFile;
    ProblemEntryFile m_problems;
    const bool m_diag;
    ImportResult m_r;
    // The step the run is in, for the failure report. A plain pointer: it
    // changes twice for every line.
    const char* m_section = section::CheckDatabase;

    EntryInsert m_insert;
    std::optional<Transaction> m_batch;
    qint64 m_pending = 0;        // rows in the open transaction
    // The last point in the open batch where the run could stop and go on
    // exactly: rows before it, the newest entry read before it.
    qint64 m_safePending = 0;
    // Rows queued for the next group insert: where each line begins and
    // its bytes (the problem file's, should the engine refuse the row), its
    // stamp, and its place among the batch's rows.
    struct Queued {
        qint64 lineStart = 0;
        QByteArray bytes;
        Stamp stamp = 0;
        qint64 ordinal = 0;
    };
    std::array<Queued, EntryInsert::kGroupRows> m_queue;
    EncodedEntry m_encoded;      // an entry the reader did not encode (in line)
    std::vector<char> m_arena;
    Stamp m_safeStamp = kEarliest;
    qint64 m_safeOffset = 0;     // where the line at the safe point begins
    qint64 m_safeErrLength = 0;  // the problem file's length there

    // Problem lines set aside once. The mark the last run left, when it is
    // for this log; the file being read, its first bytes (the mark's
    // fingerprint) and how far into it an earlier run already set its
    // problem lines aside; where the first problem line this run could not
    // save begins (no mark may pass it).
    std::optional<ProblemMark> m_mark;
    QString m_path;
    QByteArray m_head;
    qint64 m_setAsideBefore = 0;
    qint64 m_problemLimit = std::numeric_limits<qint64>::max();
    qint64 m_lineStart = 0;      // of the line being read

    Stamp m_reference = kEarliest;
    bool m_newEntries = false;
    bool m_problemMarkLost = false;   // a repair could not save the problem mark (kProblemMarkLostErrLength)
    bool m_firstPending = true;
    Stamp m_newestRead = kEarliest; // of every entry line read so far
    Stamp m_current = 0;
    // The line being read and its entry.
    const ReadLine* m_line = nullptr;
    const LogEntry& current() const { return *m_line->entry; }

    QString m_gmt;               // the store's GMT setting, once read
    bool m_gmtKnown = false;

    // Reading by position. The log's marks (those this run used last, in
    // the order it used them); the one of the file being read; where its
    // reading goes on (lines before it an earlier run read); the file as it
    // stood when this run began it; whether it is the one being written,
    // whose last line may not be finished; the line of the last entry or
    // problem (a line that stands for several entries is one line).
    bool m_byPosition = false;
    std::vector<SourceMark> m_sourceMarks;
    std::vector<qsizetype> m_marksUsed;
    qsizetype m_sourceMark = -1;
    qint64 m_resumeAt = 0;
    qint64 m_fileSize = -1;
    qint64 m_fileTime = 0;
    bool m_fileDone = false;
    bool m_liveFile = false;
    qint64 m_lastLine = -1;
};

void Importer::findReference()
{
    // From here to the log check a failure is not the run's: without a
    // table to look at every entry is new.
    m_section = section::CheckDatabase;
    step("Check database for entries");
    try {
        Statement last = m_db.prepare(QStringLiteral("SELECT Date, Time FROM %1 ORDER BY Date DESC, Time DESC LIMIT 1")
                                          .arg(QuoteIdentifier(m_o.logName)));
        if (last.step()) {
            m_newEntries = false;
            if (const auto stamp = readStamp(last.columnText(0), last.columnText(1)))
                m_reference = *stamp;
        } else {
            m_newEntries = true;
        }
    } catch (const DbError&) {
        m_newEntries = true;
    }
    // Read as text: the stored value as a local date-time would move a time
    // that daylight saving skips.
    try {
        Statement lastNew = m_db.prepare(QStringLiteral(
            "SELECT LastNew FROM Settings WHERE LogName = ? COLLATE NOCASE AND LastNew IS NOT NULL ORDER BY ID LIMIT 1"));
        lastNew.bind(1, m_o.logName);
        if (lastNew.step()) {
            const QString text = lastNew.columnText(0);
            if (const auto stamp = readStamp(text, text))
                m_reference = *stamp;
        }
    } catch (const DbError&) {
    }
    if (m_o.alternate) {
        m_reference = kEarliest;
        m_newEntries = true;
    }
}

// The mark the last run of this log left. An alternate file keeps none: it
// is imported whole every time, its problem lines with it. A mark made for
// another file (the log's location changed) counts for nothing.
void Importer::readMark()
{
    if (m_o.alternate)
        return;
    m_mark = ReadProblemMark(m_db, m_o.logName);
    // A repair could not save this log's mark: the problem lines of the
    // part imported before are in the problem file already.
    m_problemMarkLost = m_mark && m_mark->logFile.isEmpty() && m_mark->errLength == kProblemMarkLostErrLength;
    if (m_mark && m_mark->logFile != m_o.logFile)
        m_mark.reset();
    if (!m_mark) {
        // Nothing recorded for this file yet. The lines this run sets aside
        // before its first commit would otherwise lie past any record, and a
        // run killed before that commit would have the next one copy them
        // again: record now where the problem file ends, so the next run
        // compares what it sets aside with what stands after it.
        ProblemMark fresh;
        fresh.logFile = m_o.logFile;
        fresh.headHash = ProblemMarkHash({});
        fresh.errLength = m_problems.length();
        try {
            WriteProblemMark(m_db, m_o.logName, fresh);
            m_mark = fresh;
        } catch (const DbError&) {
            // A database that takes no write fails the run's first insert
            // too, which reports it; lines set aside before are appended.
        }
    }
    if (m_mark)
        m_problems.resumeAt(m_mark->errLength);
    // Lost with a repair, the mark cannot say how much of the problem file
    // this log's lines fill: each line set aside is compared with the file
    // from its start, what stands there already is passed over, and from
    // the first difference on lines are appended (ProblemEntryFile).
    if (m_problemMarkLost)
        m_problems.resumeAt(0);
}

// Whether the mark is for the file about to be read: one that begins with
// the same bytes and is at least as long is the same log, appended to or
// renamed to its temporary name; any other is a new log.
void Importer::checkMark(qint64 fileSize)
{
    m_setAsideBefore = 0;
    m_problemLimit = std::numeric_limits<qint64>::max();
    // Read by position, a run never reads a line before its mark again.
    if (m_byPosition || !m_mark || m_mark->readUpTo <= 0)
        return;
    const qint64 headBytes = std::min<qint64>(m_mark->readUpTo, kProblemMarkHeadBytes);
    if (m_mark->headBytes != headBytes || m_head.size() < headBytes || (fileSize >= 0 && fileSize < m_mark->readUpTo))
        return;
    if (ProblemMarkHash(QByteArrayView(m_head).first(headBytes)) == m_mark->headHash)
        m_setAsideBefore = m_mark->readUpTo;
}

// Records that the problem lines of the file being read, up to `readUpTo`,
// are in the problem file: in the batch's transaction when there is one.
// Never past a problem line that could not be saved, and never further than
// the fingerprint reaches (a head that could not be read whole vouches only
// for what was read).
void Importer::writeMark(qint64 readUpTo, qint64 errLength)
{
    if (m_o.alternate)
        return;
    if (m_byPosition) {
        writeSourceMarks(readUpTo, errLength);
        return;
    }
    // What an earlier run set aside stays set aside, even when this run
    // commits before it gets that far (a LastNew set back, say).
    readUpTo = std::max(std::min(readUpTo, m_problemLimit), m_setAsideBefore);
    if (m_head.size() < std::min<qint64>(readUpTo, kProblemMarkHeadBytes)) {
        // The file was shorter when its head was read and has grown since.
        if (QString ignored; std::unique_ptr<ByteSource> head = m_files.open(m_path, &ignored))
            m_head = ReadHead(*head, kProblemMarkHeadBytes);
        if (m_head.size() < kProblemMarkHeadBytes)
            readUpTo = std::min<qint64>(readUpTo, m_head.size());
    }
    ProblemMark mark;
    mark.logFile = m_o.logFile;
    mark.readUpTo = readUpTo;
    mark.headBytes = std::min<qint64>(readUpTo, kProblemMarkHeadBytes);
    mark.headHash = ProblemMarkHash(QByteArrayView(m_head).first(mark.headBytes));
    mark.errLength = errLength;
    WriteProblemMark(m_db, m_o.logName, mark);
}

// Commits the open batch together with the LastNew that covers it: the
// newest entry read so far. A commit in the middle of a file happens only
// just before an entry later than that, so a run that stops after it goes
// on next time exactly at the first line it did not store.
void Importer::commitBatch(Stamp lastNew, qint64 readUpTo, std::optional<qint64> errLength)
{
    if (!m_batch)
        return;
    m_section = section::AddEntry;
    flushQueue();
    if (!m_o.alternate && m_pending > 0)
        SetDBSetting(m_o.logName, QStringLiteral("LastNew"), stampText(lastNew));
    writeMark(readUpTo, errLength.value_or(m_problems.length()));
    m_batch->commit();
    m_batch.reset();
    m_r.entriesAdded += m_pending;
    m_pending = 0;
}

// A run that fails part-way keeps the rows it stored before the failure, as
// far as the next run can go on after them exactly: back to the last point
// where a batch could have ended (the rows after it are read again next
// time). An alternate log has no such point and keeps every row. When the
// engine itself has failed, nothing of the open batch can be kept.
void Importer::keepStoredRows()
{
    if (!m_batch)
        return;
    try {
        // The rows read before the failure, as far as the engine takes them.
        flushQueue();
    } catch (...) {
        // A RunFailure too: the rows it did not store are off the count.
    }
    try {
        // Every row before the safe point must be in (a failed group
        // insert may have lost some).
        if (m_db.inTransaction() && (m_o.alternate || (m_safePending > 0 && m_pending >= m_safePending))) {
            if (!m_o.alternate && m_pending > m_safePending) {
                // The batch's rows are the table's last (each new row takes
                // the next number): those after the safe point go.
                Statement drop = m_db.prepare(
                    QStringLiteral("DELETE FROM %1 WHERE ID IN (SELECT ID FROM %1 ORDER BY ID DESC LIMIT ?)").arg(QuoteIdentifier(m_o.logName)));
                drop.bind(1, m_pending - m_safePending);
                drop.run();
                m_pending = m_safePending;
            }
            commitBatch(m_safeStamp, m_safeOffset, m_safeErrLength);
            return;
        }
    } catch (const std::exception&) {
    }
    m_batch.reset(); // rolls back
    m_pending = 0;
}

// Appends the current entry, queued for the next group insert. A row the
// engine refuses (a constraint of the table) while the transaction is still
// sound is set aside like any other line that cannot be stored, when the
// queue is flushed: that happens before any other line is set aside, so the
// problem file keeps the log's order. A failure of the engine itself (disk
// full, I/O error, a transaction it rolled back) would fail every
// following row as well, and ends the run.
void Importer::store()
{
    m_section = section::AddEntry;
    step("Add new entry to database");
    if (!m_byPosition && m_current > m_newestRead) {
        // Every line before this one is no later than m_newestRead and this
        // one is later: a run that stops here goes on next time exactly at
        // this line. Only here may a batch end.
        if (m_batch && m_pending >= m_o.batchRows) {
            commitBatch(m_newestRead, m_lineStart);
            if (m_hooks.committed)
                m_hooks.committed(m_r.entriesAdded);
        }
        // Queued rows the engine refuses later are taken off again, and
        // their lines' length added (flushQueue).
        m_safePending = m_pending;
        m_safeStamp = m_newestRead;
        m_safeOffset = m_lineStart;
        m_safeErrLength = m_problems.length();
    }
    if (!m_batch) {
        m_batch.emplace(m_db);
        m_pending = 0;
        m_safePending = 0;
    }

    const EncodedEntry* encoded = m_line->encoded;
    const char* arena = m_line->arena;
    if (!encoded) {
        m_arena.clear();
        m_encoded.encode(current(), m_arena);
        encoded = &m_encoded;
        arena = m_arena.data();
    }
    Queued& queued = m_queue[std::size_t(m_insert.queued())];
    queued.lineStart = m_lineStart;
    // Kept from group to group: no allocation per row.
    queued.bytes.resize(m_line->bytes.size());
    if (!m_line->bytes.isEmpty())
        std::memcpy(queued.bytes.data(), m_line->bytes.data(), std::size_t(m_line->bytes.size()));
    queued.stamp = m_current;
    queued.ordinal = ++m_pending;
    if (m_insert.queue(*encoded, arena))
        flushQueue();
}

void Importer::flushQueue()
{
    const int count = m_insert.queued();
    if (count == 0)
        return;
    m_section = section::AddEntry;
    if (!m_db.inTransaction()) {
        // The engine ended the batch's transaction itself (it does on a
        // full disk): rows stored now would each be committed alone,
        // without the marks that say they are stored.
        m_insert.drop();
        m_pending -= count;
        throw RunFailure{QStringLiteral("The database ended the import's transaction.")};
    }
    int told = 0;
    try {
        m_insert.flush([this, &told](int index, bool stored) {
            told = index + 1;
            const Queued& row = m_queue[std::size_t(index)];
            if (stored) {
                if (m_firstPending) {
                    m_firstPending = false;
                    SetDBSetting(m_o.logName, QStringLiteral("FirstNew"), stampText(row.stamp));
                }
                return;
            }
            // Refused: the row is not among the batch's, and a safe point
            // after it counts its line in the problem file.
            --m_pending;
            for (int later = index + 1; later < EntryInsert::kGroupRows; ++later)
                --m_queue[std::size_t(later)].ordinal;
            const bool beforeSafePoint = row.ordinal <= m_safePending;
            if (beforeSafePoint)
                --m_safePending;
            const qint64 before = m_problems.length();
            if (setAsideFrom(row.lineStart) && !m_problems.SaveProblemEntry(row.bytes))
                m_problemLimit = std::min(m_problemLimit, row.lineStart);
            if (beforeSafePoint)
                m_safeErrLength += m_problems.length() - before;
        });
    } catch (...) {
        // The rows not told of are not in.
        m_pending -= count - told;
        throw;
    }
}

// Whether the line that begins at `lineStart` is still to be saved: not
// when an earlier run read this far into the same file.
bool Importer::setAsideFrom(qint64 lineStart)
{
    m_r.problemLine = true;
    if (lineStart < m_setAsideBefore)
        return false;
    ++m_r.problemCount;
    return true;
}

void Importer::setAside(LineReader& lines)
{
    flushQueue();
    if (setAsideFrom(lines.lineStart()) && !m_problems.SaveProblemEntry(lines))
        m_problemLimit = std::min(m_problemLimit, lines.lineStart());
}

void Importer::setAside(const ReadLine& line, LineReader& lines)
{
    // A queued row the engine refuses comes before this line.
    flushQueue();
    if (!setAsideFrom(line.lineStart))
        return;
    // An overlong line is held whole by nothing but the line reader, which
    // stands on it until the run moves on.
    const bool saved = line.overlong ? m_problems.SaveProblemEntry(lines) : m_problems.SaveProblemEntry(line.bytes);
    if (!saved)
        m_problemLimit = std::min(m_problemLimit, line.lineStart);
}

void Importer::noteZone()
{
    // The store's GMT setting takes the zone text of the first line that
    // has one, once. It stands in for the zone of text-log entries stored
    // without one, so only the text log sets it: a kernel log's RFC 3339
    // offset is no guide to those.
    if (m_r.format != LogFormat::ZALog || !(current().readMarks & LogEntry::TimeRead))
        return;
    if (!m_gmtKnown) {
        m_gmt = ReadSetting(keys::GMT);
        m_gmtKnown = true;
    }
    if (m_gmt.isEmpty() && !current().zone.isEmpty()) {
        m_gmt = current().zone;
        WriteSetting(keys::GMT, m_gmt);
    }
}

// An entry line read whole: skipped while not later than the reference,
// stored from the first one that is.
void Importer::entry(LineReader& lines)
{
    m_current = stampOf(current().date, current().time);
    if (!m_newEntries) {
        step("Check if entry precedes last in database");
        if (m_current > m_reference) {
            m_newEntries = true;
        } else {
            step("Entry precedes last");
            ++m_r.entriesSkipped;
        }
    }
    if (m_newEntries)
        store();
    if (m_current > m_newestRead)
        m_newestRead = m_current;
}

Importer::FileEnd Importer::readEntries(LogReader& reader, LineReader& lines)
{
    // A compressed rotation's text length is only guessed: progress alone
    // counts on it.
    const qint64 size = reader.sizeGuess();
    bool heldBack = false;
    // The diagnostic log records every step in the order it is taken, from
    // this thread alone: with it on, the reader runs in line.
    ReadAhead ahead(reader, lines, m_diag ? ReadAhead::Mode::InLine : ReadAhead::Mode::Thread);
    qint64 readUpTo = 0;
    try {
    for (;;) {
        if (m_hooks.progress)
            m_hooks.progress(ahead.position(), size);
        m_section = section::ImportLogEntry;
        m_r.problemLine = false;
        const ReadLine& line = ahead.next();
        m_line = &line;
        const LogReader::Next next = line.next;
        m_lineStart = line.lineStart;
        if (next == LogReader::Next::End)
            break;
        if (next == LogReader::Next::ReadFailed)
            throw RunFailure{line.error};
        if (m_byPosition) {
            // A line an earlier run read (one a reader held while it read
            // its header): stored then, or set aside then.
            if (m_lineStart < m_resumeAt)
                continue;
            // The writer may be in the middle of the last line: it is read
            // once it is whole, by a later run.
            if (m_liveFile && !line.terminated && !line.overlong) {
                heldBack = true;
                break;
            }
            if (m_lineStart != m_lastLine) {
                // Every line before this one is done: a batch may end here,
                // and a run that stops here goes on exactly at this line.
                m_lastLine = m_lineStart;
                if (m_batch && m_pending >= m_o.batchRows) {
                    commitBatch(m_newestRead, m_lineStart);
                    if (m_hooks.committed)
                        m_hooks.committed(m_r.entriesAdded);
                }
                m_safePending = m_pending;
                m_safeStamp = m_newestRead;
                m_safeOffset = m_lineStart;
                m_safeErrLength = m_problems.length();
            }
        }
        if (next == LogReader::Next::Problem)
            setAside(line, lines);
        else
            entry(lines);
        noteZone();
    }
    } catch (...) {
        // What the failure report shows of the line the run stopped on.
        if (m_line) {
            m_r.currentLine = ahead.text(*m_line);
            m_r.delimiter = *m_line->delimiter;
            m_r.values = ahead.values(*m_line);
        }
        m_line = nullptr;
        throw;
    }
    readUpTo = heldBack ? m_lineStart : ahead.position();
    m_line = nullptr;
    if (m_hooks.progress)
        m_hooks.progress(size, size);
    m_fileDone = !heldBack;
    const bool pending = m_batch.has_value();
    if (pending)
        commitBatch(m_newestRead, readUpTo);
    else
        writeMark(readUpTo, m_problems.length());
    if (pending && m_hooks.committed)
        m_hooks.committed(m_r.entriesAdded);
    return FileEnd::Done;
}

// One file from its first line to its last; its last batch is committed
// when it returns Done.
Importer::FileEnd Importer::importFile(const QString& path)
{
    QString openError;
    std::unique_ptr<ByteSource> source = m_files.open(path, &openError);
    if (!source)
        throw RunFailure{openError};
    m_section = section::OpenLog;
    m_path = path;
    m_head.clear();
    if (std::unique_ptr<ByteSource> head = m_files.open(path, &openError)) {
        m_head = ReadHead(*head, kProblemMarkHeadBytes);
        if (LooksLikeWideText(m_head))
            throw RunFailure{WideTextMessage(path)};
    }
    checkMark(source->size());
    m_problems.takePermissionsOf(path);
    if (m_byPosition && !beginByPosition(path))
        return FileEnd::Done;
    LineReader lines(std::move(source));
    LogReaderOptions readerOptions;
    readerOptions.dateOrder = m_o.dateOrder;
    // A syslog stamp has no year: it takes the one of the file's last change.
    readerOptions.fileChanged = m_files.lastChanged(path);
    const std::unique_ptr<LogReader> readerOwner = MakeLogReader(m_o.format, m_head, lines, readerOptions);
    LogReader& reader = *readerOwner;
    m_r.format = reader.format();

    m_section = section::HeaderInfo;
    const LogHeader& header = reader.readHeader();
    if (header.verdict == LogHeader::Verdict::ReadFailed)
        throw RunFailure{reader.errorString()};
    if (header.hasClient) {
        // Together: one disk sync.
        Transaction client(m_db);
        SetDBSetting(m_o.logName, QStringLiteral("Client"), header.client);
        SetDBSetting(m_o.logName, QStringLiteral("WinVer"), header.winVer);
        client.commit();
    }
    step("Determine delimiter");
    m_r.delimiter = header.delimiter;
    if (header.verdict == LogHeader::Verdict::NoDelimiter) {
        m_r.outcome = Outcome::NoDelimiter;
        return FileEnd::Refused;
    }
    if (header.verdict == LogHeader::Verdict::NonStandard) {
        m_r.outcome = Outcome::NonStandard;
        m_r.field7 = header.field7;
        return FileEnd::Refused;
    }

    step("Import entries");
    m_section = section::ImportingEntries;
    // Header read from the top; the lines an earlier run read are passed.
    if (m_byPosition && m_resumeAt > 0 && !lines.skipTo(m_resumeAt))
        throw RunFailure{QStringLiteral("%1: %2").arg(path, lines.errorString())};
    const FileEnd end = readEntries(reader, lines);
    m_r.passedOver += reader.passedOver();
    m_r.eventsLost += reader.eventsLost();
    return end;
}

// UTF-16 text (an editor's "Unicode") has a NUL in every other byte: no
// line of it could be read, nor copied back to the problem file as it
// stood, so the whole file is refused as it is.
void Importer::refuseWideText(ByteSource& source, const QString& path)
{
    if (LooksLikeWideText(ReadHead(source, 512)))
        throw RunFailure{WideTextMessage(path)};
}

// Whether `path` is a firewall log at all: a header of its format (the
// firewall's client line, a column header) or at least one line that reads
// as an entry. An emptying run removes nothing else: a file named as the
// log by mistake (a text, a configuration file) is left as it is.
bool Importer::recognisedAsLog(const QString& path)
{
    QString error;
    std::unique_ptr<ByteSource> source = m_files.open(path, &error);
    if (!source)
        throw RunFailure{error};
    const QByteArray head = ReadHead(*source, kProblemMarkHeadBytes);
    source = m_files.open(path, &error);
    if (!source)
        throw RunFailure{error};
    LineReader lines(std::move(source));
    LogReaderOptions options;
    options.dateOrder = m_o.dateOrder;
    const std::unique_ptr<LogReader> reader = MakeLogReader(m_o.format, head, lines, options);
    const LogHeader& header = reader->readHeader();
    if (header.verdict == LogHeader::Verdict::ReadFailed)
        throw RunFailure{reader->errorString()};
    if (header.hasClient || header.columnHeader)
        return true;
    LogEntry entry;
    if (header.verdict == LogHeader::Verdict::Ok) {
        for (;;) {
            switch (reader->next(entry)) {
            case LogReader::Next::Entry:
                return true;
            case LogReader::Next::Problem:
                continue;
            case LogReader::Next::ReadFailed:
                throw RunFailure{reader->errorString()};
            case LogReader::Next::End:
                return false;
            }
        }
    }
    // Refused as a whole (a seventh field, no delimiter in the first line):
    // the firewall's entry lines may still stand further on.
    source = m_files.open(path, &error);
    if (!source)
        throw RunFailure{error};
    LineReader again(std::move(source));
    for (;;) {
        const LineReader::Status status = again.next();
        if (status == LineReader::Status::Error)
            throw RunFailure{again.errorString()};
        if (status == LineReader::Status::End)
            return false;
        const QString delimiter = FindDelimiter(again.text());
        if (!delimiter.isEmpty() && ReadEntryLine(again.text(), delimiter, m_o.dateOrder, entry) == LineProblem::None)
            return true;
    }
}

// The problem lines of a file must be on the disk before the file goes.
void Importer::flushProblems()
{
    if (!m_problems.flush())
        throw RunFailure{QStringLiteral("The lines that could not be imported could not be written to %1: %2")
                             .arg(m_problemFile, m_problems.error())};
}

void Importer::removeFile(const QString& path)
{
    QString error;
    if (!m_files.remove(path, &error))
        throw RunFailure{QStringLiteral("Cannot delete %1: %2").arg(path, error)};
}

// A LogFile + ".tmp" from a run that did not finish: its entries come
// before the current log's, so it is read first, as if the two were one
// file, and removed only once what it holds is safely stored.
bool Importer::importLeftover()
{
    const QString leftover = TempLogPath(m_o.logFile);
    if (!m_files.exists(leftover))
        return true;
    step("Import entries left over from an earlier run");
    // A file of that name this program did not leave (it renames only a
    // log it recognised) is not this program's to read away and delete.
    if (QString ignored; const std::unique_ptr<ByteSource> source = m_files.open(leftover, &ignored))
        refuseWideText(*source, leftover);
    if (!recognisedAsLog(leftover)) {
        m_r.outcome = Outcome::NotALog;
        m_r.notALog = leftover;
        return false;
    }
    if (importFile(leftover) == FileEnd::Refused) {
        // Refused when it was read as the log (the user saw why then), and
        // refused again now. Its lines go to the problem file whole, so the
        // name is free for the current log and nothing of it is lost.
        m_r.outcome = Outcome::Completed;
        m_r.field7.clear();
        QString error;
        std::unique_ptr<ByteSource> source = m_files.open(leftover, &error);
        if (!source)
            throw RunFailure{error};
        LineReader lines(std::move(source));
        for (;;) {
            const LineReader::Status status = lines.next();
            if (status == LineReader::Status::Error)
                throw RunFailure{lines.errorString()};
            if (status == LineReader::Status::End)
                break;
            if (!lines.bytes().isEmpty() || lines.overlong())
                setAside(lines);
        }
    }
    m_section = section::CleanLog;
    flushProblems();
    removeFile(leftover);
    m_r.leftoverImported = true;
    return true;
}

bool Importer::renameLog(const QString& from, const QString& to)
{
    QString error;
    for (int attempt = 1;; ++attempt) {
        switch (m_files.rename(from, to, &error)) {
        case LogFiles::Rename::Done:
            return true;
        case LogFiles::Rename::InUse:
            if (attempt >= m_o.renameAttempts)
                return false;
            if (m_hooks.pause)
                m_hooks.pause();
            continue;
        case LogFiles::Rename::TargetExists:
        case LogFiles::Rename::Failed:
            // The temporary name was cleared just before; whatever is there
            // now is nothing this run may overwrite.
            throw RunFailure{QStringLiteral("Cannot rename %1 to %2: %3").arg(from, to, error)};
        }
    }
}

bool Importer::readsByPosition()
{
    // A named file is read whole, whatever its format.
    if (m_o.alternate)
        return false;
    if (m_o.newLines == ImportOptions::NewLines::ByPosition)
        return true;
    LogFormat format = m_o.format;
    if (format == LogFormat::Auto) {
        // The newest file shows the format; a set of none is the firewall's
        // log that is not there (yet), which the run by date tells.
        const QStringList set = LogRotationSet(m_o.logFile);
        if (set.isEmpty())
            return false;
        QString ignored;
        const std::unique_ptr<ByteSource> source = m_files.open(set.back(), &ignored);
        if (!source)
            return false;
        format = DetectLogFormat(ReadHead(*source, kProblemMarkHeadBytes));
    }
    return format != LogFormat::ZALog && format != LogFormat::Auto;
}

bool Importer::beginByPosition(const QString& path)
{
    // Looked at before the file is read: a line written while it is read is
    // then newer than what the mark says, and is read again next time,
    // never passed over.
    const QFileInfo info(path);
    m_fileSize = info.size();
    m_fileTime = info.lastModified().toMSecsSinceEpoch();
    m_fileDone = false;
    m_lastLine = -1;
    const SourceMark* match = MatchSourceMark(m_sourceMarks, m_head);
    if (match) {
        m_sourceMark = match - m_sourceMarks.data();
    } else {
        m_sourceMarks.push_back(MakeSourceMark(m_head, 0));
        m_sourceMark = qsizetype(m_sourceMarks.size()) - 1;
    }
    std::erase(m_marksUsed, m_sourceMark);
    m_marksUsed.push_back(m_sourceMark);
    const SourceMark& mark = m_sourceMarks[std::size_t(m_sourceMark)];
    m_resumeAt = mark.readUpTo;
    if (m_diag)
        LogDiagnostic(kImportLogLabel, QStringLiteral("Read %1 from byte %2 (%3)")
                                           .arg(path).arg(m_resumeAt).arg(match ? mark.path : QStringLiteral("new")));
    // Unchanged since a run read it to its end (an old rotation, above all
    // a compressed one, which would otherwise be unpacked every time).
    if (mark.fileSize >= 0 && mark.fileSize == m_fileSize && mark.fileTime == m_fileTime)
        return false;
    return true;
}

// The marks of every file read so far, with the one of the file being read
// at `readUpTo`, and the problem file's length: in the batch's transaction
// when there is one, else in one of their own (the old marks go before the
// new ones are in).
void Importer::writeSourceMarks(qint64 readUpTo, qint64 errLength)
{
    if (m_sourceMark >= 0) {
        SourceMark& mark = m_sourceMarks[std::size_t(m_sourceMark)];
        const SourceMark fresh = MakeSourceMark(m_head, readUpTo);
        // A head read whole vouches for no less than before.
        if (fresh.headBytes >= mark.headBytes) {
            mark.headBytes = fresh.headBytes;
            mark.headHash = fresh.headHash;
        }
        mark.readUpTo = readUpTo;
        mark.path = m_path;
        mark.fileSize = m_fileDone ? m_fileSize : -1;
        mark.fileTime = m_fileDone ? m_fileTime : 0;
    }
    // Marks of files no longer there go first, those this run read last; a
    // log keeps the last 64 (a rotation set is seldom a tenth of that).
    constexpr std::size_t kKeep = 64;
    // A mark of nothing read (an empty file, a first line still being
    // written) would match no file: it is not kept.
    std::vector<SourceMark> ordered;
    for (qsizetype i = 0; i < qsizetype(m_sourceMarks.size()); ++i) {
        const SourceMark& mark = m_sourceMarks[std::size_t(i)];
        if (mark.headBytes > 0 && std::find(m_marksUsed.begin(), m_marksUsed.end(), i) == m_marksUsed.end())
            ordered.push_back(mark);
    }
    for (const qsizetype i : m_marksUsed) {
        if (m_sourceMarks[std::size_t(i)].headBytes > 0)
            ordered.push_back(m_sourceMarks[std::size_t(i)]);
    }
    if (ordered.size() > kKeep)
        ordered.erase(ordered.begin(), ordered.end() - std::ptrdiff_t(kKeep));

    ProblemMark problems;
    problems.logFile = m_o.logFile;
    problems.headHash = ProblemMarkHash({});
    problems.errLength = errLength;
    std::optional<Transaction> own;
    if (!m_db.inTransaction())
        own.emplace(m_db);
    WriteProblemMark(m_db, m_o.logName, problems);
    WriteSourceMarks(m_db, m_o.logName, ordered);
    if (own)
        own->commit();
}

ImportResult Importer::importRotationSet()
{
    m_section = section::CheckForLog;
    const PathKind kind = m_files.kind(m_o.logFile);
    if (kind == PathKind::Folder || kind == PathKind::Special) {
        m_r.outcome = Outcome::OpenFailed;
        m_r.logIsNotAFile = true;
        m_r.openError = NotAFileText(m_o.logFile, kind);
        return m_r;
    }
    const QStringList set = LogRotationSet(m_o.logFile);
    // Neither the log nor a rotation of it: as quiet as a missing log.
    if (set.isEmpty()) {
        m_r.outcome = Outcome::NotFound;
        if (const QString access = LogAccessProblem(m_o.logFile); !access.isEmpty()) {
            m_r.outcome = Outcome::OpenFailed;
            m_r.openError = access;
        }
        return m_r;
    }
    m_byPosition = true;
    m_sourceMarks = ReadSourceMarks(m_db, m_o.logName);
    // Every line past a mark is new, whatever its date; but when a repair
    // could not save every mark, the files without one go by the date of
    // the newest entry stored until this run writes fresh marks: reading
    // them from their start would store their entries a second time.
    if (std::any_of(m_sourceMarks.begin(), m_sourceMarks.end(),
                    [](const SourceMark& mark) { return mark.readUpTo == kSourceMarksLostReadUpTo; })) {
        LogDiagnostic(QStringLiteral("Import"),
                      QStringLiteral("How far %1 was read was lost in a repair: its entries are taken from after %2.")
                          .arg(m_o.logName, stampText(m_reference)));
    } else {
        m_newEntries = true;
        m_reference = kEarliest;
    }
    // Another program writes and rotates these files: renaming one away
    // would have it go on writing into the copy about to be deleted.
    m_r.emptyingNotApplied = m_o.emptying;
    m_r.unreadableRotations = UnreadableRotations(m_o.logFile);
    m_section = section::OpenLog;
    step("Read the log and its rotations");
    for (qsizetype i = 0; i < set.size(); ++i) {
        const QString& path = set[i];
        // Rotated on between the listing and now: its lines are read under
        // its new name next time, from its mark.
        if (!m_files.exists(path))
            continue;
        m_liveFile = i == set.size() - 1 && path == m_o.logFile;
        if (const QString access = LogAccessProblem(path); !access.isEmpty()) {
            // The log itself: as for a log that cannot be opened. A rotation
            // (one made with other permissions) stops the run before the
            // files after it, so none is read past a gap.
            if (path != m_o.logFile)
                throw RunFailure{access};
            m_r.outcome = Outcome::OpenFailed;
            m_r.openError = access;
            return m_r;
        }
        ++m_r.filesRead;
        if (importFile(path) == FileEnd::Refused)
            return m_r;
    }
    m_problems.flush();
    m_r.problemsNotSaved = m_problems.notSaved();
    m_r.problemFileError = m_problems.error();
    m_r.outcome = Outcome::Completed;
    return m_r;
}

ImportResult Importer::fail(const QString& description)
{
    m_r.outcome = Outcome::Failed;
    m_r.section = QString::fromLatin1(m_section);
    m_r.description = description.isEmpty() ? QStringLiteral("Unexpected failure") : description;
    keepStoredRows();
    return m_r;
}

ImportResult Importer::run()
{
    m_r = ImportResult();
    m_r.problemFile = m_problemFile;
    findReference();
    readMark();
    try {
        m_insert = EntryInsert(m_db, m_o.logName);

        if (readsByPosition())
            return importRotationSet();

        // A log with rotations beside it is rotated by something else, which
        // would go on writing into the renamed copy: read, never emptied
        // (the Options say so). An alternate file is the user's own.
        bool emptying = m_o.emptying;
        if (emptying && !m_o.alternate && HasRotations(m_o.logFile)) {
            emptying = false;
            m_r.emptyingNotApplied = true;
        }

        // A ".tmp" is what an emptying run of this very file left when it
        // did not finish: the next emptying run of the file imports it
        // first (else it would block every later rename). A run that does
        // not empty leaves it alone: it is not that run's to delete.
        if (emptying && !importLeftover())
            return m_r;

        m_section = section::CheckForLog;
        const PathKind kind = m_files.kind(m_o.logFile);
        if (kind == PathKind::Missing) {
            m_r.outcome = Outcome::NotFound;
            // Hidden in a folder this user may not look into: not missing.
            if (const QString access = LogAccessProblem(m_o.logFile); !access.isEmpty()) {
                m_r.outcome = Outcome::OpenFailed;
                m_r.openError = access;
            }
            return m_r;
        }
        // A folder or a device is not a log that is not there yet: it is
        // never read, and the user is told what it is.
        if (kind != PathKind::File) {
            m_r.outcome = Outcome::OpenFailed;
            m_r.logIsNotAFile = true;
            m_r.openError = NotAFileText(m_o.logFile, kind);
            return m_r;
        }
        m_section = section::OpenLog;
        step("Test log path");
        {
            QString error;
            const std::unique_ptr<ByteSource> source = m_files.open(m_o.logFile, &error);
            if (!source) {
                m_r.outcome = Outcome::OpenFailed;
                // Permissions are the commonest reason on Linux: said with
                // what to do about them.
                const QString access = LogAccessProblem(m_o.logFile);
                m_r.openError = access.isEmpty() ? error : access;
                return m_r;
            }
            // Before anything is renamed: a file that cannot be read as
            // lines of bytes must not be emptied.
            refuseWideText(*source, m_o.logFile);
        }
        if (emptying && !recognisedAsLog(m_o.logFile)) {
            m_r.outcome = Outcome::NotALog;
            m_r.notALog = m_o.logFile;
            return m_r;
        }
        step("Process log");

        QString readPath = m_o.logFile;
        if (emptying) {
            step("Rename log, open temp file");
            readPath = TempLogPath(m_o.logFile);
            if (!renameLog(m_o.logFile, readPath)) {
                m_r.outcome = Outcome::Locked;
                return m_r;
            }
        } else {
            step("Open log");
        }

        const FileEnd end = importFile(readPath);
        m_r.problemsNotSaved = m_problems.notSaved();
        m_r.problemFileError = m_problems.error();
        if (end == FileEnd::Refused)
            return m_r;

        m_section = section::CleanLog;
        step("Clean log if specified in settings");
        if (emptying) {
            // Once its copy is deleted an emptied log is gone for good: the
            // copy stays (for the next run to read) while any of its problem
            // lines is not safely in the problem file.
            flushProblems();
            removeFile(readPath);
        }
        m_problems.flush();
        m_r.problemsNotSaved = m_problems.notSaved();
        m_r.problemFileError = m_problems.error();
        m_r.outcome = Outcome::Completed;
        return m_r;
    } catch (const RunFailure& failure) {
        return fail(failure.description);
    } catch (const std::exception& e) {
        return fail(DescribeException(e));
    }
}

} // namespace

QString TempLogPath(const QString& logFile) { return logFile + QStringLiteral(".tmp"); }
QString ProblemFilePath(const QString& logFile) { return logFile + QStringLiteral(".err"); }

QString ProblemFileFor(const QString& logFile)
{
    const QString beside = ProblemFilePath(logFile);
    const QFileInfo there(beside);
    if (there.exists() ? there.isWritable() : QFileInfo(there.absolutePath()).isWritable())
        return beside;
    const QString folder = App().ProgramFolder;
    if (folder.isEmpty())
        return beside;
    return folder + there.fileName();
}

ImportResult RunImport(const ImportOptions& options, const ImportHooks& hooks)
{
    // The journal is a source of its own, read by cursor, not by position.
    if (IsJournalLocation(options.logFile))
        return RunJournalImport(options, hooks);
    Importer importer(options, hooks);
    return importer.run();
}

QString ImportFailureMessage(const ImportResult& r)
{
    QString text = QStringLiteral("An error occured during the log import:") + kCrLf + r.description + kCrLf
        + QStringLiteral("Section: ") + r.section + kCrLf;
    if (r.section == QLatin1String(section::ImportLogEntry))
        text += QStringLiteral("The problem may be related to the following entry in the log:") + kCrLf + r.currentLine + kCrLf;
    text += QStringLiteral("The import has been aborted and relevant details logged in diagnostic.log");
    return text;
}

QString ImportFailureDetails(const ImportResult& r, const QString& logFile)
{
    const LogEntry& v = r.values;
    const auto mark = [&v](unsigned bit) { return (v.readMarks & bit) ? QStringLiteral(" True") : QStringLiteral(" False"); };
    const auto port = [](const std::optional<qint32>& p) { return p ? QString::number(*p) : QString(); };
    QString text;
    text += QStringLiteral("Log Location: '") + logFile + QStringLiteral("'") + kCrLf;
    text += QStringLiteral("Last row: ") + r.currentLine + kCrLf;
    text += QStringLiteral("Variables") + kCrLf;
    text += QStringLiteral("LType: ") + v.type + mark(LogEntry::TypeRead) + kCrLf;
    text += QStringLiteral("LDate: ") + v.date.toString(QStringLiteral("yyyy-MM-dd")) + mark(LogEntry::DateRead) + kCrLf;
    text += QStringLiteral("LTime: ") + v.time.toString(QStringLiteral("HH:mm:ss")) + mark(LogEntry::TimeRead) + kCrLf;
    text += QStringLiteral("LSource: ") + v.source + mark(LogEntry::SourceRead) + kCrLf;
    text += QStringLiteral("LSourcePort: ") + port(v.sourcePort) + mark(LogEntry::SourcePortRead) + kCrLf;
    text += QStringLiteral("LDestination: ") + v.destination + mark(LogEntry::DestinationRead) + kCrLf;
    text += QStringLiteral("LDestPort: ") + port(v.destPort) + mark(LogEntry::DestPortRead) + kCrLf;
    text += QStringLiteral("LTransport: ") + v.transport + mark(LogEntry::TransportRead) + kCrLf;
    text += QStringLiteral("Delimiter: ") + (r.delimiter.isEmpty() ? QString() : QString::number(r.delimiter.at(0).unicode())) + kCrLf;
    text += QStringLiteral("Problem: ") + (r.problemLine ? QStringLiteral("True") : QStringLiteral("False")) + kCrLf;
    text += kCrLf;
    return text;
}

} // namespace kestrel
