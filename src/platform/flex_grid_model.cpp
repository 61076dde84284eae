/*
 * Presents the rows of m_store to Qt views as a table, with titles and alignments kept here per
 * column. Rows enter the store silently and become visible when publish() raises m_published to
 * the stored count, so the two counts may differ while a grid is being filled. Edits go to the
 * store first and then through changed(), which tells the views or, in deferred mode, may set
 * m_dirty. Turning deferral off settles both: waiting rows are announced and one broad refresh is
 * sent.
 */
#include "platform/flex_grid.h"

#include <QBrush>

#include <algorithm>

namespace kestrel {

namespace {

constexpr Qt::Alignment kDefaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// TAB separates the fields of a stored row, so one inside a cell would push the later cells a
// column to the right.
QString withoutTabs(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')))
        return text;
    QString clean = text;
    clean.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return clean;
}

} // namespace

FlexGridModel::FlexGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

FlexGridModel::~FlexGridModel() = default;

// A valid parent is a cell, and cells of a table have no children, hence 0. Otherwise the count is
// m_published, not the store's size: Qt must not see a row before beginInsertRows() has announced
// it.
int FlexGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_published; }
int FlexGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_cols; }

// Called for every painted cell: one field scan of a short row and, for
// text, one UTF-8 decode. Nothing else may go here.
QVariant FlexGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_published || index.column() >= m_cols)
        return QVariant();
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const std::string_view text = m_store.cell(row, index.column());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::ForegroundRole: {
        const QColor colour = paintedForeColour(m_store.foreColour(row, index.column()));
        // An empty QVariant leaves the view its own palette colour.
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::BackgroundRole: {
        const std::uint32_t colour = m_store.backColour(row, index.column());
        return colour ? QVariant(QColor::fromRgb(colour)) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(index.column()));
    default:
        return QVariant();
    }
}

QColor FlexGridModel::paintedForeColour(std::uint32_t fore) const
{
    if (fore == 0)
        return QColor();
    // The top byte tells the two apart: 0x01000005 is class 5, while a plain colour has 0xFF
    // there. With no class colours set, a class paints in the default colour.
    if (FlexGridStore::isRowClass(fore))
        return m_classColours ? m_classColours->rowClassColour(FlexGridStore::rowClassOf(fore)) : QColor();
    return QColor::fromRgb(fore);
}

void FlexGridModel::setRowClass(int row, int col1, int col2, std::uint8_t rowClass)
{
    if (row < 0 || row >= storedRows())
        return;
    m_store.setRowClass(static_cast<std::size_t>(row), col1, col2, rowClass);
    changed(row, col1, row, col2);
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole)
            return section + 1;
        return QVariant();
    }
    if (section < 0 || section >= m_cols)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_titles[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(section));
    return QVariant();
}

void FlexGridModel::setColumns(int cols)
{
    cols = std::max(cols, 0);
    if (cols == m_cols)
        return;
    // From 3 to 5 columns, columns 3 to 4 are inserted. m_cols and both lists change between begin
    // and end, so a view that asks afterwards finds them in step.
    if (cols > m_cols) {
        beginInsertColumns(QModelIndex(), m_cols, cols - 1);
        m_cols = cols;
        m_titles.resize(static_cast<std::size_t>(cols));
        m_alignments.resize(static_cast<std::size_t>(cols), kDefaultAlignment);
        endInsertColumns();
    } else {
        // Row texts in the store are left alone, so their fields show again if the columns come
        // back; the titles and alignments do not.
        beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
        m_cols = cols;
        m_titles.resize(static_cast<std::size_t>(cols));
        m_alignments.resize(static_cast<std::size_t>(cols));
        endRemoveColumns();
    }
}

QString FlexGridModel::title(int col) const
{
    return (col >= 0 && col < m_cols) ? m_titles[static_cast<std::size_t>(col)] : QString();
}

void FlexGridModel::setTitle(int col, const QString& text)
{
    if (col < 0 || col >= m_cols)
        return;
    m_titles[static_cast<std::size_t>(col)] = text;
    if (!m_deferred)
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    else
        m_dirty = true;
}

Qt::Alignment FlexGridModel::alignment(int col) const
{
    return (col >= 0 && col < m_cols) ? m_alignments[static_cast<std::size_t>(col)] : kDefaultAlignment;
}

void FlexGridModel::setAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0 || col >= m_cols)
        return;
    m_alignments[static_cast<std::size_t>(col)] = alignment;
    if (m_published > 0)
        changed(0, col, m_published - 1, col);
}

// A caller can append thousands of rows this way and pay for a single insert signal in publish().
void FlexGridModel::append(std::string_view utf8Row) { m_store.append(utf8Row); }

void FlexGridModel::publish()
{
    const int stored = storedRows();
    if (stored <= m_published)
        return;
    // With 100 rows stored and 60 announced, this inserts rows 60 to 99.
    beginInsertRows(QModelIndex(), m_published, stored - 1);
    m_published = stored;
    endInsertRows();
}

void FlexGridModel::removeDataRows(int first, int count)
{
    const int stored = storedRows();
    if (first < 0 || count <= 0 || first >= stored)
        return;
    count = std::min(count, stored - first);
    // Rows not yet announced go silently; announced ones with one remove.
    const int announcedEnd = std::min(first + count, m_published);
    // Say 100 rows are stored, 60 are announced, and rows 50 to 69 go: the views hear of 50 to 59,
    // the store loses all 20, and m_published falls to 50, leaving 30 rows still to announce.
    if (first < announcedEnd) {
        beginRemoveRows(QModelIndex(), first, announcedEnd - 1);
        m_store.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
        m_published -= announcedEnd - first;
        endRemoveRows();
    } else {
        m_store.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    }
}

