/*
 * Presents a Qt table as a grid whose row 0 is the title row and whose data rows count from 1,
 * with column widths given in twips. Calls convert the grid's row number to the model's and leave
 * text, colours and sorting to the model, while clicks, key presses and pointer moves come back as
 * signals in the grid's numbering. New rows are first stored in the model and reach the view when
 * it publishes; with redraw off that step is put off, so code that scrolls, selects or takes a
 * picture publishes first. Column widths depend on a scale taken from the font, which is worked
 * out again when the font changes.
 */
#include "platform/flex_grid.h"

#include "platform/twips.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace kestrel {

namespace {

// The top byte is set for every valid colour, so black packs to 0xFF000000 and stays distinct from
// 0, which stands for no colour.
std::uint32_t packColour(const QColor& colour)
{
    return colour.isValid() ? (0xFF000000u | (colour.rgb() & 0x00FFFFFFu)) : 0u;
}

QColor unpackColour(std::uint32_t value) { return value ? QColor::fromRgb(value) : QColor(); }

// Restores a flag on scope exit.
class AutoScrollOff {
public:
    explicit AutoScrollOff(QAbstractItemView* view)
        : m_view(view), m_was(view->hasAutoScroll())
    {
        // With auto-scroll on, moving the current index would also scroll the view to it.
        m_view->setAutoScroll(false);
    }
    ~AutoScrollOff() { m_view->setAutoScroll(m_was); }
    // A copy would put the flag back a second time, possibly after someone else had changed it.
    AutoScrollOff(const AutoScrollOff&) = delete;
    AutoScrollOff& operator=(const AutoScrollOff&) = delete;

private:
    QAbstractItemView* m_view;
    bool m_was;
};

} // namespace

FlexGrid::FlexGrid(QWidget* parent)
    : QTableView(parent)
    , m_model(new FlexGridModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // topRow and setTopRow rely on this: with whole-row scrolling the bar's value is a row index,
    // not a pixel offset.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is down, and mouseMovedOver would
    // stay silent on a plain hover. The header needs the same below.
    setMouseTracking(true);

    // Uniform rows: no per-row size is ever measured, which is what keeps a
    // million rows cheap to lay out and scroll.
    QHeaderView* vertical = verticalHeader();
    vertical->hide();
    vertical->setSectionResizeMode(QHeaderView::Fixed);
    // Lets applyRowHeight go as low as the font asks; the style's own minimum could otherwise
    // force taller rows.
    vertical->setMinimumSectionSize(1);

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(4);
    header->setDefaultSectionSize(TwipsToPixels(960, this));
    header->setMouseTracking(true);
    header->viewport()->setMouseTracking(true);
    // Mouse and tool tip events over the titles go to the header's viewport, not to this view, so
    // eventFilter picks them up there.
    header->viewport()->installEventFilter(this);
    applyRowHeight();
    updateColumnScale();

    connect(header, &QHeaderView::sectionClicked, this, [this](int col) { Q_EMIT headerClicked(col); });
    // View indexes count data rows from 0; adding 1 gives the grid's numbering, where 0 is the
    // title row.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { Q_EMIT cellClicked(index.row() + 1, index.column()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT scrolled(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT scrolled(); });
}

FlexGrid::~FlexGrid() = default;

// Counts the title row, so a grid without data has one row. Rows stored but not yet published
// count as well.
int FlexGrid::rows() const { return m_model->storedRows() + 1; }

// The title row cannot be taken away: 0 and 1 both leave no data rows.
void FlexGrid::setRows(int rows) { m_model->resizeDataRows(std::max(rows, 1) - 1); }

int FlexGrid::cols() const { return m_model->columnCount(); }

void FlexGrid::setCols(int cols)
{
    m_model->setColumns(cols);
    // Keeps one entry per column, since colWidth and setColWidth index this after checking only
    // against cols(). The -1 marks a column whose width was never set here, so colWidth works it
    // out from the pixels.
    m_colTwips.resize(static_cast<std::size_t>(std::max(cols, 0)), -1);
}

