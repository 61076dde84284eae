// The listing routines of the main window: grid layout, the raw listing and
// the report, the fill and the colouring of the rows in view.
#include "browser/listing.h"

#include "browser/grid_cells.h"
#include "browser/listing_host.h"
#include "browser/listing_palette.h"
#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/text.h"
#include "database/data_access.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"

#include <QDate>

#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace kestrel {

namespace {

// Rows read before the count is known: one more than the limit tells
// whether the question must be asked.
constexpr long long kListingLimit = 10000;
// How often the fill reports progress and lets the screen breathe.
constexpr long long kProgressEvery = 8192;

ListingHost* s_host = nullptr;
// A listing run lets window events through now and then; a timed import
// arriving meanwhile must not empty the grid under the running fill. Its
// refresh is run once the current one has finished.
bool s_running = false;
bool s_rerunPending = false;
bool s_rerunQuiet = true;

void writeTitles(FlexGrid& grid)
{
    const int cols = std::min(grid.cols(), 13);
    for (int c = 0; c < cols; ++c)
        grid.setTextMatrix(0, c, GridTitle(c));
}

// What runs a listing (raw or report) once its SQL is built.
struct ListingRun {
    QString label;        // "GridFill" or "ReportFill"
    bool report = false;
    QString countSql;
    bool severity = false;
    bool quiet = false;
};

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
        auto reader = std::make_unique<ListingReader>(Db().connection(),
                                                      GridFieldsQuery(Listing().CurrentQuery, app.CurrentLog), app.CurrentLog);
        if (reader->next())
            return reader;
    } catch (const std::exception& e) {
        // The run goes on as an empty one.
        ReportError(QStringLiteral("ExecuteQuery"), e);
    }
    return nullptr;
}

// Above the limit the user decides: every row, or the first 10,000. The
// count comes from the count query, run only now that it is needed.
bool userWantsEveryRow(ListingHost& host, const ListingRun& run, long long& count, long long readSoFar)
{
    count = std::max(CountListingRows(Db().connection(), run.countSql), readSoFar);
    MessageRequest question;
    question.text = ManyEntriesQuestion(count);
    question.title = QStringLiteral("Information");
    question.icon = MsgIcon::Information;
    question.buttons = MsgButtons::YesNo;
    question.defaultButton = 1;
    return Modal::message(host.listingOwner(), question) == MsgResult::Yes;
}

// The rows of one listing run going into the grid. A row's colour group is
// decided here, once, as the row is added; painting maps it through the
// listing's palette.
class GridFill {
public:
    GridFill(FlexGrid& grid, ListingReader& reader, bool severity)
        : m_grid(grid)
        , m_reader(reader)
        , m_builder(severity, ReadSetting(keys::GMT), App().GroupNames)
    {
        // The empty row that ClearGrid leaves goes before the rows come.
        m_grid.setRows(1);
    }

    // Adds rows up to one beyond the limit, so the caller knows whether
    // there are more than it allows. False when the rows ran out.
    bool fillToLimit()
    {
        bool more = true;
        while (more && m_added <= kListingLimit) {
            addRow();
            more = m_reader.next();
        }
        return more;
    }

    // Keeps the first `limit` rows only.
    void cutTo(long long limit)
    {
        m_grid.setRows(int(limit) + 1);
        m_added = limit;
    }

    // Adds every remaining row, the progress dots moving towards `expected`.
    void fillRest(long long expected)
    {
        do {
            addRow();
            if (m_added % kProgressEvery == 0) {
                Progress(m_added, expected);
                YieldEvents(1);
            }
        } while (m_reader.next());
    }

    long long added() const { return m_added; }

private:
    void addRow()
    {
        const ListingValues& values = m_reader.values();
        const std::string_view text = m_builder.build(values);
        const ColourGroup group
            = RowColourGroup(values[std::size_t(ListingValue::Type)], values[std::size_t(ListingValue::Colour)]);
        m_grid.addClassedItemUtf8(text.data(), int(text.size()), std::uint8_t(group), col::Type);
        ++m_added;
    }

    FlexGrid& m_grid;
    ListingReader& m_reader;
    ListingRowBuilder m_builder;
    long long m_added = 0;
};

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

void runListing(ListingHost& host, const ListingRun& run)
{
    FlexGrid& grid = host.listingGrid();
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
    if (!run.quiet)
        ShowMsg(QStringLiteral("Preparing data.."));
    SetBusy(true);
    LogStep(run.label, QStringLiteral("Fill grid"));
    grid.setRedraw(false);

    long long count = 0;   // rows to show, once decided
    std::optional<GridFill> fill;
    try {
        fill.emplace(grid, *reader, run.severity);
        bool more = fill->fillToLimit();
        count = fill->added();
        if (fill->added() > kListingLimit && !userWantsEveryRow(host, run, count, fill->added())) {
            count = kListingLimit;
            fill->cutTo(kListingLimit);
            Listing().ShowsFirstRowsOnly = true;
            more = false;
        }
        showRecordCount(host, count);
        if (more)
            fill->fillRest(count);
        reader.reset();
        if (fill->added() != count)
            showRecordCount(host, fill->added());
        Progress(fill->added(), std::max(count, fill->added()));

        grid.setRedraw(true);
        SetBusy(false);
        if (MsgVisible())
            host.listingOwner()->activateWindow();
        CloseMsg();
    } catch (const std::bad_alloc&) {
        fill.reset();
        reader.reset();
        reportOutOfMemory(host, run, count);
    } catch (const std::exception& e) {
        const long long added = fill ? fill->added() : 0;
        fill.reset();
        reader.reset();
        reportFillFailure(grid, run, e, count, added);
    }
}

