#!/bin/sh
# Runs a command on a private D-Bus session bus with an unlocked gnome-keyring of its own, in a
# throw-away data folder. Listing the tests of a binary needs neither.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
exec dbus-run-session -- sh -c '
  XDG_DATA_HOME="$(mktemp -d)" || exit 1
  export XDG_DATA_HOME
  eval "$(printf kestrelin-test | gnome-keyring-daemon --unlock --components=secrets)"
  "$@"
  status=$?
  rm -rf "$XDG_DATA_HOME"
  exit $status
' sh "$@"
