#!/usr/bin/env bash
# Set-up for a fresh Debian 12 machine: installs what is missing, builds, then
# starts the program (run) or runs every test (test).
set -euo pipefail
cd "$(dirname "$0")"

usage() { echo "usage: ./build.sh run|test|build" >&2; exit 2; }
[ $# -eq 1 ] || usage
action=$1
case "$action" in run|test|build) ;; *) usage ;; esac

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6sql6-sqlite libgl-dev
  libxml2-dev libxml2-utils libsqlite3-dev
  fonts-wqy-microhei qt6-translations-l10n
  mdbtools-dev mdbtools
  libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc unixodbc tdsodbc odbc-mdbtools
  postgresql mariadb-server mariadb-client
  qtkeychain-qt6-dev gnome-keyring dbus-daemon
  libgsf-1-dev libxlsxwriter-dev libpq-dev
  qt6-webengine-dev
  python3 python3-xlrd python3-openpyxl unrtf
  librsvg2-bin desktop-file-utils dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"

case "$action" in
  build) ;;
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: the main window needs a graphical session; the command-line front end works here:"
      exec build/bin/tabulorix-cli --help
    fi
    exec build/bin/tabulorix
    ;;
  test)
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build --output-on-failure -j"$jobs"
    ;;
esac
