// The listing routines of the main window: grid layout, the raw listing and
// the report, the fill and the colouring of the rows in view.
#include "browser/listing.h"

#include "address/address_location.h"
#include "browser/grid_cells.h"
#include "browser/listing_check.h"
#include "browser/listing_feed.h"
#include "browser/listing_host.h"
#include "browser/listing_palette.h"
#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "browser/listing_sort.h"
#include "browser/listing_state.h"
#include "browser/report_countries.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "core/text.h"
#include "database/data_access.h"
#include "platform/schema.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/twips.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace kestrel {

namespace {

// Rows read before the count is known: one more than the limit tells
// whether the question must be asked.
constexpr long long kListingLimit = 10000;
// The first step of a fill, read before the first screen shows: enough for
// a screen (and for a small listing to be complete when the call returns),
// short enough that the screen comes at once.
constexpr qint64 kFirstStepMs = 30;
qint64 s_firstStepMs = kFirstStepMs;
// How often a fill looks for the rows its reading thread has read.
constexpr int kPollMs = 10;
// The longest a step of the fill stores rows before it lets the window
// paint and answer (the last block it began is finished first).
constexpr qint64 kStoreMs = 8;
qint64 s_storeMs = kStoreMs;
// How soon a fill looks again while the window is busy with another task.
constexpr int kBusyRetryMs = 50;
// How often the rows read so far are announced to the grid. Each
// announcement repaints the screen and the scroll bar, which costs more
// than reading the rows of a step, so the steps between only read.
constexpr qint64 kAnnounceMs = 300;
// A title click over more rows than this shows the wait pointer.
constexpr std::size_t kWaitPointerRows = 200000;

ListingHost* s_host = nullptr;
// The optional columns the grid was laid out with (SetUpGrid).
ListingColumns s_columns;
// Without a location database the Country and Network cells stay empty;
// the status line says once where the program looked, not once a fill.
bool s_saidWherePlacesAre = false;

// The title of the sort column carries the header's arrow, pointing the
// way of the order: the user sees what the rows are sorted by.
void showSortArrow(FlexGrid& grid)
{
    const ListingState& listing = Listing();
    const bool shown = s_columns.shows(listing.SortColumn) && listing.SortColumn < grid.cols();
    grid.setSortArrow(shown ? listing.SortColumn : -1, listing.SortDescending);
}

void writeTitles(FlexGrid& grid)
{
    for (int c = 0; c < grid.cols(); ++c)
        grid.setTextMatrix(0, c, GridTitle(c));
}

// The columns whose order the listing makes itself (the engine cannot
// sort by the far side's country or network).
bool sortedByListing(int column) { return column == col::Country || column == col::Network; }

// What runs a listing (raw or report) once its SQL is built.
struct ListingRun {
    QString label;        // "GridFill" or "ReportFill"
    bool report = false;
    QString countSql;
    // The count without the joins (LogCountQuery), when the condition names
    // only the log table's fields; empty otherwise.
    QString logCountSql;
    ListingColumns columns;
    bool quiet = false;
    // Called once every row is in the grid.
    std::function<void()> onComplete;
};

// The rows of the listing on display, as far as a title click needs them:
// the sort keys of its entries by the grid row's stable id, and whether they
// are every row of CurrentQuery.
struct HeldRows {
    ListingSortKeys keys;
    std::uint32_t firstId = 0;   // the store id of the first entry read
    bool complete = false;       // the fill ended with every row of the query
};

HeldRows& Held()
{
    static HeldRows held;
    return held;
}

void clearAfterOutOfMemory(FlexGrid& grid)
{
    // Every cell goes, titles included, so the memory is given back.
    grid.clearRows();
    for (int c = 0; c < grid.cols(); ++c)
        grid.setTextMatrix(0, c, QString());
    grid.setRows(2);
    grid.setRedraw(true);
    grid.viewport()->update();
}

void showRecordCount(ListingHost& host, long long n)
{
    Listing().RecordCount = n;
    host.showRecordCountText(RecordsFoundText(n));
}

// Opens the reader on the grid's fields of CurrentQuery and reads its first
// row. Null when there is no database or the query fails (reported as the
// query layer reports) or when there are no rows.
std::unique_ptr<ListingReader> openFirstRow()
{
    if (!Db().LogLoaded())
        return nullptr;
    const AppState& app = App();
    try {
        // The grid's fields only: the same rows as CurrentQuery, but the
        // engine's sort does not carry every port's notes along.
        SqliteDb& db = Db().connection();
        const bool ruleFields = FieldExists(db, app.CurrentLog, QStringLiteral("Rule"));
        auto reader = std::make_unique<ListingReader>(
            db, GridFieldsQuery(Listing().CurrentQuery, app.CurrentLog, ruleFields), app.CurrentLog);
        if (reader->next())
            return reader;
    } catch (const std::exception& e) {
        // The run goes on as an empty one.
        ReportError(QStringLiteral("ExecuteQuery"), e);
    }
    return nullptr;
}

// How many rows the listing will have. The joins give each entry once
// unless a joined table holds a key twice; then only the joined count is
// right, and it costs as much as reading the keys of every entry.
long long countRows(const ListingRun& run)
{
    SqliteDb& db = Db().connection();
    if (!run.logCountSql.isEmpty() && !JoinsCanRepeatRows(db))
        return CountListingRows(db, run.logCountSql);
    return CountListingRows(db, run.countSql);
}

// Above the limit the user decides: every row, or the first 10,000. The
// count comes from the count query, run only now that it is needed.
bool userWantsEveryRow(ListingHost& host, long long count)
{
    MessageRequest question;
    question.text = ManyEntriesQuestion(count);
    question.title = QStringLiteral("Information");
    question.icon = MsgIcon::Information;
    question.buttons = MsgButtons::YesNo;
    question.defaultButton = 1;
    return Modal::message(host.listingOwner(), question) == MsgResult::Yes;
}

void reportFillFailure(FlexGrid& grid, const ListingRun& run, const std::exception& e, long long count, long long added)
{
    grid.setRedraw(true);
    ReportOptions options;
    options.closeProgress = true;
    options.clearBusy = true;
    const auto* db = dynamic_cast<const DbError*>(&e);
    const QString description = db ? QStringLiteral("%1 %2").arg(db->number()).arg(db->description()) : DescribeException(e);
    ReportError(run.label, description, options);
    LogDiagnostic(QStringLiteral("Records:"), QString::number(count));
    LogDiagnostic(QStringLiteral("Current Record:"), QString::number(added + 1));
}

void reportOutOfMemory(ListingHost& host, const ListingRun& run, long long count)
{
    CloseMsg();
    SetBusy(false);
    Modal::message(host.listingOwner(), ResourcesLimitedText(count, run.report), MsgIcon::Exclamation, MsgButtons::Ok,
                   QStringLiteral("Resources limited"));
    clearAfterOutOfMemory(host.listingGrid());
}

// Puts the rows just filled in the order of a column the engine cannot sort.
void arrangeByListingsOwnOrder();
void sayWherePlacesAre(const ListingColumns& columns);

class ListingFill;
void checkReadWhenIdle(ListingHost& host, const QString& label, const QString& query, const QString& table,
                       const void* connection, int delayMs = 0);
// The fill under way, if any. A new listing replaces it; code that reads
// the listing's rows as a whole finishes it first (FinishListingFill).
std::shared_ptr<ListingFill> s_fill;

// The countries of the report on display, when it has a country criterion:
// what PrepareListingQuery fills the report's table with again.
std::optional<CountryChoice> s_reportCountries;

// What the next fill calls once every row is in (RefreshListingInPlace).
std::function<void()> s_afterNextFill;
// A refresh in place asked for while a fill was under way, run once it ends.
bool s_refreshPending = false;


// One listing run filling the grid. A thread of its own (ListingFeed) steps
// the query and copies out the values while the window thread builds the
// rows and their sort keys and stores them: the first step waits for the
// first row, so the first screen shows straight away; the rest is taken in
// short steps from the event loop and announced now and then, so the grid
// scrolls and answers clicks while the rows arrive. The statement stays on the program's one connection, which any
// other use on the window thread takes back from the feed at once. A row's
// colour group is decided once, as the row is built; painting maps it
// through the listing's palette.
class ListingFill : public std::enable_shared_from_this<ListingFill> {
public:
    ListingFill(ListingHost& host, const ListingRun& run, std::unique_ptr<ListingReader> reader)
        : m_host(host)
        , m_grid(host.listingGrid())
        , m_run(run)
        , m_builder(run.columns, ReadSetting(keys::GMT), App().GroupNames)
        , m_connection(Db().connection().handle())
        , m_feed(std::make_unique<ListingFeed>(Db().connection(), std::move(reader), kListingLimit + 1))
    {
    }

