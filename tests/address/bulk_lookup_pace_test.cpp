// The bulk look-up's pace fed with sequences of rounds, as the run feeds
// it: a round sends what the window allows, the server's replies settle
// first, the look-ups it never answered count as lost after them. No
// clock: the round trip is a number each reply carries.

#include "address/bulk_lookup_pace.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrel {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Whether the server drops the `i`th look-up (0-based) of a round of
// `sent`.
using Drops = std::function<bool(int i, int sent)>;

struct Stretch {
    int rounds;
    Drops drops;
    // The dropped are refused at once instead (as dnsmasq refuses what is
    // beyond its dns-forward-max).
    bool refuses = false;
};

const Drops AnswersAll = [](int, int) { return false; };
const Drops SilentEveryThird = [](int i, int) { return i % 10 < 3; };   // 30% of names never answered
const Drops SilentAll = [](int, int) { return true; };
// Holds 150 at once, drops the rest of a round.
const Drops Holds150 = [](int i, int) { return i >= 150; };

struct PaceCase {
    std::string name;
    std::vector<Stretch> stretches;
    int windowAtLeast;
    int windowAtMost;
    int backOffsAtLeast;
    int backOffsAtMost;
};

void PrintTo(const PaceCase& c, std::ostream* os)
{
    *os << c.name;
}

void Play(LookupPace& pace, const std::vector<Stretch>& stretches)
{
    for (const Stretch& stretch : stretches) {
        for (int r = 0; r < stretch.rounds; ++r) {
            const int sent = pace.window();
            std::vector<LookupPace::Sequence> lost;
            for (int i = 0; i < sent; ++i) {
                const LookupPace::Sequence s = pace.sent();
                if (!stretch.drops(i, sent))
                    pace.replied(s, microseconds(500));
                else if (stretch.refuses)
                    pace.replied(s, microseconds(100), false, LookupPace::Reply::Declined);
                else
                    lost.push_back(s);
            }
            for (const LookupPace::Sequence s : lost)
                pace.lost(s);
        }
    }
}

class PaceSequences : public ::testing::TestWithParam<PaceCase> {};

TEST_P(PaceSequences, WindowFollowsWhatTheServerBears)
{
    const PaceCase& c = GetParam();
    LookupPaceOptions options;
    options.initialWindow = 16;
    options.minWindow = 4;
    options.maxWindow = 4096;
    LookupPace pace(options);
    Play(pace, c.stretches);
    EXPECT_GE(pace.window(), c.windowAtLeast);
    EXPECT_LE(pace.window(), c.windowAtMost);
    EXPECT_GE(pace.backOffs(), c.backOffsAtLeast);
    EXPECT_LE(pace.backOffs(), c.backOffsAtMost);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, PaceSequences,
    ::testing::Values(
        // The first block (32 look-ups, two rounds of 16) is asked at the
        // first window: it tells how many names go unanswered unloaded.
        PaceCase{"TheFirstBlockIsAskedAtTheFirstWindow", {{2, AnswersAll}}, 16, 16, 0, 0},
        // Slow start after it: every reply adds one, so a round doubles
        // the window.
        PaceCase{"ThenAnswersDoubleTheWindowEachRound", {{6, AnswersAll}}, 256, 256, 0, 0},
        PaceCase{"GrowthStopsAtTheCap", {{14, AnswersAll}}, 4096, 4096, 0, 0},
        // Names that are never answered at any pace are no sign of load:
        // the window keeps growing (by 60-70% a round).
        PaceCase{"ASteadyShareOfSilentNamesKeepsItGrowing", {{10, SilentEveryThird}}, 500, 4096, 0, 0},
        // A server that holds 150 at once: the window is halved when it
        // goes past them and stays near them, between the halves.
        PaceCase{"AServerThatHoldsOnly150BringsItDownToThem", {{40, Holds150}}, 75, 200, 1, 40},
        PaceCase{"RefusingWhatItCannotHoldIsLoadToo", {{40, Holds150, true}}, 37, 200, 1, 40},
        // Silence after answers: one burst of losses, one halving (the
        // rest of the round was sent with the larger window).
        PaceCase{"OneSilentRoundHalvesOnce", {{6, AnswersAll}, {1, SilentAll}}, 128, 128, 1, 1},
        PaceCase{"LastingSilenceBringsItToTheFloorAndNoLower", {{6, AnswersAll}, {30, SilentAll}}, 4, 4, 2, 30},
        // After a halving, answers grow it again by one a round, not by
        // doubling.
        PaceCase{"AfterAHalvingGrowthIsOneARound",
                 {{6, AnswersAll}, {1, SilentAll}, {10, AnswersAll}}, 137, 138, 1, 1},
        // A server never heard from is no load to pace by: its silence is
        // known within one time-out, not after thousands a handful at a
        // time.
        PaceCase{"SilenceFromTheStartIsNoLoadToPaceBy", {{20, SilentAll}}, 4096, 4096, 0, 0}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

TEST(LookupPace, ALateReplyMovesTheRoundTripButIsNotCountedTwice)
{
    LookupPace pace;
    pace.replied(pace.sent(), milliseconds(1));
    const int before = pace.window();
    const LookupPace::Sequence s = pace.sent();
    pace.lost(s);
    pace.replied(s, milliseconds(300), /*countedLost=*/true);
    EXPECT_EQ(pace.window(), before);
    EXPECT_GE(pace.lossWait(), milliseconds(300));
}

struct WaitCase {
    const char* name;
    std::vector<int> roundTripsMs;
    int atLeastMs;
    int atMostMs;
};

TEST(LookupPace, LossWaitFollowsTheRoundTripWithinItsBounds)
{
    const std::vector<WaitCase> cases = {
        {"before any reply", {}, 200, 200},
        // A server on the same machine: the floor, not a fraction of a ms.
        {"a fast server", std::vector<int>(50, 0), 20, 20},
        // A steady 100 ms: a little above it.
        {"a steady distant server", std::vector<int>(200, 100), 100, 110},
        // Replies between 10 and 400 ms: room for the slow ones.
        {"a jittery server", {10, 400, 10, 400, 10, 400, 10, 400}, 400, 1000},
        // Never beyond the look-up's own time-out.
        {"a very slow server", std::vector<int>(20, 5000), 1000, 1000},
    };
    for (const WaitCase& c : cases) {
        LookupPace pace;
        for (const int ms : c.roundTripsMs)
            pace.replied(pace.sent(), milliseconds(ms));
        const auto wait = std::chrono::duration_cast<milliseconds>(pace.lossWait()).count();
        EXPECT_GE(wait, c.atLeastMs) << c.name;
        EXPECT_LE(wait, c.atMostMs) << c.name;
    }
}

} // namespace
} // namespace kestrel