QString FlexGrid::textMatrix(int row, int col) const
{
    if (row == 0)
        return m_model->title(col);
    if (row < 0 || row >= rows() || col < 0 || col >= cols())
        return QString();
    return m_model->cellText(modelRowOf(row), col);
}

// Writes outside the grid are dropped; a row past the end is not created.
void FlexGrid::setTextMatrix(int row, int col, const QString& text)
{
    if (col < 0 || col >= cols())
        return;
    if (row == 0)
        m_model->setTitle(col, text);
    else if (row > 0 && row < rows())
        m_model->setCellText(modelRowOf(row), col, text);
}

void FlexGrid::addItem(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    addItemUtf8(bytes.constData(), static_cast<int>(bytes.size()));
}

void FlexGrid::addItemUtf8(const char* text, int bytes)
{
    // A negative length counts as empty; cast as it is, it would become a huge unsigned size.
    m_model->append(std::string_view(text, static_cast<std::size_t>(std::max(bytes, 0))));
    if (!m_model->deferred())
        m_model->publish();
}

// Appends one row and gives its columns from firstColouredCol to the last one the class. With 5
// columns and a first of 2 the span is 2 to 4; a first of 7 gives 7 to 7, so the span never runs
// backwards. The class is set before publishing, so the view first meets the row with its class in
// place.
void FlexGrid::addClassedItemUtf8(const char* text, int bytes, std::uint8_t rowClass, int firstColouredCol)
{
    m_model->append(std::string_view(text, static_cast<std::size_t>(std::max(bytes, 0))));
    const int last = m_model->storedRows() - 1;
    m_model->setRowClass(last, firstColouredCol, std::max(cols() - 1, firstColouredCol), rowClass);
    if (!m_model->deferred())
        m_model->publish();
}

