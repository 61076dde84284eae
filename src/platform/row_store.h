#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrel {

// The rows of a recordset, packed: one byte buffer per block of rows, a
// 4-byte offset per row, and per cell one tag byte followed by its payload
// (small integers and integral doubles in 1-4 bytes, short text with its
// length in the tag). Long texts that repeat (port notes, host names over a
// listing join) are stored once in a pool and referenced by number. No
// QString or QVariant exists per cell: a million listing rows cost about
// their text size.
class RowStore {
public:
    enum Tag : std::uint8_t {
        TagNull = 0,
        TagInt8,
        TagInt16,
        TagInt32,
        TagInt64,
        TagDouble,
        TagDoubleInt32, // a double with an integral value (IP numbers)
        TagText,        // varint length + UTF-8
        TagTextRef,     // uint32 pool number
        TagBlob,        // varint length + bytes
        TagShortText = 0x80, // 0x80 | length (0..127), then UTF-8
    };

    // One cell, decoded.
    struct Cell {
        Tag tag = TagNull; // TagShortText and TagTextRef come back as TagText
        std::int64_t integer = 0;
        double real = 0;
        std::string_view bytes; // text or blob
    };

    // Building: row by row, cell by cell. A row under construction is
    // finished by endRow(), which gives its number.
    void beginRow();
    void addNull();
    void addInteger(std::int64_t value);
    void addDouble(double value);
    void addText(const char* utf8, int bytes);
    void addBlob(const void* data, int bytes);
    int endRow();
    // Replaces the cells of row `row` with the row just built (beginRow ...
    // replaceRow instead of endRow).
    void replaceRow(int row);

    int rowCount() const { return m_rows; }
    // The first cell of a row; cells follow each other.
    const std::uint8_t* row(int row) const;
    static const std::uint8_t* skip(const std::uint8_t* cell);
    Cell decode(const std::uint8_t* cell) const;

    std::size_t bytesUsed() const; // for the benchmark

private:
    static constexpr int BlockRows = 1024;
    static constexpr int PoolMinBytes = 16;         // shorter texts are cheaper inline
    static constexpr std::size_t PoolMaxEntries = 1u << 17; // bounds the index
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> offsets;
    };

    void put(const void* data, std::size_t bytes);
    void putVarint(std::uint32_t value);
    std::uint32_t poolText(std::string_view text, bool& pooled);
    std::string_view pooled(std::uint32_t id) const;

    std::vector<Block> m_blocks;
    std::vector<std::uint8_t> m_pending; // the row being built
    int m_rows = 0;
    std::size_t m_lastBlockBytes = 0;

    std::vector<char> m_pool;
    std::vector<std::uint32_t> m_poolStarts{0};
    std::unordered_map<std::uint64_t, std::uint32_t> m_poolIndex;
};

} // namespace kestrel
