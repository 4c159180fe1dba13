#!/bin/sh
# Builds the Debian package of a built tree once and checks it: the files it
# lists, its declared dependencies, its desktop entry, and the installed
# command-line program starting from a fresh per-user folder.
# usage: check_package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-query desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d -t tabulorix-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT

# ---- the package ----------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
deb=$1
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/list"
listed() { grep -qx "$1" "$work/list" || fail "the package does not hold $1"; }
mode_of() { dpkg-deb -c "$deb" | awk -v f="./${1#/}" '$6 == f { print $1 }'; }

for p in tabulorix tabulorix-cli; do
  listed "/usr/bin/$p"
  case "$(mode_of "/usr/bin/$p")" in -rwxr-xr-x) ;; *) fail "/usr/bin/$p is not executable" ;; esac
done
listed /usr/share/tabulorix/db1.txt
# Every file of dist/ is shipped, but for the desktop entry and its drawing.
(cd "$source/dist" && find . -type f ! -name tabulorix.desktop ! -name tabulorix.svg) | sed 's|^\./||' |
  while read -r f; do listed "/usr/share/tabulorix/$f"; done
listed /usr/share/applications/tabulorix.desktop
listed /usr/share/icons/hicolor/scalable/apps/tabulorix.svg
for size in 16 32 48 64 128 256; do
  listed "/usr/share/icons/hicolor/${size}x${size}/apps/tabulorix.png"
done
if grep -q '^/usr/share/tabulorix/tabulorix\.desktop$' "$work/list"; then
  fail "the desktop entry is shipped as a program file"
fi
echo "listed: $(grep -c '[^/]$' "$work/list") files"

# ---- dependencies: declared, and each one met on this machine -----------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for p in libqt6core6 libqt6widgets6 libxml2 libsqlite3-0 libqt6sql6-sqlite fonts-wqy-microhei qt6-translations-l10n; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$p\b" || fail "Depends does not name $p"
done
echo "$depends" | tr ',' '\n' | while read -r alternatives; do
  [ -n "$alternatives" ] || continue
  met=no
  for a in $(echo "$alternatives" | sed 's/([^)]*)//g; s/|/ /g'); do
    if dpkg-query -W -f='${Status}' "${a%%:*}" 2>/dev/null | grep -q 'install ok installed'; then met=yes; fi
  done
  [ $met = yes ] || fail "the dependency '$alternatives' is not met here"
done

# ---- the installed files ---------------------------------------------------------------
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/tabulorix.desktop" ||
  fail "desktop-file-validate refuses the desktop entry"
for size in 16 32 48 64 128 256; do
  png="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tabulorix.png"
  if command -v file >/dev/null; then
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "$png is not a ${size}x$size PNG"
  fi
done

# The command-line program from a fresh user: its folder is made in the data
# folder, filled from the shipped files, and holds the new catalog.
run_cli() {
  env -u TABULORIX_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
    XDG_CONFIG_HOME="$work/home/config" "$work/root/usr/bin/tabulorix-cli" projects
}
mkdir -p "$work/home"
run_cli >"$work/projects.out" 2>&1 || { cat "$work/projects.out" >&2; fail "tabulorix-cli projects failed"; }
user="$work/home/data/Tabulorix"
for f in db1.txt dbinfo.mdb cfg/config.xml help/index.html; do
  [ -f "$user/$f" ] || fail "the per-user folder lacks $f"
done
[ "$(stat -c %a "$user")" = 700 ] || fail "the per-user folder is open to others"
cmp -s "$user/db1.txt" "$work/root/usr/share/tabulorix/db1.txt" || fail "db1.txt was not copied as shipped"
[ "$(ls -A "$work/root/usr/bin" | tr '\n' ' ')" = "tabulorix tabulorix-cli " ] ||
  fail "files were written beside the installed programs: $(ls -A "$work/root/usr/bin")"

# A second start keeps the user's changes.
echo '<!-- mine -->' >>"$user/cfg/config.xml"
cp "$user/cfg/config.xml" "$work/config.mine"
run_cli >"$work/projects.out" 2>&1 || { cat "$work/projects.out" >&2; fail "the second start failed"; }
cmp -s "$user/cfg/config.xml" "$work/config.mine" || fail "the second start replaced the user's settings"

# TABULORIX_HOME still names the program folder.
mkdir -p "$work/own"
cp "$work/root/usr/share/tabulorix/db1.txt" "$work/own/"
rm -rf "$user"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" TABULORIX_HOME="$work/own" "$work/root/usr/bin/tabulorix-cli" projects >"$work/projects.out" 2>&1 ||
  { cat "$work/projects.out" >&2; fail "tabulorix-cli projects with TABULORIX_HOME failed"; }
[ -f "$work/own/dbinfo.mdb" ] || fail "TABULORIX_HOME was not used"
[ ! -e "$user" ] || fail "the per-user folder was made although TABULORIX_HOME was set"
echo "package checked"
