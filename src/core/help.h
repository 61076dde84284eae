#pragma once

// The help: every window's Help button names its topic here, so that one
// list holds every context number the program uses and a test can check
// that the help answers each of them.

#include <array>

namespace kestrel {

enum class HelpTopic : int {
    SingleHitWarning = 15,   // the composer's warning over a single hit
    Options = 50,
    Details = 60,
    IpPortAnalysis = 90,
    DnsLookup = 100,
    TaggedAddresses = 110,
    AttackAnalyser = 120,
    ScanFinder = 130,
};

inline constexpr std::array kHelpTopics = {
    HelpTopic::SingleHitWarning, HelpTopic::Options,         HelpTopic::Details,        HelpTopic::IpPortAnalysis,
    HelpTopic::DnsLookup,        HelpTopic::TaggedAddresses, HelpTopic::AttackAnalyser,
    HelpTopic::ScanFinder,
};

// The help window at the topic's page; false (the user told) when the help
// is missing.
bool ShowHelpTopic(HelpTopic topic);
bool ShowHelpContents();
bool ShowHelpSearch();

} // namespace kestrel
