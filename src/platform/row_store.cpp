/*
 * Packs rows of typed values into byte blocks, each cell being a tag byte and a compact form of
 * its value. A row is built in m_pending by beginRow() and the add calls, then endRow() appends it
 * or replaceRow() puts it in place of an old one. To read, row() gives the first cell, skip()
 * steps to the next and decode() unpacks one. Longer texts go to a shared pool, so that repeats
 * can share one copy. Pointers and text views handed out can be relied on only until the store is
 * next written to.
 */
#include "platform/row_store.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kestrel {

namespace {

template <typename T>
T readAt(const std::uint8_t* p)
{
    T value;
    // Cells lie at any byte offset, so the value is copied out; reading it through a cast pointer
    // could be misaligned.
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Varint: 7 bits a byte, low bits first.
std::uint32_t readVarint(const std::uint8_t*& p)
{
    std::uint32_t value = 0;
    int shift = 0;
    while (*p & 0x80) {
        value |= std::uint32_t(*p++ & 0x7f) << shift;
        shift += 7;
    }
    value |= std::uint32_t(*p++) << shift;
    return value;
}

} // namespace

void RowStore::beginRow() { m_pending.clear(); }

void RowStore::put(const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_pending.insert(m_pending.end(), p, p + bytes);
}

void RowStore::putVarint(std::uint32_t value)
{
    // 300 goes out as 0xAC, 0x02: the low seven bits with the top bit set for more to come, then
    // the remaining 2. readVarint() gives back 44 + (2 << 7) = 300.
    while (value >= 0x80) {
        m_pending.push_back(std::uint8_t(value | 0x80));
        value >>= 7;
    }
    m_pending.push_back(std::uint8_t(value));
}

void RowStore::addNull() { m_pending.push_back(TagNull); }

void RowStore::addInteger(std::int64_t value)
{
    // The narrowest type that holds the value is used: 100 takes two bytes with its tag, 200
    // three. decode() widens them all back, so callers see one integer tag.
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) {
        m_pending.push_back(TagInt8);
        const auto v = std::int8_t(value);
        put(&v, 1);
    } else if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()) {
        m_pending.push_back(TagInt16);
        const auto v = std::int16_t(value);
        put(&v, 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        m_pending.push_back(TagInt32);
        const auto v = std::int32_t(value);
        put(&v, 4);
    } else {
        m_pending.push_back(TagInt64);
        put(&value, 8);
    }
}

void RowStore::addDouble(double value)
{
    // Address numbers are whole numbers up to 2^32: four bytes instead of eight.
    if (value >= 0 && value <= double(std::numeric_limits<std::uint32_t>::max()) && std::floor(value) == value
        && !(value == 0 && std::signbit(value))) {
        // A tag of its own keeps the value a double when read. Minus zero goes the long way
        // because an integer zero has no sign, and NaN does because it fails the first comparison.
        m_pending.push_back(TagDoubleInt32);
        const auto v = std::uint32_t(value);
        put(&v, 4);
    } else {
        m_pending.push_back(TagDouble);
        put(&value, 8);
    }
}

