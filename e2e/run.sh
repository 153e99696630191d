#!/usr/bin/env bash
# Runs the end-to-end tests: the test build of the real program in a private desktop session,
# with the local service server that each test file starts on the port the test build uses.
#   e2e/run.sh [test files, relative to e2e/; all of tests/ when none]
# Each file runs on its own. A file that fails is run once more: its first failure stays in the
# output and the file is listed as "unstable" at the end, so an intermittent fault is seen
# without one bad moment of a shared machine failing the whole run. A file that fails twice
# fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
  exec "$here/desktop/session.sh" "$0" "$@"
fi

cd "$here"
if [ $# -eq 0 ]; then set -- tests/*.test.mjs; fi

# One file's run, ended by force when it outlasts any sane run: a test that hangs where the
# runner's own per-test limit cannot reach (a hook, a stuck child) must fail the file, not the CI.
run_file() {
  timeout --kill-after=30 "${KESTRELIN_E2E_FILE_LIMIT:-900}" \
    node --test --test-concurrency=1 --test-timeout=180000 "$1"
}

unstable=()
failed=()
for file in "$@"; do
  if run_file "$file"; then
    continue
  fi
  echo "--- $file failed; running it once more"
  if run_file "$file"; then
    unstable+=("$file")
  else
    failed+=("$file")
  fi
done

[ ${#unstable[@]} -eq 0 ] || echo "unstable (failed once, passed on the second run): ${unstable[*]}"
[ ${#failed[@]} -eq 0 ] || echo "failed: ${failed[*]}"
echo "end-to-end files: $(($# - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
