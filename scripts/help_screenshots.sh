#!/usr/bin/env bash
# Makes the help's pictures (data/help/images/*.png) from the real program:
# a sample program folder of realistic entries, the program started in a
# virtual X display, each window opened by its key and photographed. Run it
# again whenever a window changes:
#
#   scripts/help_screenshots.sh [BUILD_DIR]
#
# Needs Xvfb, xdotool and ImageMagick (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
images=data/help/images
mkdir -p "$images"

work=$(mktemp -d)
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

QT_QPA_PLATFORM=offscreen "$build/bin/listing_bench" --sample "$work/home" 5000 >/dev/null
# The log's location as a user's would read (the pictures must not show this
# script's temporary folder); no file is there, so the start imports nothing
# and says nothing.
sqlite3 "$work/home/Kestrel.kdb" "UPDATE Settings SET LogLoc = '/home/user/ZALog.txt'"
# Scans for the Scan Finder to find: a fast SYN scan of many ports, a
# sweep of one port over the local network, a slow scan and a heavy scan,
# beside a home network's chatter.
sqlite3 "$work/home/Kestrel.kdb" <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, Destination, DestPort, DestDouble, Transport)
SELECT 'FWIN', '2003-08-12', time('03:14:07', '+' || (i / 2) || ' seconds'), ' GMT', '45.155.205.9', 40000 + i % 500, 764136713,
       '192.168.0.2', CASE i % 7 WHEN 0 THEN 3389 WHEN 1 THEN 1433 ELSE 1 + (i * 37) % 9000 END, 3232235522, 'TCP (flags:S)'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 41)
INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, Destination, DestPort, DestDouble, Transport)
SELECT 'FWIN', '2003-09-02', time('22:40:00', '+' || (i * 3 / 2) || ' seconds'), ' GMT', '203.0.113.45', 51000 + i, 3405803821,
       '192.168.0.2', CASE i WHEN 0 THEN 23 WHEN 1 THEN 21 WHEN 2 THEN 5900 ELSE 1000 + i * 11 END, 3232235522, 'TCP (flags:S)'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 36)
INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, Destination, DestPort, DestDouble, Transport)
SELECT 'FWIN', '2003-10-20', time('14:05:31', '+' || i || ' seconds'), ' GMT', '198.51.100.23', 30000 + i, 3325256727,
       '192.168.0.' || (1 + i), 445, 3232235520 + 1 + i, 'TCP (flags:S)'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, Destination, DestPort, DestDouble, Transport)
SELECT 'FWIN', '2003-11-03', time('01:12:00', '+' || (i * 1300) || ' seconds'), ' GMT', '192.0.2.66', 44000 + i, 3221226050,
       '192.168.0.2', CASE i WHEN 0 THEN 22 WHEN 1 THEN 3306 WHEN 2 THEN 8080 ELSE 6000 + i END, 3232235522, 'TCP (flags:F)'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 239)
INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, Destination, DestPort, DestDouble, Transport)
SELECT 'FWIN', date('2003-06-01', '+' || (i % 120) || ' days'), time('08:00:00', '+' || (i * 97) || ' seconds'), ' GMT',
       '192.168.0.' || (5 + i % 6), 5353, 3232235525 + i % 6,
       CASE i % 3 WHEN 0 THEN '224.0.0.251' WHEN 1 THEN '192.168.0.255' ELSE '239.255.255.250' END,
       CASE i % 3 WHEN 0 THEN 5353 WHEN 1 THEN 138 ELSE 1900 END, 0, 'UDP'
FROM n;
SQL
export KESTREL_HOME="$work/home" XDG_CONFIG_HOME="$work/config"
# The listing shows all entries, and the start does not import.
mkdir -p "$work/config/Kestrel"
printf '[Settings]\nRange=1\n' >"$work/config/Kestrel/Kestrel.conf"

display=${KESTREL_SHOT_DISPLAY:-:$((90 + RANDOM % 9))}
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
sleep 1

"$build/bin/kestrel" >/dev/null 2>&1 &
program_pid=$!

# The id of the newest visible window whose title matches, waiting a while.
window_id() {
  local title=$1 id=""
  for _ in $(seq 1 15); do
    id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}

shot() {
  local name=$1 title=$2 id
  id=$(window_id "$title")
  if [ -z "$id" ]; then
    echo "no window titled '$title': $name.png not made" >&2
    return 1
  fi
  sleep 0.7   # let it paint
  import -window "$id" "$images/$name.png"
  # Wide windows are made smaller here, with a good filter, so that the help
  # window shows them whole and sharp.
  convert "$images/$name.png" -filter Lanczos -resize '620x>' -strip "$images/$name.png"
  echo "$images/$name.png"
}

close_window() {
  local id
  id=$(window_id "$1")
  [ -z "$id" ] && return 0
  xdotool mousemove --window "$id" 5 5 key --clearmodifiers Escape 2>/dev/null || true
  sleep 0.5
  # A window that stays open beside the main one is taken off the screen.
  if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
    xdotool windowunmap "$id" 2>/dev/null || true
  fi
  sleep 0.3
}

main=$(window_id "^Kestrel Analyser")
[ -n "$main" ] || { echo "the program did not start" >&2; exit 1; }
# The start-up listing runs with a progress window; let it finish.
for _ in $(seq 1 60); do
  xdotool search --onlyvisible --name "^Kestrel$" >/dev/null 2>&1 || break
  sleep 0.5
done
sleep 3
xdotool windowsize "$main" 1100 700
sleep 2
shot main-window "^Kestrel Analyser" || true

# key  | title of the window it opens | picture
while IFS='|' read -r keys title name; do
  [ -z "$keys" ] && continue
  xdotool mousemove --window "$main" 600 650 2>/dev/null || true
  xdotool windowfocus "$main" 2>/dev/null || true
  for key in $keys; do
    xdotool key --clearmodifiers "$key"
    sleep 0.5
  done
  shot "$name" "$title" || true
  close_window "$title"
done <<'TABLE'
alt+t Return|^Options$|options
Return|^Log Entry Details$|details
F7|^Tagged addresses$|tagged
F8|^Analysis$|ip-port-analysis
F9|^Attack Analyser$|attack-analyser
shift+F9 alt+a|^Scan Finder$|scan-finder
F11|^Activity Summary$|activity-summary
F12|^DNS Lookup$|dns-lookup
alt+h Up Return|^About Kestrel$|about
TABLE
