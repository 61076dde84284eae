#include "import/journal_import.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "database/program_tables.h"
#include "import/db_settings.h"
#include "import/entry_insert.h"
#include "import/netfilter_message.h"
#include "import/problem_entries.h"
#include "platform/journal_reader.h"
#include "platform/sqlite_db.h"

#include <QDateTime>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrel {

namespace {

// Not a log table: a log's name begins with a letter.
const QString kJournalMarkTable = JournalMarksTableDef().name;

// " +01:00": the zone text a file's kernel line with an offset gives too.
QString journalZoneText(int offsetSeconds)
{
    const int sign = offsetSeconds < 0 ? -1 : 1;
    const int minutes = std::abs(offsetSeconds) / 60;
    QString text = QStringLiteral(" +00:00");
    text[1] = sign < 0 ? u'-' : u'+';
    text[2] = QChar(u'0' + minutes / 600 % 10);
    text[3] = QChar(u'0' + minutes / 60 % 10);
    text[5] = QChar(u'0' + minutes % 60 / 10);
    text[6] = QChar(u'0' + minutes % 10);
    return text;
}

// The entry's realtime stamp as local time, with its offset as the zone.
// The offset is looked up only when the hour changes: daylight saving moves
// it at most on the hour, and this runs for every entry.
class JournalClock {
public:
    LogStamp stamp(qint64 realtimeUsec)
    {
        const qint64 seconds = realtimeUsec / 1000000;
        const qint64 hour = seconds / 3600;
        if (hour != m_hour || m_zone.isEmpty()) {
            const QDateTime at = QDateTime::fromSecsSinceEpoch(hour * 3600);
            m_offset = at.offsetFromUtc();
            m_zone = journalZoneText(m_offset);
            m_hour = hour;
        }
        const qint64 local = seconds + m_offset;
        LogStamp s;
        s.date = QDate(1970, 1, 1).addDays(local / 86400 - (local % 86400 < 0 ? 1 : 0));
        const qint64 ofDay = ((local % 86400) + 86400) % 86400;
        s.time = QTime::fromMSecsSinceStartOfDay(int(ofDay * 1000));
        s.zone = m_zone;
        return s;
    }

private:
    qint64 m_hour = std::numeric_limits<qint64>::min();
    int m_offset = 0;
    QString m_zone;
};

QString journalStampText(const LogStamp& s)
{
    return s.date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + s.time.toString(QStringLiteral("HH:mm:ss"));
}

// The end of the second of the log's newest entry stored (its LastNew, a
// local time as journalStampText writes it), as a journal time; 0 when the
// log has none.
qint64 newestStoredUsec(SqliteDb& db, const QString& logName)
{
    try {
        Statement lastNew = db.prepare(QStringLiteral(
            "SELECT LastNew FROM Settings WHERE LogName = ? COLLATE NOCASE AND LastNew IS NOT NULL ORDER BY ID LIMIT 1"));
        lastNew.bind(1, logName);
        if (lastNew.step()) {
            const QDateTime at = QDateTime::fromString(lastNew.columnText(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (at.isValid())
                return at.toSecsSinceEpoch() * 1000000 + 999999;
        }
    } catch (const DbError&) {
    }
    return 0;
}

} // namespace

// The journal is read on a thread of its own, so that sd-journal, the
// message texts, the firewall reader and each row's encoding (about 70% of
// a journal import's time) are off the path of the inserts. sd-journal lets
// one thread only use a journal object in its whole life, so that thread
// opens the reader, places it, reads, waits on it and closes it: every use
// of the JournalReader is a task run there, in the order asked. Reading
// the journal alone is as long as the inserts, so a second thread runs the
// firewall reader over each block the first one read, in their order. The
// run sees the entries in the journal's order, each with its own cursor, so
// the rows, the problem file, the batches and the marks are what they were
// when the run read the journal itself.
class JournalImport::Reading {
public:
    // What the run needs of one kernel entry.
    struct Item {
        NetfilterLine kind = NetfilterLine::NotFirewall;
        QString message;
        qint64 realtimeUsec = 0;
        QString cursor;
        // Entry: the row as it is bound and its time text.
        EncodedEntry encoded;
        QString stamp;
    };

    Reading()
        : m_thread([this] { serve(); })
        , m_decoder([this] { decode(); })
    {
    }
    ~Reading()
    {
        stopReading();
        post([this] { m_reader.reset(); });
        post(nullptr);   // the end of the tasks
        m_thread.join();
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_decoder.join();
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // Runs `task` with the reader on the reading thread and gives its
    // result; rethrows what it threw.
    template <class Task>
    auto call(Task task)
    {
        using Result = decltype(task(m_reader));
        auto done = std::make_shared<std::packaged_task<Result()>>([this, task]() mutable { return task(m_reader); });
        std::future<Result> result = done->get_future();
        post([done] { (*done)(); });
        return result.get();
    }

    // Reads from where the reader stands to the journal's end, a block of
    // entries ahead of the run at a time.
    void startReading()
    {
        for (auto& block : m_storage)
            m_free.push_back(block.get());
        post([this] { produce(); });
    }
    // The next entry (valid until the next call), or null at the end: then
    // endError() says whether the journal failed. Rethrows what the
    // reading threw.
    const Item* next()
    {
        for (;;) {
            if (m_current && m_index < m_current->count)
                return &m_current->items[std::size_t(m_index++)];
            if (m_current && m_current->end) {
                if (m_current->failure)
                    std::rethrow_exception(m_current->failure);
                return nullptr;
            }
            std::unique_lock lock(m_mutex);
            if (m_current) {
                m_free.push_back(m_current);
                m_current = nullptr;
                m_changed.notify_all();
            }
            m_changed.wait(lock, [this] { return !m_ready.empty(); });
            m_current = m_ready.front();
            m_ready.pop_front();
            m_index = 0;
        }
    }
    // The arena of the entry next() gave last.
    const char* arena() const { return m_current->arena.data(); }
    QString endError() const { return m_current ? m_current->error : QString(); }
    // Stops the reading wherever it is and waits until it has: the reader
    // then stands somewhere after the last entry the run took.
    void stopReading()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        call([](std::unique_ptr<JournalReader>&) { return 0; });
        // The journal thread has stopped; the decoding one ends its blocks.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_read.empty() && !m_decoding; });
        m_stop = false;
        m_free.clear();
        m_ready.clear();
        m_current = nullptr;
        m_index = 0;
    }

private:
    static constexpr int kBlockItems = 256;
    static constexpr int kBlocks = 8;
    struct Block {
        std::array<Item, kBlockItems> items;
        std::vector<char> arena;   // the encoded rows' texts
        int count = 0;
        bool end = false;          // the journal's end (or its failure) follows the items
        QString error;
        std::exception_ptr failure;
    };

    void post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_taskMutex);
            m_tasks.push_back(std::move(task));
        }
        m_taskChanged.notify_one();
    }

    void serve()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_taskMutex);
                m_taskChanged.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            if (!task)
                return;
            task();
        }
    }

    // On the reading thread.
    void produce()
    {
        JournalEntry je;
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
                if (m_stop)
                    return;
                block = m_free.front();
                m_free.pop_front();
            }
            block->count = 0;
            block->end = false;
            block->error.clear();
            block->failure = nullptr;
            try {
                while (block->count < kBlockItems) {
                    if (!m_reader->next(je)) {
                        block->end = true;
                        block->error = m_reader->error();
                        break;
                    }
                    Item& item = block->items[std::size_t(block->count)];
                    item.message = std::move(je.message);
                    item.cursor = std::move(je.cursor);
                    item.realtimeUsec = je.realtimeUsec;
                    ++block->count;
                }
            } catch (...) {
                block->failure = std::current_exception();
                block->end = true;
            }
            {
                std::lock_guard lock(m_mutex);
                m_read.push_back(block);
            }
            m_changed.notify_all();
            if (block->end)
                return;
        }
    }

    // On the decoding thread, for the Reading's whole life: each block the
    // journal thread read, in its order, through the firewall reader.
    void decode()
    {
        JournalClock clock;
        LogEntry entry;
        LineProblem problem = LineProblem::None;
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_quit || !m_read.empty(); });
                if (m_read.empty())
                    return;
                block = m_read.front();
                m_read.pop_front();
                m_decoding = true;
            }
            block->arena.clear();
            int i = 0;
            try {
                for (; i < block->count; ++i) {
                    Item& item = block->items[std::size_t(i)];
                    const LogStamp stamp = clock.stamp(item.realtimeUsec);
                    item.kind = ReadNetfilterMessage(item.message, stamp, entry, problem);
                    if (item.kind == NetfilterLine::Entry) {
                        item.encoded.encode(entry, block->arena);
                        item.stamp = journalStampText(stamp);
                    }
                }
            } catch (...) {
                // The entries before this one are whole; the run fails after them.
                block->count = i;
                block->end = true;
                block->failure = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                m_ready.push_back(block);
                m_decoding = false;
            }
            m_changed.notify_all();
        }
    }

    std::unique_ptr<JournalReader> m_reader;   // the reading thread's only

    std::vector<std::unique_ptr<Block>> m_storage = [] {
        std::vector<std::unique_ptr<Block>> blocks;
        for (int i = 0; i < kBlocks; ++i)
            blocks.push_back(std::make_unique<Block>());
        return blocks;
    }();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Blocks go from the free list to the journal thread, read to the
    // decoding thread, decoded to the run, back to the free list.
    std::deque<Block*> m_free;
    std::deque<Block*> m_read;
    std::deque<Block*> m_ready;
    bool m_stop = false;
    bool m_decoding = false;
    bool m_quit = false;
    Block* m_current = nullptr;   // the run's
    int m_index = 0;

    std::mutex m_taskMutex;
    std::condition_variable m_taskChanged;
    std::deque<std::function<void()>> m_tasks;
    // Last: they start once everything above is set.
    std::thread m_thread;    // the journal's
    std::thread m_decoder;
};

