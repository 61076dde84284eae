#!/usr/bin/env bash
# Installs what building, running and testing Kestrel needs on a Debian
# machine. Quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build python3
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl1-mesa-dev
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  libc-ares-dev dnsmasq-base poppler-utils
  clang libclang-rt-14-dev lld xdotool imagemagick
  ccache zlib1g-dev libsystemd-dev systemd-journal-remote dbus-daemon
  libloc-dev libloc-database location openbox time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
