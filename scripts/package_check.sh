#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the
# installed programs there against a fresh home: the database must be made
# in the XDG data folder, the port data and help found in share/kestrel.
#
#   scripts/package_check.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/*.deb)
dpkg-deb --info "$deb" | grep -E '^ (Package|Depends):'
dpkg-deb -x "$deb" "$scratch/root"

for f in usr/bin/kestrel usr/bin/kestrel-cli usr/share/kestrel/DefPorts.dat usr/share/kestrel/help/index.html \
         usr/share/applications/org.kestrelanalyser.Kestrel.desktop \
         usr/share/metainfo/org.kestrelanalyser.Kestrel.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.kestrelanalyser.Kestrel.svg \
         usr/share/icons/hicolor/48x48/apps/org.kestrelanalyser.Kestrel.png \
         usr/share/man/man1/kestrel-cli.1; do
  [ -e "$scratch/root/$f" ] || { echo "missing from the package: $f" >&2; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$scratch/root/usr/share/applications/org.kestrelanalyser.Kestrel.desktop"
fi

# A fresh user: nothing in the home folder yet.
export HOME="$scratch/home"
mkdir -p "$HOME"
unset KESTREL_HOME XDG_DATA_HOME XDG_CONFIG_HOME
export QT_QPA_PLATFORM=offscreen
data="$HOME/.local/share/Kestrel"

"$scratch/root/usr/bin/kestrel-cli" list --from 2000-01-01 >/dev/null 2>"$scratch/cli.err" || true
[ -f "$data/Kestrel.kdb" ] || { echo "kestrel-cli made no database in $data" >&2; cat "$scratch/cli.err" >&2; exit 1; }
[ -f "$data/DefPorts.dat" ] || { echo "no port data copied to $data" >&2; exit 1; }
ports=$(sqlite3 "$data/Kestrel.kdb" 'SELECT COUNT(*) FROM Ports')
[ "$ports" -gt 1000 ] || { echo "the new database has $ports port rows" >&2; exit 1; }
echo "kestrel-cli: database in $data with $ports port rows"

rm -rf "$data"
timeout 15 "$scratch/root/usr/bin/kestrel" >/dev/null 2>&1 &
for _ in $(seq 1 100); do
  [ -f "$data/Kestrel.kdb" ] && break
  sleep 0.1
done
kill %1 2>/dev/null || true
wait 2>/dev/null || true
[ -f "$data/Kestrel.kdb" ] || { echo "kestrel made no database in $data" >&2; exit 1; }
echo "kestrel: database in $data"
man -l "$scratch/root/usr/share/man/man1/kestrel-cli.1" >/dev/null 2>&1 || echo "(man not available to render the page)"
echo "package ok: $(basename "$deb")"
