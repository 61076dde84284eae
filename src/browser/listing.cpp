// The listing routines of the main window: grid layout, the raw listing and
// the report, the fill and the colouring of the rows in view.
#include "browser/listing.h"

#include "browser/grid_cells.h"
#include "browser/listing_query.h"
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/report_panel.h"
#include "database/data_access.h"
#include "platform/date_picker.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "shell/main_window.h"
#include "core/progress.h"
#include "core/settings.h"

#include <QDate>
#include <QLabel>
#include <QMenu>

#include <cmath>
#include <memory>
#include <new>

namespace kestrel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const char* const kTitles[] = {"", "", "Type", "Date", "Time", "Source", "Host Name", "Port",
                               "Destination", "Host Name", "Port", "Transport", "Severity"};

// Rows read before the count is known: one more than the limit tells
// whether the question must be asked.
constexpr long long kListingLimit = 10000;
// How often the fill reports progress and lets the screen breathe.
constexpr long long kProgressEvery = 8192;

int s_colouredThrough = 0;
// A listing run lets window events through now and then; a timed import
// arriving meanwhile must not empty the grid under the running fill. Its
// refresh is run once the current one has finished.
bool s_running = false;
bool s_rerunPending = false;
bool s_rerunQuiet = true;

Main* mainWindow() { return qobject_cast<Main*>(App().MainWindow); }

bool severityColumnOn()
{
    return Val(ReadSetting(keys::Severity, QString::fromLatin1(defaults::Severity))) == 1;
}

void writeTitles(FlexGrid& grid)
{
    const int cols = std::min(grid.cols(), 13);
    for (int c = 0; c < cols; ++c)
        grid.setTextMatrix(0, c, QString::fromLatin1(kTitles[c]));
}

