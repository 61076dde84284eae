#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, no recovery: the first finding fails its test), then every fuzz
# target for a short run from its seeds. The same build has both, so CI
# compiles the program once more, not twice.
#
#   scripts/sanitize.sh [FUZZ_SECONDS]     (default 30; 0 skips the fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${KESTREL_SANITIZE_BUILD_DIR:-build-asan}

scripts/setup.sh
# -O1 with line tables only: reports still name file and line, and the build
# takes much less time than -O2 -g. Asserts stay on. A unity build and lld
# (sanitized executables are large to link) as scripts/build.sh explains.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_UNITY_BUILD="${KESTREL_UNITY_BUILD:-ON}" -DKESTREL_WERROR="${KESTREL_WERROR:-OFF}" \
  -DKESTREL_SANITIZE=ON -DKESTREL_FUZZ=ON -DKESTREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Leaks are findings too, except those of the libraries below us that live
# until the process ends (fonts, the platform plugin).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 900 -E '^package$')

if [ "$seconds" != 0 ]; then
  KESTREL_FUZZ_BUILD_DIR="$build" scripts/fuzz.sh "$seconds"
fi