// Runs `body` unless a listing is already filling; then the newest request
// is remembered and run when that one ends.
template <typename Body>
void guarded(bool quiet, Body body)
{
    if (s_running) {
        s_rerunPending = true;
        s_rerunQuiet = s_rerunQuiet && quiet;
        return;
    }
    s_running = true;
    body();
    s_running = false;
    if (s_rerunPending) {
        const bool rerunQuiet = s_rerunQuiet;
        s_rerunPending = false;
        s_rerunQuiet = true;
        RefreshListing(rerunQuiet);
    }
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

int DefaultListingColumnWidth(int column)
{
    static const int defaultWidths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825, 1000};
    return column >= 0 && column < int(std::size(defaultWidths)) ? defaultWidths[column] : 0;
}

void SetUpGrid()
{
    if (!s_host)
        return;
    FlexGrid& grid = s_host->listingGrid();
    const bool severity = SeverityColumnOn();
    const int cols = severity ? 13 : 12;
    grid.setCols(cols);
    // The titles and alignment come first: a bad width setting below must
    // not leave the grid without them.
    writeTitles(grid);
    for (int c = 2; c < cols; ++c)
        grid.setColAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    // The hidden columns and Type keep their borders: dragging them would
    // uncover the ID and group columns.
    for (int c = 0; c < cols; ++c)
        grid.setColResizable(c, c >= 3);

    const QString saved = ReadSetting(keys::ColWidths);
    QString badItem;
    int badColumn = 0;
    for (int c = 2; c < cols; ++c) {
        int width = DefaultListingColumnWidth(c);
        if (!saved.isEmpty()) {
            const QString item = GetField(saved, c - 1, QStringLiteral(","));
            const auto number = ParseWholeNumber(item);
            if (c == 12) {
                // The Severity column is newer than many saved lists.
                width = number && *number > 0 ? int(std::min<qint64>(*number, 1000000)) : DefaultListingColumnWidth(c);
            } else if (number) {
                width = int(std::min<qint64>(*number, 1000000));
            } else if (badItem.isNull()) {
                badItem = item;
                badColumn = c;
            }
        }
        grid.setColWidth(c, width);
    }
    grid.setColWidth(0, 0);
    grid.setColWidth(1, 0);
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
    guarded(quiet, [&] {
        AppState& app = App();
        ListingState& listing = Listing();
        const QString label = QStringLiteral("GridFill");
        LogStep(label, QStringLiteral("GridFill started"));
        ListingRun run;
        run.label = label;
        run.quiet = quiet;
        run.severity = SeverityColumnOn();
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
        run.countSql = CountQuery(app.CurrentLog, condition);
        runListing(*host, run);
    });
}

void CreateReport(bool quiet)
{
    ListingHost* host = s_host;
    ReportPanel* panel = host ? host->reportPanel() : nullptr;
    if (!panel)
        return;
    guarded(quiet, [&] {
        AppState& app = App();
        ListingState& listing = Listing();
        const QString label = QStringLiteral("ReportFill");
        // A criterion that cannot become SQL stops the report before
        // anything changes: the listing and the query on display (which the
        // purge may act on) stay as they were.
        const ReportCondition condition = BuildReportCondition(panel->criteria(), app.CurrentLog);
        if (!condition.error.isEmpty()) {
            ReportError(label, condition.error);
            return;
        }
        ListingRun run;
        run.label = label;
        run.report = true;
        run.quiet = quiet;
        run.severity = SeverityColumnOn();
        ClearGrid();
        listing.ReportActive = true;
        app.ListingRecordset.reset();
        LogStep(label, QStringLiteral("Set up filters"));
        LogStep(label, QStringLiteral("Set up sort option"));
        const QString sort = SortClause(app.CurrentLog, listing.SortColumn, listing.SortDescending);
        LogStep(label, QStringLiteral("Build SQL query"));
        listing.CurrentQuery = ListingQuery(app.CurrentLog, condition.condition, sort);
        run.countSql = CountQuery(app.CurrentLog, condition.condition);
        runListing(*host, run);
    });
}

void RefreshListing(bool quiet)
{
    if (Listing().ReportActive)
        CreateReport(quiet);
    else
        FillLog(quiet);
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
    RefreshListing(false);
}

int ListingRowCount()
{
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

std::string_view ListingRowText(int row)
{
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
    AppState& app = App();
    const QString& query = Listing().CurrentQuery;
    if (!app.ListingRecordset && !query.isEmpty())
        app.ListingRecordset = Db().ExecuteQuery(query);
    return app.ListingRecordset.get();
}

} // namespace kestrel
