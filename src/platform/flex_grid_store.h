#pragma once

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

// A row of the store: 0 is the first data row. The grid numbers its rows
// from the title row (grid row 1 is store row 0); code that crosses from one
// numbering to the other goes through FlexGrid::storeRowOf, never "- 1".
struct StoreRow {
    std::size_t index = 0;
};

// The data rows of a grid, kept compactly: each row is one tab-joined UTF-8
// text in a shared arena of large chunks (a one- or two-byte length before
// it), found through an 8-byte place per row that also holds its colour,
// plus 4 bytes for the row's position in the grid's order. Ten million
// listing rows cost their text and 13 bytes each, and no allocation per row
// or per cell. Rows are numbered from 0 here; the grid adds its title row on
// top.
//
// Colours are 0 for "the grid's default" or 0xFF000000 | RGB. A row holds
// one colour for one column range, as a number into a small table of the
// (colour, range) pairs the grid uses; a write that does not fit that shape
// (or a 256th distinct pair) lands in a side table keyed by the row's stable
// id, which is expected to stay small. Instead of a colour, the row's range
// may hold a row class (0x01000000 | class): the grid maps it through its
// RowClassColours when it paints, which is how the listing colours a row by
// its colour group.
class FlexGridStore {
public:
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
    void reserve(std::size_t rows);
    void append(std::string_view utf8Row);
    // The row's stable id: rows get them in the order they are appended,
    // counting from 0 after clear(); sorts and removals keep them.
    std::uint32_t id(std::size_t row) const { return row < m_rows.size() ? m_rows[row] : 0; }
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
    // The place of a row's text, by its id: offset in its chunk (a chunk of
    // its own for a row longer than the usual chunk starts at 0), the
    // number of its colour range, whether it is empty (nothing stored), the
    // chunk.
    using Place = std::uint64_t;
    static_assert(sizeof(Place) == 8, "a row's place must stay small: ten million are kept");
    static constexpr int kOffsetBits = 21;   // the usual chunks are at most 2 MiB
    static constexpr int kRangeBits = 8;
    static constexpr Place kOffsetMask = (Place{1} << kOffsetBits) - 1;
    static constexpr Place kRangeMask = ((Place{1} << kRangeBits) - 1) << kOffsetBits;
    static constexpr Place kEmptyBit = Place{1} << (kOffsetBits + kRangeBits);
    static constexpr int kChunkShift = kOffsetBits + kRangeBits + 1;
    static int rangeOf(Place place) { return int((place & kRangeMask) >> kOffsetBits); }
    static Place withRange(Place place, int range) { return (place & ~kRangeMask) | (Place(range) << kOffsetBits); }

    // One colour over a column range, shared by every row drawn so.
    struct ForeRange {
        std::uint32_t fore = 0;
        std::uint16_t from = 0;
        std::uint16_t to = 0;
    };
    static constexpr int kMostRanges = (1 << kRangeBits) - 1;   // number 0: no colour

    static std::uint64_t cellKey(std::uint32_t id, int col)
    {
        return (static_cast<std::uint64_t>(id) << 16) | static_cast<std::uint16_t>(col);
    }

    static std::string_view textIn(const std::vector<Chunk>& chunks, Place place);
    // Copies text into the arena and gives its place (the range kept from
    // `place`).
    Place store(Place place, std::string_view text);
    void dropCellColours(std::uint32_t id, int fromCol, int toCol);
    // The number of the (colour, range) pair; 0 when the table is full.
    int rangeNumber(std::uint32_t fore, std::uint16_t from, std::uint16_t to);
    void compactIfWasteful();

    std::vector<std::uint32_t> m_rows;   // the id of each row, in the grid's order
    std::vector<Place> m_places;         // by id; an erased row's place stays until clear()
    std::vector<ForeRange> m_ranges{ForeRange{}};
    std::unordered_map<std::uint64_t, std::uint8_t> m_rangeNumbers;
    std::vector<Chunk> m_chunks;
    std::size_t m_liveBytes = 0;
    std::size_t m_wasteBytes = 0;     // text of edited rows left behind
    std::uint32_t m_nextId = 0;
    int m_maxColourCol = 0;           // widest column the side tables hold
    QHash<std::uint64_t, std::uint32_t> m_cellFore;
    QHash<std::uint64_t, std::uint32_t> m_cellBack;
};

} // namespace kestrel
