#pragma once

// A title click re-arranges the rows the listing already holds instead of
// asking the engine to sort them again. The order must be the engine's own
// (SortClause, ties included), so the few stored values the grid's text
// cannot give back exactly (the stored date and time, the address numbers,
// which empty cells are Nulls) are kept per entry as a 16-byte key. An
// entry whose values have a shape the key cannot order as the engine does
// marks the listing as one only the engine can sort. No window and no
// database here.

#include "browser/listing_reader.h"
#include "browser/listing_rows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrel {

struct ListingSortKey {
    std::uint32_t date = 0;        // yyyymmdd of the stored "YYYY-MM-DD"
    std::uint32_t timeAndNulls = 0;  // second of the day; above bit 20 the Null and IPv6 flags
    std::uint32_t sourceNumber = 0;  // SourceDouble, a whole number below 2^32 (0 for IPv6, flagged)
    std::uint32_t destNumber = 0;    // DestDouble, likewise
};

// The keys of a listing's entries, in the order the entries were read.
// Kept in blocks, so a million of them cost 16 MB and never a copy.
class ListingSortKeys {
public:
    void clear();
    // Adds the key of the entry `values` (kinds: their storage classes,
    // numbers: the two address numbers). An entry the key cannot order
    // exactly makes the whole listing inexact.
    void add(const ListingValues& values, const ListingReader::Kinds& kinds, double sourceNumber, double destNumber);
    std::size_t size() const { return m_size; }
    const ListingSortKey& operator[](std::size_t i) const { return m_blocks[i / kBlockKeys][i % kBlockKeys]; }
    // Every entry so far has a key that orders it exactly.
    bool exact() const { return m_exact; }

private:
    static constexpr std::size_t kBlockKeys = 65536;   // 1 MB a block
    std::vector<std::unique_ptr<ListingSortKey[]>> m_blocks;
    std::size_t m_size = 0;
    bool m_exact = true;
};

// One listed row as the sort sees it: its grid text and its entry's key.
struct ListingSortRow {
    std::string_view text;
    const ListingSortKey* key = nullptr;   // null: see ListingSortOrder
};

// What the sort reads of the held rows, in their present order, without a
// copy of them (ten million rows would cost 240 MB as ListingSortRows).
// key() may be null as a ListingSortRow's may.
class ListingSortInput {
public:
    virtual ~ListingSortInput() = default;
    virtual std::size_t size() const = 0;
    virtual std::string_view text(std::size_t row) const = 0;
    virtual const ListingSortKey* key(std::size_t row) const = 0;
};

// The order of the rows that the listing query would give when sorted by
// grid column `column` (2-12) as SortClause words it: for every new
// position, the row's old position. Nothing when the order cannot be
// reproduced exactly (an unreadable ID, two rows of one entry that tie on
// every key, a column without a sort).
// The Country and Network columns (13, 14) the engine cannot sort: their
// order is the listing's own, by the cell (the country code; the AS number,
// then the text), then date, time and ID ascending as for an address, and
// rows that tie on every key keep their order. For these columns a row may
// come without a key (kestrel-cli): the rows are then taken to be in the
// listing query's date order already, which each value's rows keep.
// Beside the order the sort needs 16 bytes a row (24 while it reads them),
// and more only for rows its first keys cannot tell apart: runs of at most `shortRun` such rows
// are compared key by key, each row's keys read once into 56 bytes (3.5 MB
// for the longest such run; the tests make it small so that every other
// path runs on a few rows).
inline constexpr std::size_t kListingSortShortRun = 65536;
std::optional<std::vector<std::uint32_t>> ListingSortOrder(const ListingSortInput& rows, int column, bool descending,
                                                           std::size_t shortRun = kListingSortShortRun);
std::optional<std::vector<std::uint32_t>> ListingSortOrder(const std::vector<ListingSortRow>& rows, int column, bool descending,
                                                           std::size_t shortRun = kListingSortShortRun);

} // namespace kestrel
