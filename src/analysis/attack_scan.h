#pragma once

#include "core/ip_address.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace kestrel {

class SqliteDb;

// The attack analyser's engine: blocks of hits from one source on one day
// whose successive hits follow each other within a few minutes. Needs no
// window; the "Attack Analyser" window and `kestrel-cli attacks` are faces.

// The rules of one run.
struct AttackRules {
    int minHits = 3;        // N: a block is kept with at least this many hits
    int maxGapMinutes = 5;  // G: the largest gap between successive hits
    // Hits whose destination port is of a ticked class (Unknown, Harmless,
    // Attack, DoS, Scan, Trojan) never extend a block.
    std::array<bool, 6> excludedClasses{};
};

// One hit of a (source, day) group, in time order.
struct AttackHit {
    qint64 day = 0;         // the date as a day number
    int secondOfDay = 0;    // the time
    int portClass = 0;      // colour group of the destination port, 0 when unknown
};

// A block as the scan finds it: positions in the hit sequence.
struct HitSpan {
    int hits = 0;
    int first = 0;          // the block's first hit
    int last = 0;           // its last counted hit
};

// The block scan over the hits of one group, in time order. The first hit of
// a block is always counted whatever its class; a hit that would extend the
// block but is of an excluded class is passed over and does not move the
// block's last time; the gap is in whole minutes, seconds ignored. Every
// block of at least minHits hits goes to `found`, in order.
void ScanAttackHits(std::span<const AttackHit> hits, const AttackRules& rules, const std::function<void(const HitSpan&)>& found);

// One block found.
struct AttackBlock {
    QDate date;
    QTime start;
    QTime end;
    QString source;
    double sourceNumber = 0;   // SourceDouble of the entries (IPv4; 0 for IPv6)
    QString host;              // IPLookup.DomainName, empty when none
    int hits = 0;
    IPSortKey sourceKey{};     // the source's order: IPv4 first, then IPv6, each numerically
};

enum class FriendlyAddresses { Include, LeaveOut };

struct AttackRequest {
    QString table = QStringLiteral("Kestrel");
    QDate from;
    QDate to;
    AttackRules rules;
    FriendlyAddresses friendly = FriendlyAddresses::Include;
};

// The period of each scope of the window, in the order of its list.
enum class AttackScope { LastImported = 0, TodayOnly = 1, EntireDatabase = 2, SelectRange = 3 };
struct AttackPeriod {
    QDate from;
    QDate to;
};
// `firstNew` is the first entry of the last import; `range` the pickers'
// dates, used for SelectRange only.
AttackPeriod PeriodOfScope(AttackScope scope, const QDate& today, const QDate& firstNew, const AttackPeriod& range);

// Told as the run goes on: `done` of `total` steps (days of the period that
// hold entries). Returning false stops the run between groups; what was
// found so far is kept.
using AttackProgress = std::function<bool(qint64 done, qint64 total)>;

// The run. Reads the period's entries (all types but PE, and not those
// without a source) in one pass in date order, groups them per (source,
// day), and scans every group of at least minHits entries whose source is
// not left out as friendly. The blocks come
// in the order SortAttackBlocks gives. Throws DbError when the data cannot
// be read.
std::vector<AttackBlock> FindAttackBlocks(SqliteDb& db, const AttackRequest& request, const AttackProgress& progress = {});

// Most hits first; equal hits by date, then source (by number, then text),
// then start time.
void SortAttackBlocks(std::vector<AttackBlock>& blocks);

// The groups query of the per-group method, in the program's SQL dialect:
// one row per (day, source) with at least minHits entries in the period.
// The benchmark measures the engine against it.
QString AttackGroupsQuery(const AttackRequest& request);

} // namespace kestrel