void FlexGrid::addItems(const QStringList& rowsText)
{
    for (const QString& text : rowsText) {
        const QByteArray bytes = text.toUtf8();
        m_model->append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    // One publish covers the whole batch, where calling addItem in a loop would publish after each
    // row.
    if (!m_model->deferred())
        m_model->publish();
}

void FlexGrid::removeItem(int row) { removeItems(row, 1); }

void FlexGrid::removeItems(int firstRow, int count)
{
    // Row 0 is the title row and cannot be removed. A span that starts there is ignored as a
    // whole, not shortened.
    if (firstRow < 1)
        return;
    m_model->removeDataRows(modelRowOf(firstRow), count);
}

void FlexGrid::clearRows() { m_model->clearDataRows(); }

int FlexGrid::colWidth(int col) const
{
    if (col < 0 || col >= cols() || isColumnHidden(col))
        return 0;
    const int pixels = columnWidth(col);
    const int set = m_colTwips[static_cast<std::size_t>(col)];
    // Hands back the exact twips set as long as the column still has the pixels they give.
    // Converting back would drift: at 96 DPI a pixel is 15 twips, so 1000 could not come back as
    // 1000. After the user drags the border the pixels differ, and the width is worked out from
    // them instead.
    if (set > 0 && twipsToColumnPixels(set) == pixels)
        return set;
    return PixelsToTwips(int(std::lround(pixels / m_columnScale)), this);
}

int FlexGrid::twipsToColumnPixels(int twips) const
{
    // With a scale of 1.4 at 96 DPI, 960 twips are 64 pixels, which become 89.6 and round to 90.
    // Going back, 90 / 1.4 rounds to 64 pixels, or 960 twips. The floor of 1 keeps a tiny width
    // from rounding to nothing.
    return std::max(1, int(std::lround(TwipsToPixels(twips, this) * m_columnScale)));
}

void FlexGrid::updateColumnScale()
{
    // Keep what each column shows now, in twips of the old scale, so a width
    // the user dragged survives the font change.
    std::vector<int> twips(m_colTwips.size(), 0);
    // Must run before m_columnScale changes, because colWidth divides by it. Hidden columns are
    // noted as 0 and skipped in the second loop, so they stay hidden.
    for (int c = 0; c < cols() && c < int(twips.size()); ++c)
        twips[size_t(c)] = isColumnHidden(c) ? 0 : colWidth(c);
    // The scale compares the width of the digit 0 with 5 pixels at 96 DPI. A digit 7 pixels wide
    // there gives 1.4; a narrower font gives 1.0, so columns never shrink below their plain twips
    // size.
    const double reference = 5.0 * logicalDpiX() / 96.0;
    m_columnScale = std::max(1.0, fontMetrics().horizontalAdvance(QLatin1Char('0')) / reference);
    for (int c = 0; c < cols() && c < int(twips.size()); ++c)
        if (twips[size_t(c)] > 0)
            setColWidth(c, twips[size_t(c)]);
}

int FlexGrid::twipsForColumnPixels(int pixels) const
{
    return PixelsToTwips(int(std::lround(pixels / m_columnScale)), this);
}

// A width of 0 or less hides the column, and a later positive width shows it again. The stored
// value is never negative, so -1 keeps its meaning of not set.
void FlexGrid::setColWidth(int col, int twips)
{
    if (col < 0 || col >= cols())
        return;
    m_colTwips[static_cast<std::size_t>(col)] = std::max(twips, 0);
    if (twips <= 0) {
        setColumnHidden(col, true);
        return;
    }
    setColumnHidden(col, false);
    setColumnWidth(col, twipsToColumnPixels(twips));
}

void FlexGrid::setColResizable(int col, bool on)
{
    if (col < 0 || col >= cols())
        return;
    // Fixed only stops the user from dragging the border; setColWidth still works.
    horizontalHeader()->setSectionResizeMode(col, on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

Qt::Alignment FlexGrid::colAlignment(int col) const { return m_model->alignment(col); }

void FlexGrid::setColAlignment(int col, Qt::Alignment alignment) { m_model->setAlignment(col, alignment); }

void FlexGrid::setCellForeColor(int row1, int col1, int row2, int col2, const QColor& colour)
{
    // The title row keeps the header's own colours.
    row1 = std::max(row1, 1);
    row2 = std::max(row2, 1);
    m_model->setForeColour(modelRowOf(row1), col1, modelRowOf(row2), col2, packColour(colour));
}

QColor FlexGrid::cellForeColor(int row, int col) const
{
    if (row < 1)
        return QColor();
    // Unlike the back colour, the stored value is not unpacked here: the model's paintedForeColour
    // turns it into the colour.
    return m_model->paintedForeColour(m_model->foreColour(modelRowOf(row), col));
}

void FlexGrid::setRowClassColours(const RowClassColours* colours)
{
    m_model->setRowClassColours(colours);
    viewport()->update();
}

void FlexGrid::repaintRowClasses()
{
    // Nothing is needed while redraw is off, since setRedraw(true) repaints the whole viewport.
    if (redraw())
        viewport()->update();
}

void FlexGrid::clearForeColors() { m_model->clearForeColours(); }

void FlexGrid::setCellBackColor(int row, int col, const QColor& colour)
{
    if (row >= 1)
        m_model->setBackColour(modelRowOf(row), col, packColour(colour));
}

QColor FlexGrid::cellBackColor(int row, int col) const
{
    if (row < 1)
        return QColor();
    return unpackColour(m_model->backColour(modelRowOf(row), col));
}

void FlexGrid::setBackColour(const QColor& colour)
{
    QPalette pal = palette();
    // Base is the palette colour the view uses for its background, so cells with a back colour of
    // their own are not affected.
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
}

QColor FlexGrid::backColour() const { return palette().color(QPalette::Base); }

void FlexGrid::setRedraw(bool on)
{
    // The switch does not nest: after two calls with false, a single call with true turns drawing
    // on again.
    if (on == m_redraw)
        return;
    m_redraw = on;
    if (!on) {
        m_model->setDeferred(true);
        setUpdatesEnabled(false);
        return;
    }
    // The model leaves its deferred state while painting is still off, so what it tells the view
    // at this point is not drawn piece by piece.
    m_model->setDeferred(false);
    setUpdatesEnabled(true);
    viewport()->update();
}

int FlexGrid::topRow() const
{
    // Rows scroll one at a time, so the bar's value is the first row shown.
    return verticalScrollBar()->value() + 1;
}

void FlexGrid::setTopRow(int row)
{
    m_model->publish();
    // The bar's range is brought up to date lazily after an insert; without
    // this a freshly filled grid would clamp the new top row to the old end.
    updateGeometries();
    // The bar limits the value to its range, so a row near the end may not reach the top: with 100
    // data rows of which 20 fit, asking for 95 gives 81.
    verticalScrollBar()->setValue(std::max(row, 1) - 1);
}

int FlexGrid::bottomRow() const
{
    // A row cut off by the lower edge counts as the bottom row. When the rows end above that edge
    // rowAt gives -1, and the last data row is returned, or 0 if there is none.
    const int last = rowAt(viewport()->height() - 1);
    if (last < 0)
        return std::max(rows() - 1, 0);
    return last + 1;
}

int FlexGrid::rowHeightTwips() const { return PixelsToTwips(verticalHeader()->defaultSectionSize(), this); }

int FlexGrid::heightTwips() const { return PixelsToTwips(height(), this); }

// With no current cell this answers 1 if there is data and 0 if not, so a result of 1 does not
// prove that a row was picked.
int FlexGrid::row() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        return current.row() + 1;
    return rows() > 1 ? 1 : 0;
}

// Gives the lowest and highest selected rows in grid numbering. Unselected rows between separate
// ranges fall inside the span, and both outputs are left untouched when it returns false.
bool FlexGrid::selectedSpan(int& first, int& last) const
{
    // Read from the ranges, not row by row: "Select All" over a million rows
    // is one range.
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return false;
    first = selection.first().top();
    last = selection.first().bottom();
    for (const QItemSelectionRange& range : selection) {
        first = std::min(first, range.top());
        last = std::max(last, range.bottom());
    }
    first += 1;
    last += 1;
    return true;
}

int FlexGrid::rowSel() const
{
    const int current = row();
    int first = 0;
    int last = 0;
    if (!selectedSpan(first, last))
        return current;
    // Returns the end of the selection away from the current row. With rows 2 to 5 selected and 5
    // current it is 2; with 5 to 9 selected and 5 current it is 9.
    return current == last ? first : last;
}

void FlexGrid::setRow(int row) { selectRange(row, row, row); }

// The current row stays as the anchor, so repeated calls pivot around it: from row 5, setRowSel(2)
// selects 2 to 5, and setRowSel(9) then selects 5 to 9.
void FlexGrid::setRowSel(int rowSel)
{
    const int anchor = row();
    selectRange(std::min(anchor, rowSel), std::max(anchor, rowSel), anchor);
}

void FlexGrid::selectRows(int first, int last)
{
    // The first argument becomes the current row even when it is the larger, so rowSel then
    // reports the other end.
    selectRange(std::min(first, last), std::max(first, last), first);
}

void FlexGrid::selectRange(int firstRow, int lastRow, int currentRow)
{
    m_model->publish();
    const int lastData = rows() - 1;
    // Has to come before the clamps, which need an upper bound of at least 1.
    if (lastData < 1 || cols() < 1)
        return;
    firstRow = std::clamp(firstRow, 1, lastData);
    lastRow = std::clamp(lastRow, 1, lastData);
    currentRow = std::clamp(currentRow, 1, lastData);
    // Keeps the current column, so changing rows does not move the current cell sideways.
    const int currentCol = currentIndex().isValid() ? currentIndex().column() : 0;
    // The program sets rows and then decides itself whether to scroll.
    AutoScrollOff noScroll(this);
    // NoUpdate moves the current cell without touching the selection. It comes first so that
    // whoever listens for the selection change already finds the new row().
    selectionModel()->setCurrentIndex(m_model->index(modelRowOf(currentRow), currentCol),
                                      QItemSelectionModel::NoUpdate);
    const QItemSelection range(m_model->index(modelRowOf(firstRow), 0),
                               m_model->index(modelRowOf(lastRow), cols() - 1));
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Lists every selected row in grid numbering, so its cost grows with the selection; selectedSpan
// is the cheap way to get just the ends.
std::vector<int> FlexGrid::selectedRows() const
{
    std::vector<int> result;
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            result.push_back(r + 1);
    }
    // Ranges come in no fixed order, and two of them may cover different columns of one row, so
    // the rows are sorted and repeats dropped.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

void FlexGrid::sortByColumn(int col, SortKind kind)
{
    if (col < 0 || col >= cols())
        return;
    // Only the rows are reordered here; the arrow in the header is set separately through
    // setSortArrow.
    m_model->sort(col, kind);
}

// Grows the widget until all rows and columns fit, grabs it, then puts size, scroll bars and
// position back. The pixmap therefore holds the whole grid, not just the part on screen.
QPixmap FlexGrid::picture()
{
    m_model->publish();
    const QSize savedSize = size();
    const Qt::ScrollBarPolicy savedVertical = verticalScrollBarPolicy();
    const Qt::ScrollBarPolicy savedHorizontal = horizontalScrollBarPolicy();
    const int savedTop = verticalScrollBar()->value();
    const int savedLeft = horizontalScrollBar()->value();

    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* titles = horizontalHeader();
    // In a grid that is not on screen the header does not count as visible and may not have its
    // height yet, so its size hint is used.
    const int titleHeight = titles->isVisible() ? titles->height() : titles->sizeHint().height();
    const int frame = 2 * frameWidth();
    resize(titles->length() + frame, titleHeight + verticalHeader()->length() + frame);
    updateGeometries();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    const QPixmap pixmap = grab();

    setVerticalScrollBarPolicy(savedVertical);
    setHorizontalScrollBarPolicy(savedHorizontal);
    resize(savedSize);
    // The scroll ranges must fit the restored size before the positions are set, or the bars would
    // cut the old values down to the ranges of the enlarged grid.
    updateGeometries();
    verticalScrollBar()->setValue(savedTop);
    horizontalScrollBar()->setValue(savedLeft);
    return pixmap;
}

void FlexGrid::setToolTipText(const QString& text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    // The program changes the text as the pointer moves from cell to cell;
    // a tip already on screen follows at once.
    if (text.isEmpty())
        QToolTip::hideText();
    else if (QToolTip::isVisible())
        QToolTip::showText(QCursor::pos(), text, this);
}

void FlexGrid::trackMouse(const QPoint& viewportPos)
{
    const int r = rowAt(viewportPos.y());
    // Below the last row m_mouseRow is -1, and right of the last column m_mouseCol is -1. Row 0 is
    // left to trackHeaderMouse, so the two cases cannot be confused.
    m_mouseRow = r >= 0 ? r + 1 : -1;
    m_mouseCol = columnAt(viewportPos.x());
}

void FlexGrid::trackHeaderMouse(const QPoint& headerPos)
{
    m_mouseRow = 0;
    m_mouseCol = horizontalHeader()->logicalIndexAt(headerPos);
}

void FlexGrid::mousePressEvent(QMouseEvent* event)
{
    trackMouse(event->position().toPoint());
    // The right button leaves the selection alone; the context menu handler
    // decides whether to move it.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event)
{
    trackMouse(event->position().toPoint());
    Q_EMIT mouseMovedOver(m_mouseRow, m_mouseCol);
    QTableView::mouseMoveEvent(event);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    trackMouse(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    // A double click on the empty area below or beside the cells is not reported.
    if (event->button() == Qt::LeftButton && m_mouseRow >= 1 && m_mouseCol >= 0)
        Q_EMIT cellDoubleClicked(m_mouseRow, m_mouseCol);
}

void FlexGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Arrives through the viewport, in its coordinates, like mouse events.
    if (event->reason() == QContextMenuEvent::Mouse) {
        trackMouse(event->pos());
        Q_EMIT contextMenuAt(m_mouseRow, m_mouseCol, event->globalPos());
    } else {
        // Opened from the keyboard, the menu belongs to the current cell, not to the last pointer
        // position. Without a current cell the column would be -1, so it becomes 0.
        Q_EMIT contextMenuAt(row(), std::max(currentIndex().column(), 0), event->globalPos());
    }
    event->accept();
}

void FlexGrid::keyPressEvent(QKeyEvent* event)
{
    // Cleared before the signal so that an old request cannot eat this key. The flag is read right
    // after the signal, so a listener must set it during the call; a queued connection would be
    // too late.
    m_swallowKey = false;
    Q_EMIT keyPressed(event->key(), event->modifiers());
    if (m_swallowKey) {
        m_swallowKey = false;
        event->accept();
        return;
    }
    // The view's own copy takes one cell; the program copies whole rows
    // through its own command, so never let the view's run.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool FlexGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // A cell too narrow for its text (an IPv6 address in an address
        // column sized for IPv4) shows the whole text as its tip.
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            // Takes off the margin an item's text has on both sides: the style's focus margin plus
            // one pixel. With a margin of 2, a cell 100 pixels wide leaves 94 for the text.
            const int room = visualRect(index).width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
            if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room) {
                // Passing the cell's rectangle makes the tip go away once the pointer leaves that
                // cell.
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
                return true;
            }
        }
        if (m_toolTip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), m_toolTip, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool FlexGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            trackHeaderMouse(mouse->position().toPoint());
            // The header reports left clicks itself (sectionClicked, on
            // release and not after a border drag); other buttons here.
            if (mouse->button() != Qt::LeftButton && m_mouseCol >= 0)
                Q_EMIT headerClicked(m_mouseCol);
            // The event still goes on to the header, which needs the press for its own clicks and
            // border drags.
            break;
        }
        case QEvent::MouseMove: {
            trackHeaderMouse(static_cast<QMouseEvent*>(event)->position().toPoint());
            Q_EMIT mouseMovedOver(m_mouseRow, m_mouseCol);
            break;
        }
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            if (m_toolTip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), m_toolTip, horizontalHeader()->viewport());
            // Ends the event here, so the header does not show a tip of its own over this one.
            return true;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void FlexGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Row height and column scale both come from the font's metrics and would otherwise stay
        // at the old font's size.
        applyRowHeight();
        updateColumnScale();
    }
}

void FlexGrid::applyRowHeight()
{
    // Leaves two pixels beyond the font's height, so a 16 pixel font gives rows of 18. As the rows
    // are uniform, this one value sets them all.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
}

void FlexGrid::setSortArrow(int col, bool descending)
{
    QHeaderView* header = horizontalHeader();
    // A negative column takes the arrow away, and sortArrowColumn then returns -1.
    header->setSortIndicatorShown(col >= 0);
    // The header flips its own arrow on a click when it shows one; the
    // owner sets it again after sorting, so the arrow always tells the
    // order the rows are in.
    header->setSortIndicator(col >= 0 ? col : -1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int FlexGrid::sortArrowColumn() const
{
    const QHeaderView* header = horizontalHeader();
    return header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
}

// Tells something about the rows only while sortArrowColumn is not -1; the header keeps an order
// even when no arrow shows.
bool FlexGrid::sortArrowDescending() const { return horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder; }

} // namespace kestrel