std::uint32_t RowStore::poolText(std::string_view text, bool& isPooled)
{
    // The returned id counts only when isPooled is set; otherwise addText() writes the text
    // inline.
    isPooled = false;
    const std::uint64_t hash = std::hash<std::string_view>{}(text);
    const auto found = m_poolIndex.find(hash);
    if (found != m_poolIndex.end()) {
        // A hash collision with a different text just stays inline.
        isPooled = pooled(found->second) == text;
        return found->second;
    }
    // A full pool takes no new texts but still serves those it has; offsets are 32-bit, which
    // bounds its size.
    if (m_poolIndex.size() >= PoolMaxEntries || m_pool.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        return 0;
    // m_poolStarts holds one entry more than there are texts, so a text runs from entry id to
    // entry id + 1.
    const auto id = std::uint32_t(m_poolStarts.size() - 1);
    m_pool.insert(m_pool.end(), text.begin(), text.end());
    m_poolStarts.push_back(std::uint32_t(m_pool.size()));
    m_poolIndex.emplace(hash, id);
    isPooled = true;
    return id;
}

std::string_view RowStore::pooled(std::uint32_t id) const
{
    return std::string_view(m_pool.data() + m_poolStarts[id], m_poolStarts[id + 1] - m_poolStarts[id]);
}

void RowStore::addText(const char* utf8, int bytes)
{
    if (bytes >= PoolMinBytes) {
        bool isPooled = false;
        const std::uint32_t id = poolText(std::string_view(utf8, std::size_t(bytes)), isPooled);
        if (isPooled) {
            m_pending.push_back(TagTextRef);
            put(&id, 4);
            return;
        }
    }
    if (bytes < 0x80) {
        m_pending.push_back(std::uint8_t(TagShortText | bytes));
    } else {
        m_pending.push_back(TagText);
        putVarint(std::uint32_t(bytes));
    }
    put(utf8, std::size_t(bytes));
}

void RowStore::addBlob(const void* data, int bytes)
{
    m_pending.push_back(TagBlob);
    putVarint(std::uint32_t(bytes));
    put(data, std::size_t(bytes));
}

int RowStore::endRow()
{
    if (m_blocks.empty() || int(m_blocks.back().offsets.size()) == BlockRows) {
        // A full block gets no more appended rows, so its spare room is given back. Its size plus
        // an eighth is reserved for the next one: after 80,000 bytes, 90,000.
        if (!m_blocks.empty()) {
            m_blocks.back().bytes.shrink_to_fit();
            m_lastBlockBytes = m_blocks.back().bytes.size();
        }
        m_blocks.emplace_back();
        m_blocks.back().offsets.reserve(BlockRows);
        m_blocks.back().bytes.reserve(m_lastBlockBytes + m_lastBlockBytes / 8);
    }
    Block& block = m_blocks.back();
    block.offsets.push_back(std::uint32_t(block.bytes.size()));
    block.bytes.insert(block.bytes.end(), m_pending.begin(), m_pending.end());
    return m_rows++;
}

void RowStore::replaceRow(int row)
{
    // The old cells stay behind unused; edits are few next to the rows read.
    Block& block = m_blocks[std::size_t(row / BlockRows)];
    // The new cells go to the end of the same block and only this row's offset changes, so they
    // may be longer than the old ones.
    block.offsets[std::size_t(row % BlockRows)] = std::uint32_t(block.bytes.size());
    block.bytes.insert(block.bytes.end(), m_pending.begin(), m_pending.end());
}

const std::uint8_t* RowStore::row(int row) const
{
    // Every block but the last is full, so the row number alone gives the block and the place in
    // it.
    const Block& block = m_blocks[std::size_t(row / BlockRows)];
    return block.bytes.data() + block.offsets[std::size_t(row % BlockRows)];
}

const std::uint8_t* RowStore::skip(const std::uint8_t* p)
{
    const std::uint8_t tag = *p++;
    // Tested before the switch, as this bit marks a short text and the other seven are its length;
    // the other tags must keep the bit clear.
    if (tag & TagShortText)
        return p + (tag & 0x7f);
    switch (tag) {
    case TagNull:
        return p;
    case TagInt8:
        return p + 1;
    case TagInt16:
        return p + 2;
    case TagInt32:
    case TagDoubleInt32:
    case TagTextRef:
        return p + 4;
    case TagInt64:
    case TagDouble:
        return p + 8;
    default: { // TagText, TagBlob
        const std::uint32_t length = readVarint(p);
        return p + length;
    }
    }
}

RowStore::Cell RowStore::decode(const std::uint8_t* p) const
{
    Cell cell;
    const std::uint8_t tag = *p++;
    if (tag & TagShortText) {
        cell.tag = TagText;
        cell.bytes = std::string_view(reinterpret_cast<const char*>(p), tag & 0x7f);
        return cell;
    }
    switch (tag) {
    case TagNull:
        cell.tag = TagNull;
        break;
    case TagInt8:
        cell.tag = TagInt64;
        cell.integer = readAt<std::int8_t>(p);
        break;
    case TagInt16:
        cell.tag = TagInt64;
        cell.integer = readAt<std::int16_t>(p);
        break;
    case TagInt32:
        cell.tag = TagInt64;
        cell.integer = readAt<std::int32_t>(p);
        break;
    case TagInt64:
        cell.tag = TagInt64;
        cell.integer = readAt<std::int64_t>(p);
        break;
    case TagDouble:
        cell.tag = TagDouble;
        cell.real = readAt<double>(p);
        break;
    case TagDoubleInt32:
        cell.tag = TagDouble;
        cell.real = double(readAt<std::uint32_t>(p));
        break;
    case TagTextRef:
        cell.tag = TagText;
        cell.bytes = pooled(readAt<std::uint32_t>(p));
        break;
    default: { // TagText, TagBlob
        cell.tag = Tag(tag);
        const std::uint32_t length = readVarint(p);
        cell.bytes = std::string_view(reinterpret_cast<const char*>(p), length);
        break;
    }
    }
    return cell;
}

std::size_t RowStore::bytesUsed() const
{
    // An estimate: the hash index is counted at a flat 32 bytes an entry.
    std::size_t total = m_pool.capacity() + m_poolStarts.capacity() * 4 + m_poolIndex.size() * 32;
    for (const Block& block : m_blocks)
        total += block.bytes.capacity() + block.offsets.capacity() * 4 + sizeof(Block);
    return total;
}

} // namespace kestrel
