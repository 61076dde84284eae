/*
 * Builds SQLite files with known, repeatable damage and works out which rows that damage leaves
 * alone. A Damage only describes: the small builders fill one in, WriteDamagedCopy applies it to a
 * file's bytes, and RowsOnUntouchedPages reads the same value to count the rows on other pages.
 * Where to strike comes from SQLite's dbstat table, so the file must still open in SQLite when a
 * damage is chosen. LoseTableWithTheSchema differs in that it overwrites the given file in place.
 */
#include "support/damaged_files.h"

#include "platform/sqlite_db.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace kestrel::test {

// Names just the fields that the kind uses. For flipped bits the range, count and seed are enough
// to repeat the same flips on the same file.
QString Damage::describe() const
{
    switch (kind) {
    case Kind::FlipBits:
        return QStringLiteral("%1 bits flipped in bytes %2-%3 (seed %4)").arg(bits).arg(from).arg(to).arg(seed);
    case Kind::ZeroPage:
        return QStringLiteral("page %1 zeroed").arg(page);
    case Kind::Cut:
        return QStringLiteral("cut at %1 bytes").arg(keepBytes);
    case Kind::RaiseKey:
        return QStringLiteral("index key raised at byte %1").arg(from);
    }
    return QString();
}

// The range takes in `from` and leaves out `to`.
Damage FlipBitsIn(qint64 from, qint64 to, int bits, unsigned seed)
{
    Damage d;
    d.kind = Damage::Kind::FlipBits;
    d.from = from;
    d.to = to;
    d.bits = bits;
    d.seed = seed;
    return d;
}

Damage ZeroPage(qint64 page)
{
    Damage d;
    d.kind = Damage::Kind::ZeroPage;
    d.page = page;
    return d;
}

Damage CutAt(qint64 keepBytes)
{
    Damage d;
    d.kind = Damage::Kind::Cut;
    d.keepBytes = keepBytes;
    return d;
}

namespace {

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// The pages a damage touches, in a file of `size` bytes.
bool touches(const Damage& damage, qint64 page, int pageSize)
{
    // Pages count from 1: with 4096-byte pages, page 3 is bytes 8192 up to but not including
    // 12288.
    const qint64 start = (page - 1) * pageSize, end = page * pageSize;
    switch (damage.kind) {
    case Damage::Kind::FlipBits:
        // Every page the range overlaps counts as touched, even if no flip happens to land on it,
        // so the rows counted as untouched are never too many.
        return damage.from < end && damage.to > start;
    case Damage::Kind::RaiseKey:
        return damage.from >= start && damage.from < end;
    case Damage::Kind::ZeroPage:
        return damage.page == page;
    case Damage::Kind::Cut:
        // A page cut part way is lost too: a cut at 10000 bytes touches page 3 but not page 2.
        return end > damage.keepBytes;
    }
    return true;
}

} // namespace

void WriteDamagedCopy(const QString& intact, const QString& damaged, const Damage& damage)
{
    // The source is read whole and closed before the target is opened, so both paths may name the
    // same file and damages can be stacked.
    QByteArray bytes = readWhole(intact);
    const int pageSize = PageSizeOf(intact);
    switch (damage.kind) {
    case Damage::Kind::FlipBits: {
        QRandomGenerator random(damage.seed);
        // The range is clamped to the end of the file; if nothing of it is left, no bit is
        // flipped.
        const qint64 span = std::min<qint64>(damage.to, bytes.size()) - damage.from;
        for (int i = 0; i < damage.bits && span > 0; ++i) {
            const qint64 at = damage.from + qint64(random.bounded(quint32(span)));
            // Two draws may hit the same bit and undo each other, so `bits` is the most that can
            // differ.
            bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
        }
        break;
    }
    case Damage::Kind::ZeroPage:
        // There is no clamping here: the page must exist in the file.
        std::fill(bytes.begin() + (damage.page - 1) * pageSize, bytes.begin() + damage.page * pageSize, '\0');
        break;
    case Damage::Kind::Cut:
        bytes.truncate(damage.keepBytes);
        break;
    case Damage::Kind::RaiseKey:
        // Raises a key that begins with a smaller character: '2003-02-05' becomes '9003-02-05' and
        // now sorts above the dates that follow it.
        bytes[damage.from] = '9';
        break;
    }
    QFile f(damaged);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + damaged.toStdString());
}

