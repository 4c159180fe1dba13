#!/usr/bin/env bash
# Pictures of the main window for the README, taken under a virtual X server
# at 1024×700 and 1600×1000 with a real model: doc/mainwindow-1024.png and
# doc/mainwindow-1600.png. Needs a build (./build.sh build) and xvfb.
# Usage: doc/screenshots.sh MODEL.pdm [TABLE]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: doc/screenshots.sh MODEL.pdm [TABLE]" >&2; exit 2; }
model=$(readlink -f "$1")
table=${2:-}
command -v Xvfb >/dev/null || { echo "Xvfb is missing: apt-get install xvfb" >&2; exit 1; }
cmake --build build --target shot_mainwindow >/dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display QT_QPA_PLATFORM=xcb
export TABULORIX_TEST_BIN=$PWD/build/bin TABULORIX_TEST_FIXTURES=$PWD/tests/fixtures
for size in 1024x700 1600x1000; do
  w=${size%x*} h=${size#*x}
  build/tests/shot_mainwindow "$model" "$w" "$h" "doc/mainwindow-$w.png" $table
  echo "doc/mainwindow-$w.png"
done
