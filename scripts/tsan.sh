#!/usr/bin/env bash
# The tests of the code that lends the database connection to a reading
# thread (platform and browser; analysis, whose scans run beside a fill)
# under ThreadSanitizer (clang, halting at the first report). Only those
# test programs are built.
#
#   scripts/tsan.sh [ctest -R pattern]     (default: ^(platform|browser|analysis)$)
set -euo pipefail
cd "$(dirname "$0")/.."
pattern=${1:-'^(platform|browser|analysis)$'}
build=${KESTREL_TSAN_BUILD_DIR:-build-tsan}

scripts/setup.sh
# -O1 with line tables only, as the other sanitized build; a unity build and
# lld as scripts/build.sh and scripts/sanitize.sh explain.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Tsan -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_TSAN="-O1 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_UNITY_BUILD="${KESTREL_UNITY_BUILD:-ON}" -DKESTREL_WERROR="${KESTREL_WERROR:-OFF}" \
  -DKESTREL_TSAN=ON -DKESTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_platform test_browser test_analysis

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
# The sanitizer's runtime (clang 14) fails its own check in a child that
# QProcess starts (Qt starts it with clone()): tests that run a program are
# left out here; they run in the other two builds.
export GTEST_FILTER='-GzipSourceTest.ReadsWhatTheGzipProgramWrites'
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 900 -R "$pattern")
