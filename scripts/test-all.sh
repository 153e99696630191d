#!/usr/bin/env bash
# Sets everything up and runs every test: lint, the UI's unit tests, the local service server's
# tests, the native unit tests (plain and under ASan/UBSan), every fuzz target briefly from its
# seeds, and the end-to-end tests in the real window. Ends with one line: "suites: N passed, N
# failed".
#
# The end-to-end tests run once, against the whole program built under ASan/UBSan (build/asan):
# that one pass covers both what the program does and the memory and undefined-behaviour faults
# the window, bridge and bus code would otherwise hide; twice would not fit the CI's time. The
# plain test build is still built, unit-tested and used by the benchmarks.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || exit 1

passed=0
failed=0
failures=()
suite() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

suite "build (test)" scripts/build.sh test
suite "build (asan)" scripts/build.sh asan
suite "build (appimage)" scripts/build.sh appimage
suite "build (tsan)" scripts/build.sh tsan
suite "build (fuzz)" scripts/build.sh fuzz
suite "lint" scripts/lint.sh
suite "ui unit tests" bash -c "cd ui && npx vitest run"
suite "devserver tests" bash -c "cd devserver && npm test --silent"
suite "native unit tests" e2e/desktop/session.sh ctest --test-dir build/test --output-on-failure -j 2
suite "native unit tests (asan, ubsan)" e2e/desktop/session.sh ctest --test-dir build/asan --output-on-failure -j 2
suite "native concurrency tests (tsan)" e2e/desktop/session.sh ctest --test-dir build/tsan --output-on-failure -j 2
suite "fuzz targets" scripts/fuzz.sh 10
suite "end-to-end tests (asan, ubsan)" env KESTRELIN_BINARY="$root/build/asan/native/app/kestrelin" e2e/run.sh
suite "debian package" scripts/test-package.sh

[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
