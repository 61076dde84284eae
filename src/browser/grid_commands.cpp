// The listing grid's mouse, keyboard and popup menu commands.
#include "browser/grid_commands.h"

#include "browser/grid_cells.h"
#include "browser/listing.h"
#include "browser/listing_query.h"
#include "browser/listing_rows.h"
#include "browser/report_panel.h"
#include "database/data_access.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/twips.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "shell/main_window.h"
#include "core/settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>

namespace kestrel {

namespace {

const int kDefaultWidths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};
constexpr int kSeverityDefaultWidth = 1000;

bool gridIsEmpty(FlexGrid& grid)
{
    return grid.rows() <= 1 || (grid.rows() == 2 && grid.textMatrix(1, col::ID).isEmpty());
}

void headerClicked(int column)
{
    AppState& app = App();
    app.SortDescending = column == app.SortColumn ? !app.SortDescending : false;
    app.SortColumn = column;
    RefreshListing(false);
}

// The service name of a port from the Ports table, remembered for the cell
// last asked about so moving within one cell costs nothing.
QString portType(const QString& cellText)
{
    static QString lastText;
    static QString lastType;
    if (cellText == lastText)
        return lastType;
    lastText = cellText;
    lastType.clear();
    Recordset* ports = App().PortsRecordset.get();
    const auto port = ParseWholeNumber(cellText);
    if (!ports || !port)
        return lastType;
    try {
        ports->findFirst(QStringLiteral("Port = ") + QString::number(*port));
        if (!ports->noMatch())
            lastType = ports->field(QStringLiteral("Type")).toString();
    } catch (const std::exception&) {
        // A tool tip is not worth a message.
    }
    return lastType;
}

QString deleteTableName()
{
    QString name = App().CurrentLog;
    name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

GridCommandHooks& GridHooks()
{
    static GridCommandHooks hooks;
    return hooks;
}

bool IsLocalProgramType(const QString& type)
{
    return type == QLatin1String("ACCESS") || type == QLatin1String("LOCK") || type == QLatin1String("PE");
}

void TakeSelection(Main& m)
{
    const int a = m.flxLog->row();
    const int b = m.flxLog->rowSel();
    App().SelectionFirst = std::min(a, b);
    App().SelectionLast = std::max(a, b);
}

bool SelectionHasOneSource(Main& m)
{
    const AppState& app = App();
    const FlexGrid& grid = *m.flxLog;
    if (app.SelectionFirst < 1 || app.SelectionLast >= grid.rows())
        return false;
    const std::string_view first = CellView(grid, app.SelectionFirst, col::Source);
    for (int r = app.SelectionFirst + 1; r <= app.SelectionLast; ++r)
        if (CellView(grid, r, col::Source) != first)
            return false;
    return true;
}

void GridOpenDetails(Main& m, int row)
{
    if (row < 1 || row >= m.flxLog->rows() || m.flxLog->textMatrix(row, col::ID).isEmpty())
        return;
    if (GridHooks().showDetails)
        GridHooks().showDetails();
}

void GridPopupMenu(Main& m, int row, const QPoint& globalPos)
{
    FlexGrid& grid = *m.flxLog;
    if (gridIsEmpty(grid) || row < 1 || row >= grid.rows())
        return;
    const int low = std::min(grid.row(), grid.rowSel());
    const int high = std::max(grid.row(), grid.rowSel());
    if (row < low || row > high) {
        grid.setRow(row);
        grid.setRowSel(row);
        grid.setFocus();
    }
    TakeSelection(m);
    const AppState& app = App();
    const bool single = app.SelectionFirst == app.SelectionLast;
    m.mnuDetails->setEnabled(single);
    m.mnuCreateReport->setEnabled(single);
    m.mnuTagSource->setEnabled(single);
    if (single) {
        m.mnuSourceIP->setEnabled(true);
        m.mnuSourcePort->setEnabled(true);
    }
    m.mnuEmailReport->setEnabled(SelectionHasOneSource(m));
    if (IsLocalProgramType(grid.textMatrix(grid.row(), col::Type))) {
        for (QAction* a : {m.mnuSourceIP, m.mnuSourcePort, m.mnuTagSource, m.mnuEmailReport})
            a->setEnabled(false);
    }
    m.mnuPopup->popup(globalPos);
}

void GridSelectAll(Main& m)
{
    m.flxLog->setRow(1);
    m.flxLog->setRowSel(m.flxLog->rows() - 1);
}

void GridCopy(Main& m)
{
    FlexGrid& grid = *m.flxLog;
    SetBusy(true);
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        TakeSelection(m);
        const AppState& app = App();
        const int lastCol = grid.cols() - 1;
        std::string text;
        for (int r = std::max(app.SelectionFirst, 1); r <= app.SelectionLast && r < grid.rows(); ++r) {
            for (int c = col::Type; c <= lastCol; ++c) {
                if (c > col::Type)
                    text += '\t';
                text += CellView(grid, r, c);
            }
            text += "\r\n";
        }
        clipboard->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        SetBusy(false);
    } catch (const std::exception& e) {
        ReportOptions options;
        options.closeProgress = true;
        options.clearBusy = true;
        ReportError(QStringLiteral("CopyClip"), e, options);
    }
}

void GridDelete(Main& m)
{
    FlexGrid& grid = *m.flxLog;
    TakeSelection(m);
    AppState& app = App();
    const int first = app.SelectionFirst;
    const int last = app.SelectionLast;
    if (first < 1)
        return;
    MessageRequest question;
    question.text = first == last ? QStringLiteral("Are you sure you wish to delete the highlighted entry from the database?")
                                  : QStringLiteral("Are you sure you wish to delete the highlighted entries from the database?");
    question.title = QStringLiteral("Delete Entry?");
    question.icon = MsgIcon::Question;
    question.buttons = MsgButtons::YesNoCancel;
    question.defaultButton = 2;
    if (Modal::message(&m, question) != MsgResult::Yes)
        return;

    long long remaining = static_cast<long long>(Val(m.lblStatus[1]->text()));
    const int count = last - first + 1;
    // Every entry goes in one transaction with one prepared statement: a
    // selection of a hundred thousand rows is deleted in seconds rather
    // than committed row by row. The IDs are read before anything changes.
    std::vector<qint64> ids;
    ids.reserve(std::size_t(count));
    for (int r = first; r <= last; ++r) {
        const auto id = ParseWholeNumber(grid.textMatrix(r, col::ID));
        ids.push_back(id ? *id : -1);
    }
    if (Db().LogLoaded()) {
        try {
            SqliteDb& db = Db().connection();
            Transaction transaction(db);
            Statement del = db.prepare(QStringLiteral("DELETE FROM ") + deleteTableName() + QStringLiteral(" WHERE ID = ?"));
            for (const qint64 id : ids) {
                if (id < 0)
                    continue;   // the empty row of an empty listing is no entry
                try {
                    del.bind(1, id);
                    del.run();
                } catch (const DbError& e) {
                    // Reported as the statement layer reports; the row
                    // leaves the grid all the same.
                    del.reset();
                    ReportError(QStringLiteral("ExecuteCommand"), e);
                }
            }
            transaction.commit();
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("ExecuteCommand"), e);
        }
    }
    remaining -= count;

