#!/usr/bin/env bash
# Runs the end-to-end tests: the test build of the real program in a private desktop session,
# against the local service server on the port the test build was made for.
#   e2e/run.sh [node --test arguments, e.g. tests/bridge.test.mjs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
  exec "$here/desktop/session.sh" "$0" "$@"
fi

log=$(mktemp -t kestrelin-devserver.XXXXXX)
node "$here/../devserver/src/main.js" --port 47831 > "$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  grep -q "devserver listening" "$log" && break
  kill -0 $server 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done

cd "$here"
if [ $# -eq 0 ]; then set -- tests/; fi
node --test --test-concurrency=1 --test-timeout=180000 "$@"
