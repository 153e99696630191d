#!/usr/bin/env bash
# Sets everything up and runs every test: lint, the UI's unit tests, the local service server's
# tests, the native unit tests (under ASan/UBSan, and the programs that start threads under TSan),
# every fuzz target from its seeds for a fixed number of inputs, the end-to-end tests in the real
# window and the Debian package's test. The closing lines give each suite's time (wall clock, when
# it ran, and the CPU time of everything it ran), the total, and the end-to-end files that were
# unstable; the last line is "suites: N passed, N failed".
#
# Each test runs once, against the program built under ASan/UBSan (build/asan): that one pass
# covers both what the code does and the memory and undefined-behaviour faults it would otherwise
# hide, and lint reads that build's compile commands. The AppImage copy of an older version is that
# build again with another version and package kind (sharing its objects through the compiler
# cache); the optimised code is compiled by the package's release build; the plain test build
# (scripts/build.sh test) is the benchmarks' and is not part of this run.
#
# On two cores most of the run is the end-to-end files, which spend much of their time waiting on
# the pages they drive: the other suites run beside them in a second lane (see below). The fuzz
# targets run a fixed number of inputs each (native/fuzz/runs), so they find the same whether
# they have a core to themselves or share one, and run at the end of that lane.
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

# Each suite adopts and waits for what it leaves behind (scripts/suite.py); what outlives that
# wait is adopted by this shell rather than by init, and ends with the run.
if [ -z "${KESTRELIN_TEST_ALL_REAPER:-}" ]; then
  export KESTRELIN_TEST_ALL_REAPER=1
  exec python3 -c 'import ctypes, os, sys
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.execv("/bin/bash", ["bash", *sys.argv[1:]])' "$0" "$@"
fi
started=$SECONDS
run_started=$(date +%s)

mkdir -p artifacts
suites=artifacts/suites
rm -rf "$suites" artifacts/e2e-unstable.txt
mkdir -p "$suites"

# Runs one suite, measured by scripts/suite.py: its output goes to artifacts/suites/NAME.log and
# is printed whole when it ends (suites that run side by side do not mix their lines); its
# outcome, times and CPU time go to artifacts/suites/NAME.result for the closing lines.
suite() {
  local name=$1 slug status
  shift
  slug=$(printf '%s' "$name" | tr -cs 'a-zA-Z0-9' '-')
  echo "--- $name: started"
  # Through bash, so that the command may be one of the functions below (exported).
  python3 "$root/scripts/suite.py" "$suites/$slug.log" "$suites/$slug.result" "$name" -- \
    bash -c '"$@"' suite "$@"
  status=$?
  {
    flock 9
    echo "=== $name"
    cat "$suites/$slug.log"
  } 9>>"$suites/.print-lock"
  return $status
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

# The fuzz targets, half of them at a time on each core, each for its planned number of inputs.
fuzz_all() {
  local targets=() half status=0
  for binary in build/fuzz/native/fuzz/fuzz_*; do targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
  half=$(((${#targets[@]} + 1) / 2))
  FUZZ_RUNS=planned scripts/fuzz.sh 0 "${targets[@]:0:half}" >artifacts/fuzz-first.log 2>&1 &
  local first=$!
  FUZZ_RUNS=planned scripts/fuzz.sh 0 "${targets[@]:half}" || status=1
  wait $first || status=1
  cat artifacts/fuzz-first.log
  return $status
}
# The files about the window, the tray, start-up and the theme once more under a headless Wayland
# compositor (no X server reachable); their logs and unstable list apart, added to the list of
# the first pass.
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
# The two native unit passes side by side: they mostly wait (on servers, time-outs, the bus),
# each in its own network namespace and desktop session. Sessions started at the same moment
# look for a free display from different numbers (the display's lock files are shared by every
# namespace, and two looking from the same number can both take it).
native_unit_tests() {
  suite "native unit tests (asan, ubsan)" isolated env KESTRELIN_XVFB_FROM=100 e2e/desktop/session.sh \
    ctest --test-dir build/asan --output-on-failure -j 2 &
  local asan=$!
  suite "native threaded tests (tsan)" isolated env KESTRELIN_XVFB_FROM=120 e2e/desktop/session.sh \
    ctest --test-dir build/tsan --output-on-failure -j 2 -L threads
  wait $asan
}
export root
export -f isolated fuzz_all wayland_e2e

# What the rest needs first: the set-up, and the builds the end-to-end tests run.
if ! suite "setup" scripts/setup.sh; then
  echo "suites: 0 passed, 1 failed"
  exit 1
fi
suite "build (asan)" scripts/build.sh asan
suite "build (appimage)" scripts/build.sh appimage

# Then two lanes side by side, and the package test beside them. The end-to-end tests, once
# against the whole program built under ASan/UBSan and once the window's files under Wayland, wait
# on their pages much of the time (and are built to pass with two busy cores' worth of other work
# beside them); the other lane takes that time, its builds and lint at a lower priority so that the
# pages are drawn first.
end_to_end_lane() {
  suite "end-to-end tests (asan, ubsan)" env KESTRELIN_BINARY="$root/build/asan/native/app/kestrelin" e2e/run.sh
  suite "end-to-end tests, Wayland (asan, ubsan)" wayland_e2e
}
other_lane() {
  suite "build (tsan)" nice -n 10 scripts/build.sh tsan
  suite "build (fuzz)" nice -n 10 scripts/build.sh fuzz
  suite "lint" nice -n 10 scripts/lint.sh
  suite "ui unit tests" isolated bash -c "cd ui && npx vitest run"
  suite "devserver tests" isolated bash -c "cd devserver && npm test --silent"
  native_unit_tests
  suite "fuzz targets" nice -n 10 bash -c fuzz_all
}
end_to_end_lane &
e2e_lane=$!
other_lane &
other=$!
# The package's test builds the release program, installs it and runs it once in a session of its
# own; its build and lintian, at the lowest priority from the start, fill what both lanes leave.
# The installed program runs at the normal priority, as a user's would.
suite "debian package" env KESTRELIN_BUILD_NICE=15 KESTRELIN_XVFB_FROM=140 scripts/test-package.sh &
package=$!
wait $e2e_lane $other $package

passed=0
failed=0
failures=()
echo "=== times (wall clock, from the start of the run; cpu: user + system time of everything the suite ran)"
while read -r status start end cpu name; do
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    outcome=passed
  else
    failed=$((failed + 1))
    failures+=("$name")
    outcome=FAILED
  fi
  printf '%-42s %4d s wall (%4d-%4d s) %7.1f s cpu  %s\n' "$name" \
    "$(printf '%.0f' "$(echo "$end - $start" | bc)")" \
    "$(printf '%.0f' "$(echo "$start - $run_started" | bc)")" \
    "$(printf '%.0f' "$(echo "$end - $run_started" | bc)")" "$cpu" "$outcome"
done < <(cat "$suites"/*.result | sort -k2 -n)
echo "total: $((SECONDS - started)) s"
if [ -s artifacts/e2e-unstable.txt ]; then
  echo "unstable end-to-end files (failed, then passed when run again; see artifacts/e2e-logs/):"
  sed 's/^/  /' artifacts/e2e-unstable.txt
fi
[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