    grid.setRedraw(false);
    if (count >= grid.rows() - 1) {
        // The last rows leave one blank row behind, as an empty listing has.
        grid.clearRows();
        grid.setRows(2);
    } else {
        grid.removeItems(first, count);
    }
    const int current = std::min(first, grid.rows() - 1);
    grid.setRow(current);
    grid.setRowSel(current);
    grid.setRedraw(true);
    YieldEvents(1);
    ColourLog(false, last - first);
    m.lblStatus[1]->setText(RecordsFoundText(std::max(remaining, 0LL)));
}

void GridResetColumnWidths(Main& m)
{
    for (int c = col::Type; c <= col::Transport; ++c)
        m.flxLog->setColWidth(c, kDefaultWidths[c]);
    if (m.flxLog->cols() == 13)
        m.flxLog->setColWidth(col::Severity, kSeverityDefaultWidth);
}

void GridEmailReportKey(Main& m)
{
    TakeSelection(m);
    if (!SelectionHasOneSource(m) || IsLocalProgramType(m.flxLog->textMatrix(m.flxLog->row(), col::Type)))
        return;
    if (GridHooks().prepareEmailReport)
        GridHooks().prepareEmailReport();
}

QString GridToolTip(Main& m, int row, int column)
{
    FlexGrid& grid = *m.flxLog;
    if (row == 0)
        return QStringLiteral("Click header to sort on that field, click again to descend order");
    if (row < 1 || row >= grid.rows() || column < 0 || column >= grid.cols())
        return QString();
    const QString text = grid.textMatrix(row, column);
    if (text.isEmpty())
        return QString();
    if (column == col::SourcePort || column == col::DestPort)
        return portType(text);
    const int textWidth = QFontMetrics(m.font()).horizontalAdvance(text);
    return textWidth > TwipsToPixels(grid.colWidth(column), &m) ? text : QString();
}

