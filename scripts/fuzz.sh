#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for
# SECONDS (default 30, the CI run) from its seed corpus, in a scratch copy of
# the corpus (build-fuzz/corpus/NAME) so the repository's seeds stay small.
# Every target runs even when one finds something; the script fails when any
# did (crash, leak, time-out, memory limit or broken invariant), and the
# input that shows it is in build-fuzz/findings/.
#
#   scripts/fuzz.sh [-j JOBS] [--runs N] [SECONDS] [TARGET...]   (SECONDS 0: build only)
#
#   -j JOBS    targets run JOBS at a time (default 1; also KESTREL_FUZZ_JOBS)
#   --runs N   a target also stops after N executions (also KESTREL_FUZZ_RUNS),
#              e.g. --runs 10000000 with SECONDS 1800 for the long runs
#   TARGET     names without fuzz_ (log_reader, page_reader, ...); default all
#
# KESTREL_FUZZ_BUILD_DIR names another build folder configured with
# -DKESTREL_FUZZ=ON. A target's extra libFuzzer flags (a larger -max_len)
# are in fuzz/fuzz_NAME.options. Each run ends with one line of figures:
# executions, exec/s, coverage (edges, features) and corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${KESTREL_FUZZ_JOBS:-1}
runs=${KESTREL_FUZZ_RUNS:-}
while (($# > 0)); do
  case "$1" in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
seconds=${1:-30}
shift || true
build=${KESTREL_FUZZ_BUILD_DIR:-build-fuzz}

all=()
for source in fuzz/fuzz_*.cpp; do
  all+=("$(basename "$source" .cpp | sed 's/^fuzz_//')")
done
targets=("$@")
((${#targets[@]} > 0)) || targets=("${all[@]}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}" \
    cmake -S . -B "$build" -DKESTREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_UNITY_BUILD="${KESTREL_UNITY_BUILD:-ON}" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    -DKESTREL_BUILD_TESTS=OFF -DKESTREL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# 0 seconds builds the targets and runs none (libFuzzer would take 0 as no
# limit at all).
[ "$seconds" = 0 ] && { echo "== targets built, none run"; exit 0; }

mkdir -p "$build/findings/earlier" "$build/corpus"
# This run's own list (another run may be using the same folder).
failures=$(mktemp)
trap 'rm -f "$failures"' EXIT
export QT_QPA_PLATFORM=offscreen

# One target's run; its output goes to $build/fuzz_NAME.log.
run_one() {
  local name=$1 work="$build/corpus/$1" log="$build/fuzz_$1.log" status=0
  mkdir -p "$work"
  [ -d "fuzz/corpus/$name" ] && cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
  # Earlier findings are kept aside, so that this run's stand alone.
  mv "$build/findings/${name}-"* "$build/findings/earlier/" 2>/dev/null || true
  local extra=()
  [ -f "fuzz/fuzz_$name.options" ] && read -r -a extra <"fuzz/fuzz_$name.options"
  local limit=()
  [ -n "$runs" ] && limit=(-runs="$runs")
  "$build/bin/fuzz_$name" "$work" -max_total_time="$seconds" "${limit[@]}" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$build/findings/${name}-" -print_final_stats=1 "${extra[@]}" \
    >"$log" 2>&1 || status=$?
  local last executed rate
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$name: ${executed:-?} executions, ${rate:-?} exec/s;" \
    "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9A-Za-z]+' || echo 'no coverage line')"
  # A slow unit (over 10 s once) is worth a look but no finding: a loaded
  # machine makes them. Crashes, leaks, time-outs and memory are findings.
  if ls "$build/findings/${name}-slow-unit-"* >/dev/null 2>&1; then
    echo "fuzz_$name: slow inputs kept in $build/findings/${name}-slow-unit-*" >&2
  fi
  local found
  found=$(ls "$build/findings" | grep -E "^${name}-(crash|leak|timeout|oom)-" || true)
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    grep -E 'invariant broken|ERROR|SUMMARY|Test unit written' "$log" | head -5 >&2 || true
    echo "fuzz_$name found something (exit $status): $(ls "$build/findings/${name}-"* 2>/dev/null)" >&2
    echo "$name" >>"$failures"
  fi
}

echo "== ${#targets[@]} targets, ${seconds}s each${runs:+ or $runs runs}, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if ((jobs <= 1)); then
    run_one "$name"
    continue
  fi
  run_one "$name" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

if [ -s "$failures" ]; then
  echo "fuzzing found something in: $(tr '\n' ' ' <"$failures")" >&2
  exit 1
fi
echo "== no findings"
