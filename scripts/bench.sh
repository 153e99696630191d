#!/usr/bin/env bash
# Prints the program's figures beside those of the same program showing a trivial page (the
# engine's floor), in one run, against the test build (scripts/build.sh test) and the local
# service server:
#   scripts/bench.sh           memory, idle wake-ups per thread, start, hand-over and script size
#                              (e2e/bench/footprint.mjs), then the frame times of scrolling and
#                              searching (e2e/bench/conversations.mjs, e2e/bench/thread.mjs)
#                              and what the page gives back while hidden (e2e/bench/hidden.mjs)
#   scripts/bench.sh --quick   the first part alone
# KESTRELIN_BENCH_IDLE sets the length of each idle window in seconds (60 by default). PSS falls
# when other WebKit programs share the library pages: read it with nothing else running, or read
# the memory counted alone beside it, which does not depend on them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/e2e"

# Each part in a network namespace of its own (only loopback) and a private desktop session.
isolated() { unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"; }
session() {
  if [ -n "${KESTRELIN_DESKTOP_SESSION:-}" ]; then "$@"; else isolated desktop/session.sh "$@"; fi
}

session node bench/footprint.mjs
if [ "${1:-}" != "--quick" ]; then
  echo
  echo "== frame times: the conversation list"
  session node bench/conversations.mjs
  echo
  echo "== frame times: the open conversation"
  session node bench/thread.mjs
  echo
  echo "== memory given back while hidden"
  session node bench/hidden.mjs
fi
