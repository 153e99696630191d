#!/usr/bin/env bash
# Sets everything up and runs the program against the local service server. Without a display it
# runs under a virtual one, saves a screenshot of the window and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dev
program="$root/build/dev/native/app/kestrelin"

if [ -z "${KESTRELIN_DEV_INNER:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export KESTRELIN_DEV_INNER=headless
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

# The local service server, unless one already answers on its port.
server_pid=""
if ! curl -s -o /dev/null http://127.0.0.1:47831/_api/auth/me; then
  node "$root/devserver/src/main.js" --port 47831 --demo > /tmp/kestrelin-devserver.log 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    grep -q "devserver listening" /tmp/kestrelin-devserver.log 2>/dev/null && break
    sleep 0.1
  done
fi
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT
echo "Sign in with demo@kestrelin.test and the password kestrelin-demo."

if [ "${KESTRELIN_DEV_INNER:-}" != "headless" ]; then
  "$program" "$@"
  exit 0
fi

# Headless: a keyring for the session, the program, a screenshot once the UI has drawn.
keyring_data=$(mktemp -d)
eval "$(printf 'kestrelin-dev' | XDG_DATA_HOME="$keyring_data" gnome-keyring-daemon --unlock --components=secrets)"
"$program" "$@" &
program_pid=$!
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
sleep 4
mkdir -p "$root/artifacts"
shot="$root/artifacts/kestrelin-window.png"
if [ -n "${window:-}" ]; then
  import -window "$window" "$shot"
else
  import -window root "$shot"
fi
echo "Screenshot of the window: $shot"
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
[ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
rm -rf "$keyring_data"