namespace {

// Reads SQLite's variable-length integer and leaves `at` just past it. Each byte gives seven bits,
// high ones first, and a set top bit means more follow; a ninth byte gives all eight. Bytes 0x81
// 0x00 give 1 * 128 + 0 = 128.
std::uint64_t readCellVarint(const QByteArray& bytes, qint64& at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        const auto byte = quint8(bytes[at++]);
        if (i == 8)
            return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7f);
        if (byte < 0x80)
            break;
    }
    return value;
}

} // namespace

Damage RaiseIndexKey(const QString& intact, const QString& index)
{
    qint64 page = 0;
    {
        SqliteDb db;
        db.open(intact, false);
        Statement st = db.prepare(
            QStringLiteral("SELECT min(pageno) FROM dbstat WHERE name = ? AND pagetype = 'internal'"));
        st.bind(1, index);
        // min() gives one row even when nothing matches, so an index that fits on a single page
        // shows up as a null here.
        if (!st.step() || st.isNull(0))
            throw std::runtime_error("no interior page in " + index.toStdString());
        page = st.columnInt(0);
    }
    const QByteArray bytes = readWhole(intact);
    const qint64 start = (page - 1) * PageSizeOf(intact);
    if (quint8(bytes[start]) != 0x02)
        throw std::runtime_error("not an interior index page");
    const int cells = (quint8(bytes[start + 3]) << 8) | quint8(bytes[start + 4]);
    // The cell pointers, two bytes each, follow the 12-byte header of an interior page. The middle
    // one is taken so that keys remain on both sides: with 9 cells it is cell 4, at start + 20.
    const qint64 pointer = start + 12 + 2 * (cells / 2);
    // A cell: the left child's page (4 bytes), the payload's size, then the
    // record: its header's size, the values' kinds, the values.
    qint64 at = start + ((quint8(bytes[pointer]) << 8) | quint8(bytes[pointer + 1])) + 4;
    readCellVarint(bytes, at);
    const qint64 record = at;
    const std::uint64_t headerSize = readCellVarint(bytes, at);
    const std::uint64_t firstKind = readCellVarint(bytes, at);
    // Odd kinds from 13 up are texts of (kind - 13) / 2 bytes, so 33 is a ten-character date.
    // Numbers, nulls and blobs are refused.
    if (firstKind < 13 || firstKind % 2 == 0)
        throw std::runtime_error("the key's first value is not a text");
    Damage d;
    d.kind = Damage::Kind::RaiseKey;
    // The header's size includes its own bytes, so adding it to the record's start gives the first
    // byte of the first value.
    d.from = record + qint64(headerSize);
    return d;
}

int PageSizeOf(const QString& intact)
{
    // Read from the header itself: the file may be damaged already (damages
    // are applied one after another).
    QFile f(intact);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + intact.toStdString());
    const QByteArray header = f.read(18);
    // With the header gone, as after ZeroPage(1), SQLite's default page size is assumed.
    if (header.size() < 18 || !header.startsWith("SQLite format 3"))
        return 4096;
    const int size = (quint8(header[16]) << 8) | quint8(header[17]);
    // 65536 does not fit in the two bytes, so the format stores it as 1.
    return size == 1 ? 65536 : size;
}

std::vector<LeafPage> TableLeafPages(const QString& intact)
{
    SqliteDb db;
    db.open(intact, false);
    // A table's pages carry its own name; an index's the index's. Leaves of
    // a table are 'leaf' pages of a name that is a table.
    Statement st = db.prepare(QStringLiteral(
        "SELECT s.name, s.pageno, s.ncell FROM dbstat s JOIN sqlite_master m ON m.name = s.name AND m.type = 'table' "
        "WHERE s.pagetype = 'leaf' ORDER BY s.pageno"));
    std::vector<LeafPage> pages;
    while (st.step())
        pages.push_back({st.columnText(0), st.columnInt(1), st.columnInt(2)});
    return pages;
}