bool IsJournalLocation(QStringView location) { return location.startsWith(kJournalLocationPrefix); }

QString JournalPathOf(QStringView location)
{
    return IsJournalLocation(location) ? location.mid(kJournalLocationPrefix.size()).trimmed().toString() : QString();
}

QString JournalLocationText(QStringView location)
{
    const QString path = JournalPathOf(location);
    return path.isEmpty() ? QStringLiteral("the system journal") : QStringLiteral("the journal at %1").arg(path);
}

QString JournalProblemFile(const QString& logName)
{
    return App().ProgramFolder + logName + QStringLiteral("-journal.err");
}

std::optional<JournalMark> ReadJournalMark(SqliteDb& db, const QString& logName)
{
    try {
        Statement select = db.prepare(QStringLiteral("SELECT Location, Cursor, Realtime, ErrLength FROM %1 "
                                                     "WHERE LogName = ? COLLATE NOCASE").arg(kJournalMarkTable));
        select.bind(1, logName);
        if (select.step()) {
            JournalMark mark;
            mark.location = select.columnText(0);
            mark.cursor = select.columnText(1);
            mark.realtimeUsec = select.columnInt(2);
            mark.errLength = select.columnInt(3);
            return mark;
        }
    } catch (const DbError&) {
        // No journal was ever imported into this database.
    }
    return std::nullopt;
}

