#pragma once

#include "platform/flex_grid_store.h"
#include "platform/row_class_colours.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrel {

// Grid row numbers as the program counts them: row 0 is the title row, data
// rows start at 1. The model's own rows are data rows only (model row =
// grid row - 1); keep the two apart by always going through FlexGrid.

// The table model over FlexGridStore. Rows can be stored ahead of being
// announced ("deferred"): while the grid's redraw is off, appended rows are
// kept but the views hear of them only in one insert when redraw resumes,
// so a fill of a million rows costs one signal. Every text read by the grid
// goes to the store, so deferred rows are readable and writable at once.
class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject* parent = nullptr);
    ~FlexGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const FlexGridStore& store() const { return m_store; }
    // Data rows stored, announced or not.
    int storedRows() const { return static_cast<int>(m_store.size()); }

    void setColumns(int cols);
    QString title(int col) const;
    void setTitle(int col, const QString& text);
    Qt::Alignment alignment(int col) const;
    void setAlignment(int col, Qt::Alignment alignment);

    // Data rows, 0-based. Append stores only; publish() announces every row
    // stored but not yet announced, in one insert.
    void append(std::string_view utf8Row);
    void publish();
    void removeDataRows(int first, int count);
    void resizeDataRows(int rows);
    void clearDataRows();
    QString cellText(int row, int col) const;
    void setCellText(int row, int col, const QString& text);

    void setForeColour(int row1, int col1, int row2, int col2, std::uint32_t colour);
    std::uint32_t foreColour(int row, int col) const { return m_store.foreColour(row, col); }
    // What a stored fore value paints as: a colour, a row class's colour, or
    // invalid (the default).
    QColor paintedForeColour(std::uint32_t fore) const;
    void setRowClass(int row, int col1, int col2, std::uint8_t rowClass);
    // Where row classes get their colours; null draws them in the default
    // colour. Not owned.
    void setRowClassColours(const RowClassColours* colours) { m_classColours = colours; }
    const RowClassColours* rowClassColours() const { return m_classColours; }
    void clearForeColours();
    void setBackColour(int row, int col, std::uint32_t colour);
    std::uint32_t backColour(int row, int col) const { return m_store.backColour(row, col); }

    // The grid sorts by its own kinds of key; the view never asks for a
    // sort of its own, so the model's usual one stays as it is.
    using QAbstractTableModel::sort;
    void sort(int col, FlexGridStore::SortKind kind);
    // Puts the data rows in an order decided elsewhere (see
    // FlexGridStore::reorder); selections follow their rows.
    void arrange(const std::vector<std::uint32_t>& order);
    void reserveRows(int rows) { m_store.reserve(static_cast<std::size_t>(std::max(rows, 0))); }

    // While deferred: appends are not announced and cell changes send no
    // signal; turning it off announces the new rows and repaints once.
    void setDeferred(bool on);
    bool deferred() const { return m_deferred; }

private:
    void changed(int row1, int col1, int row2, int col2);
    void applyOrder(const std::vector<std::uint32_t>& order);

    FlexGridStore m_store;
    const RowClassColours* m_classColours = nullptr;
    int m_published = 0;     // data rows the views know of
    int m_cols = 0;
    std::vector<QString> m_titles;
    std::vector<Qt::Alignment> m_alignments;
    bool m_deferred = false;
    bool m_dirty = false;    // cells changed while deferred
};