    // Runs the first step; the rest is scheduled.
    void start()
    {
        // The empty row that ClearGrid leaves goes before the rows come.
        m_grid.setRows(1);
        Held().keys.clear();
        Held().firstId = m_grid.gridModel()->store().nextId();
        Held().complete = false;
        // Rows are announced now and then, not one by one.
        m_grid.gridModel()->setDeferred(true);
        step(s_firstStepMs);
    }

    // Runs steps until the fill has ended (replaced, failed or complete).
    void finishNow()
    {
        const std::shared_ptr<ListingFill> self = shared_from_this();
        while (s_fill == self)
            step(-1);
    }

    // Another listing takes the grid: nothing of this one may touch it again.
    void abandon()
    {
        m_feed.reset();
        m_unstored.reset();
        m_grid.gridModel()->setDeferred(false);
    }

private:
    // Stores the rows the feed has read, waiting for more for about
    // `budgetMs` (until the last row when negative; a later step waits for
    // none), then shows them. Asks the question when the 10,001st row has
    // come.
    void step(qint64 budgetMs)
    {
        const std::shared_ptr<ListingFill> self = shared_from_this();
        // The database was closed or replaced (compaction, repair, another
        // file) between two steps: its statement must not be stepped again.
        // The rows read so far stay; a title click runs the query again.
        if (!Db().LogLoaded() || Db().connection().handle() != m_connection) {
            end();
            CloseMsg();
            return;
        }
        try {
            QElapsedTimer clock;
            clock.start();
            for (;;) {
                // The first screen waits for its first row, however long
                // it takes on a loaded machine.
                const qint64 waitMs
                    = budgetMs < 0 || m_added == 0 ? -1 : std::max<qint64>(0, budgetMs - clock.elapsed());
                ListingFeed::Taken taken = m_unstored ? *std::exchange(m_unstored, std::nullopt) : m_feed->take(int(waitMs));
                std::size_t stored = 0;
                QElapsedTimer storing;   // from here: the wait for rows does not count
                storing.start();
                while (stored < taken.blocks.size()) {
                    addRows(taken.blocks[stored++]);
                    // A step stores rows for a few milliseconds at most:
                    // the rest wait for the next turn of the loop, so the
                    // window paints and answers in between however far the
                    // reader has got ahead.
                    if (budgetMs >= 0 && storing.elapsed() >= s_storeMs && stored < taken.blocks.size())
                        break;
                }
                if (stored < taken.blocks.size()) {
                    ListingFeed::Taken rest;
                    rest.blocks.assign(std::make_move_iterator(taken.blocks.begin() + std::ptrdiff_t(stored)),
                                       std::make_move_iterator(taken.blocks.end()));
                    rest.state = taken.state;
                    rest.failure = taken.failure;
                    m_unstored = std::move(rest);
                    taken.blocks.resize(stored);
                    m_feed->recycle(std::move(taken.blocks));
                    break;
                }
                m_feed->recycle(std::move(taken.blocks));
                if (taken.failure)
                    std::rethrow_exception(taken.failure);
                if (taken.state == ListingFeed::State::Stopped) {
                    end();
                    CloseMsg();
                    return;
                }
                const bool done = taken.state == ListingFeed::State::Done;
                bool decidedNow = false;
                if (!m_decided && (done || taken.state == ListingFeed::State::Paused)) {
                    // The first screen paints before the question (and
                    // the count it needs) holds the window.
                    if (!done && !m_shownOnce && budgetMs >= 0)
                        break;
                    m_grid.publishRows();
                    if (!decide() || s_fill != self)
                        return;   // replaced while the question was open
                    decidedNow = true;
                }
                if (done || !m_feed) {
                    complete();
                    return;
                }
                // The question took the user's time: the window shows what
                // it has before reading on.
                if (budgetMs >= 0 && (decidedNow || clock.elapsed() >= budgetMs))
                    break;
            }
            m_shownOnce = true;
            if (!m_announced.isValid() || m_announced.elapsed() >= kAnnounceMs) {
                m_grid.publishRows();
                if (m_decided)
                    Progress(m_added, m_count);
                m_announced.start();
            }
        } catch (const std::bad_alloc&) {
            end();
            reportOutOfMemory(m_host, m_run, m_count);
            return;
        } catch (const std::exception& e) {
            end();
            reportFillFailure(m_grid, m_run, e, m_count, m_added);
            return;
        }
        if (budgetMs >= 0)
            scheduleNext();
    }

