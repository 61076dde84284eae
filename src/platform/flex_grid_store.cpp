/*
 * Keeps grid rows as tab-joined texts copied into large chunks, with a small record per row
 * pointing at its text. setCell() rewrites a text in place when the result fits and otherwise
 * leaves the old bytes as waste, which compactIfWasteful() reclaims by copying the live texts to
 * new chunks. Sorting moves records, not text. Colours live in the record or in hashes keyed by
 * row id, so they follow a row to its new position. The views handed out point into the chunks, so
 * they must not be kept across an edit, a removal or clear().
 */
#include "platform/flex_grid_store.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kestrel {

namespace {

// Large enough that a million rows need about a hundred allocations; a row
// longer than a chunk gets a chunk of its own.
constexpr std::uint32_t kChunkBytes = 1u << 20;
// A big listing's text goes on in chunks of one huge page each: filling
// fresh memory 4 KiB at a time costs a page fault per 40 rows, a good part
// of a million-row fill. Small grids (most of them) stay on small pages.
constexpr std::uint32_t kHugeChunkBytes = 2u << 20;
// With eight chunks in place, the ninth is the first to ask for 2 MiB.
constexpr std::size_t kChunksBeforeHugePages = 8;

char* allocateChunk(std::uint32_t bytes)
{
#ifdef __linux__
    // The size must match exactly: a larger chunk made for one long row goes to malloc.
    if (bytes == kHugeChunkBytes) {
        // A huge page can back the block only if it starts on a 2 MiB boundary, hence
        // aligned_alloc. FreeChunk can release either kind of block with free(). If this fails,
        // plain malloc is tried below.
        if (void* data = std::aligned_alloc(kHugeChunkBytes, kHugeChunkBytes)) {
            // This is a hint whose result is ignored, since the memory works with small pages too.
            madvise(data, kHugeChunkBytes, MADV_HUGEPAGE);
            return static_cast<char*>(data);
        }
    }
#endif
    if (void* data = std::malloc(bytes))
        return static_cast<char*>(data);
    throw std::bad_alloc();
}

// Edits that grow a row leave the old text behind; below this much waste a
// compaction is not worth its copy.
constexpr std::size_t kCompactFloor = 4u << 20;

// Gives the number at the start of the text, or 0 if there is none; `whole` tells whether nothing
// but spaces follows it. "12 kg" gives 12 with whole false, " 42 " gives 42 with whole true.
double leadingNumber(std::string_view text, bool* whole = nullptr)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over here.
    if (i < text.size() && text[i] == '+')
        ++i;
    // from_chars would also take "inf" and "nan"; only digits make a number
    // here (a NaN key would break the sort's ordering).
    std::size_t digit = i;
    if (digit < text.size() && text[digit] == '-')
        ++digit;
    if (digit < text.size() && text[digit] == '.')
        ++digit;
    if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') {
        if (whole)
            *whole = false;
        return 0;
    }
    double value = 0;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, value);
    // A value outside the range of double, such as 1e999, counts as no number.
    if (result.ec != std::errc()) {
        if (whole)
            *whole = false;
        return 0;
    }
    if (whole) {
        const char* rest = result.ptr;
        while (rest < end && *rest == ' ')
            ++rest;
        *whole = rest == end;
    }
    return value;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay intact, and no locale is consulted.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Case folded on ASCII letters, then byte order (code point order for
// UTF-8). Texts differing only in case are equal, so the stable sort keeps
// them in their previous order.
int compareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned matters: where char is signed, UTF-8 bytes from 0x80 up would compare below the
        // ASCII letters.
        const unsigned char x = static_cast<unsigned char>(foldAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(foldAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shared part is equal, so the shorter text comes first: "ab" before "ABC".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

} // namespace

void FlexGridStore::FreeChunk::operator()(char* data) const { std::free(data); }

FlexGridStore::FlexGridStore() = default;
FlexGridStore::~FlexGridStore() = default;

void FlexGridStore::store(Row& row, std::string_view text)
{
    const auto bytes = static_cast<std::uint32_t>(text.size());
    row.bytes = bytes;
    // An empty text takes no arena space. Chunk 0 is just a filler here and may not exist, which
    // is why text() tests bytes before it looks up the chunk.
    if (bytes == 0) {
        row.chunk = 0;
        row.offset = 0;
        return;
    }
    // A text lies within one chunk so that a single view can cover it. If the last chunk has too
    // little room, its tail stays unused and is not counted as waste.
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < bytes) {
        Chunk chunk;
        const std::uint32_t size = m_chunks.size() >= kChunksBeforeHugePages ? kHugeChunkBytes : kChunkBytes;
        chunk.capacity = std::max(size, bytes);
        chunk.data.reset(allocateChunk(chunk.capacity));
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    std::memcpy(chunk.data.get() + chunk.used, text.data(), bytes);
    row.chunk = static_cast<std::uint32_t>(m_chunks.size() - 1);
    row.offset = chunk.used;
    chunk.used += bytes;
    m_liveBytes += bytes;
}

void FlexGridStore::append(std::string_view utf8Row)
{
    Row row;
    row.id = m_nextId++;
    store(row, utf8Row);
    m_rows.push_back(row);
}

void FlexGridStore::resize(std::size_t rows)
{
    if (rows < m_rows.size()) {
        erase(rows, m_rows.size() - rows);
        return;
    }
    m_rows.reserve(rows);
    // Rows are appended one by one so that each gets its own id; being empty, they need no chunk.
    while (m_rows.size() < rows)
        append(std::string_view());
}

void FlexGridStore::erase(std::size_t first, std::size_t count)
{
    if (first >= m_rows.size() || count == 0)
        return;
    count = std::min(count, m_rows.size() - first);
    for (std::size_t r = first; r < first + count; ++r) {
        m_liveBytes -= m_rows[r].bytes;
        m_wasteBytes += m_rows[r].bytes;
        dropCellColours(m_rows[r], 0, m_maxColourCol);
    }
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(first + count));
    // An emptied store starts over, ids included. clear() empties the colour tables too, so a row
    // that gets id 0 again inherits no colour.
    if (m_rows.empty())
        clear();
    else
        compactIfWasteful();
}

void FlexGridStore::clear()
{
    m_rows.clear();
    // A vector keeps its capacity when cleared; this asks for the record table of a big grid to be
    // given back.
    m_rows.shrink_to_fit();
    m_chunks.clear();
    m_liveBytes = 0;
    m_wasteBytes = 0;
    m_nextId = 0;
    m_maxColourCol = 0;
    m_cellFore.clear();
    m_cellBack.clear();
}

std::string_view FlexGridStore::text(std::size_t row) const
{
    if (row >= m_rows.size())
        return {};
    const Row& r = m_rows[row];
    if (r.bytes == 0)
        return {};
    return std::string_view(m_chunks[r.chunk].data.get() + r.offset, r.bytes);
}

// In "a\tb\tc", column 1 starts after the first TAB, at 2, and ends before the next one, at 3,
// giving "b". A missing column and an empty one look the same to the caller.
std::string_view FlexGridStore::field(std::string_view text, int col)
{
    if (col < 0)
        return {};
    std::size_t start = 0;
    for (int i = 0; i < col; ++i) {
        const std::size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos)
            return {};
        start = tab + 1;
    }
    const std::size_t end = text.find('\t', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string_view FlexGridStore::cell(std::size_t row, int col) const { return field(text(row), col); }

void FlexGridStore::setCell(std::size_t row, int col, std::string_view value)
{
    if (row >= m_rows.size() || col < 0)
        return;
    // This view points into the bytes that may be overwritten below, so the new text is built in a
    // separate string.
    const std::string_view old = text(row);
    // Rebuild the row: fields before, the new value, fields after; pad with
    // empty fields when the row had fewer.
    std::string updated;
    updated.reserve(old.size() + value.size() + static_cast<std::size_t>(col));
    std::size_t start = 0;
    int index = 0;
    bool more = !old.empty();
    // Setting column 3 of "a\tb" to "x" copies a and b, finds no further TAB, and goes on adding
    // separators, giving "a\tb\t\tx".
    for (; index < col; ++index) {
        if (more) {
            const std::size_t tab = old.find('\t', start);
            if (tab == std::string_view::npos) {
                updated.append(old.substr(start));
                more = false;
            } else {
                updated.append(old.substr(start, tab - start));
                start = tab + 1;
            }
        }
        updated.push_back('\t');
    }
    updated.append(value);
    // The old value is skipped up to its TAB; that TAB and the fields after it are kept.
    if (more) {
        const std::size_t tab = old.find('\t', start);
        if (tab != std::string_view::npos)
            updated.append(old.substr(tab));
    }

    Row& r = m_rows[row];
    // r.bytes is the current length, not the room once taken. A text cut from 20 to 14 bytes turns
    // 6 into waste, and growing it to 18 later sends it to a new place.
    if (updated.size() <= r.bytes && r.bytes > 0) {
        // Fits where it was: no arena growth for the common rewrite of a cell.
        std::memcpy(m_chunks[r.chunk].data.get() + r.offset, updated.data(), updated.size());
        m_liveBytes -= r.bytes - updated.size();
        m_wasteBytes += r.bytes - updated.size();
        r.bytes = static_cast<std::uint32_t>(updated.size());
        return;
    }
    // store() adds the new length to m_liveBytes, so the old length must come off first.
    m_liveBytes -= r.bytes;
    m_wasteBytes += r.bytes;
    store(r, updated);
    compactIfWasteful();
}

void FlexGridStore::compactIfWasteful()
{
    // Waste must reach 4 MiB and also match the live text, so a copy frees at least half of the
    // text bytes. 6 MiB of waste beside 5 MiB of live text qualifies; beside 10 MiB it does not.
    if (m_wasteBytes < kCompactFloor || m_wasteBytes < m_liveBytes)
        return;
    // The old chunks must live until the loop ends, as each text is copied out of them. store()
    // then starts on an empty arena and counts m_liveBytes up again from 0.
    std::vector<Chunk> old = std::move(m_chunks);
    m_chunks.clear();
    m_liveBytes = 0;
    m_wasteBytes = 0;
    for (Row& row : m_rows) {
        if (row.bytes == 0)
            continue;
        const std::string_view text(old[row.chunk].data.get() + row.offset, row.bytes);
        store(row, text);
    }
}

void FlexGridStore::dropCellColours(const Row& row, int fromCol, int toCol)
{
    // With no single-cell colours, erasing many rows costs no hash lookups.
    if (m_cellFore.isEmpty())
        return;
    for (int c = fromCol; c <= toCol; ++c)
        m_cellFore.remove(cellKey(row.id, c));
}

void FlexGridStore::setForeColour(std::size_t row, int col1, int col2, std::uint32_t colour)
{
    if (row >= m_rows.size())
        return;
    if (col1 > col2)
        std::swap(col1, col2);
    col1 = std::max(col1, 0);
    Row& r = m_rows[row];
    const bool hasRange = r.fore != 0;
    // foreFrom and foreTo are 16 bits wide, so a range ending beyond column 65535 cannot go in the
    // record.
    const bool fitsRange = col2 <= 0xFFFF;
    // One colour over a range that covers the row's old range replaces it;
    // anything else is a cell-by-cell exception.
    if (fitsRange && (!hasRange || (col1 <= r.foreFrom && col2 >= r.foreTo))) {
        // foreColour() looks at single cells first, so older entries under the new range would
        // hide it. None lies beyond m_maxColourCol, which keeps a very wide range cheap.
        dropCellColours(r, col1, std::min(col2, m_maxColourCol));
        r.fore = colour;
        r.foreFrom = static_cast<std::uint16_t>(col1);
        r.foreTo = static_cast<std::uint16_t>(col2);
        return;
    }
    m_maxColourCol = std::max(m_maxColourCol, col2);
    // A colour of 0 is inserted too, not removed: the entry shields its cell from the row's colour
    // and gives it the default.
    for (int c = col1; c <= col2; ++c)
        m_cellFore.insert(cellKey(r.id, c), colour);
}

void FlexGridStore::setRowClass(std::size_t row, int col1, int col2, std::uint8_t rowClass)
{
    // The tag keeps class 0 apart from the default colour: it is stored as 0x01000000, not 0.
    setForeColour(row, col1, col2, RowClassTag | rowClass);
}

std::uint32_t FlexGridStore::foreColour(std::size_t row, int col) const
{
    if (row >= m_rows.size())
        return 0;
    const Row& r = m_rows[row];
    if (!m_cellFore.isEmpty()) {
        const auto it = m_cellFore.constFind(cellKey(r.id, col));
        if (it != m_cellFore.constEnd())
            return it.value();
    }
    if (r.fore != 0 && col >= r.foreFrom && col <= r.foreTo)
        return r.fore;
    return 0;
}

void FlexGridStore::clearForeColours()
{
    // Clearing fore is enough, since foreFrom and foreTo are not consulted while it is 0.
    for (Row& r : m_rows)
        r.fore = 0;
    m_cellFore.clear();
}

void FlexGridStore::setBackColour(std::size_t row, int col, std::uint32_t colour)
{
    if (row >= m_rows.size() || col < 0)
        return;
    m_maxColourCol = std::max(m_maxColourCol, col);
    // There is no row-wide background to shield a cell from, so 0 can simply drop the entry.
    if (colour == 0)
        m_cellBack.remove(cellKey(m_rows[row].id, col));
    else
        m_cellBack.insert(cellKey(m_rows[row].id, col), colour);
}

std::uint32_t FlexGridStore::backColour(std::size_t row, int col) const
{
    if (row >= m_rows.size() || m_cellBack.isEmpty())
        return 0;
    return m_cellBack.value(cellKey(m_rows[row].id, col), 0);
}

std::vector<std::uint32_t> FlexGridStore::sort(int col, SortKind kind)
{
    const std::size_t n = m_rows.size();
    const bool descending = kind == SortKind::TextDescending || kind == SortKind::NumericDescending
                            || kind == SortKind::GenericDescending;
    const bool numeric = kind == SortKind::NumericAscending || kind == SortKind::NumericDescending;
    const bool text = kind == SortKind::TextAscending || kind == SortKind::TextDescending;

    // Keys are built once per row and sorted by value, so most comparisons
    // read only the key array: a number, or the first eight folded bytes of
    // the text. Only texts sharing those eight bytes go to the arena.
    struct Key {
        double number;
        std::uint64_t prefix;
        std::uint32_t index;
        std::uint32_t length;
        bool isText;
    };
    // Filled for text keys alone, as numbers are compared without it. The views stay valid during
    // the sort because no text moves.
    std::vector<std::string_view> views(n);
    std::vector<Key> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view value = cell(i, col);
        Key& key = keys[i];
        key.index = static_cast<std::uint32_t>(i);
        bool whole = false;
        // The generic kinds ask for `whole`, so "12 kg" is text to them, while a numeric sort
        // takes it as 12.
        key.number = text ? 0 : leadingNumber(value, numeric ? nullptr : &whole);
        key.isText = text || (!numeric && !whole);
        key.prefix = 0;
        key.length = static_cast<std::uint32_t>(value.size());
        if (key.isText) {
            views[i] = value;
            // The first byte ends up highest, so comparing two prefixes as integers equals
            // comparing their bytes in order. Short texts are filled with zeros: "Ab" becomes
            // 0x6162000000000000.
            for (std::size_t b = 0; b < 8; ++b) {
                const unsigned char c = b < value.size() ? static_cast<unsigned char>(foldAscii(value[b])) : 0;
                key.prefix = (key.prefix << 8) | c;
            }
        }
    }
    const auto less = [&views](const Key& x, const Key& y) {
        if (x.isText != y.isText)
            return !x.isText;   // numbers before text
        if (!x.isText)
            return x.number < y.number;
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        if (x.length <= 8 && y.length <= 8)
            return x.length < y.length;   // the prefix held all of both
        return compareText(views[x.index], views[y.index]) < 0;
    };
    // Swapping the arguments, unlike reversing an ascending result, keeps rows with equal keys in
    // their previous order.
    if (descending)
        std::stable_sort(keys.begin(), keys.end(), [&less](const Key& x, const Key& y) { return less(y, x); });
    else
        std::stable_sort(keys.begin(), keys.end(), less);

    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = keys[i].index;
    // The rows have already moved when the order is returned; a caller that passed it to reorder()
    // would shuffle them again.
    reorder(order);
    return order;
}

void FlexGridStore::reorder(const std::vector<std::uint32_t>& order)
{
    // A second table is needed because writing in place would overwrite records still to be read.
    std::vector<Row> arranged(m_rows.size());
    for (std::size_t i = 0; i < arranged.size() && i < order.size(); ++i)
        arranged[i] = m_rows[order[i]];
    m_rows.swap(arranged);
}

std::size_t FlexGridStore::memoryBytes() const
{
    // Capacity is counted rather than use, so unused chunk tails and waste are included.
    std::size_t total = m_rows.capacity() * sizeof(Row);
    for (const Chunk& chunk : m_chunks)
        total += chunk.capacity;
    return total;
}

} // namespace kestrel