void WriteJournalMark(SqliteDb& db, const QString& logName, const JournalMark& mark)
{
    EnsureProgramTable(db, JournalMarksTableDef());
    Statement insert = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (LogName, Location, Cursor, Realtime, ErrLength) "
                                                 "VALUES (?, ?, ?, ?, ?)").arg(kJournalMarkTable));
    insert.bind(1, logName);
    insert.bind(2, mark.location);
    insert.bind(3, mark.cursor);
    insert.bind(4, mark.realtimeUsec);
    insert.bind(5, mark.errLength);
    insert.run();
}

// One run: from the log's mark to the journal's end.
struct JournalImport::Run {
    const ImportOptions& o;
    const ImportHooks& hooks;
    Reading& reading;
    SqliteDb& db;
    ImportResult r;
    ProblemEntryFile problems;
    JournalMark mark;
    std::optional<Transaction> batch;
    qint64 pending = 0;       // rows in the open transaction
    qint64 readSinceCommit = 0;
    bool firstRow = true;
    QString newest;           // LastNew of the open batch
    // Entries are stored a group at a time (EntryInsert::queue); each
    // queued one's message (set aside should the table refuse it) and
    // time.
    std::optional<EntryInsert> insert;
    struct Queued {
        QString message;
        QString stamp;
    };
    std::array<Queued, EntryInsert::kGroupRows> queued;

