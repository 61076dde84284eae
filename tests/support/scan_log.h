#pragma once

// A blocked-traffic log with scans planted in it, for the scan finder's
// tests: port scans (one crossing midnight, one over IPv6), address sweeps
// (one over IPv6) and slow scans
// (one source slow-scanning twice), among single hits, a source hammering
// one port, near misses of every rule, outgoing scans and the chatter of a
// home network (multicast, broadcast, NetBIOS, SSDP, mDNS, LLMNR, IGMP,
// link-local senders, one of them knocking on many ports). The generator
// knows what a correct finder must report.

#include "analysis/port_scans.h"
#include "platform/sqlite_db.h"

#include <QString>

#include <vector>

namespace kestrel::test {

struct ScanLogRow {
    QString type;
    QString date;          // YYYY-MM-DD
    QString time;          // HH:MM:SS
    QString source;
    QString destination;
    int destPort = -1;     // -1: none
    QString transport;
};

// What the finder must report of one planted scan.
struct PlantedScan {
    ScanKind kind = ScanKind::PortScan;
    QString source;
    QString first;         // YYYY-MM-DD HH:MM:SS
    QString last;
    long long hits = 0;
    int ports = 0;
    int addresses = 0;
    std::vector<int> portsTried;
};

struct ScanLog {
    std::vector<ScanLogRow> rows;          // in no particular order
    std::vector<PlantedScan> planted;
    NetworkNoise noise;
};

// Plants scans that the given rules find (and near misses they must not) in
// the week from 2026-03-01.
ScanLog PlantedScanLog(const ScanRules& rules, unsigned seed);

// Writes the rows into an existing log table in the order given.
void WriteScanLog(SqliteDb& db, const std::vector<ScanLogRow>& rows, const QString& table = QStringLiteral("Kestrel"));

// The ports the tests give the Ports table: (port, name, colour group).
struct ScanTestPort {
    int port;
    const char* name;
    int group;
};
const std::vector<ScanTestPort>& ScanTestPorts();

} // namespace kestrel::test
