#pragma once

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrel {

// A row of the store: 0 is the first data row. The grid numbers its rows
// from the title row (grid row 1 is store row 0); code that crosses from one
// numbering to the other goes through FlexGrid::storeRowOf, never "- 1".
struct StoreRow {
    std::size_t index = 0;
};

// The data rows of a grid, kept compactly: each row is one tab-joined UTF-8
// text in a shared arena of large chunks, plus a 24-byte record with its
// text colour. A million listing rows cost their text (about 90 bytes each)
// plus 24 MB of records, and no allocation per row or per cell. Rows are
// numbered from 0 here; the grid adds its title row on top.
//
// Colours are 0 for "the grid's default" or 0xFF000000 | RGB. A row holds
// one colour for one column range; a write that does not fit that shape
// lands in a side table keyed by the row's stable id, which is expected to
// stay small. Instead of a colour, the row's range may hold a row class
// (0x01000000 | class): the grid maps it through its RowClassColours when it
// paints, which is how the listing colours a row by its colour group.
class FlexGridStore {
public:
    struct Row {
        std::uint32_t chunk = 0;
        std::uint32_t offset = 0;
        std::uint32_t bytes = 0;
        std::uint32_t fore = 0;      // 0 = default colour
        std::uint32_t id = 0;        // stable across sorts and removals
        std::uint16_t foreFrom = 0;  // columns that `fore` covers
        std::uint16_t foreTo = 0;
    };
    static_assert(sizeof(Row) == 24, "a grid row record must stay small: a million are kept");

    enum class SortKind {
        TextAscending, TextDescending,        // ASCII case ignored, then byte order
        NumericAscending, NumericDescending,  // leading number of the text, else 0
        GenericAscending, GenericDescending,  // numbers as numbers (before text), text as text
    };

    FlexGridStore();
    ~FlexGridStore();
    FlexGridStore(const FlexGridStore&) = delete;
    FlexGridStore& operator=(const FlexGridStore&) = delete;

    std::size_t size() const { return m_rows.size(); }
    // Room for `rows` rows without the record table growing meanwhile.
    void reserve(std::size_t rows) { m_rows.reserve(rows); }
    void append(std::string_view utf8Row);
    // The row's stable id: rows get them in the order they are appended,
    // counting from 0 after clear(); sorts and removals keep them.
    std::uint32_t id(std::size_t row) const { return row < m_rows.size() ? m_rows[row].id : 0; }
    // The id the next appended row gets.
    std::uint32_t nextId() const { return m_nextId; }
    // Grows with empty rows or drops rows at the end.
    void resize(std::size_t rows);
    void erase(std::size_t first, std::size_t count);
    void clear();

    std::string_view text(std::size_t row) const;
    std::string_view cell(std::size_t row, int col) const;
    std::string_view cell(StoreRow row, int col) const { return cell(row.index, col); }
    // `value` must hold no TAB (the caller replaces them).
    void setCell(std::size_t row, int col, std::string_view value);
    // Field `col` of a tab-joined text; empty beyond the last field.
    static std::string_view field(std::string_view text, int col);

    void setForeColour(std::size_t row, int col1, int col2, std::uint32_t colour);
    // The row's columns col1..col2 are drawn in the colour of `rowClass`.
    void setRowClass(std::size_t row, int col1, int col2, std::uint8_t rowClass);
    static constexpr std::uint32_t RowClassTag = 0x01000000u;
    static bool isRowClass(std::uint32_t fore) { return (fore >> 24) == (RowClassTag >> 24); }
    static int rowClassOf(std::uint32_t fore) { return int(fore & 0xFFu); }
    std::uint32_t foreColour(std::size_t row, int col) const;
    void clearForeColours();
    void setBackColour(std::size_t row, int col, std::uint32_t colour);
    std::uint32_t backColour(std::size_t row, int col) const;

    // Stable sort by one column. Returns, for every new position, the row's
    // old position (the model maps its persistent indexes with it).
    std::vector<std::uint32_t> sort(int col, SortKind kind);
    // Puts the rows in an order decided elsewhere: order[i] is the old
    // position of the row that goes to position i (a permutation).
    void reorder(const std::vector<std::uint32_t>& order);

    // Bytes of row text alive, and bytes the store holds in all.
    std::size_t textBytes() const { return m_liveBytes; }
    std::size_t memoryBytes() const;

private:
    struct FreeChunk {
        void operator()(char* data) const;
    };
    struct Chunk {
        std::unique_ptr<char, FreeChunk> data;
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
    };
    static std::uint64_t cellKey(std::uint32_t id, int col)
    {
        return (static_cast<std::uint64_t>(id) << 16) | static_cast<std::uint16_t>(col);
    }

    // Copies text into the arena, filling `row`'s position fields.
    void store(Row& row, std::string_view text);
    void dropCellColours(const Row& row, int fromCol, int toCol);
    void compactIfWasteful();

    std::vector<Row> m_rows;
    std::vector<Chunk> m_chunks;
    std::size_t m_liveBytes = 0;
    std::size_t m_wasteBytes = 0;     // text of edited rows left behind
    std::uint32_t m_nextId = 0;
    int m_maxColourCol = 0;           // widest column the side tables hold
    QHash<std::uint64_t, std::uint32_t> m_cellFore;
    QHash<std::uint64_t, std::uint32_t> m_cellBack;
};

} // namespace kestrel
