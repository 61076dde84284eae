#pragma once

// How many reverse look-ups the bulk run keeps in flight: as many as the
// DNS server bears, found the way TCP finds a path's capacity. The window
// starts small, stays so for its first block of look-ups (which tells how
// many of the names are never answered), then doubles every round while
// answers come (slow start),
// then grows by one look-up a round (additive increase); when the server
// starts to drop queries it is halved (multiplicative decrease), at most
// once per round, so one burst of drops counts once.
//
// Two things differ from TCP, both because a DNS server's silence is not
// always a sign of load:
// - A look-up that has had no reply for a few round trips (lossWait) no
//   longer counts in the window: it is most likely lost, and when the
//   address's own servers are dead (common for reverse zones) it would
//   otherwise hold its place for the whole time-out while the server
//   answers everything else at once. It stays pending, and a late reply is
//   still taken; only the overall cap (BulkLookupOptions::maxInFlight)
//   counts it.
// - Some addresses are never answered at whatever pace they are asked. A
//   loss is a sign of load only when the share lost of a block of look-ups
//   (consecutive in sending order) rises clearly above the share an
//   unloaded server leaves unanswered (the floor, learnt from the blocks
//   that looked unloaded): a steady 30% of silent names keeps the window
//   growing, a server that drops what it cannot hold halves it.
// - Before anything was heard from the server at all, losses grow the
//   window as replies would: there is no load to pace by, and a dead
//   server is then known within one time-out, not after many.
//
// A plain class fed with events, no clock and no sockets: the run tells it
// what was sent and how each look-up ended; tests feed it sequences.

#include <chrono>
#include <cstdint>
#include <map>

namespace kestrel {

struct LookupPaceOptions {
    int initialWindow = 8;
    int minWindow = 4;
    int maxWindow = 8192;
    // Outcomes per block for the loss share; the first block's share is
    // the first floor.
    int blockSize = 32;
    // How far a block's loss share may rise above the floor before the
    // losses count as load (besides the block's own sampling noise).
    double lossTolerance = 0.15;
    // lossWait's bounds: below the first, a server's scheduling hiccup
    // would count as loss; the second is the look-up's whole time-out.
    std::chrono::microseconds minLossWait{std::chrono::milliseconds(20)};
    std::chrono::microseconds maxLossWait{std::chrono::milliseconds(1000)};
    // Before the first reply there is no round trip to go by.
    std::chrono::microseconds initialLossWait{std::chrono::milliseconds(200)};
};

class LookupPace {
public:
    using Sequence = std::uint64_t;

    explicit LookupPace(const LookupPaceOptions& options = {});

    // Look-ups that may be in flight (counted in the window) now.
    int window() const { return int(m_window); }
    // Whether one more may be sent while `inWindow` count in the window.
    bool maySend(int inWindow) const { return inWindow < window(); }

    // A look-up was sent; its number, for the calls below.
    Sequence sent() { return ++m_lastSent; }
    // How a reply came.
    enum class Reply {
        FirstTry,     // to the query as first sent
        AfterResend,  // only to a query sent again: the first was lost
        Declined,     // a refusal or failure: the server sheds the query
                      // (dnsmasq refuses what is beyond its
                      // dns-forward-max), so it counts as lost, yet its
                      // round trip is a true one
    };
    // A server replied to look-up `s` (with a name or without one) after
    // `roundTrip`. A late reply, after it was counted lost, moves the
    // round-trip estimate but is not counted twice. A reply after a resend
    // is a loss the server could have answered (the clearest sign of
    // load) and gives no round trip (which try did it answer?).
    void replied(Sequence s, std::chrono::microseconds roundTrip, bool countedLost = false, Reply how = Reply::FirstTry);
    // Look-up `s` had no reply within lossWait() (or timed out).
    void lost(Sequence s);
    // Look-up `s` was never sent after all: it counts neither way.
    void withdrawn(Sequence s);

    // Halves the window as a loss would, without counting a back-off: the
    // run asks what was lost again more gently.
    void easeOff();

    // How long a look-up may wait for its reply before it counts as lost.
    std::chrono::microseconds lossWait() const;

    bool inSlowStart() const { return m_window < m_slowStartLimit; }
    // Times the window was halved.
    int backOffs() const { return m_backOffs; }
    // The loss share of an unloaded server, as far as seen; 1 before any
    // block is full.
    double lossFloor() const { return m_floor; }

private:
    enum class Settled { Replied, Lost, Withdrawn };
    struct Block {
        int replied = 0;
        int lost = 0;
        int withdrawn = 0;
    };
    void settled(Sequence s, Settled how);
    void backOff();

    LookupPaceOptions m_options;
    double m_window;
    double m_slowStartLimit;
    Sequence m_lastSent = 0;
    // Outcomes of look-ups sent before the last back-off are not held
    // against the smaller window.
    Sequence m_recoveredAfter = 0;
    // Blocks of blockSize look-ups by sending order, counted till all of
    // a block's look-ups have settled.
    std::map<Sequence, Block> m_blocks;
    // The floor: the loss share of the blocks that looked unloaded, over
    // all of them.
    double m_floor = 1.0;
    long long m_floorLost = 0;
    long long m_floorOutcomes = 0;
    bool m_haveFloor = false;
    int m_backOffs = 0;
    // Smoothed round trip and its variation, as TCP keeps them (RFC 6298).
    double m_srttUs = 0;
    double m_rttVarUs = 0;
    bool m_haveRtt = false;
};

} // namespace kestrel