void ConnectGridCommands(Main& m)
{
    FlexGrid* grid = m.flxLog;
    Main* window = &m;
    QObject::connect(grid, &FlexGrid::headerClicked, window, [](int column) { headerClicked(column); });
    QObject::connect(grid, &FlexGrid::scrolled, window, [] { ColourLog(false, 0); });
    QObject::connect(grid, &FlexGrid::cellDoubleClicked, window, [window](int row, int) { GridOpenDetails(*window, row); });
    QObject::connect(grid, &FlexGrid::contextMenuAt, window,
                     [window](int row, int, const QPoint& pos) { GridPopupMenu(*window, row, pos); });
    QObject::connect(grid, &FlexGrid::mouseMovedOver, window,
                     [window, grid](int row, int column) { grid->setToolTipText(GridToolTip(*window, row, column)); });
    // Delete and Ctrl+C normally arrive as the popup entries' shortcuts;
    // a key that reaches the grid itself was not taken by them, so each
    // press acts once either way.
    QObject::connect(grid, &FlexGrid::keyPressed, window, [window, grid](int key, Qt::KeyboardModifiers modifiers) {
        const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
        if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
            grid->swallowKey();
            GridDelete(*window);
        } else if (key == Qt::Key_C && mods == Qt::ControlModifier) {
            grid->swallowKey();
            GridCopy(*window);
        } else if (key == Qt::Key_R && mods == Qt::ControlModifier) {
            grid->swallowKey();
            GridEmailReportKey(*window);
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            grid->swallowKey();
            GridOpenDetails(*window, grid->row());
        }
    });

    QObject::connect(m.mnuDetails, &QAction::triggered, window, [window] { GridOpenDetails(*window, window->flxLog->row()); });
    QObject::connect(m.mnuTagSource, &QAction::triggered, window, [] {
        if (GridHooks().tagSourceAddress)
            GridHooks().tagSourceAddress();
    });
    QObject::connect(m.mnuSourceIP, &QAction::triggered, window, [] { BuildReport(QStringLiteral("sourceip")); });
    QObject::connect(m.mnuSourcePort, &QAction::triggered, window, [] { BuildReport(QStringLiteral("sourceport")); });
    QObject::connect(m.mnuDestIP, &QAction::triggered, window, [] { BuildReport(QStringLiteral("destip")); });
    QObject::connect(m.mnuDestPort, &QAction::triggered, window, [] { BuildReport(QStringLiteral("destport")); });
    QObject::connect(m.mnuSelectAll, &QAction::triggered, window, [window] { GridSelectAll(*window); });
    QObject::connect(m.mnuCopy, &QAction::triggered, window, [window] { GridCopy(*window); });
    QObject::connect(m.mnuDelete, &QAction::triggered, window, [window] { GridDelete(*window); });
    QObject::connect(m.mnuEmailReport, &QAction::triggered, window, [window] { GridEmailReportKey(*window); });
    QObject::connect(m.mnuResetWidths, &QAction::triggered, window, [window] { GridResetColumnWidths(*window); });
}

} // namespace kestrel