    void scheduleNext()
    {
        // While an import or a purge has the window busy, its progress lets
        // events through; a step then would run inside that task (and the
        // fill's end would close its progress window), so it waits. Its
        // calls on the connection have the feed waiting meanwhile.
        const int delayMs = IsBusy() ? kBusyRetryMs : m_unstored ? 0 : kPollMs;
        QTimer::singleShot(delayMs, m_host.listingOwner(), [weak = weak_from_this()] {
            const std::shared_ptr<ListingFill> self = weak.lock();
            if (!self || s_fill != self)
                return;
            if (IsBusy())
                self->scheduleNext();
            else
                self->step(0);
        });
    }

    // Settles how many rows the listing shows. False when the fill ended
    // (it was replaced while the question was open).
    bool decide()
    {
        const std::shared_ptr<ListingFill> self = shared_from_this();
        m_count = m_added;
        if (m_added > kListingLimit) {
            // XXX: the count runs on the window thread and reads the whole listing's keys once more; the feed could count as it reads.
            m_count = std::max<long long>(countRows(m_run), m_added);
            const bool everyRow = userWantsEveryRow(m_host, m_count);
            if (s_fill != self)
                return false;
            if (!everyRow) {
                m_count = kListingLimit;
                m_grid.setRows(int(kListingLimit) + 1);
                m_added = kListingLimit;
                Listing().ShowsFirstRowsOnly = true;
                m_feed.reset();
            } else {
                m_grid.reserveRows(int(std::min<long long>(m_count, INT_MAX - 1)) + 1);
                m_feed->readOn();
            }
        }
        m_decided = true;
        showRecordCount(m_host, m_count);
        return true;
    }

    void addRows(const ListingValueBlock& block)
    {
        ListingValues values;
        ListingReader::Kinds kinds;
        double sourceNumber = 0;
        double destNumber = 0;
        for (std::size_t i = 0; i < block.rows(); ++i) {
            block.entry(i, values, kinds, sourceNumber, destNumber);
            const std::string_view text = m_builder.build(values);
            const ColourGroup group
                = RowColourGroup(values[std::size_t(ListingValue::Type)], values[std::size_t(ListingValue::Colour)]);
            Held().keys.add(values, kinds, sourceNumber, destNumber);
            m_grid.addClassedItemUtf8(text.data(), int(text.size()), std::uint8_t(group), col::Type);
        }
        m_added += static_cast<long long>(block.rows());
    }