void FlexGridModel::resizeDataRows(int rows)
{
    rows = std::max(rows, 0);
    const int stored = storedRows();
    if (rows < stored) {
        removeDataRows(rows, stored - rows);
        return;
    }
    m_store.resize(static_cast<std::size_t>(rows));
    if (!m_deferred)
        publish();
}

void FlexGridModel::clearDataRows()
{
    // With nothing announced the views have nothing to forget, so they are spared a reset, which
    // would drop their selection and current cell.
    if (m_published == 0) {
        m_store.clear();
        return;
    }
    beginResetModel();
    m_store.clear();
    m_published = 0;
    endResetModel();
}

// Reads stored rows whether announced or not. A negative row becomes a huge unsigned one in the
// cast, and the store answers that with an empty text.
QString FlexGridModel::cellText(int row, int col) const
{
    const std::string_view text = m_store.cell(static_cast<std::size_t>(row), col);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void FlexGridModel::setCellText(int row, int col, const QString& text)
{
    if (row < 0 || row >= storedRows() || col < 0)
        return;
    const QByteArray bytes = withoutTabs(text).toUtf8();
    m_store.setCell(static_cast<std::size_t>(row), col,
                    std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    changed(row, col, row, col);
}

void FlexGridModel::setForeColour(int row1, int col1, int row2, int col2, std::uint32_t colour)
{
    if (row1 > row2)
        std::swap(row1, row2);
    // Clipping leaves row1 > row2 when no stored row is in range, as in an empty grid where row2
    // becomes -1; the loop and the signal are then both skipped.
    row1 = std::max(row1, 0);
    row2 = std::min(row2, storedRows() - 1);
    for (int r = row1; r <= row2; ++r)
        m_store.setForeColour(static_cast<std::size_t>(r), col1, col2, colour);
    // The store orders the columns itself, but changed() takes col1 > col2 for an empty range, so
    // they are ordered again here.
    if (row1 <= row2)
        changed(row1, std::min(col1, col2), row2, std::max(col1, col2));
}

void FlexGridModel::clearForeColours()
{
    m_store.clearForeColours();
    if (m_published > 0)
        changed(0, 0, m_published - 1, m_cols - 1);
}

void FlexGridModel::setBackColour(int row, int col, std::uint32_t colour)
{
    m_store.setBackColour(static_cast<std::size_t>(row), col, colour);
    changed(row, col, row, col);
}

void FlexGridModel::sort(int col, FlexGridStore::SortKind kind)
{
    // Waiting rows would be sorted in among the announced ones, so they are announced before
    // anything moves.
    publish();
    if (m_published < 2)
        return;
    // Views save their persistent indexes on this signal, so it must come before the rows move;
    // layoutChanged follows once those indexes are mapped.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    applyOrder(m_store.sort(col, kind));
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FlexGridModel::arrange(const std::vector<std::uint32_t>& order)
{
    publish();
    // The values of order serve as subscripts in the store and in applyOrder(), so beyond the size
    // tested here the caller must pass a true permutation.
    if (m_published < 2 || order.size() != m_store.size())
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_store.reorder(order);
    applyOrder(order);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FlexGridModel::applyOrder(const std::vector<std::uint32_t>& order)
{
    // Selections and the current cell follow their rows, as persistent
    // indexes must; usually only a handful exist, whatever the row count.
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // order maps new positions to old ones, but an index knows its old row, so the map is
        // inverted. Order {2, 0, 1} puts old row 2 first and gives newPosition {1, 2, 0}.
        std::vector<std::uint32_t> newPosition(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            newPosition[order[i]] = static_cast<std::uint32_t>(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(this->index(static_cast<int>(newPosition[static_cast<std::size_t>(index.row())]),
                                     index.column()));
        changePersistentIndexList(before, after);
    }
}

void FlexGridModel::setDeferred(bool on)
{
    // Deferral does not nest: the first call with false ends it, however often it was turned on.
    if (on == m_deferred)
        return;
    m_deferred = on;
    if (on)
        return;
    publish();
    if (m_dirty) {
        m_dirty = false;
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, std::max(m_cols - 1, 0));
        if (m_published > 0 && m_cols > 0)
            Q_EMIT dataChanged(index(0, 0), index(m_published - 1, m_cols - 1));
    }
}

void FlexGridModel::changed(int row1, int col1, int row2, int col2)
{
    // One flag stands for any number of edits, so their extent is forgotten and the later refresh
    // covers the whole table.
    if (m_deferred) {
        // Rows not yet announced are painted fresh when they are.
        if (row1 < m_published)
            m_dirty = true;
        return;
    }
    // Only announced rows are the views' business.
    row2 = std::min(row2, m_published - 1);
    // The store accepts cells beyond the last column; such an edit is kept there but signals
    // nothing.
    col2 = std::min(col2, m_cols - 1);
    if (row1 > row2 || col1 > col2 || row1 < 0 || col1 < 0)
        return;
    Q_EMIT dataChanged(index(row1, col1), index(row2, col2));
}

} // namespace kestrel
