#!/usr/bin/env bash
# Runs a command inside a private desktop session: a virtual display, a private D-Bus session
# bus, an unlocked gnome-keyring, a recording notification server and a status-notifier watcher.
# Tests find the notification log at $KESTRELIN_NOTIFICATION_LOG.
#   e2e/desktop/session.sh CMD [ARGS...]
# The display is an X server (Xvfb) unless KESTRELIN_E2E_DISPLAY=wayland: then it is a headless
# Wayland compositor (weston) on a private runtime folder, with no X server reachable.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
  export KESTRELIN_DESKTOP_SESSION=1
  case "${KESTRELIN_E2E_DISPLAY:-x11}" in
    x11)
      # KESTRELIN_XVFB_FROM: the display number to look for a free one from (xvfb-run's default: 99).
      exec xvfb-run -a ${KESTRELIN_XVFB_FROM:+-n "$KESTRELIN_XVFB_FROM"} -s "-screen 0 1280x800x24" \
        dbus-run-session -- "$0" "$@"
      ;;
    wayland)
      # The compositor before the bus, as the X server is: services the bus starts on demand
      # then find the display.
      runtime=$(mktemp -d -t kestrelin-wayland.XXXXXX)
      chmod 0700 "$runtime"
      export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=kestrelin-e2e GDK_BACKEND=wayland
      unset DISPLAY XAUTHORITY
      # --debug lets a test read the compositor's scene graph (which windows are shown, and their
      # sizes) with weston-debug.
      weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 \
        --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug --log="$runtime/weston.log" &
      compositor=$!
      for _ in $(seq 1 200); do
        [ -S "$runtime/$WAYLAND_DISPLAY" ] && break
        kill -0 "$compositor" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
        sleep 0.05
      done
      status=0
      dbus-run-session -- "$0" "$@" || status=$?
      kill "$compositor" 2>/dev/null || true
      wait "$compositor" 2>/dev/null || true
      rm -rf "$runtime"
      exit "$status"
      ;;
    *)
      echo "KESTRELIN_E2E_DISPLAY must be x11 or wayland" >&2
      exit 2
      ;;
  esac
fi

work=$(mktemp -d -t kestrelin-desktop.XXXXXX)
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The keyring keeps its files in a throw-away folder; a non-empty password unlocks it without a
# prompt.
mkdir -p "$work/keyring-data"
eval "$(printf 'kestrelin-test-keyring' | XDG_DATA_HOME="$work/keyring-data" \
  gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID

# Services that the bus starts on demand, such as the desktop's address book (Evolution Data
# Server), keep their data in throw-away folders, never in the user's own.
mkdir -p "$work/services/data" "$work/services/config" "$work/services/cache"
dbus-update-activation-environment XDG_DATA_HOME="$work/services/data" \
  XDG_CONFIG_HOME="$work/services/config" XDG_CACHE_HOME="$work/services/cache"

export KESTRELIN_NOTIFICATION_LOG="$work/notifications.jsonl"
/usr/bin/python3 "$here/notification_server.py" "$KESTRELIN_NOTIFICATION_LOG" &
children+=($!)
status-notifier-watcher >/dev/null 2>&1 &
children+=($!)

# Wait until both services own their names.
for name in org.freedesktop.Notifications org.kde.StatusNotifierWatcher org.freedesktop.secrets; do
  for _ in $(seq 1 100); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.05
  done
done

"$@"
