// Writes a realistic Windows Firewall pfirewall.log for benchmarks and
// manual tests; `gen_pfirewall --help` says how.
#include "gen_firewall_main.h"

int main(int argc, char** argv) { return kestrel::bench::GenerateFirewallLogMain(argc, argv, kestrel::bench::FirewallLogKind::Pfirewall); }
