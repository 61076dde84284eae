#include "address/bulk_lookup_pace.h"

#include <algorithm>
#include <cmath>

namespace kestrel {

LookupPace::LookupPace(const LookupPaceOptions& options)
    : m_options(options),
      m_window(std::clamp(double(options.initialWindow), double(std::max(1, options.minWindow)),
                          double(std::max(1, options.maxWindow)))),
      m_slowStartLimit(double(std::max(1, options.maxWindow)))
{
    m_options.minWindow = std::max(1, m_options.minWindow);
    m_options.maxWindow = std::max(m_options.minWindow, m_options.maxWindow);
    m_options.blockSize = std::max(1, m_options.blockSize);
}

void LookupPace::replied(Sequence s, std::chrono::microseconds roundTrip, bool countedLost, Reply how)
{
    if (how == Reply::AfterResend) {
        if (!countedLost)
            settled(s, Settled::Lost);
        return;
    }
    const double r = double(std::max<std::chrono::microseconds::rep>(0, roundTrip.count()));
    if (!m_haveRtt) {
        m_srttUs = r;
        m_rttVarUs = r / 2;
        m_haveRtt = true;
    } else {
        m_rttVarUs = 0.75 * m_rttVarUs + 0.25 * std::abs(m_srttUs - r);
        m_srttUs = 0.875 * m_srttUs + 0.125 * r;
    }
    if (countedLost)
        return;
    if (how == Reply::Declined) {
        settled(s, Settled::Lost);
        return;
    }
    // The first block is asked at the first window, not grown from: its
    // loss share is the floor, and a floor measured while the window
    // already outgrew the server would take its drops for silent names.
    if (!m_haveFloor) {
        settled(s, Settled::Replied);
        return;
    }
    // Slow start: one more per reply, so the window doubles every round;
    // after it: one more per round.
    if (inSlowStart())
        m_window += 1;
    else
        m_window += 1 / m_window;
    m_window = std::min(m_window, double(m_options.maxWindow));
    settled(s, Settled::Replied);
}

void LookupPace::lost(Sequence s)
{
    // Nothing heard from the server yet: there is no load to pace by (a
    // server that is overloaded still answers some), and a dead one would
    // otherwise be asked a handful at a time, each waiting its time-out.
    if (!m_haveRtt && inSlowStart())
        m_window = std::min(m_window + 1, double(m_options.maxWindow));
    settled(s, Settled::Lost);
}

void LookupPace::withdrawn(Sequence s)
{
    settled(s, Settled::Withdrawn);
}

std::chrono::microseconds LookupPace::lossWait() const
{
    if (!m_haveRtt)
        return std::clamp(m_options.initialLossWait, m_options.minLossWait, m_options.maxLossWait);
    const auto wait = std::chrono::microseconds(std::llround(m_srttUs + 4 * m_rttVarUs));
    return std::clamp(wait, m_options.minLossWait, m_options.maxLossWait);
}

void LookupPace::settled(Sequence s, Settled how)
{
    // Look-ups sent before the last back-off were paced by the larger
    // window: their losses are what the back-off answered already.
    if (s <= m_recoveredAfter)
        return;
    // Blocks are runs of look-ups in the order they were sent, not in the
    // order they settle: replies come within a round trip, losses only
    // after the loss wait, so a run of settled outcomes would be all
    // replies, then all losses.
    const Sequence index = (s - m_recoveredAfter - 1) / Sequence(m_options.blockSize);
    Block& block = m_blocks[index];
    if (how == Settled::Lost)
        ++block.lost;
    else if (how == Settled::Withdrawn)
        ++block.withdrawn;
    else
        ++block.replied;
    if (block.lost + block.replied + block.withdrawn < m_options.blockSize)
        return;
    const int outcomes = block.lost + block.replied;
    const int blockLost = block.lost;
    m_blocks.erase(index);
    if (outcomes == 0)
        return;

    const double share = double(blockLost) / outcomes;
    if (!m_haveFloor) {
        m_floor = share;
        m_floorLost = blockLost;
        m_floorOutcomes = outcomes;
        m_haveFloor = true;
        return;
    }
    // A block's share of a steady loss rate p varies by about
    // sqrt(p(1-p)/n): twice that is noise, not load.
    const double noise = 2 * std::sqrt(m_floor * (1 - m_floor) / outcomes);
    if (share > m_floor + m_options.lossTolerance + noise) {
        backOff();
    } else if (share < m_floor - noise) {
        // Fewer lost than the floor allows: the blocks it was learnt from
        // were loaded already (a server that bears less than the first
        // window). This block is the new floor.
        m_floorLost = blockLost;
        m_floorOutcomes = outcomes;
        m_floor = share;
    } else if (share <= m_floor + noise) {
        // Only blocks that look like the floor refine it: blocks a little
        // loaded would let it creep up with the load.
        m_floorLost += blockLost;
        m_floorOutcomes += outcomes;
        m_floor = double(m_floorLost) / double(m_floorOutcomes);
    }
}

void LookupPace::easeOff()
{
    backOff();
    --m_backOffs;
}

void LookupPace::backOff()
{
    m_window = std::max(double(m_options.minWindow), m_window / 2);
    m_slowStartLimit = m_window;
    m_recoveredAfter = m_lastSent;
    m_blocks.clear();
    ++m_backOffs;
}

} // namespace kestrel