    Run(const ImportOptions& options, const ImportHooks& h, Reading& rd, const QString& problemFile)
        : o(options), hooks(h), reading(rd), db(Db().connection()), problems(ProblemEntryFile::At{problemFile})
    {
    }

    // Before a commit and before a message is set aside: a refused row's
    // message goes to the problem file in its place.
    void flush()
    {
        if (!insert || insert->queued() == 0)
            return;
        insert->flush([this](int index, bool stored) {
            const Queued& row = queued[std::size_t(index)];
            if (!stored) {
                setAside(row.message);
                return;
            }
            ++pending;
            newest = row.stamp;
            if (firstRow && !o.alternate) {
                firstRow = false;
                SetDBSetting(o.logName, QStringLiteral("FirstNew"), newest);
            }
        });
    }

    void commit()
    {
        flush();
        if (!batch)
            batch.emplace(db);
        if (!o.alternate && pending > 0)
            SetDBSetting(o.logName, QStringLiteral("LastNew"), newest);
        mark.errLength = problems.length();
        WriteJournalMark(db, o.logName, mark);
        batch->commit();
        batch.reset();
        r.entriesAdded += pending;
        pending = 0;
        readSinceCommit = 0;
        if (hooks.committed)
            hooks.committed(r.entriesAdded);
    }

    void setAside(const QString& message)
    {
        ++r.problemCount;
        problems.SaveProblemEntry(QByteArrayView(message.toUtf8()));
    }

    void go()
    {
        insert.emplace(db, o.logName);
        while (const Reading::Item* item = reading.next()) {
            switch (item->kind) {
            case NetfilterLine::Entry: {
                if (!batch)
                    batch.emplace(db);
                // Each entry keeps its own zone; the saved GMT setting is
                // the text log's (see Importer::noteZone) and is left alone.
                Queued& row = queued[std::size_t(insert->queued())];
                row.message = item->message;
                row.stamp = item->stamp;
                if (insert->queue(item->encoded, reading.arena()))
                    flush();
                break;
            }
            case NetfilterLine::NotFirewall:
            case NetfilterLine::Copy:
                ++r.passedOver;
                break;
            case NetfilterLine::Broken:
                flush();
                setAside(item->message);
                break;
            }
            mark.cursor = item->cursor;
            mark.realtimeUsec = item->realtimeUsec;
            // Any entry may end a batch: each has a cursor of its own.
            if (++readSinceCommit >= o.batchRows)
                commit();
        }
        if (const QString error = reading.endError(); !error.isEmpty())
            throw std::runtime_error(error.toStdString());
        // Also when nothing was stored: the messages passed over are not
        // read again.
        if (readSinceCommit > 0 || batch)
            commit();
    }
};

JournalImport::JournalImport(const ImportOptions& options, const ImportHooks& hooks)
    : m_options(options)
    , m_hooks(hooks)
{
}

JournalImport::~JournalImport() = default;   // Reading closes the journal on its thread

