#!/usr/bin/env bash
# Sets everything up and runs the program against the local service server. Without a display it
# runs under a virtual one signed in as the demo account, with a demo address book that names the
# demo's numbers, saves screenshots of the conversation list and of the newest conversation and
# prints their paths. On a desktop, the demo's contacts are in scripts/demo/contacts.vcf, for
# Settings › Contacts › Import from a file…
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

# Headless: a keyring for the session, a demo address book, the program signed in as the demo
# account, a screenshot once it shows the conversations with their names and is connected for new
# texts.
keyring_data=$(mktemp -d)
# The session's address book (Evolution Data Server, started by this session's bus on demand)
# keeps its data in throw-away folders, never in the user's own, and holds the demo's contacts.
services_data=$(mktemp -d)
dbus-update-activation-environment XDG_DATA_HOME="$services_data/data" \
  XDG_CONFIG_HOME="$services_data/config" XDG_CACHE_HOME="$services_data/cache"
XDG_DATA_HOME="$services_data/data" XDG_CONFIG_HOME="$services_data/config" \
  XDG_CACHE_HOME="$services_data/cache" \
  /usr/bin/python3 "$root/e2e/desktop/address_book.py" load "$root/scripts/demo/contacts.vcf" >/dev/null
echo "Headless, the demo address book names the demo's numbers."
# The program's address-book view gets its contacts once the page asks for names: then the
# list is drawn with them.
names_seen="$services_data/view.log"
dbus-monitor --session "type='signal',interface='org.gnome.evolution.dataserver.AddressBookView'" \
  >"$names_seen" 2>/dev/null &
monitor_pid=$!
eval "$(printf 'kestrelin-dev' | XDG_DATA_HOME="$keyring_data" gnome-keyring-daemon --unlock --components=secrets)"
# Signed in the way the program signs in: a refresh token from the server, kept where the program
# looks for it at start. The token goes from one process to the next through pipes only.
curl -s -H 'Content-Type: application/json' \
    -d '{"email":"demo@kestrelin.test","password":"kestrelin-demo"}' \
    http://127.0.0.1:47831/_api/auth/login |
  node -e 'let s = ""; process.stdin.on("data", (d) => (s += d)).on("end", () => process.stdout.write(JSON.parse(s).refreshToken ?? ""))' |
  secret-tool store --label="Kestrelin demo sign-in" service io.kestrelin.desktop \
    username refresh-token@127.0.0.1:47831 target default
echo "Headless, the program starts signed in as demo@kestrelin.test."
"$program" "$@" &
program_pid=$!
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
# The page has what it shows once it fetched the texts and its live connection is signed in.
for _ in $(seq 1 300); do
  curl -s http://127.0.0.1:47831/_test/requests | grep -q '/messages' &&
    curl -s http://127.0.0.1:47831/_test/live-events | grep -q '"outcome":"authenticated"' && break
  sleep 0.1
done
for _ in $(seq 1 300); do
  grep -q 'member=Objects' "$names_seen" && break
  sleep 0.1
done
sleep 1  # for the frame that draws them
mkdir -p "$root/artifacts"
shot="$root/artifacts/kestrelin-window.png"
if [ -n "${window:-}" ]; then
  import -window "$window" "$shot"
  echo "Screenshot of the window: $shot"
  # Then the newest conversation, opened with a click on the first row of the list.
  fetched=$(curl -s http://127.0.0.1:47831/_test/requests | grep -o '/messages' | wc -l)
  xdotool mousemove --window "$window" 160 145 click 1
  for _ in $(seq 1 100); do
    [ "$(curl -s http://127.0.0.1:47831/_test/requests | grep -o '/messages' | wc -l)" -gt "$fetched" ] && break
    sleep 0.1
  done
  sleep 1  # for the frame that draws them
  import -window "$window" "$root/artifacts/kestrelin-conversation.png"
  echo "Screenshot of a conversation: $root/artifacts/kestrelin-conversation.png"
else
  import -window root "$shot"
  echo "Screenshot of the screen: $shot"
fi
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
[ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
kill "$monitor_pid" 2>/dev/null || true
rm -rf "$keyring_data" "$services_data"
