// The listing grid's mouse, keyboard and popup menu commands.
#include "browser/grid_commands.h"

#include "address/address_location.h"
#include "browser/grid_cells.h"
#include "browser/listing.h"
#include "browser/listing_host.h"
#include "browser/listing_query.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/db_error.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/recordset.h"
#include "platform/twips.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>

namespace kestrel {

namespace {

const int kDefaultWidths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};

// The far side's country by name, or its network in full with the data's
// flags: the cells show the short forms. A kept answer, so a hover costs
// no search.
QString placeTip(const FlexGrid& grid, int row, int column)
{
    const QByteArray type = grid.textMatrix(row, col::Type).toUtf8();
    const QByteArray source = grid.textMatrix(row, col::Source).toUtf8();
    const QByteArray destination = grid.textMatrix(row, col::Destination).toUtf8();
    const std::string_view far = FarAddress(std::string_view(type.constData(), std::size_t(type.size())),
                                            std::string_view(source.constData(), std::size_t(source.size())),
                                            std::string_view(destination.constData(), std::size_t(destination.size())));
    const QString address = QString::fromUtf8(far.data(), qsizetype(far.size()));
    const std::optional<AddressLocation> where = Locations().find(address);
    if (!where)
        return QString();
    QString tip = column == col::Country ? CountryText(*where) : NetworkText(*where);
    const QString flags = LocationFlagsText(*where);
    if (!flags.isEmpty())
        tip += QStringLiteral(" · ") + flags;
    return address + QStringLiteral(": ") + tip;
}

bool gridIsEmpty(FlexGrid& grid)
{
    return grid.rows() <= 1 || (grid.rows() == 2 && grid.textMatrix(1, col::ID).isEmpty());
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

void TakeSelection(ListingHost& host)
{
    const int a = host.listingGrid().row();
    const int b = host.listingGrid().rowSel();
    Listing().SelectionFirst = std::min(a, b);
    Listing().SelectionLast = std::max(a, b);
}

bool SelectionHasOneSource(ListingHost& host)
{
    const FlexGrid& grid = host.listingGrid();
    if (Listing().SelectionFirst < 1 || Listing().SelectionLast >= grid.rows())
        return false;
    const std::string_view first = CellView(grid, Listing().SelectionFirst, col::Source);
    for (int r = Listing().SelectionFirst + 1; r <= Listing().SelectionLast; ++r)
        if (CellView(grid, r, col::Source) != first)
            return false;
    return true;
}

void GridOpenDetails(ListingHost& host, int row)
{
    const FlexGrid& grid = host.listingGrid();
    if (row < 1 || row >= grid.rows() || grid.textMatrix(row, col::ID).isEmpty())
        return;
    if (GridHooks().showDetails)
        GridHooks().showDetails();
}

void GridPopupMenu(ListingHost& host, int row, const QPoint& globalPos)
{
    FlexGrid& grid = host.listingGrid();
    if (gridIsEmpty(grid) || row < 1 || row >= grid.rows())
        return;
    const int low = std::min(grid.row(), grid.rowSel());
    const int high = std::max(grid.row(), grid.rowSel());
    if (row < low || row > high) {
        grid.setRow(row);
        grid.setRowSel(row);
        grid.setFocus();
    }
    TakeSelection(host);
    host.showGridPopup(PopupStateForSelection(host), globalPos);
}

GridPopupState PopupStateForSelection(ListingHost& host)
{
    const FlexGrid& grid = host.listingGrid();
    const ListingState& listing = Listing();
    const bool single = listing.SelectionFirst == listing.SelectionLast;
    GridPopupState state;
    state.details = single;
    state.createReport = single;
    // A local program's entry has no source address to act on.
    const bool local = IsLocalProgramType(grid.textMatrix(grid.row(), col::Type));
    state.reportFromSource = single && !local;
    state.tagSource = single && !local;
    state.emailReport = SelectionHasOneSource(host) && !local;
    return state;
}

void GridSelectAll(ListingHost& host)
{
    // "All" is every row of the listing, not the ones arrived so far.
    FinishListingFill();
    host.listingGrid().setRow(1);
    host.listingGrid().setRowSel(host.listingGrid().rows() - 1);
}

void GridCopy(ListingHost& host)
{
    FlexGrid& grid = host.listingGrid();
    SetBusy(true);
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        TakeSelection(host);
        const int lastCol = grid.cols() - 1;
        std::string text;
        for (int r = std::max(Listing().SelectionFirst, 1); r <= Listing().SelectionLast && r < grid.rows(); ++r) {
            for (int c = col::Type; c <= lastCol; ++c) {
                if (!ListingColumnShown(c))
                    continue;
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

void GridDelete(ListingHost& host)
{
    // The count of what is left needs the listing's own count, which a
    // fill under way may not have settled yet.
    FinishListingFill();
    FlexGrid& grid = host.listingGrid();
    TakeSelection(host);
    const int first = Listing().SelectionFirst;
    const int last = Listing().SelectionLast;
    // An empty listing still shows one blank row; there is nothing to delete.
    if (first < 1 || gridIsEmpty(grid))
        return;
    MessageRequest question;
    question.text = first == last ? QStringLiteral("Are you sure you wish to delete the highlighted entry from the database?")
                                  : QStringLiteral("Are you sure you wish to delete the highlighted entries from the database?");
    question.title = QStringLiteral("Delete Entry?");
    question.icon = MsgIcon::Question;
    question.buttons = MsgButtons::YesNoCancel;
    question.defaultButton = 2;
    if (Modal::message(host.listingOwner(), question) != MsgResult::Yes)
        return;

    long long remaining = Listing().RecordCount;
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
    Listing().RecordCount = std::max(remaining, 0LL);
    host.showRecordCountText(RecordsFoundText(Listing().RecordCount));
}

void GridResetColumnWidths(ListingHost& host)
{
    FlexGrid& grid = host.listingGrid();
    for (int c = col::Type; c <= col::Transport; ++c)
        grid.setColWidth(c, kDefaultWidths[c]);
    for (const int c : {col::Severity, col::Country, col::Network})
        if (ListingColumnShown(c))
            grid.setColWidth(c, DefaultListingColumnWidth(c));
}

void GridEmailReportKey(ListingHost& host)
{
    TakeSelection(host);
    const FlexGrid& grid = host.listingGrid();
    if (!SelectionHasOneSource(host) || IsLocalProgramType(grid.textMatrix(grid.row(), col::Type)))
        return;
    if (GridHooks().prepareEmailReport)
        GridHooks().prepareEmailReport();
}

QString GridToolTip(ListingHost& host, int row, int column)
{
    FlexGrid& grid = host.listingGrid();
    if (row == 0)
        return QStringLiteral("Click header to sort on that field, click again to descend order");
    if (row < 1 || row >= grid.rows() || column < 0 || column >= grid.cols())
        return QString();
    const QString text = grid.textMatrix(row, column);
    if (text.isEmpty())
        return QString();
    if (column == col::SourcePort || column == col::DestPort)
        return portType(text);
    if (column == col::Country || column == col::Network)
        return placeTip(grid, row, column);
    const int textWidth = QFontMetrics(host.listingOwner()->font()).horizontalAdvance(text);
    return textWidth > TwipsToPixels(grid.colWidth(column), host.listingOwner()) ? text : QString();
}

void GridKeyPressed(ListingHost& host, int key, Qt::KeyboardModifiers modifiers)
{
    FlexGrid& grid = host.listingGrid();
    // Delete and Ctrl+C normally arrive as the popup entries' shortcuts;
    // a key that reaches the grid itself was not taken by them, so each
    // press acts once either way.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        grid.swallowKey();
        GridDelete(host);
    } else if (key == Qt::Key_C && mods == Qt::ControlModifier) {
        grid.swallowKey();
        GridCopy(host);
    } else if (key == Qt::Key_R && mods == Qt::ControlModifier) {
        grid.swallowKey();
        GridEmailReportKey(host);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        grid.swallowKey();
        GridOpenDetails(host, grid.row());
    }
}

void GridTagSource()
{
    if (GridHooks().tagSourceAddress)
        GridHooks().tagSourceAddress();
}

} // namespace kestrel
