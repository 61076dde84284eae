// Reading the pages of an SQLite file directly. The layout is the engine's
// published, stable file format: a 100-byte header on page 1, b-tree pages
// (interior and leaf, table and index), records made of a header of serial
// types followed by the values, and payloads too large for their page
// continued on a chain of overflow pages.
#include "platform/page_reader.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <sys/mman.h>

namespace kestrel {

namespace {

constexpr std::uint8_t InteriorIndex = 2;
constexpr std::uint8_t InteriorTable = 5;
constexpr std::uint8_t LeafIndex = 10;
constexpr std::uint8_t LeafTable = 13;
constexpr int HeaderSize = 100;
// Far deeper than any real tree (a tree of depth 20 would hold more pages
// than a file can): reached only by a damaged file.
constexpr int MaxDepth = 64;
// The engine's own ceiling for one value.
constexpr std::int64_t MaxPayload = 1'000'000'000;
constexpr int MaxProblems = 20;

std::uint32_t readU32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t readU16(const std::uint8_t* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// A varint at `p` of at most `end - p` bytes; the number of bytes used, 0
// when it does not fit.
int readVarint(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            value = (value << 8) | p[i];
            return 9;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80))
            return i + 1;
    }
    return 0;
}

bool validPageSize(int size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Bytes a value of serial type `type` takes; -1 for the reserved types.
std::int64_t serialSize(std::uint64_t type)
{
    static constexpr std::array<int, 12> sizes{0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < sizes.size())
        return sizes[type];
    return std::int64_t((type - 12) / 2);
}

class PageFile {
public:
    explicit PageFile(std::span<const std::uint8_t> file) : m_file(file) { readHeader(); }

    PageScan& scan() { return m_scan; }
    int usable() const { return m_usable; }
    std::int64_t pageCount() const { return m_scan.pageCount; }

    // The page's bytes, or an empty span when it is not in the file.
    std::span<const std::uint8_t> page(std::int64_t number) const
    {
        if (number < 1 || number > m_scan.pageCount)
            return {};
        return m_file.subspan(std::size_t(number - 1) * std::size_t(m_scan.pageSize), std::size_t(m_usable));
    }

    static int headerOffset(std::int64_t number) { return number == 1 ? HeaderSize : 0; }

    std::uint8_t pageType(std::int64_t number) const
    {
        const auto bytes = page(number);
        const int at = headerOffset(number);
        return bytes.size() > std::size_t(at) ? bytes[std::size_t(at)] : 0;
    }

    std::uint32_t freelistTrunk() const { return m_freelistTrunk; }

private:
    void readHeader()
    {
        static const char magic[] = "SQLite format 3";
        const std::uint8_t* h = m_file.data();
        int reserved = 0;
        if (m_file.size() >= std::size_t(HeaderSize) && std::memcmp(h, magic, 16) == 0) {
            const int rawSize = readU16(h + 16);
            const int size = rawSize == 1 ? 65536 : rawSize;
            reserved = h[20];
            if (validPageSize(size) && size - reserved >= 480) {
                m_scan.headerValid = true;
                m_scan.pageSize = size;
                const int encoding = int(readU32(h + 56));
                m_scan.textEncoding = encoding >= 1 && encoding <= 3 ? encoding : 1;
                if (readU32(h + 24) == readU32(h + 92))
                    m_scan.pagesExpected = readU32(h + 28);
                m_freelistTrunk = readU32(h + 32);
            }
        }
        if (!m_scan.headerValid) {
            m_scan.pageSize = guessPageSize();
            reserved = 0;
        }
        m_usable = m_scan.pageSize - reserved;
        m_scan.pageCount = std::int64_t(m_file.size() / std::size_t(m_scan.pageSize));
    }

    // Without a header, the size at which the most pages look like b-tree
    // pages.
    int guessPageSize() const
    {
        int best = 4096;
        double bestShare = -1;
        for (int size = 512; size <= 65536; size *= 2) {
            const std::size_t pages = m_file.size() / std::size_t(size);
            if (pages < 2)
                continue;
            const std::size_t sampled = std::min<std::size_t>(pages, 4096);
            int looksRight = 0;
            for (std::size_t p = 1; p < sampled; ++p) {
                const std::uint8_t type = m_file[p * std::size_t(size)];
                looksRight += type == InteriorIndex || type == InteriorTable || type == LeafIndex || type == LeafTable;
            }
            const double share = double(looksRight) / double(sampled - 1);
            if (share > bestShare + 0.05) {
                best = size;
                bestShare = share;
            }
        }
        return best;
    }

    std::span<const std::uint8_t> m_file;
    PageScan m_scan;
    int m_usable = 0;
    std::uint32_t m_freelistTrunk = 0;
};

// A b-tree page's header and cell pointer array, checked to fit its page.
struct BtreePage {
    std::span<const std::uint8_t> bytes;
    std::uint8_t type = 0;
    int cellCount = 0;
    int cellPointers = 0;      // offset of the pointer array
    std::uint32_t rightMost = 0;

    bool interior() const { return type == InteriorTable || type == InteriorIndex; }

    // Offset of cell `i`, 0 when it points outside the page.
    int cell(int i) const
    {
        const int at = readU16(bytes.data() + cellPointers + 2 * i);
        return at >= cellPointers + 2 * cellCount && at < int(bytes.size()) ? at : 0;
    }
};

bool parseBtreePage(const PageFile& file, std::int64_t number, BtreePage& out)
{
    out.bytes = file.page(number);
    if (out.bytes.empty())
        return false;
    const int h = PageFile::headerOffset(number);
    out.type = out.bytes[std::size_t(h)];
    if (out.type != InteriorIndex && out.type != InteriorTable && out.type != LeafIndex && out.type != LeafTable)
        return false;
    const int headerBytes = out.interior() ? 12 : 8;
    out.cellCount = readU16(out.bytes.data() + h + 3);
    out.cellPointers = h + headerBytes;
    if (out.cellPointers + 2 * out.cellCount > int(out.bytes.size()))
        return false;
    if (out.interior())
        out.rightMost = readU32(out.bytes.data() + h + 8);
    return true;
}

// The walk that reads rows. Every page it accepts is marked used, so that
// no page is read twice, whatever the pointers say.
class RowReader {
public:
    RowReader(PageFile& file, PageRowVisitor visit)
        : m_file(file), m_visit(std::move(visit)), m_used(std::size_t(file.pageCount() + 1), false),
          m_chainMark(std::size_t(file.pageCount() + 1), 0), m_rereads(file.pageCount())
    {
    }

    void setVisitor(PageRowVisitor visit) { m_visit = std::move(visit); }

    // `lostRoot` is 0 for a tree of the schema, else the page the lost tree
    // was found at.
    void readTree(std::int64_t root, PageTreeReport& report, std::int64_t lostRoot = 0)
    {
        constexpr std::size_t MostRanges = 100000;
        struct Pending {
            std::int64_t page;
            int depth;
            std::int64_t after; // the keys the page holds: (after, upTo]
            std::int64_t upTo;
        };
        std::vector<Pending> stack{{root, 0, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}};
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            BtreePage page;
            if (next.depth > MaxDepth || isUsed(next.page) || !parseBtreePage(m_file, next.page, page)
                || (page.type != InteriorTable && page.type != LeafTable)) {
                ++report.badPages;
                if (report.lostRanges.size() < MostRanges)
                    report.lostRanges.emplace_back(next.after, next.upTo);
                continue;
            }
            m_used[std::size_t(next.page)] = true;
            if (page.type == LeafTable) {
                readLeaf(page, next.page, lostRoot ? 0 : root, report.rowsRead, report.badCells, lostRoot);
                continue;
            }
            // Each child holds the keys up to its cell's key; the right-most
            // one those above the last key. Pushed last-first so that rows
            // come out in key order.
            std::vector<Pending> children;
            std::int64_t after = next.after;
            for (int i = 0; i < page.cellCount; ++i) {
                const int at = page.cell(i);
                std::uint64_t key = 0;
                if (at == 0 || at + 4 > int(page.bytes.size())
                    || readVarint(page.bytes.data() + at + 4, page.bytes.data() + page.bytes.size(), key) == 0) {
                    ++report.badPages;
                    continue;
                }
                const std::int64_t upTo = std::int64_t(key);
                children.push_back({std::int64_t(readU32(page.bytes.data() + at)), next.depth + 1, after, upTo});
                after = upTo;
            }
            children.push_back({std::int64_t(page.rightMost), next.depth + 1, after, next.upTo});
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    // Table interior pages that no tree reached and no other such page
    // points to are the roots of trees whose schema entry is lost: each is
    // walked as a tree of its own, so that its rows are known to belong
    // together.
    void readLostTrees(PageScan& scan)
    {
        const std::int64_t count = m_file.pageCount();
        std::vector<bool> hasParent(std::size_t(count + 1), false);
        for (std::int64_t p = 2; p <= count; ++p) {
            BtreePage page;
            if (m_used[std::size_t(p)] || !parseBtreePage(m_file, p, page) || page.type != InteriorTable)
                continue;
            const auto mark = [&](std::uint32_t child) {
                if (child >= 1 && std::int64_t(child) <= count && child != p)
                    hasParent[child] = true;
            };
            mark(page.rightMost);
            for (int i = 0; i < page.cellCount; ++i) {
                const int at = page.cell(i);
                if (at != 0 && at + 4 <= int(page.bytes.size()))
                    mark(readU32(page.bytes.data() + at));
            }
        }
        for (std::int64_t p = 2; p <= count; ++p) {
            if (m_used[std::size_t(p)] || hasParent[std::size_t(p)] || m_file.pageType(p) != InteriorTable)
                continue;
            PageTreeReport report;
            readTree(p, report, p);
            ++scan.lostTrees;
            scan.orphanRows += report.rowsRead;
            scan.orphanBadCells += report.badCells;
        }
    }

    // Free pages keep the rows of deleted entries: they must not come back.
    void markFreePages(std::uint32_t trunk)
    {
        const int perTrunk = m_file.usable() / 4 - 2;
        while (trunk != 0 && !isUsed(trunk)) {
            const auto bytes = m_file.page(trunk);
            if (bytes.empty())
                return;
            m_used[trunk] = true;
            const std::uint32_t leaves = readU32(bytes.data() + 4);
            for (std::uint32_t i = 0; i < leaves && int(i) < perTrunk; ++i) {
                const std::uint32_t leaf = readU32(bytes.data() + 8 + 4 * i);
                if (leaf >= 1 && leaf <= m_file.pageCount())
                    m_used[leaf] = true;
            }
            trunk = readU32(bytes.data());
        }
    }

    void readOrphans(PageScan& scan)
    {
        for (std::int64_t p = 2; p <= m_file.pageCount(); ++p) {
            BtreePage page;
            if (m_used[std::size_t(p)] || !parseBtreePage(m_file, p, page) || page.type != LeafTable)
                continue;
            std::int64_t rows = 0;
            readLeaf(page, p, 0, rows, scan.orphanBadCells, p);
            if (rows > 0) {
                m_used[std::size_t(p)] = true;
                ++scan.orphanPages;
                scan.orphanRows += rows;
            }
        }
    }

private:
    bool isUsed(std::int64_t page) const
    {
        return page < 1 || page > m_file.pageCount() || m_used[std::size_t(page)];
    }

    void readLeaf(const BtreePage& page, std::int64_t number, std::int64_t root, std::int64_t& rows,
                  std::int64_t& badCells, std::int64_t lostRoot = 0)
    {
        for (int i = 0; i < page.cellCount; ++i) {
            std::int64_t rowid = 0;
            if (readCell(page, page.cell(i), rowid)) {
                ++rows;
                m_visit(PageRow{&m_file.scan(), root, number, rowid, &m_values, lostRoot});
            } else {
                ++badCells;
            }
        }
    }

    // Decodes the table leaf cell at `at` into m_values.
    bool readCell(const BtreePage& page, int at, std::int64_t& rowid)
    {
        if (at == 0)
            return false;
        const std::uint8_t* const end = page.bytes.data() + page.bytes.size();
        const std::uint8_t* p = page.bytes.data() + at;
        std::uint64_t payloadSize = 0, key = 0;
        int n = readVarint(p, end, payloadSize);
        if (n == 0)
            return false;
        p += n;
        n = readVarint(p, end, key);
        if (n == 0)
            return false;
        p += n;
        rowid = std::int64_t(key);
        const std::int64_t usable = m_file.usable();
        if (payloadSize > std::uint64_t(MaxPayload)
            || payloadSize > std::uint64_t(m_file.pageCount() + 1) * std::uint64_t(usable))
            return false;
        const std::int64_t total = std::int64_t(payloadSize);
        const std::int64_t maxLocal = usable - 35;
        std::int64_t local = total;
        if (total > maxLocal) {
            const std::int64_t minLocal = (usable - 12) * 32 / 255 - 23;
            const std::int64_t k = minLocal + (total - minLocal) % (usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        const bool overflows = local < total;
        if (p + local + (overflows ? 4 : 0) > end)
            return false;
        if (!overflows)
            return decodeRecord(std::span<const std::uint8_t>(p, std::size_t(local)));

        m_payload.resize(qsizetype(total));
        std::memcpy(m_payload.data(), p, std::size_t(local));
        std::int64_t have = local;
        std::uint32_t next = readU32(p + local);
        m_chain.clear();
        ++m_cellNumber; // a page met twice in one chain is a loop
        while (have < total) {
            if (isUsed(next) || m_chainMark[next] == m_cellNumber)
                return false;
            // A page an earlier chain read (one whose record then failed):
            // many damaged cells can lead into one long chain, and reading
            // it for each of them would take time growing with the square
            // of the file's size.
            if (m_chainMark[next] != 0 && m_rereads-- <= 0)
                return false;
            m_chainMark[next] = m_cellNumber;
            ++m_file.scan().overflowPagesRead;
            const auto bytes = m_file.page(next);
            const std::int64_t take = std::min<std::int64_t>(usable - 4, total - have);
            std::memcpy(m_payload.data() + have, bytes.data() + 4, std::size_t(take));
            have += take;
            m_chain.push_back(next);
            next = readU32(bytes.data());
        }
        if (!decodeRecord(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(m_payload.constData()),
                                                        std::size_t(total))))
            return false;
        for (std::uint32_t used : m_chain)
            m_used[used] = true;
        return true;
    }

    // A record whose header and values fill its payload exactly; anything
    // else is damage.
    bool decodeRecord(std::span<const std::uint8_t> payload)
    {
        const std::uint8_t* const begin = payload.data();
        const std::uint8_t* const end = begin + payload.size();
        std::uint64_t headerSize = 0;
        const int n = readVarint(begin, end, headerSize);
        if (n == 0 || headerSize < std::uint64_t(n) || headerSize > payload.size())
            return false;
        m_types.clear();
        std::int64_t body = 0;
        for (const std::uint8_t* p = begin + n; p < begin + headerSize;) {
            std::uint64_t type = 0;
            const int used = readVarint(p, begin + headerSize, type);
            const std::int64_t size = used == 0 ? -1 : serialSize(type);
            if (size < 0 || size > std::int64_t(payload.size()))
                return false;
            p += used;
            body += size;
            m_types.push_back(type);
        }
        if (std::int64_t(headerSize) + body != std::int64_t(payload.size()))
            return false;
        m_values.resize(m_types.size());
        const std::uint8_t* v = begin + headerSize;
        for (std::size_t i = 0; i < m_types.size(); ++i) {
            PageValue& value = m_values[i];
            const std::uint64_t type = m_types[i];
            const std::int64_t size = serialSize(type);
            value.bytes.clear();
            if (type == 0) {
                value.kind = PageValue::Kind::Null;
            } else if (type <= 6) {
                std::int64_t x = (v[0] & 0x80) ? -1 : 0;
                for (std::int64_t b = 0; b < size; ++b)
                    x = std::int64_t((std::uint64_t(x) << 8) | v[b]);
                value.kind = PageValue::Kind::Integer;
                value.integer = x;
            } else if (type == 7) {
                std::uint64_t bits = 0;
                for (int b = 0; b < 8; ++b)
                    bits = (bits << 8) | v[b];
                value.kind = PageValue::Kind::Real;
                std::memcpy(&value.real, &bits, sizeof bits);
            } else if (type == 8 || type == 9) {
                value.kind = PageValue::Kind::Integer;
                value.integer = type == 9;
            } else {
                value.kind = (type & 1) ? PageValue::Kind::Text : PageValue::Kind::Blob;
                value.bytes = QByteArray(reinterpret_cast<const char*>(v), qsizetype(size));
            }
            v += size;
        }
        return true;
    }

    PageFile& m_file;
    PageRowVisitor m_visit;
    std::vector<bool> m_used;
    std::vector<std::uint32_t> m_chainMark;
    std::uint32_t m_cellNumber = 0;
    std::int64_t m_rereads = 0; // overflow pages that may still be read a second time
    std::vector<PageValue> m_values;
    std::vector<std::uint64_t> m_types;
    std::vector<std::uint32_t> m_chain;
    QByteArray m_payload;
};

// A schema text. The engine reads a schema entry's values as text whatever
// their storage class, so a text stored as a blob counts as that text, in
// the file's encoding.
QString textOf(const PageValue& value, int encoding)
{
    if (value.kind != PageValue::Kind::Text && value.kind != PageValue::Kind::Blob)
        return QString();
    if (encoding == 1)
        return QString::fromUtf8(value.bytes);
    QByteArray bytes = value.bytes;
    if (encoding == 3)
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The kind of a schema entry ("table", "index", ...). The engine goes by an
// entry's SQL and never compares this text, so a file whose text is in
// another case ("TABLE") still holds tables: it is read in lower case.
QString schemaTypeOf(const PageValue& value, int encoding)
{
    return textOf(value, encoding).toLower();
}

// `scattered`: a few pages here and there will be read, so the system is
// told not to read ahead around each (it would bring much of a large file
// into memory for a check of a few pages). A walk that reads most of the
// file keeps the read-ahead, which makes its reading nearly sequential.
std::span<const std::uint8_t> mapped(QFile& file, bool scattered = false)
{
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return {};
    const uchar* data = file.map(0, file.size());
    if (data && scattered)
        ::madvise(const_cast<uchar*>(data), std::size_t(file.size()), MADV_RANDOM);
    return data ? std::span<const std::uint8_t>(data, std::size_t(file.size())) : std::span<const std::uint8_t>();
}

} // namespace

PageScan ScanDatabasePages(std::span<const std::uint8_t> bytes, const PageRowVisitor& visit)
{
    PageFile file(bytes);
    PageScan& scan = file.scan();
    if (file.pageCount() < 1)
        return scan;

    // The schema first, collected rather than passed on.
    PageTreeReport schemaReport;
    const int encoding = scan.textEncoding;
    const PageRowVisitor collectSchema = [&](const PageRow& row) {
        const std::vector<PageValue>& v = *row.values;
        if (v.size() < 5)
            return;
        PageSchemaEntry entry{schemaTypeOf(v[0], encoding), textOf(v[1], encoding), textOf(v[2], encoding),
                              textOf(v[4], encoding), v[3].kind == PageValue::Kind::Integer ? v[3].integer : 0};
        scan.schema.push_back(std::move(entry));
    };
    RowReader reader(file, collectSchema);
    reader.readTree(1, schemaReport);
    scan.schemaComplete = schemaReport.badPages == 0 && schemaReport.badCells == 0;

    reader.setVisitor(visit);
    for (const PageSchemaEntry& entry : scan.schema) {
        if (entry.type != QLatin1String("table"))
            continue;
        PageTreeReport report;
        report.rootPage = entry.rootPage;
        if (entry.rootPage > 0)
            reader.readTree(entry.rootPage, report);
        scan.trees.push_back(report);
    }
    reader.markFreePages(file.freelistTrunk());
    reader.readLostTrees(scan);
    reader.readOrphans(scan);
    return scan;
}

PageScan ScanDatabaseFile(const QString& path, const PageRowVisitor& visit)
{
    QFile file(path);
    return ScanDatabasePages(mapped(file), visit);
}

QStringList CheckDatabaseStructure(std::span<const std::uint8_t> bytes, StructureCheck depth,
                                   const std::function<void()>& visitedPages)
{
    constexpr int PagesBetweenCalls = 512;
    int sinceCall = 0;
    PageFile file(bytes);
    const PageScan& scan = file.scan();
    QStringList problems;
    if (!scan.headerValid)
        return {QStringLiteral("The file does not start with a database header.")};
    if (scan.pagesExpected > scan.pageCount)
        problems << QStringLiteral("The file holds %1 of its %2 pages: it has been cut short.")
                        .arg(scan.pageCount)
                        .arg(scan.pagesExpected);

    std::vector<PageSchemaEntry> schema;
    const PageRowVisitor collect = [&](const PageRow& row) {
        const std::vector<PageValue>& v = *row.values;
        if (v.size() >= 5 && v[3].kind == PageValue::Kind::Integer && v[3].integer > 0)
            schema.push_back({schemaTypeOf(v[0], scan.textEncoding), textOf(v[1], scan.textEncoding), QString(), QString(),
                              v[3].integer});
    };
    PageTreeReport schemaReport;
    RowReader(file, collect).readTree(1, schemaReport);
    if (schemaReport.badPages > 0 || schemaReport.badCells > 0)
        problems << QStringLiteral("The list of tables is damaged.");

    // Interior pages only: each child must exist and be a page of the same
    // tree's kind. A leaf is looked at by its first byte alone.
    std::vector<bool> seen(std::size_t(file.pageCount() + 1), false);
    for (const PageSchemaEntry& entry : schema) {
        // A table without row ids is stored as an index b-tree: its root
        // says which kind the whole tree is.
        const std::uint8_t rootType = file.pageType(entry.rootPage);
        const bool table = entry.type == QLatin1String("table") && rootType != InteriorIndex && rootType != LeafIndex;
        const std::uint8_t interiorType = table ? InteriorTable : InteriorIndex;
        const std::uint8_t leafType = table ? LeafTable : LeafIndex;
        if (depth == StructureCheck::Roots) {
            // The root alone: one page per table and index.
            if (entry.rootPage < 1 || entry.rootPage > file.pageCount()
                || (rootType != interiorType && rootType != leafType))
                problems << QStringLiteral("%1 %2: page %3 is missing or damaged.")
                                .arg(entry.type, entry.name)
                                .arg(entry.rootPage);
            continue;
        }
        std::vector<std::pair<std::int64_t, int>> stack{{entry.rootPage, 0}};
        while (!stack.empty() && problems.size() < MaxProblems) {
            const auto [number, depth] = stack.back();
            stack.pop_back();
            if (visitedPages && ++sinceCall == PagesBetweenCalls) {
                sinceCall = 0;
                visitedPages();
            }
            const std::uint8_t type = file.pageType(number);
            if (number < 1 || number > file.pageCount() || seen[std::size_t(number)] || depth > MaxDepth
                || (type != interiorType && type != leafType)) {
                problems << QStringLiteral("%1 %2: page %3 is missing or damaged.").arg(entry.type, entry.name).arg(number);
                continue;
            }
            seen[std::size_t(number)] = true;
            if (type == leafType)
                continue;
            BtreePage page;
            if (!parseBtreePage(file, number, page)) {
                problems << QStringLiteral("%1 %2: page %3 is damaged.").arg(entry.type, entry.name).arg(number);
                continue;
            }
            stack.push_back({std::int64_t(page.rightMost), depth + 1});
            for (int i = 0; i < page.cellCount; ++i) {
                const int at = page.cell(i);
                if (at == 0 || at + 4 > int(page.bytes.size())) {
                    problems << QStringLiteral("%1 %2: page %3 is damaged.").arg(entry.type, entry.name).arg(number);
                    break;
                }
                stack.push_back({std::int64_t(readU32(page.bytes.data() + at)), depth + 1});
            }
        }
    }
    return problems;
}

QStringList CheckDatabaseFileStructure(const QString& path, StructureCheck depth)
{
    QFile file(path);
    const std::span<const std::uint8_t> bytes = mapped(file, depth == StructureCheck::Roots);
    // The walk looks at a byte or two of every page: without letting the
    // mapped pages go as it passes, all of a large file would stay resident
    // (the pages stay in the system's cache; only this process's hold on
    // them ends).
    const auto letGo = [&bytes] {
        ::madvise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), MADV_DONTNEED);
    };
    return CheckDatabaseStructure(bytes, depth, bytes.empty() ? std::function<void()>() : std::function<void()>(letGo));
}

} // namespace kestrel
