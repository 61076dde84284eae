#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

// Grid row numbers as the program counts them: row 0 is the title row, data
// rows start at 1. The model's own rows are data rows only (model row =
// grid row - 1); keep the two apart by always going through FlexGrid.

// Compact storage for the grid's data rows: every row is one tab-joined
// UTF-8 text in a shared arena plus a small colour value, so a million rows
// cost about their text size and no object per cell.
class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FlexGridModel(QObject* parent = nullptr);
    ~FlexGridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    struct Impl;
    Impl& impl() { return *m_impl; }
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
    friend class FlexGrid;
};

// The grid control as the program's windows use it. A QTableView over
// FlexGridModel; row 0 is shown as the horizontal header.
class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    FlexGridModel* gridModel() const { return m_model; }

    // Rows and columns, counting the title row.
    int rows() const;
    void setRows(int rows);      // grows with empty rows or cuts at the end
    int cols() const;
    void setCols(int cols);
    int fixedRows() const { return 1; }

    QString textMatrix(int row, int col) const;   // row 0: the title
    void setTextMatrix(int row, int col, const QString& text);
    // Appends a row whose cells are the tab-separated parts of `text`.
    void addItem(const QString& text);
    // The same from UTF-8 bytes, without a QString on the way (bulk fills).
    void addItemUtf8(const char* text, int bytes);
    // Appends many rows at once: one model insert for the batch.
    void addItems(const QStringList& rows);
    void removeItem(int row);
    void removeItems(int firstRow, int count);
    // Drops every data row, keeps the titles.
    void clearRows();

    // Widths in twips, as the program keeps them in settings.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    void setColAlignment(int col, Qt::Alignment alignment);

    // Text colour of cells. A row has one colour for a column range (the
    // common case, stored per row); other cells may have their own.
    void setCellForeColor(int row1, int col1, int row2, int col2, const QColor& colour);
    QColor cellForeColor(int row, int col) const;   // invalid: the default colour
    void clearForeColors();
    void setBackColour(const QColor& colour);

    // Suspends repainting while rows are added or coloured.
    void setRedraw(bool on);
    bool redraw() const { return m_redraw; }

    // First data row in view, and the last row (partly) in view.
    int topRow() const;
    void setTopRow(int row);
    int bottomRow() const;
    // Height of one data row in twips.
    int rowHeightTwips() const;
    int heightTwips() const;

    // Mouse position of the last mouse event in grid rows/columns (0 = title).
    int mouseRow() const { return m_mouseRow; }
    int mouseCol() const { return m_mouseCol; }

    // Current row and the selection: `row()` is the anchor, `rowSel()` the
    // other end (both grid rows). Selection is whole rows.
    int row() const;
    int rowSel() const;
    void setRow(int row);
    void setRowSel(int row);
    void selectRows(int first, int last);
    std::vector<int> selectedRows() const;   // ascending grid rows

    // Sorts the data rows by one column: text or numeric, ascending or
    // descending; stable.
    enum class SortKind { TextAscending, TextDescending, NumericAscending, NumericDescending };
    void sortByColumn(int col, SortKind kind);

    void setToolTipText(const QString& text);

Q_SIGNALS:
    // Grid rows and columns, as the program counts them.
    void cellClicked(int row, int col);
    void cellDoubleClicked(int row, int col);
    void headerClicked(int col);
    void contextMenuAt(int row, int col, const QPoint& globalPos);
    void scrolled();               // the top row changed
    void mouseMovedOver(int row, int col);
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void trackMouse(const QPoint& pos);

    FlexGridModel* m_model;
    bool m_redraw = true;
    int m_mouseRow = 0;
    int m_mouseCol = 0;
};

} // namespace kestrel
