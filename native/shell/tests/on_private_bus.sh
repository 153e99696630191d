#!/bin/sh
# Runs a command on a private D-Bus session bus of its own. Listing the tests of a binary needs none.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
exec dbus-run-session -- "$@"