// The grid control as the program's windows use it. A QTableView over
// FlexGridModel; row 0 is shown as the horizontal header. Selection is by
// whole rows, one contiguous range; the right button does not move it (the
// window decides in its context menu handler).
class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    FlexGridModel* gridModel() const { return m_model; }
    // The store's row behind data row `gridRow` (1 = first data row).
    static StoreRow storeRowOf(int gridRow) { return StoreRow{static_cast<std::size_t>(gridRow - 1)}; }

    // Rows and columns, counting the title row.
    int rows() const;
    void setRows(int rows);      // grows with empty rows or cuts at the end
    int cols() const;
    void setCols(int cols);
    int fixedRows() const { return 1; }

    QString textMatrix(int row, int col) const;   // row 0: the title
    // A TAB in `text` becomes a space: cells are stored tab-joined.
    void setTextMatrix(int row, int col, const QString& text);
    // Appends a row whose cells are the tab-separated parts of `text`.
    void addItem(const QString& text);
    // The same from UTF-8 bytes, without a QString on the way (bulk fills).
    void addItemUtf8(const char* text, int bytes);
    // The same, the row drawn from column `firstColouredCol` on in the
    // colour of `rowClass` (see setRowClassColours).
    void addClassedItemUtf8(const char* text, int bytes, std::uint8_t rowClass, int firstColouredCol);
    // Appends many rows at once: one model insert for the batch.
    void addItems(const QStringList& rows);
    void removeItem(int row);
    void removeItems(int firstRow, int count);
    // Drops every data row, keeps the titles.
    void clearRows();

    // Widths in twips, as the program keeps them in settings; 0 hides the
    // column. A width set and not changed by the user reads back exactly.
    int colWidth(int col) const;
    // Column widths were laid out for an 8-point font whose digits are five
    // pixels wide at 96 dpi; a wider grid font widens every column by this
    // factor (never narrows), so the texts the widths were made for fit.
    double columnScale() const { return m_columnScale; }
    void setColWidth(int col, int twips);
    // The width in twips that draws a column `pixels` wide in this grid's
    // font (widths scale with the font; see colWidth).
    int twipsForColumnPixels(int pixels) const;
    // Whether the user may drag the right border of a column (default yes).
    void setColResizable(int col, bool on);
    Qt::Alignment colAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment alignment);

    // Text colour of cells. A row has one colour for a column range (the
    // common case, stored per row); other cells may have their own. An
    // invalid colour means the grid's default text colour.
    void setCellForeColor(int row1, int col1, int row2, int col2, const QColor& colour);
    QColor cellForeColor(int row, int col) const;   // invalid: the default colour
    // Row classes take their colours from here (not owned; null: default
    // colour). After the colours changed, repaintRowClasses() shows them.
    void setRowClassColours(const RowClassColours* colours);
    void repaintRowClasses();
    void clearForeColors();
    // Background of one cell (the colour palette grid); invalid = none.
    void setCellBackColor(int row, int col, const QColor& colour);
    QColor cellBackColor(int row, int col) const;
    // Background of every cell and of the area beyond the last one.
    void setBackColour(const QColor& colour);
    QColor backColour() const;

    // Suspends repainting while rows are added or coloured. While off no
    // signal goes out per row; turning it on announces the new rows in one
    // insert and repaints once.
    void setRedraw(bool on);
    bool redraw() const { return m_redraw; }

    // First data row in view, and the last row (partly) in view.
    int topRow() const;
    void setTopRow(int row);
    int bottomRow() const;
    // Height of one data row in twips.
    int rowHeightTwips() const;
    int heightTwips() const;

    // Mouse position of the last mouse event in grid rows/columns (0 = title
    // row); -1 when the pointer was beyond the last row or column.
    int mouseRow() const { return m_mouseRow; }
    int mouseCol() const { return m_mouseCol; }

    // Current row and the selection: `row()` is the current row, `rowSel()`
    // the other end of the selected range (both grid rows). Setting the row
    // collapses the selection onto it; setting rowSel extends from row().
    int row() const;
    int rowSel() const;
    void setRow(int row);
    void setRowSel(int row);
    void selectRows(int first, int last);
    std::vector<int> selectedRows() const;   // ascending grid rows

    // Sorts the data rows by one column, stable; colours move with the rows.
    // Text: ASCII case folded. Numeric: the leading number, else 0. Generic:
    // cells that are numbers sort as numbers and before other text.
    using SortKind = FlexGridStore::SortKind;
    void sortByColumn(int col, SortKind kind);
    // The title's sort arrow: on column `col` pointing the way the rows are
    // in order; a negative column shows none. Only shows: the owner decides
    // the order.
    void setSortArrow(int col, bool descending);
    // The column carrying the arrow, -1 for none; and whether it points down
    // the descending way.
    int sortArrowColumn() const;
    bool sortArrowDescending() const;
    // Puts the data rows in an order decided by the caller: order[i] is the
    // old data-row position (0 = grid row 1) of the row now at position i.
    void arrangeRows(const std::vector<std::uint32_t>& order) { m_model->arrange(order); }
    // The stable id of the store row behind data row `gridRow` (see
    // FlexGridStore::id).
    std::uint32_t rowId(int gridRow) const { return m_model->store().id(storeRowOf(gridRow).index); }
    // Room for `rows` grid rows (titles included) before a big fill.
    void reserveRows(int rows) { m_model->reserveRows(rows - 1); }
    // Announces the rows appended while redraw is off or the model is
    // deferred, without turning either back on: a fill in steps shows each
    // step's rows at once.
    void publishRows() { m_model->publish(); }

    // The whole grid as one picture: every row and column at full size
    // with the titles, without scroll bars (a printed page of the listing).
    // Meant for a grid of page size; the pixmap is as large as the content.
    QPixmap picture();

    // The tool tip shown over the grid (titles included); empty = none.
    void setToolTipText(const QString& text);
    QString toolTipText() const { return m_toolTip; }

    // Called from a keyPressed handler: the key is not passed on to the
    // grid's own handling (cursor movement, copy).
    void swallowKey() { m_swallowKey = true; }

Q_SIGNALS:
    // Grid rows and columns, as the program counts them.
    void cellClicked(int row, int col);
    void cellDoubleClicked(int row, int col);
    void headerClicked(int col);   // any mouse button on the title row
    void contextMenuAt(int row, int col, const QPoint& globalPos);
    void scrolled();               // the top row or first column changed
    void mouseMovedOver(int row, int col);
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void trackMouse(const QPoint& viewportPos);
    void trackHeaderMouse(const QPoint& headerPos);
    void applyRowHeight();
    void updateColumnScale();
    int twipsToColumnPixels(int twips) const;
    void selectRange(int firstRow, int lastRow, int currentRow);
    bool selectedSpan(int& first, int& last) const;   // grid rows
    int modelRowOf(int gridRow) const { return gridRow - 1; }

    FlexGridModel* m_model;
    bool m_redraw = true;
    bool m_swallowKey = false;
    int m_mouseRow = 0;
    int m_mouseCol = 0;
    QString m_toolTip;
    double m_columnScale = 1.0;
    std::vector<int> m_colTwips;   // last width set per column, for exact read-back
};

} // namespace kestrel
