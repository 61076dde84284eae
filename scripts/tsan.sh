#!/usr/bin/env bash
# The tests of the code that lends the database connection to a reading
# thread under ThreadSanitizer (clang, halting at the first report): the
# platform and browser tests, and the analysis windows' and the attack
# scan's, whose scans run beside a fill; and the import's, whose reader runs
# ahead on a thread of its own. Only those test programs are built.
#
#   scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KESTREL_TSAN_BUILD_DIR:-build-tsan}

scripts/setup.sh
# -O1 with line tables only, as the other sanitized build; a unity build and
# lld as scripts/build.sh and scripts/sanitize.sh explain.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Tsan -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_TSAN="-O1 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_UNITY_BUILD="${KESTREL_UNITY_BUILD:-ON}" -DKESTREL_WERROR="${KESTREL_WERROR:-OFF}" \
  -DKESTREL_TSAN=ON -DKESTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_platform test_browser test_analysis test_import

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
# The sanitizer's runtime (clang 14) fails its own check in a child that
# QProcess starts (Qt starts it with clone()), and several tests start a
# program (gzip, systemd-journal-remote, a DNS server): those run in the
# other two builds. So the tests are named by suite here, those of the
# engine, the loan, the grid and the listing, rather than all taken.
cd "$build/bin"
status=0
run() {
  echo "== $1 ($2)"
  GTEST_FILTER="$2" timeout 900 "./$1" || status=1
}
run test_platform 'ConnectionLoanTest.*:SqliteDbTest.*:RecordsetTest.*:SchemaTest.*:MaintenanceTest.*:PageSalvage*:FlexGrid*:OutputBesideARead.*'
run test_browser 'Listing*:ReportPanelTest.*:GridCommands.*:Purge.*:ColourKey.*:ColourPicker.*'
run test_analysis 'AnalysisWindowsTest.*:AttackRunTest.*:AttackScan.*'
run test_import 'ReadAhead.*:GeneratedFirewallLog.*:ImportSafety.ARowRefused*:ImportSafety.AFailure*'
exit "$status"
