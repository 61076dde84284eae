#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kestrel {

// Reads an SQLite database file page by page, without the engine, so that
// the rows of a damaged or truncated file can still be reached: the engine
// gives up on the first bad page, and the shell's page-reading recovery is
// missing from the library the program links against.
//
// Safe on any bytes: every offset is checked against its page, every page is
// visited at most once (a chain or tree that loops back ends there), tree
// depth is bounded, the overflow pages read are bounded by the file's pages,
// and memory stays at one row plus one bit per page.

// One value of a record, as the file stores it. Text is in the file's own
// encoding (`PageScan::textEncoding`).
struct PageValue {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    QByteArray bytes;
};

// A row found on a table leaf page. `rootPage` is the root of the b-tree it
// was reached from, or 0 for a leaf page that no readable tree leads to
// (its interior page was lost); such a page's rows are told apart by their
// shape only.
struct PageScan;
struct PageRow {
    const PageScan* scan = nullptr; // the walk so far: every tree is done when orphan rows come
    std::int64_t rootPage = 0;
    std::int64_t page = 0;
    std::int64_t rowid = 0;
    const std::vector<PageValue>* values = nullptr;
    // For a row no tree of the schema leads to: the first page of the lost
    // tree it was found in (an interior page nothing points to, or the leaf
    // itself). Rows of one lost tree belong to one table.
    std::int64_t lostRoot = 0;
};

// An entry of the file's schema table.
struct PageSchemaEntry {
    QString type, name, tableName, sql;
    std::int64_t rootPage = 0;
};

// What the walk of one table's b-tree met.
struct PageTreeReport {
    std::int64_t rootPage = 0;
    std::int64_t rowsRead = 0;
    std::int64_t badPages = 0;   // pages the tree points to that cannot be read
    std::int64_t badCells = 0;   // cells on readable pages whose record is damaged
    // The row ids the unreadable pages held, as (after, upTo] ranges read
    // from their parents' keys: a leaf found on its own whose rows fall in
    // one of them is this tree's. Kept for the first pages only.
    std::vector<std::pair<std::int64_t, std::int64_t>> lostRanges;
};

struct PageScan {
    bool headerValid = false;     // the 100-byte header is the engine's
    int pageSize = 0;
    std::int64_t pageCount = 0;   // whole pages in the bytes given
    std::int64_t pagesExpected = 0; // what the header says, when it can be trusted
    int textEncoding = 1;         // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    bool schemaComplete = false;  // every page of the schema table was read
    std::vector<PageSchemaEntry> schema;
    std::vector<PageTreeReport> trees; // one per table of the schema, in its order
    std::int64_t lostTrees = 0;   // interior pages nothing leads to, walked as trees of their own
    std::int64_t orphanPages = 0;
    std::int64_t orphanRows = 0;
    std::int64_t orphanBadCells = 0;
    // Overflow pages read while following chains. An intact file reads each
    // once; in a damaged one, cells whose chains run into pages another
    // chain already read may read them again only as many times as the file
    // has pages, so this stays within twice the page count.
    std::int64_t overflowPagesRead = 0;
};

using PageRowVisitor = std::function<void(const PageRow&)>;

// Walks the schema, every table of it, then every lost tree (a table
// interior page no page leads to: its table's entry in the schema is lost),
// and then every table leaf page nothing reached (free pages excluded),
// calling `visit` for each row in that order. Pure over `file`.
PageScan ScanDatabasePages(std::span<const std::uint8_t> file, const PageRowVisitor& visit);
// The same over a file on disk (mapped, not read into memory). An empty or
// unreadable file gives a scan with nothing in it.
PageScan ScanDatabaseFile(const QString& path, const PageRowVisitor& visit);

// A look at a file's structure without reading its rows: the header, the
// size it gives, the list of tables, and then either each table's and
// index's root page being of its kind (`Roots`: a few pages, whatever the
// file's size) or every b-tree's interior pages with each page they point
// to being of the right kind (`Interior`: about one page in a hundred, read
// here and there). Leaf contents are not read. Gives the problems found,
// empty when none.
enum class StructureCheck { Roots, Interior };
// `visitedPages`, when given, is called after every few hundred pages looked
// at, so that a caller reading through a mapping can let the pages go.
QStringList CheckDatabaseStructure(std::span<const std::uint8_t> file, StructureCheck depth = StructureCheck::Interior,
                                   const std::function<void()>& visitedPages = {});
QStringList CheckDatabaseFileStructure(const QString& path, StructureCheck depth = StructureCheck::Interior);

} // namespace kestrel