// The text colour of a colour group; a group beyond the table is drawn as
// Unknown.
QColor groupColour(int group)
{
    const auto& colours = App().GroupColours;
    if (group < 0 || group >= int(colours.size()))
        group = 0;
    return WinColour(colours[std::size_t(group)]);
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

void runListing(Main& m, const ListingRun& run)
{
    AppState& app = App();
    FlexGrid& grid = *m.flxLog;
    LogStep(QStringLiteral("Query:"), app.CurrentQuery);
    LogStep(run.label, QStringLiteral("Query database"));

    std::unique_ptr<ListingReader> reader;
    bool hasRows = false;
    if (Db().LogLoaded()) {
        try {
            // The grid's fields only: the same rows as CurrentQuery, but the
            // engine's sort does not carry every port's notes along.
            reader = std::make_unique<ListingReader>(Db().connection(), GridFieldsQuery(app.CurrentQuery, app.CurrentLog),
                                                     app.CurrentLog);
            hasRows = reader->next();
        } catch (const std::exception& e) {
            // The query layer's own report; the run goes on as an empty one.
            ReportError(QStringLiteral("ExecuteQuery"), e);
            reader.reset();
            hasRows = false;
        }
    }

    if (!hasRows) {
        if (run.quiet)
            return;
        Modal::message(&m, QStringLiteral("No data to display in current Range"), MsgIcon::Information);
        m.mnuExport->setEnabled(false);
        return;
    }

    m.mnuExport->setEnabled(true);
    if (!run.quiet)
        ShowMsg(QStringLiteral("Preparing data.."));
    SetBusy(true);
    LogStep(run.label, QStringLiteral("Fill grid"));
    grid.setRedraw(false);

    long long count = 0;     // rows to show, once decided
    long long current = 0;   // rows added so far
    try {
        ListingRowBuilder builder(run.severity, ReadSetting(keys::GMT), app.GroupNames);
        // The empty row that ClearGrid leaves goes before the rows come.
        grid.setRows(1);
        const auto addRow = [&] {
            const std::string_view text = builder.build(reader->values());
            grid.addItemUtf8(text.data(), int(text.size()));
            ++current;
        };

        bool more = true;
        while (more && current <= kListingLimit) {
            addRow();
            more = reader->next();
        }
        count = current;
        if (current > kListingLimit) {
            count = std::max(CountListingRows(Db().connection(), run.countSql), current);
            MessageRequest question;
            question.text = ManyEntriesQuestion(count);
            question.title = QStringLiteral("Information");
            question.icon = MsgIcon::Information;
            question.buttons = MsgButtons::YesNo;
            question.defaultButton = 1;
            if (Modal::message(&m, question) != MsgResult::Yes) {
                count = kListingLimit;
                grid.setRows(int(kListingLimit) + 1);
                current = kListingLimit;
                more = false;
            }
        }
        m.lblStatus[1]->setText(RecordsFoundText(count));

        while (more) {
            addRow();
            if (current % kProgressEvery == 0) {
                Progress(current, count);
                YieldEvents(1);
            }
            more = reader->next();
        }
        reader.reset();
        if (current != count)
            m.lblStatus[1]->setText(RecordsFoundText(current));
        Progress(current, std::max(count, current));

        ColourLog(true, 0);
        grid.setRedraw(true);
        SetBusy(false);
        if (MsgVisible())
            m.activateWindow();
        CloseMsg();
    } catch (const std::bad_alloc&) {
        reader.reset();
        CloseMsg();
        SetBusy(false);
        Modal::message(&m, ResourcesLimitedText(count, run.report), MsgIcon::Exclamation, MsgButtons::Ok,
                       QStringLiteral("Resources limited"));
        clearAfterOutOfMemory(grid);
    } catch (const std::exception& e) {
        reader.reset();
        grid.setRedraw(true);
        ReportOptions options;
        options.closeProgress = true;
        options.clearBusy = true;
        const auto* db = dynamic_cast<const DbError*>(&e);
        const QString description = db ? QStringLiteral("%1 %2").arg(db->number()).arg(db->description()) : DescribeException(e);
        ReportError(run.label, description, options);
        LogDiagnostic(QStringLiteral("Records:"), QString::number(count));
        LogDiagnostic(QStringLiteral("Current Record:"), QString::number(current + 1));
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

void SetUpGrid()
{
    Main* m = mainWindow();
    if (!m)
        return;
    static const int defaultWidths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825, 1000};
    FlexGrid& grid = *m->flxLog;
    const bool severity = severityColumnOn();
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
        int width = defaultWidths[c];
        if (!saved.isEmpty()) {
            const QString item = GetField(saved, c - 1, QStringLiteral(","));
            const auto number = ParseWholeNumber(item);
            if (c == 12) {
                // The Severity column is newer than many saved lists.
                width = number && *number > 0 ? int(std::min<qint64>(*number, 1000000)) : defaultWidths[c];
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
    Main* m = mainWindow();
    if (!m)
        return;
    FlexGrid& grid = *m->flxLog;
    grid.clearRows();
    grid.setRows(2);
    // Titles cleared after a listing that ran out of memory come back here.
    if (grid.cols() > 2 && grid.textMatrix(0, 2).isEmpty())
        writeTitles(grid);
    m->lblStatus[1]->clear();
    s_colouredThrough = 0;
}

void FillLog(bool quiet)
{
    Main* m = mainWindow();
    if (!m)
        return;
    guarded(quiet, [&] {
        AppState& app = App();
        const QString label = QStringLiteral("GridFill");
        LogStep(label, QStringLiteral("GridFill started"));
        ListingRun run;
        run.label = label;
        run.quiet = quiet;
        run.severity = severityColumnOn();
        app.ReportActive = false;
        app.ListingRecordset.reset();
        const auto range = static_cast<DateRange>(m->DateRangeChoice());
        ClearGrid();

        LogStep(label, QStringLiteral("Set up filters"));
        const QString condition
            = DateRangeCondition(range, QDate::currentDate(), m->dtFrom->date(), m->dtTo->date(), int(Val(m->lblDays->text())));
        LogStep(label, QStringLiteral("Set up sort option"));
        const QString sort = SortClause(app.CurrentLog, app.SortColumn, app.SortDescending);
        LogStep(label, QStringLiteral("Build SQL query"));
        app.CurrentQuery = ListingQuery(app.CurrentLog, condition, sort);
        run.countSql = CountQuery(app.CurrentLog, condition);
        runListing(*m, run);
    });
}

void CreateReport(bool quiet)
{
    Main* m = mainWindow();
    ReportPanel* panel = FindReportPanel();
    if (!m || !panel)
        return;
    guarded(quiet, [&] {
        AppState& app = App();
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
        run.severity = severityColumnOn();
        ClearGrid();
        app.ReportActive = true;
        app.ListingRecordset.reset();
        LogStep(label, QStringLiteral("Set up filters"));
        LogStep(label, QStringLiteral("Set up sort option"));
        const QString sort = SortClause(app.CurrentLog, app.SortColumn, app.SortDescending);
        LogStep(label, QStringLiteral("Build SQL query"));
        app.CurrentQuery = ListingQuery(app.CurrentLog, condition.condition, sort);
        run.countSql = CountQuery(app.CurrentLog, condition.condition);
        runListing(*m, run);
    });
}

void RefreshListing(bool quiet)
{
    if (App().ReportActive)
        CreateReport(quiet);
    else
        FillLog(quiet);
}

void ColourLog(bool restart, int backTrack)
{
    Main* m = mainWindow();
    if (!m || !App().ColouringOn)
        return;
    if (backTrack > 0)
        s_colouredThrough -= backTrack;
    if (s_colouredThrough < 1 || restart)
        s_colouredThrough = 1;

    FlexGrid& grid = *m->flxLog;
    const int rowHeight = grid.rowHeightTwips();
    if (rowHeight <= 0)
        return;
    // Halves round to even, as the grid's own arithmetic did.
    int last = int(std::nearbyint(double(grid.heightTwips()) / rowHeight + grid.topRow()));
    last = std::min(last, grid.rows() - 1);
    if (last <= s_colouredThrough && last != 1)
        return;

    const bool redraw = grid.redraw();
    grid.setRedraw(false);
    const int lastCol = grid.cols() - 1;
    for (int r = s_colouredThrough; r <= last; ++r) {
        const int g = RowColourGroup(CellView(grid, r, col::Type), CellView(grid, r, col::Group));
        grid.setCellForeColor(r, col::Type, r, lastCol, groupColour(g));
    }
    s_colouredThrough = std::max(last, 1);
    grid.setRedraw(redraw);
}

int ColouredThrough()
{
    return s_colouredThrough;
}

Recordset* OpenListingRecordset()
{
    AppState& app = App();
    if (!app.ListingRecordset && !app.CurrentQuery.isEmpty())
        app.ListingRecordset = Db().ExecuteQuery(app.CurrentQuery);
    return app.ListingRecordset.get();
}

} // namespace kestrel