std::map<QString, qint64> RowsOnUntouchedPages(const QString& intact, const Damage& damage)
{
    const int pageSize = PageSizeOf(intact);
    std::map<QString, qint64> rows;
    for (const LeafPage& leaf : TableLeafPages(intact)) {
        // The entry is made before the test, so a table whose leaves are all hit is still listed,
        // with 0 rows.
        qint64& count = rows[leaf.table];
        if (!touches(damage, leaf.page, pageSize))
            count += leaf.rows;
    }
    return rows;
}

std::vector<Damage> DamageSet(const QString& intact, unsigned seed)
{
    const int pageSize = PageSizeOf(intact);
    const qint64 size = readWhole(intact).size();
    std::vector<Damage> set{ZeroPage(1)};
    SqliteDb db;
    db.open(intact, false);
    // Twenty bits flipped where the list of tables keeps its rows: the cell
    // content of each of its leaf pages (from the offset the page's header
    // gives to the page's end; the bytes before it are unused).
    {
        const QByteArray bytes = readWhole(intact);
        Statement schema = db.prepare(QStringLiteral(
            "SELECT pageno FROM dbstat WHERE name IN ('sqlite_schema', 'sqlite_master') AND pagetype = 'leaf'"));
        while (schema.step()) {
            const qint64 page = schema.columnInt(0);
            const qint64 start = (page - 1) * pageSize;
            // On page 1 the 100-byte file header comes before the page's own header. The content
            // offset read next still counts from the start of the page.
            const qint64 header = start + (page == 1 ? 100 : 0);
            const qint64 content = (quint8(bytes[header + 5]) << 8) | quint8(bytes[header + 6]);
            set.push_back(FlipBitsIn(start + (content == 0 ? 65536 : content), start + pageSize, 20, seed));
        }
    }
    // One leaf and one interior page of every table and index, hit by a
    // single bit and by a zeroed page.
    Statement st = db.prepare(QStringLiteral(
        "SELECT min(pageno) FROM dbstat WHERE pagetype IN ('leaf', 'internal') AND pageno > 1 "
        "GROUP BY name, pagetype ORDER BY 1"));
    unsigned n = seed;
    while (st.step()) {
        const qint64 page = st.columnInt(0);
        set.push_back(FlipBitsIn((page - 1) * pageSize, page * pageSize, 1, ++n));
        set.push_back(ZeroPage(page));
    }
    // A key of every index with an interior page raised above the keys
    // after it (a read through it ends there without an error).
    Statement indexes = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    while (indexes.step()) {
        try {
            set.push_back(RaiseIndexKey(intact, indexes.columnText(0)));
        } catch (const std::runtime_error&) {
            // No interior page, or its keys begin with a number.
        }
    }
    // The extra third of a page keeps a cut off a page boundary: for 100 pages of 4096 bytes, 0.3
    // alone would end at page 30, and now page 31 is left torn.
    for (const double keep : {0.3, 0.6, 0.9})
        set.push_back(CutAt(qint64(double(size) * keep) + pageSize / 3));
    return set;
}

// Returns false and sets `why` when the table is absent, takes several pages or cannot be
// overwritten. A write that fails on the second page leaves page 1 already zeroed.
bool LoseTableWithTheSchema(const QString& file, const QString& table, QString* why)
{
    const int pageSize = PageSizeOf(file);
    qint64 page = 0;
    {
        SqliteDb db;
        db.open(file, false);
        Statement st = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ?"));
        st.bind(1, table);
        if (!st.step()) {
            *why = table + QStringLiteral(" is not in the file");
            return false;
        }
        page = st.columnInt(0);
        // dbstat has one row for each page, so a second row means that zeroing one page would
        // leave some of the table behind.
        if (st.step()) {
            *why = table + QStringLiteral(" takes more than one page");
            return false;
        }
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) {
        *why = f.errorString();
        return false;
    }
    // Page 1 goes as well as the table's own page, so neither the start of the schema nor the rows
    // remain. The database was closed above, before these raw writes.
    for (const qint64 p : {qint64(1), page}) {
        if (!f.seek((p - 1) * pageSize) || f.write(QByteArray(pageSize, '\0')) != pageSize) {
            *why = f.errorString();
            return false;
        }
    }
    return true;
}


} // namespace kestrel::test
