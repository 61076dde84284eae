#pragma once

// What a machine without a log set has to offer: the kernel firewall
// entries of its journal, the usual log files, and whether the firewall
// logs at all (its own settings, where they can be read without
// privileges). Window-free: the first start and `kestrel-cli logs --find`
// both say what it finds.

#include <QString>

#include <vector>

namespace kestrel {

struct LogSourceOffer {
    QString location;       // a path, or "journal:"
    QString title;
    QString accessProblem;  // why this user may not read it; empty when it may
    bool showsEntries = false; // firewall entries were seen in it
};

struct FirewallLogging {
    enum class Firewall { Unknown, Ufw, Firewalld };
    Firewall firewall = Firewall::Unknown;
    bool logsNothing = false;   // its settings turn the packet log off
    QString setting;            // what was read ("LOGLEVEL=off")
    // What the user runs to turn it on: said, never run.
    QString turnOn;
};

struct LogDiscovery {
    std::vector<LogSourceOffer> sources;   // best first
    FirewallLogging logging;
    // The plain words for the user: what to do when the firewall logs
    // nothing, and that a ufw log's counts are a sample.
    QString advice;
};

struct DiscoveryPlaces {
    QString journal;   // the journal looked into; empty: the system's
    int journalEntriesLooked = 20000;  // kernel entries read at most for a firewall one
};

LogDiscovery DiscoverLogSources(const DiscoveryPlaces& places = {});

// ufw logs at most a few lines a minute per rule: what its counts mean.
QString UfwSampleNote();

} // namespace kestrel
