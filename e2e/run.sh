#!/usr/bin/env bash
# Runs the end-to-end tests: the test build of the real program in a private desktop session,
# with the local service server that each test file starts on the port the test build uses.
#   e2e/run.sh [node --test arguments, e.g. tests/bridge.test.mjs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
  exec "$here/desktop/session.sh" "$0" "$@"
fi

cd "$here"
if [ $# -eq 0 ]; then set -- tests/; fi
node --test --test-concurrency=1 --test-timeout=180000 "$@"
