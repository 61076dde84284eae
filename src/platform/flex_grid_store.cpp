#include "platform/flex_grid_store.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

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

// The length before a row's text: 7 bits a byte, low bits first, so a
// listing row (under 128 bytes) spends one byte on it.
std::size_t lengthBytes(std::uint32_t length)
{
    std::size_t n = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++n;
    }
    return n;
}

} // namespace

void FlexGridStore::FreeChunk::operator()(char* data) const { std::free(data); }

FlexGridStore::FlexGridStore() = default;
FlexGridStore::~FlexGridStore() = default;

void FlexGridStore::reserve(std::size_t rows)
{
    if (rows <= m_rows.size())
        return;
    m_rows.reserve(rows);
    m_places.reserve(m_places.size() + (rows - m_rows.size()));
}

std::string_view FlexGridStore::textIn(const std::vector<Chunk>& chunks, Place place)
{
    if (place & kEmptyBit)
        return {};
    const char* p = chunks[std::size_t(place >> kChunkShift)].data.get() + (place & kOffsetMask);
    std::uint32_t length = 0;
    int shift = 0;
    while (static_cast<unsigned char>(*p) & 0x80) {
        length |= std::uint32_t(static_cast<unsigned char>(*p++) & 0x7f) << shift;
        shift += 7;
    }
    length |= std::uint32_t(static_cast<unsigned char>(*p++)) << shift;
    return std::string_view(p, length);
}

FlexGridStore::Place FlexGridStore::store(Place place, std::string_view text)
{
    place &= kRangeMask;
    if (text.empty())
        return place | kEmptyBit;
    if (text.size() > std::numeric_limits<std::uint32_t>::max() - 8)
        throw std::bad_alloc();
    const auto bytes = static_cast<std::uint32_t>(text.size());
    const auto needed = static_cast<std::uint32_t>(bytes + lengthBytes(bytes));
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < needed) {
        Chunk chunk;
        const std::uint32_t size = m_chunks.size() >= kChunksBeforeHugePages ? kHugeChunkBytes : kChunkBytes;
        chunk.capacity = std::max(size, needed);
        chunk.data.reset(allocateChunk(chunk.capacity));
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    const std::uint32_t offset = chunk.used;
    auto* out = reinterpret_cast<unsigned char*>(chunk.data.get() + offset);
    std::uint32_t length = bytes;
    while (length >= 0x80) {
        *out++ = static_cast<unsigned char>(length | 0x80);
        length >>= 7;
    }
    *out++ = static_cast<unsigned char>(length);
    std::memcpy(out, text.data(), bytes);
    chunk.used += needed;
    m_liveBytes += bytes;
    // A row of its own chunk starts at 0, so every offset fits its bits.
    return place | (Place(m_chunks.size() - 1) << kChunkShift) | Place(offset);
}

void FlexGridStore::append(std::string_view utf8Row)
{
    if (m_nextId == std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();   // ids are 32 bits; no grid comes near
    const std::uint32_t id = m_nextId++;
    m_places.push_back(store(0, utf8Row));
    m_rows.push_back(id);
}

void FlexGridStore::resize(std::size_t rows)
{
    if (rows < m_rows.size()) {
        erase(rows, m_rows.size() - rows);
        return;
    }
    reserve(rows);
    while (m_rows.size() < rows)
        append(std::string_view());
}

void FlexGridStore::erase(std::size_t first, std::size_t count)
{
    if (first >= m_rows.size() || count == 0)
        return;
    count = std::min(count, m_rows.size() - first);
    for (std::size_t r = first; r < first + count; ++r) {
        const std::uint32_t id = m_rows[r];
        const std::size_t bytes = textIn(m_chunks, m_places[id]).size();
        m_liveBytes -= bytes;
        m_wasteBytes += bytes;
        m_places[id] = kEmptyBit;
        dropCellColours(id, 0, m_maxColourCol);
    }
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                 m_rows.begin() + static_cast<std::ptrdiff_t>(first + count));
    if (m_rows.empty())
        clear();
    else
        compactIfWasteful();
}

void FlexGridStore::clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_places.clear();
    m_places.shrink_to_fit();
    m_ranges.assign(1, ForeRange{});
    m_rangeNumbers.clear();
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
    return textIn(m_chunks, m_places[m_rows[row]]);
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
    const std::string_view old = text(row);
    // Rebuild the row: fields before, the new value, fields after; pad with
    // empty fields when the row had fewer.
    std::string updated;
    updated.reserve(old.size() + value.size() + static_cast<std::size_t>(col));
    std::size_t start = 0;
    int index = 0;
    bool more = !old.empty();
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
    if (more) {
        const std::size_t tab = old.find('\t', start);
        if (tab != std::string_view::npos)
            updated.append(old.substr(tab));
    }

    Place& place = m_places[m_rows[row]];
    if (!updated.empty() && updated.size() <= old.size()) {
        // Fits where it was: no arena growth for the common rewrite of a
        // cell. A shorter text's length takes no more bytes than the old.
        auto* at = reinterpret_cast<unsigned char*>(const_cast<char*>(old.data())) - lengthBytes(std::uint32_t(old.size()));
        std::uint32_t length = std::uint32_t(updated.size());
        while (length >= 0x80) {
            *at++ = static_cast<unsigned char>(length | 0x80);
            length >>= 7;
        }
        *at++ = static_cast<unsigned char>(length);
        std::memcpy(at, updated.data(), updated.size());
        m_liveBytes -= old.size() - updated.size();
        m_wasteBytes += old.size() - updated.size();
        return;
    }
    m_liveBytes -= old.size();
    m_wasteBytes += old.size();
    place = store(place, updated);
    compactIfWasteful();
}

