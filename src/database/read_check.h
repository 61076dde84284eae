#pragma once

// A read through an index can end early with no error from the engine: one
// damaged key in an index page, larger than the keys after it, ends a range
// scan there as if the range were over. Only a count that does not use the
// index sees the rows left out. The reads that pick their rows through an
// index (a listing of a date range, an export, an analysis of some days)
// compare the two counts once they are done, and a difference goes the way
// of any other damage found on read (NotifyDamagedDatabase): the command
// fails with the engine's check and the advice to repair, the window offers
// the repair.

#include <QString>

#include <functional>

namespace kestrel {

class SqliteDb;
class Statement;

struct IndexedReadCheck {
    // The condition picks its rows through an index of the table; when it
    // does not, nothing was counted (a full scan cannot end early).
    bool checked = false;
    qint64 throughIndex = 0;    // the rows the engine's own plan finds
    qint64 withoutIndex = 0;    // the rows a scan of the table finds
    bool agrees() const { return !checked || throughIndex == withoutIndex; }
};

// Counts the rows of `from` (a FROM clause's text whose first table is
// `table`, by name or quoted, after any brackets of its joins) that satisfy `condition` (engine SQL, not empty) both ways,
// in one statement so that both see the same rows. `bind` fills the
// condition's parameters. Throws DbError.
IndexedReadCheck CheckIndexedRead(SqliteDb& db, const QString& table, const QString& from, const QString& condition,
                                  const std::function<void(Statement&)>& bind = {});

// CheckIndexedRead for a read that has ended: false when the counts differ
// or the counting met a damaged page; either is written to the diagnostic
// log under `label` and told to the damage listener. A count that fails for
// another reason proves nothing and gives true (logged).
bool ConfirmWholeRead(SqliteDb& db, const QString& label, const QString& table, const QString& from,
                      const QString& condition, const std::function<void(Statement&)>& bind = {});

// The address caches are found by their address index: a damaged key there
// hides addresses, and a write that does not find its address's row adds a
// second one (after which the listing's joins show that address's entries
// twice). Before such a write adds a row, the keys of IPLookup's and
// IPLookup2's address indexes are walked in their stored order (a few ms a
// hundred thousand addresses); a key below the one before it is damage.
// Throws DbError (the engine's "database disk image is malformed", so that
// it is told as any damage is) when they are not in order.
void RequireAddressCachesInOrder(SqliteDb& db);

// ConfirmWholeRead's two halves of telling, for a check counted elsewhere
// (on a thread of its own): what the counts say, and a count that failed.
// Both on the thread that owns the damage listener.
class DbError;
bool TellReadCheck(const QString& label, const QString& table, const IndexedReadCheck& check);
bool TellReadCheckFailure(const QString& label, const DbError& error);

} // namespace kestrel
