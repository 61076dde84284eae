#!/usr/bin/env bash
# Configures and builds into build/ (or $KESTREL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${KESTREL_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${KESTREL_BUILD_TYPE:-RelWithDebInfo}" \
  -DKESTREL_BUILD_BENCH="${KESTREL_BUILD_BENCH:-ON}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" "$@"
