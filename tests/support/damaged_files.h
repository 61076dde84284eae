#pragma once

#include <QString>

#include <map>
#include <vector>

namespace kestrel::test {

// Damage done to a copy of a sound database file, the ways files are hurt
// in the field: bits flipped (a bad sector, bad memory), a page of zeros
// (a write that never arrived), a cut (a full disk, a copy broken off).
struct Damage {
    enum class Kind { FlipBits, ZeroPage, Cut, RaiseKey };
    Kind kind = Kind::FlipBits;
    qint64 from = 0;      // FlipBits: the bytes flipped lie in [from, to); RaiseKey: the key's first byte
    qint64 to = 0;
    int bits = 1;         // FlipBits: how many
    unsigned seed = 1;
    qint64 page = 0;      // ZeroPage: the page, counted from 1
    qint64 keepBytes = 0; // Cut: the bytes left
    QString describe() const;
};

// Bytes [from, to) of the file, or of one page of it.
Damage FlipBitsIn(qint64 from, qint64 to, int bits, unsigned seed);
Damage ZeroPage(qint64 page);
Damage CutAt(qint64 keepBytes);
// The middle key of the first interior page of `index` (its first value a
// text) made larger than every key after it: its first byte becomes '9'. A
// range scan that walks past it stops there with no error from the engine;
// only a count without the index, or the engine's full check, sees it.
Damage RaiseIndexKey(const QString& intact, const QString& index);

// Zeroes, in place, page 1 (the list of tables) and the one page that holds
// `table`, so that a repair meets neither the table's definition nor its
// rows. False, with `why`, when the table is not in the file or takes more
// than one page (the damage would then not be the one a test means).
bool LoseTableWithTheSchema(const QString& file, const QString& table, QString* why);

// Writes `intact` with the damage done to `damaged`.
void WriteDamagedCopy(const QString& intact, const QString& damaged, const Damage& damage);

// One table leaf page of a sound file as the engine itself sees it (its
// dbstat table), so that the count of rows below owes nothing to the
// repair's own reading of pages.
struct LeafPage {
    QString table;
    qint64 page = 0;
    qint64 rows = 0;
};
std::vector<LeafPage> TableLeafPages(const QString& intact);
int PageSizeOf(const QString& intact);

// Rows per table on the leaf pages a damage leaves untouched: what a repair
// must save at the least. Pages a damage touches count as lost whole.
std::map<QString, qint64> RowsOnUntouchedPages(const QString& intact, const Damage& damage);

// A set of damages over a file: page 1 zeroed and flipped, flips in leaf and
// interior pages of every table, zeroed pages, a raised key in every index
// that has an interior page, and cuts at several sizes.
std::vector<Damage> DamageSet(const QString& intact, unsigned seed);

} // namespace kestrel::test
