#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for
# SECONDS (default 30) from its seed corpus, in a scratch copy of the corpus
# so the repository's seeds stay small. Stops at the first target that finds
# something; its input is in build-fuzz/findings/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# KESTREL_FUZZ_BUILD_DIR names another build folder (CI uses its sanitizer
# build, which has the targets too).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=${KESTREL_FUZZ_BUILD_DIR:-build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DKESTREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for t in "$build"/bin/fuzz_*; do targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi

mkdir -p "$build/findings"
export QT_QPA_PLATFORM=offscreen
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  echo "== fuzz_$name: ${seconds}s"
  status=0
  "$build/bin/fuzz_$name" "$work" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/findings/${name}-" -print_final_stats=1 >"$build/fuzz_$name.log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$build/fuzz_$name.log" || true
  grep -E ' (DONE|pulse|INITED) ' "$build/fuzz_$name.log" | tail -1 || true
  if [ "$status" -ne 0 ] || ls "$build/findings/${name}-"* >/dev/null 2>&1; then
    grep -E 'invariant broken|ERROR|SUMMARY' "$build/fuzz_$name.log" | head -5 >&2 || true
    echo "fuzz_$name found something: $(ls "$build/findings/${name}-"* 2>/dev/null)" >&2
    exit 1
  fi
done