    void complete()
    {
        m_feed.reset();
        Held().complete = !Listing().ShowsFirstRowsOnly;
        if (m_added != m_count)
            showRecordCount(m_host, m_added);
        Progress(m_added, std::max(m_count, m_added));
        end();
        arrangeByListingsOwnOrder();
        if (MsgVisible())
            m_host.listingOwner()->activateWindow();
        CloseMsg();
        checkReadWhenIdle(m_host, m_run.label, Listing().CurrentQuery, App().CurrentLog, m_connection);
        if (m_run.onComplete)
            m_run.onComplete();
    }

    // The fill is over: the grid announces what it holds.
    void end()
    {
        m_feed.reset();
        m_unstored.reset();
        m_grid.gridModel()->setDeferred(false);
        if (s_fill.get() == this)
            s_fill.reset();
        if (s_refreshPending) {
            s_refreshPending = false;
            QTimer::singleShot(0, m_host.listingOwner(), [] { RefreshListingInPlace(); });
        }
    }

    ListingHost& m_host;
    FlexGrid& m_grid;
    ListingRun m_run;
    ListingRowBuilder m_builder;
    const void* m_connection;   // the connection the statement belongs to
    std::unique_ptr<ListingFeed> m_feed;   // reads the rows; gone once the fill ends
    // Rows taken from the feed that a step left for the next, with the
    // feed's state when they were taken.
    std::optional<ListingFeed::Taken> m_unstored;
    long long m_added = 0;
    long long m_count = 0;   // rows to show, once decided
    bool m_decided = false;
    bool m_shownOnce = false;   // a step has announced rows and let the window paint
    QElapsedTimer m_announced;   // since the rows were last announced
};

// The count that checks a fill's read, on a thread of its own with a
// connection of its own: it scans the whole table (about 70 ms a million
// entries), and the window answers meanwhile. Both counts come from one
// statement, so a write between the fill and the count cannot make them
// differ. One at a time; the last one is joined when the program ends.
struct ReadCheckRun {
    std::thread thread;
    std::atomic<bool> done{false};
    IndexedReadCheck check;
    std::optional<DbError> failure;
    ~ReadCheckRun()
    {
        if (thread.joinable())
            thread.join();
    }
};
std::unique_ptr<ReadCheckRun> s_readCheck;

// What the count found, once it has, for the listing it was made for.
void tellReadCheckWhenDone(ListingHost& host, const ReadCheckRun* mine, const QString& label, const QString& query,
                           const QString& table, const void* connection)
{
    QTimer::singleShot(kPollMs, host.listingOwner(), [&host, mine, label, query, table, connection] {
        if (s_readCheck.get() != mine)
            return;
        if (!s_readCheck->done.load(std::memory_order_acquire)) {
            tellReadCheckWhenDone(host, mine, label, query, table, connection);
            return;
        }
        const std::unique_ptr<ReadCheckRun> run = std::move(s_readCheck);
        run->thread.join();
        // A file closed or replaced since (a repair) says nothing of this one.
        if (Listing().CurrentQuery != query || App().CurrentLog != table || !Db().LogLoaded()
            || Db().connection().handle() != connection)
            return;
        if (run->failure)
            TellReadCheckFailure(label, *run->failure);
        else
            TellReadCheck(label, table, run->check);
    });
}

// An index can end a read early with no error (ListingReadWasWhole): once
// a fill has every row and the window has nothing else to do, the read is
// checked against the table's own count, and the address indexes the
// grid's names come through are walked in order. The first screen never waits for
// it; a listing replaced meanwhile is checked by its own fill.
void checkReadWhenIdle(ListingHost& host, const QString& label, const QString& query, const QString& table,
                       const void* connection, int delayMs)
{
    QTimer::singleShot(delayMs, host.listingOwner(), [&host, label, query, table, connection] {
        if (s_fill || Listing().CurrentQuery != query || App().CurrentLog != table || !Db().LogLoaded()
            || Db().connection().handle() != connection)
            return;
        // A count whose window went before it was told is over too.
        if (s_readCheck && s_readCheck->done.load(std::memory_order_acquire))
            s_readCheck.reset();
        if (IsBusy() || s_readCheck) {
            checkReadWhenIdle(host, label, query, table, connection, kBusyRetryMs);
            return;
        }
        const ListingCheckQuery check = ListingCheckQueryOf(query, table);
        auto run = std::make_unique<ReadCheckRun>();
        ReadCheckRun* r = run.get();
        r->thread = std::thread([r, check, path = Db().connection().path()] {
            try {
                SqliteDb db;
                db.open(path, false);
                r->check = CheckListingRead(db, check);
                // The grid's host names and tags come through the address
                // indexes, which a damaged key misleads without an error.
                RequireAddressCachesInOrder(db);
            } catch (const DbError& e) {
                r->failure = e;
            } catch (...) {
                // No memory, say: nothing is known either way.
            }
            r->done.store(true, std::memory_order_release);
        });
        s_readCheck = std::move(run);
        tellReadCheckWhenDone(host, r, label, query, table, connection);
    });
}

// A new listing takes the grid from a fill still under way.
void abandonFill()
{
    if (!s_fill)
        return;
    const std::shared_ptr<ListingFill> old = std::move(s_fill);
    old->abandon();
    CloseMsg();
}

void runListing(ListingHost& host, const ListingRun& run)
{
    // The callers have ended any fill already; the connection is lent to
    // one feed at a time.
    abandonFill();
    LogStep(QStringLiteral("Query:"), Listing().CurrentQuery);
    LogStep(run.label, QStringLiteral("Query database"));

    std::unique_ptr<ListingReader> reader = openFirstRow();
    if (!reader) {
        if (run.quiet)
            return;
        Modal::message(host.listingOwner(), QStringLiteral("No data to display in current Range"), MsgIcon::Information);
        host.setExportEnabled(false);
        return;
    }

    host.setExportEnabled(true);
    sayWherePlacesAre(run.columns);
    if (!run.quiet)
        ShowMsg(QStringLiteral("Preparing data.."));
    LogStep(run.label, QStringLiteral("Fill grid"));
    ListingRun withCompletion = run;
    withCompletion.onComplete = std::exchange(s_afterNextFill, {});
    s_fill = std::make_shared<ListingFill>(host, withCompletion, std::move(reader));
    const std::shared_ptr<ListingFill> fill = s_fill;
    fill->start();
}

// Puts the held rows in the order of `column` without asking the engine.
// False when they cannot be (not every row of the query is held, or some
// entry's stored values would not sort exactly as the engine sorts them).
// A column only the listing can sort is sorted over the rows it holds,
// whatever they are: asking the engine again would give the same rows.
bool sortHeldRows(int column, bool descending)
{
    const HeldRows& held = Held();
    if (!s_host || s_fill || !ListingHasEntries())
        return false;
    if (!sortedByListing(column) && (!held.complete || !held.keys.exact() || Listing().ShowsFirstRowsOnly))
        return false;
    FlexGrid& grid = s_host->listingGrid();
    const FlexGridStore& store = grid.gridModel()->store();
    for (std::size_t i = 0; i < store.size(); ++i) {
        if (store.id(i) < held.firstId || store.id(i) - held.firstId >= held.keys.size())
            return false;
    }
    // The sort reads the rows where the grid keeps them.
    class HeldInput final : public ListingSortInput {
    public:
        HeldInput(const FlexGridStore& store, const HeldRows& held) : m_store(store), m_held(held) {}
        std::size_t size() const override { return m_store.size(); }
        std::string_view text(std::size_t row) const override { return m_store.text(row); }
        const ListingSortKey* key(std::size_t row) const override { return &m_held.keys[m_store.id(row) - m_held.firstId]; }

    private:
        const FlexGridStore& m_store;
        const HeldRows& m_held;
    };
    // Millions of rows take seconds: the pointer says the window is at work.
    struct WaitPointer {
        explicit WaitPointer(bool on) : m_on(on && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        {
            if (m_on)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~WaitPointer()
        {
            if (m_on)
                QGuiApplication::restoreOverrideCursor();
        }
        WaitPointer(const WaitPointer&) = delete;
        WaitPointer& operator=(const WaitPointer&) = delete;
        bool m_on;
    } waitPointer(store.size() > kWaitPointerRows);
    std::optional<std::vector<std::uint32_t>> order;
    try {
        order = ListingSortOrder(HeldInput(store, held), column, descending);
    } catch (const std::bad_alloc&) {
        // No room for the sort's 20 bytes a row: the engine sorts instead
        // (a run that reports it when memory is short for it too).
        return false;
    }
    if (!order)
        return false;
    grid.arrangeRows(*order);
    // As after a listing run: no row chosen, the first row at the top.
    grid.selectionModel()->clear();
    grid.setTopRow(1);
    return true;
}

void arrangeByListingsOwnOrder()
{
    const ListingState& listing = Listing();
    if (sortedByListing(listing.SortColumn) && s_columns.shows(listing.SortColumn))
        sortHeldRows(listing.SortColumn, listing.SortDescending);
}

// The first fill with a Country or Network column and no location data to
// fill it says where the program looked, once.
void sayWherePlacesAre(const ListingColumns& columns)
{
    if (!columns.placesShown() || s_saidWherePlacesAre || Locations().available())
        return;
    s_saidWherePlacesAre = true;
    LogDiagnostic(QStringLiteral("GridFill"), Locations().problem());
    ShowStatusLine(Locations().problem());
}

} // namespace

QString RecordsFoundText(long long n)
{
    return QStringLiteral(" %1 records found ").arg(n);
}

QString ManyEntriesQuestion(long long n)
{
    return QStringLiteral("You are about to display more than 10,000 entries, this could") + kCrLf
        + QStringLiteral(" cause memory problems if your system resources are low.") + kCrLf + kCrLf
        + QStringLiteral("Click YES to attempt to display all %1 entries").arg(n) + kCrLf
        + QStringLiteral("or NO to display the first 10,000 only");
}

QString ResourcesLimitedText(long long n, bool report)
{
    QString text = QStringLiteral("You have too many entries to currently display all of them,") + kCrLf
        + QStringLiteral("%1 entries were found.").arg(n) + kCrLf + QStringLiteral("To avoid this error you may wish to consider using")
        + kCrLf;
    if (report)
        text += QStringLiteral("a more appropriate filter and/or purge any old or") + kCrLf + QStringLiteral("unwanted entries.");
    else
        text += QStringLiteral("an appropriate filter such as a date range, and/or") + kCrLf
            + QStringLiteral("you should purge any old or unwanted entries.");
    return text;
}

void AttachListingHost(ListingHost* host)
{
    if (s_fill && host != s_host)
        abandonFill();
    s_host = host;
    if (host)
        host->listingGrid().setRowClassColours(&TheListingPalette());
}

ListingHost* CurrentListingHost() { return s_host; }

ListingState& Listing()
{
    static ListingState state;
    return state;
}

void ResetListingState() { Listing() = ListingState(); }

namespace {

// A column's first width: the designed one, or what its title and a typical
// value need in the grid's font when that is more (an address, this
// system's date form, a zone text), so a first run shows them whole.
int fittedColumnWidth(const FlexGrid& grid, int column)
{
    const QFontMetrics metrics(grid.font());
    QString typical;
    switch (column) {
    case col::Type: typical = QStringLiteral("ALLOWOUT"); break;
    case col::Date: typical = QLocale().toString(QDate(2006, 12, 28), QLocale::ShortFormat); break;
    case col::Time: typical = QLocale().toString(QTime(23, 59, 59), ListingTimeFormat(QLocale())) + QStringLiteral(" -05:00 GMT"); break;
    // A link-local IPv6 address, as kernel firewalls log them often: the
    // longest form most entries take (a privacy address is cut and shown
    // whole in its tool tip).
    case col::Source:
    case col::Destination: typical = QStringLiteral("fe80::213:46ff:fe3a:4136"); break;
    case col::SourcePort:
    case col::DestPort: typical = QStringLiteral("65535"); break;
    case col::Transport: typical = QStringLiteral("TCP SYN"); break;
    case col::Severity: typical = QStringLiteral("Harmless"); break;
    case col::Country: typical = QStringLiteral("DE"); break;
    case col::Network: typical = QStringLiteral("AS15169 GOOGLE"); break;
    default: break;
    }
    // Room for the sort arrow beside the title, and the cell's padding.
    const int arrow = metrics.height();
    const int pixels = std::max(metrics.horizontalAdvance(GridTitle(column)) + arrow, metrics.horizontalAdvance(typical)) + 12;
    return std::max(DefaultListingColumnWidth(column), grid.twipsForColumnPixels(pixels));
}

} // namespace

int ListingColumnsWidthPixels()
{
    if (!s_host)
        return 0;
    const FlexGrid& grid = s_host->listingGrid();
    int total = 0;
    for (int c = col::Type; c < grid.cols(); ++c)
        if (!grid.isColumnHidden(c))
            total += grid.columnWidth(c);
    return total;
}

void SetUpGrid()
{
    if (!s_host)
        return;
    FlexGrid& grid = s_host->listingGrid();
    s_columns = ListingColumnsSetting();
    s_saidWherePlacesAre = false;
    const int cols = s_columns.count();
    grid.setCols(cols);
    // The titles and alignment come first: a bad width setting below must
    // not leave the grid without them.
    writeTitles(grid);
    for (int c = 2; c < cols; ++c)
        grid.setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    // The hidden columns and Type keep their borders: dragging them would
    // uncover the ID and group columns (or an optional column switched off).
    for (int c = 0; c < cols; ++c)
        grid.setColResizable(c, c >= 3 && (c <= col::Transport || s_columns.shows(c)));

    const QString saved = ReadSetting(keys::ColWidths);
    QString badItem;
    int badColumn = 0;
    for (int c = 2; c < cols; ++c) {
        int width = saved.isEmpty() ? fittedColumnWidth(grid, c) : DefaultListingColumnWidth(c);
        if (!saved.isEmpty()) {
            const QString item = GetField(saved, c - 1, QStringLiteral(","));
            const auto number = ParseWholeNumber(item);
            if (c >= col::Severity) {
                // The optional columns are newer than many saved lists, and
                // one saved while switched off was saved as 0.
                width = number && *number > 0 ? int(std::min<qint64>(*number, 1000000)) : DefaultListingColumnWidth(c);
            } else if (number) {
                width = int(std::min<qint64>(*number, 1000000));
            } else if (badItem.isNull()) {
                badItem = item;
                badColumn = c;
            }
        }
        // An optional column switched off before a shown one stays, hidden.
        grid.setColWidth(c, s_columns.shows(c) ? width : 0);
    }
    grid.setColWidth(0, 0);
    grid.setColWidth(1, 0);
    showSortArrow(grid);
    if (!badItem.isNull()) {
        // The other columns got their saved or default widths; the report
        // names the column whose saved width was unreadable.
        ReportError(QStringLiteral("GridInit"), QStringLiteral("Type mismatch: column width \"%1\" of column %2 is not a whole number")
                                                    .arg(badItem)
                                                    .arg(badColumn)
                        + kCrLf + QStringLiteral("Line: 3"));
    }
}

void ClearGrid()
{
    if (!s_host)
        return;
    Held() = HeldRows();
    FlexGrid& grid = s_host->listingGrid();
    grid.clearRows();
    grid.setRows(2);
    // Titles cleared after a listing that ran out of memory come back here.
    if (grid.cols() > 2 && grid.textMatrix(0, 2).isEmpty())
        writeTitles(grid);
    Listing().RecordCount = 0;
    Listing().ShowsFirstRowsOnly = false;
    s_host->showRecordCountText(QString());
}

void FillLog(bool quiet)
{
    ListingHost* host = s_host;
    if (!host)
        return;
    {
        abandonFill();
        AppState& app = App();
        ListingState& listing = Listing();
        const QString label = QStringLiteral("GridFill");
        LogStep(label, QStringLiteral("GridFill started"));
        ListingRun run;
        run.label = label;
        run.quiet = quiet;
        run.columns = s_columns;
        listing.ReportActive = false;
        app.ListingRecordset.reset();
        const DateRangeSelection dates = host->dateRangeSelection();
        ClearGrid();

        LogStep(label, QStringLiteral("Set up filters"));
        const QString condition = DateRangeCondition(dates.range, QDate::currentDate(), dates.from, dates.to, dates.days);
        LogStep(label, QStringLiteral("Set up sort option"));
        const QString sort = SortClause(app.CurrentLog, listing.SortColumn, listing.SortDescending);
        LogStep(label, QStringLiteral("Build SQL query"));
        listing.CurrentQuery = ListingQuery(app.CurrentLog, condition, sort);
        showSortArrow(host->listingGrid());
        run.countSql = CountQuery(app.CurrentLog, condition);
        run.logCountSql = LogCountQuery(app.CurrentLog, condition);
        runListing(*host, run);
    }
}

void CreateReport(bool quiet)
{
    ListingHost* host = s_host;
    ReportPanel* panel = host ? host->reportPanel() : nullptr;
    if (!panel)
        return;
    {
        AppState& app = App();
        ListingState& listing = Listing();
        const QString label = QStringLiteral("ReportFill");
        // A criterion that cannot become SQL stops the report before
        // anything changes: the listing and the query on display (which the
        // purge may act on) stay as they were.
        const ReportCriteria criteria = panel->criteria();
        ReportCondition condition = BuildReportCondition(criteria, app.CurrentLog);
        std::optional<CountryChoice> countries;
        if (condition.error.isEmpty() && HasCountryCriterion(criteria)) {
            countries = ReadCountryChoice(criteria.countryText);
            condition.error = countries->error;
        }
        if (!condition.error.isEmpty()) {
            ReportError(label, condition.error);
            return;
        }
        abandonFill();
        // Filled once the fill on display has stopped: it may be reading
        // the table of the report before.
        s_reportCountries.reset();
        if (countries) {
            try {
                FillReportCountries(Db().connection(), app.CurrentLog, *countries);
            } catch (const DbError& e) {
                ReportError(label, e.description());
                return;
            }
            s_reportCountries = countries;
        }
        ListingRun run;
        run.label = label;
        run.report = true;
        run.quiet = quiet;
        run.columns = s_columns;
        ClearGrid();
        listing.ReportActive = true;
        app.ListingRecordset.reset();
        LogStep(label, QStringLiteral("Set up filters"));
        LogStep(label, QStringLiteral("Set up sort option"));
        const QString sort = SortClause(app.CurrentLog, listing.SortColumn, listing.SortDescending);
        LogStep(label, QStringLiteral("Build SQL query"));
        listing.CurrentQuery = ListingQuery(app.CurrentLog, condition.condition, sort);
        showSortArrow(host->listingGrid());
        {
            const int g = criteria.group;
            ShowStatusLine(ReportCriteriaText(criteria, g >= 0 && g < int(app.GroupNames.size()) ? app.GroupNames[std::size_t(g)] : QString()));
        }
        run.countSql = CountQuery(app.CurrentLog, condition.condition);
        runListing(*host, run);
    }
}

void RefreshListing(bool quiet)
{
    if (Listing().ReportActive)
        CreateReport(quiet);
    else
        FillLog(quiet);
}

namespace {

// Where the user is in the grid, by entry: the current row, the other end
// of the selection and the first row shown.
struct GridPlace {
    QString current;
    QString other;
    QString top;
};

GridPlace placeOf(const FlexGrid& grid)
{
    const auto idAt = [&grid](int row) { return row >= 1 && row < grid.rows() ? grid.textMatrix(row, col::ID) : QString(); };
    return {idAt(grid.row()), idAt(grid.rowSel()), idAt(grid.topRow())};
}

void restorePlace(FlexGrid& grid, const GridPlace& place)
{
    int current = -1, other = -1, top = -1;
    for (int r = 1; r < grid.rows() && (current < 0 || other < 0 || top < 0); ++r) {
        const QString id = grid.textMatrix(r, col::ID);
        if (current < 0 && id == place.current)
            current = r;
        if (other < 0 && id == place.other)
            other = r;
        if (top < 0 && id == place.top)
            top = r;
    }
    if (current > 0) {
        grid.setRow(current);
        grid.setRowSel(other > 0 ? other : current);
    }
    if (top > 0)
        grid.setTopRow(top);
}

} // namespace

void RefreshListingInPlace()
{
    if (!s_host)
        return;
    if (ListingFilling()) {
        // The fill the user is watching goes on; the new entries come with
        // a listing once it has ended (ListingFill::end).
        s_refreshPending = true;
        return;
    }
    FlexGrid& grid = s_host->listingGrid();
    const GridPlace place = placeOf(grid);
    s_afterNextFill = [place] {
        if (s_host && !place.current.isEmpty())
            restorePlace(s_host->listingGrid(), place);
    };
    RefreshListing(true);
    // No fill was started (nothing to list): nothing to restore.
    s_afterNextFill = {};
}

void ColourLog()
{
    if (s_host)
        s_host->listingGrid().repaintRowClasses();
}

void SortListingBy(int column)
{
    ListingState& listing = Listing();
    listing.SortDescending = column == listing.SortColumn ? !listing.SortDescending : false;
    listing.SortColumn = column;
    if (s_host)
        showSortArrow(s_host->listingGrid());
    // Every row of the query is held: re-arranging them gives the engine's
    // order (the sort clause leaves no ties) at a fraction of a new run.
    // A listing of the first 10,000 rows only, or one still filling, runs
    // again: its rows are not every row of the new order.
    if (sortHeldRows(column, listing.SortDescending)) {
        QString& query = listing.CurrentQuery;
        const qsizetype clause = query.lastIndexOf(QLatin1String(" ORDER BY "));
        if (clause >= 0)
            query.truncate(clause);
        query += SortClause(App().CurrentLog, column, listing.SortDescending);
        App().ListingRecordset.reset();
        return;
    }
    RefreshListing(false);
}

bool ListingFilling() { return s_fill != nullptr; }

void SetListingFirstStepMs(int ms) { s_firstStepMs = ms < 0 ? kFirstStepMs : ms; }

void SetListingStoreMs(int ms) { s_storeMs = ms < 0 ? kStoreMs : ms; }

void FinishListingFill()
{
    // A listing asked for while the 10,000 question is open (a timed
    // import's refresh) replaces the fill being finished; the caller reads
    // the listing as a whole, so the new fill is finished too.
    while (s_fill) {
        const std::shared_ptr<ListingFill> fill = s_fill;
        fill->finishNow();
    }
}

int ListingRowCount()
{
    FinishListingFill();
    return s_host ? s_host->listingGrid().rows() - 1 : 0;
}

int ListingCurrentRow()
{
    return s_host ? s_host->listingGrid().row() : 0;
}

void SetListingCurrentRow(int row)
{
    if (!s_host)
        return;
    FlexGrid& grid = s_host->listingGrid();
    if (row < 1 || row >= grid.rows())
        return;
    grid.setRow(row);
    grid.setRowSel(row);
}

QString ListingCell(int row, int column)
{
    if (!s_host)
        return QString();
    const FlexGrid& grid = s_host->listingGrid();
    if (row < 0 || row >= grid.rows() || column < 0 || column >= grid.cols())
        return QString();
    return grid.textMatrix(row, column);
}

void SetListingCell(int row, int column, const QString& text)
{
    if (!s_host)
        return;
    FlexGrid& grid = s_host->listingGrid();
    if (row < 1 || row >= grid.rows() || column < 0 || column >= grid.cols())
        return;
    grid.setTextMatrix(row, column, text);
}

int ListingColumnCount()
{
    return s_host ? s_host->listingGrid().cols() : 0;
}

bool ListingColumnShown(int column)
{
    return s_host && column < s_host->listingGrid().cols() && s_columns.shows(column);
}

const ListingColumns& ListingShownColumns() { return s_columns; }

std::string_view ListingRowText(int row)
{
    FinishListingFill();
    if (!s_host)
        return {};
    const FlexGrid& grid = s_host->listingGrid();
    if (row < 1 || row >= grid.rows())
        return {};
    return grid.gridModel()->store().text(FlexGrid::storeRowOf(row).index);
}

bool ListingHasEntries()
{
    return ListingRowCount() >= 1 && !FlexGridStore::field(ListingRowText(1), col::ID).empty();
}

Recordset* OpenListingRecordset()
{
    // The 10,000 question decides which rows the listing holds.
    FinishListingFill();
    AppState& app = App();
    const QString& query = Listing().CurrentQuery;
    if (!app.ListingRecordset && !query.isEmpty()) {
        try {
            PrepareListingQuery();
        } catch (const DbError&) {
            // The query then fails in ExecuteQuery, which reports it.
        }
        app.ListingRecordset = Db().ExecuteQuery(query);
    }
    return app.ListingRecordset.get();
}

void PrepareListingQuery()
{
    if (Listing().ReportActive && s_reportCountries && Db().LogLoaded())
        FillReportCountries(Db().connection(), App().CurrentLog, *s_reportCountries);
}

} // namespace kestrel
