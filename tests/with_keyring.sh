#!/bin/sh
# Runs a test program inside a D-Bus session of its own with an unlocked GNOME
# Keyring (a real Secret Service), in a fresh temporary home, so that the
# keyring's files of the user are never touched. Exit status 77 (skipped) when
# the programs are missing.
for prog in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$prog" >/dev/null 2>&1; then
    echo "skipped: $prog is not installed (Debian packages dbus-daemon and gnome-keyring)"
    exit 77
  fi
done
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/data" "$dir/data/keyrings"
# New secrets go to the login keyring, which --unlock creates: without this
# the daemon would ask on the screen for a keyring to be made.
printf 'login' >"$dir/data/keyrings/default"
export HOME="$dir" XDG_RUNTIME_DIR="$dir/run" XDG_DATA_HOME="$dir/data"
unset DBUS_SESSION_BUS_ADDRESS
# The login keyring is created with a throwaway password and unlocked; the daemon ends
# with the session.
dbus-run-session -- sh -c 'printf "tabulorix-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
exec "$@"' keyring "$@"