void FlexGridStore::compactIfWasteful()
{
    if (m_wasteBytes < kCompactFloor || m_wasteBytes < m_liveBytes)
        return;
    // Each live text is read from the old chunks as it is copied into new
    // ones; erased rows' places are not looked at again.
    const std::vector<Chunk> old = std::exchange(m_chunks, {});
    m_liveBytes = 0;
    m_wasteBytes = 0;
    for (const std::uint32_t id : m_rows)
        m_places[id] = store(m_places[id], textIn(old, m_places[id]));
}

void FlexGridStore::dropCellColours(std::uint32_t id, int fromCol, int toCol)
{
    if (m_cellFore.isEmpty())
        return;
    for (int c = fromCol; c <= toCol; ++c)
        m_cellFore.remove(cellKey(id, c));
}

int FlexGridStore::rangeNumber(std::uint32_t fore, std::uint16_t from, std::uint16_t to)
{
    const std::uint64_t key = (std::uint64_t(fore) << 32) | (std::uint64_t(from) << 16) | to;
    const auto found = m_rangeNumbers.find(key);
    if (found != m_rangeNumbers.end())
        return found->second;
    if (int(m_ranges.size()) > kMostRanges)
        return 0;
    m_ranges.push_back(ForeRange{fore, from, to});
    const auto number = static_cast<std::uint8_t>(m_ranges.size() - 1);
    m_rangeNumbers.emplace(key, number);
    return number;
}

void FlexGridStore::setForeColour(std::size_t row, int col1, int col2, std::uint32_t colour)
{
    if (row >= m_rows.size())
        return;
    if (col1 > col2)
        std::swap(col1, col2);
    col1 = std::max(col1, 0);
    const std::uint32_t id = m_rows[row];
    Place& place = m_places[id];
    const ForeRange current = m_ranges[std::size_t(rangeOf(place))];
    const bool hasRange = current.fore != 0;
    const bool fitsRange = col2 <= 0xFFFF;
    // One colour over a range that covers the row's old range replaces it;
    // anything else is a cell-by-cell exception.
    if (fitsRange && (!hasRange || (col1 <= current.from && col2 >= current.to))) {
        const int number = colour == 0 ? 0 : rangeNumber(colour, std::uint16_t(col1), std::uint16_t(col2));
        if (number != 0 || colour == 0) {
            dropCellColours(id, col1, std::min(col2, m_maxColourCol));
            place = withRange(place, number);
            return;
        }
        // Every number is taken: this row's colour is kept cell by cell.
        place = withRange(place, 0);
    }
    m_maxColourCol = std::max(m_maxColourCol, col2);
    for (int c = col1; c <= col2; ++c)
        m_cellFore.insert(cellKey(id, c), colour);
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
    const std::uint32_t id = m_rows[row];
    if (!m_cellFore.isEmpty()) {
        const auto it = m_cellFore.constFind(cellKey(id, col));
        if (it != m_cellFore.constEnd())
            return it.value();
    }
    const ForeRange& range = m_ranges[std::size_t(rangeOf(m_places[id]))];
    if (range.fore != 0 && col >= range.from && col <= range.to)
        return range.fore;
    return 0;
}

void FlexGridStore::clearForeColours()
{
    for (Place& place : m_places)
        place = withRange(place, 0);
    m_ranges.assign(1, ForeRange{});
    m_rangeNumbers.clear();
    m_cellFore.clear();
}

void FlexGridStore::setBackColour(std::size_t row, int col, std::uint32_t colour)
{
    if (row >= m_rows.size() || col < 0)
        return;
    m_maxColourCol = std::max(m_maxColourCol, col);
    if (colour == 0)
        m_cellBack.remove(cellKey(m_rows[row], col));
    else
        m_cellBack.insert(cellKey(m_rows[row], col), colour);
}

std::uint32_t FlexGridStore::backColour(std::size_t row, int col) const
{
    if (row >= m_rows.size() || m_cellBack.isEmpty())
        return 0;
    return m_cellBack.value(cellKey(m_rows[row], col), 0);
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
    // Only the 4-byte ids move; the texts and their places stay where they are.
    std::vector<std::uint32_t> arranged(m_rows.size());
    for (std::size_t i = 0; i < arranged.size() && i < order.size(); ++i)
        arranged[i] = m_rows[order[i]];
    m_rows.swap(arranged);
}

std::size_t FlexGridStore::memoryBytes() const
{
    std::size_t total = m_rows.capacity() * sizeof(std::uint32_t) + m_places.capacity() * sizeof(Place)
        + m_ranges.capacity() * sizeof(ForeRange);
    for (const Chunk& chunk : m_chunks)
        total += chunk.capacity;
    return total;
}

} // namespace kestrel