ImportResult JournalImport::run()
{
    const ImportOptions& o = m_options;
    ImportResult failed;
    failed.problemFile = JournalProblemFile(o.logName);
    const QString path = JournalPathOf(o.logFile);
    if (path.isEmpty()) {
        // Without the group the journal opens, but holds only this user's
        // own messages: never a kernel one.
        if (const QString access = SystemJournalAccessProblem(); !access.isEmpty()) {
            failed.outcome = ImportResult::Outcome::OpenFailed;
            failed.openError = access;
            return failed;
        }
    }
    if (!m_reading)
        m_reading = std::make_unique<Reading>();
    if (!m_open) {
        QString error;
        m_open = m_reading->call([&](std::unique_ptr<JournalReader>& reader) {
            reader = JournalReader::open(path, &error);
            return bool(reader);
        });
        if (!m_open) {
            failed.outcome = ImportResult::Outcome::OpenFailed;
            failed.openError = error;
            return failed;
        }
    }
    Run run(o, m_hooks, *m_reading, failed.problemFile);
    run.r.problemFile = failed.problemFile;
    // An emptied journal is not this program's to make: the request stands
    // for files only.
    run.r.emptyingNotApplied = o.emptying;
    const std::optional<JournalMark> kept = ReadJournalMark(run.db, o.logName);
    // A mark made on another journal says nothing of this one.
    if (kept && kept->location == o.logFile) {
        run.mark = *kept;
        run.problems.resumeAt(kept->errLength);
    }
    run.mark.location = o.logFile;
    if (kept && kept->cursor.isEmpty() && kept->realtimeUsec == kJournalMarkLostRealtime) {
        // A repair could not save this log's place: from the journal's
        // oldest entry every entry would be stored a second time, so the
        // run goes on after the newest one stored (those of its very second
        // are taken as stored).
        const qint64 after = newestStoredUsec(run.db, o.logName);
        LogDiagnostic(QStringLiteral("Import"),
                      QStringLiteral("Where %1 was in the journal was lost in a repair: its entries are taken from after %2.")
                          .arg(o.logName, QDateTime::fromMSecsSinceEpoch(after / 1000).toString(Qt::ISODate)));
        m_reading->call([after](std::unique_ptr<JournalReader>& reader) {
            reader->startAfterTime(after);
            return 0;
        });
    } else {
        const JournalMark& from = run.mark;
        m_reading->call([&from](std::unique_ptr<JournalReader>& reader) {
            reader->startAfter(from.cursor, from.realtimeUsec);
            return 0;
        });
    }
    m_reading->startReading();
    // Whatever leaves this run, the reading stops with it: the reader
    // stands ahead of the run then, and the next run places it anew.
    struct StopReading {
        Reading& reading;
        ~StopReading() { reading.stopReading(); }
    } stopReading{*m_reading};
    try {
        run.go();
        run.r.outcome = ImportResult::Outcome::Completed;
    } catch (const std::exception& e) {
        run.r.outcome = ImportResult::Outcome::Failed;
        run.r.section = section::ImportingEntries;
        run.r.description = DescribeException(e);
        run.batch.reset();
    }
    run.r.problemsNotSaved = run.problems.notSaved();
    run.r.problemFileError = run.problems.error();
    run.r.format = LogFormat::Netfilter;
    run.r.filesRead = 1;
    return run.r;
}

bool JournalImport::wait(std::chrono::milliseconds timeout)
{
    return m_open && m_reading->call([timeout](std::unique_ptr<JournalReader>& reader) { return reader->wait(timeout); });
}

int JournalImport::changeDescriptor()
{
    return m_open ? m_reading->call([](std::unique_ptr<JournalReader>& reader) { return reader->changeDescriptor(); }) : -1;
}

void JournalImport::process()
{
    if (m_open)
        m_reading->call([](std::unique_ptr<JournalReader>& reader) {
            reader->process();
            return 0;
        });
}

ImportResult RunJournalImport(const ImportOptions& options, const ImportHooks& hooks)
{
    JournalImport import(options, hooks);
    return import.run();
}

} // namespace kestrel
