#!/usr/bin/env bash
# Sets everything up and runs every test: lint, the UI's unit tests, the local service server's
# tests, the native unit tests (under ASan/UBSan, the plain build's own pass, and the programs that
# start threads under TSan), every fuzz target briefly from its seeds, the end-to-end tests in the
# real window and the Debian package's test. The closing lines give each suite's time (wall clock,
# and the CPU time of everything it ran), the total, and the end-to-end files that were unstable;
# the last line is "suites: N passed, N failed".
#
# The end-to-end tests run once, against the whole program built under ASan/UBSan (build/asan):
# that one pass covers both what the program does and the memory and undefined-behaviour faults
# the window, bridge and bus code would otherwise hide. The plain test build is still built,
# unit-tested and used by the benchmarks.
#
# Everything that starts a server runs in a network namespace of its own (only loopback), so the
# suite passes whatever else listens on the machine (the demo of scripts/run-dev.sh on
# 127.0.0.1:47831 included); the end-to-end files each get their own (e2e/run.sh).
#
# Caches that make a second run, or a clean clone on the same machine, cheap (each keyed on
# everything its result depends on): ccache for the compiler, ~/.cache/kestrelin-tidy for clean
# clang-tidy results, ~/.cache/kestrelin-ui for built UIs, ~/.cache/kestrelin-npm for npm modules.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# This shell adopts every process its suites leave behind (the web engine's helper processes
# outlive a program that was killed), so that their CPU time is counted in the suite's.
if [ -z "${KESTRELIN_TEST_ALL_REAPER:-}" ]; then
  export KESTRELIN_TEST_ALL_REAPER=1
  exec python3 -c 'import ctypes, os, sys
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.execv("/bin/bash", ["bash", *sys.argv[1:]])' "$0" "$@"
fi
started=$SECONDS

passed=0
failed=0
failures=()
timings=()
# CPU time (user + system) of the finished children of this shell, in milliseconds, into
# $cpu. "times" runs in this shell, not in a subshell, which would have children of its own.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_cpu() {
  local line total=0 minutes seconds
  times >"$times_file"
  line=$(tail -n 1 "$times_file")
  for part in $line; do
    minutes=${part%%m*}
    seconds=${part#*m}
    seconds=${seconds%s}
    # "times" gives three decimals: 1m2.345s.
    total=$((total + minutes * 60000 + 10#${seconds%.*} * 1000 + 10#${seconds#*.}))
  done
  cpu=$total
}
suite() {
  local name=$1 wall=$SECONDS before status cpu
  shift
  read_cpu
  before=$cpu
  echo "=== $name"
  "$@"
  status=$?
  wall=$((SECONDS - wall))
  read_cpu
  cpu=$((cpu - before))
  timings+=("$(printf '%-36s %4d s wall %6d.%02d s cpu  %s' "$name" "$wall" $((cpu / 1000)) $((cpu % 1000 / 10)) \
    "$([ $status -eq 0 ] && echo passed || echo FAILED)")")
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

# Suites that start servers run without any network but their own loopback. Where no namespace
# can be made (not root, no unprivileged user namespaces), they run on the machine's loopback.
if unshare -n true 2>/dev/null; then
  isolated() { unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"; }
else
  echo "test-all: cannot make a network namespace here (unshare -n needs root or unprivileged user" \
    "namespaces): the tests share the machine's loopback, and anything listening on" \
    "127.0.0.1:47831-47833 (such as the demo) makes them fail" >&2
  isolated() { "$@"; }
fi

# The fuzz targets, half of them at a time on each core.
fuzz_all() {
  local targets=() half status=0
  for binary in build/fuzz/native/fuzz/fuzz_*; do targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
  half=$(((${#targets[@]} + 1) / 2))
  scripts/fuzz.sh 10 "${targets[@]:0:half}" >artifacts/fuzz-first.log 2>&1 &
  local first=$!
  scripts/fuzz.sh 10 "${targets[@]:half}" || status=1
  wait $first || status=1
  cat artifacts/fuzz-first.log
  return $status
}
mkdir -p artifacts
rm -f artifacts/e2e-unstable.txt

suite "setup" scripts/setup.sh
if [ "$failed" -gt 0 ]; then
  echo "suites: $passed passed, $failed failed"
  exit 1
fi
suite "build (test)" scripts/build.sh test
suite "build (asan)" scripts/build.sh asan
suite "build (appimage)" scripts/build.sh appimage
suite "build (tsan)" scripts/build.sh tsan
suite "build (fuzz)" scripts/build.sh fuzz
suite "lint" scripts/lint.sh
suite "ui unit tests" isolated bash -c "cd ui && npx vitest run"
suite "devserver tests" isolated bash -c "cd devserver && npm test --silent"
suite "native unit tests (asan, ubsan)" isolated e2e/desktop/session.sh \
  ctest --test-dir build/asan --output-on-failure -j 2
suite "native unit tests (plain)" isolated e2e/desktop/session.sh \
  ctest --test-dir build/test --output-on-failure -j 2
suite "native threaded tests (tsan)" isolated e2e/desktop/session.sh \
  ctest --test-dir build/tsan --output-on-failure -j 2 -L threads
suite "fuzz targets" fuzz_all
# The package's test builds the release program, installs it and runs it once in a session of its
# own: at a lower priority it takes the time the end-to-end files leave while they wait on their
# pages (they are built to pass with two busy cores' worth of other work), so it runs beside them
# and is reported after them.
package_started=$SECONDS
nice -n 10 scripts/test-package.sh >artifacts/package-test.log 2>&1 &
package_pid=$!
package_test() {
  local status=0
  wait "$package_pid" || status=$?
  cat artifacts/package-test.log
  echo "(the package test ran beside the end-to-end tests; it took $((SECONDS - package_started)) s from its start)"
  return $status
}
suite "end-to-end tests (asan, ubsan)" env KESTRELIN_BINARY="$root/build/asan/native/app/kestrelin" e2e/run.sh
# The files about the window, the tray, start-up and the theme once more under a headless Wayland
# compositor (no X server reachable); their logs and unstable list apart, added to the list above.
wayland_e2e() {
  local status=0
  env KESTRELIN_E2E_DISPLAY=wayland KESTRELIN_ARTIFACTS="$root/artifacts/wayland" \
    KESTRELIN_BINARY="$root/build/asan/native/app/kestrelin" \
    e2e/run.sh tests/startup.test.mjs tests/window.test.mjs tests/tray.test.mjs tests/ui-theme.test.mjs || status=1
  if [ -s artifacts/wayland/e2e-unstable.txt ]; then
    sed 's/$/ (under Wayland)/' artifacts/wayland/e2e-unstable.txt >>artifacts/e2e-unstable.txt
  fi
  return $status
}
suite "end-to-end tests, Wayland (asan, ubsan)" wayland_e2e
suite "debian package (beside the end-to-end tests)" package_test

echo "=== times (wall clock; cpu: user + system time of everything the suite ran)"
printf '%s\n' "${timings[@]}"
echo "total: $((SECONDS - started)) s"
if [ -s artifacts/e2e-unstable.txt ]; then
  echo "unstable end-to-end files (failed, then passed when run again; see artifacts/e2e-logs/):"
  sed 's/^/  /' artifacts/e2e-unstable.txt
fi
[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
