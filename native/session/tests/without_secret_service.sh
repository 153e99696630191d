#!/bin/sh
# Runs a command on a private D-Bus session bus that knows no service files, so nothing can be
# started on demand: no Secret Service answers there.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
exec dbus-run-session --config-file="$(dirname "$0")/no_services.conf" -- "$@"
