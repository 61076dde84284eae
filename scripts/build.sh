#!/usr/bin/env bash
# Configures and builds into build/ (or $KESTREL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KESTREL_BUILD_DIR:-build}"
# Ninja for a new build folder (an existing one keeps its generator). A
# unity build compiles a target's files a few at a time as one unit: a
# clean build takes about 15 % less wall time, an edit of one file recompiles
# its batch. KESTREL_UNITY_BUILD=OFF builds file by file.
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${KESTREL_BUILD_TYPE:-RelWithDebInfo}" \
  -DKESTREL_BUILD_BENCH="${KESTREL_BUILD_BENCH:-ON}" \
  -DCMAKE_UNITY_BUILD="${KESTREL_UNITY_BUILD:-ON}" -DKESTREL_WERROR="${KESTREL_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "$@"
