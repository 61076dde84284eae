// Writes a realistic kernel firewall log for benchmarks and manual tests;
// `gen_netfilter --help` says how.
#include "gen_firewall_main.h"

int main(int argc, char** argv) { return kestrel::bench::GenerateFirewallLogMain(argc, argv, kestrel::bench::FirewallLogKind::Netfilter); }
