#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kestrel. Arguments go to the
# program ("-d" diagnostic mode, "-R" repair the database first).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh --target kestrel
exec build/bin/kestrel "$@"
