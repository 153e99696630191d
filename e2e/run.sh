#!/usr/bin/env bash
# Runs the end-to-end tests: the test build of the real program, with the local service server that
# each test file starts on the port the test build uses.
#   e2e/run.sh [test files, relative to e2e/; all of tests/ when none]
#
# Each file runs in a network namespace of its own (only loopback, so no file clashes with another,
# nor with the demo or anything else listening on the machine's loopback) and in a private desktop
# session of its own, KESTRELIN_E2E_JOBS files at a time (2 by default). A file's output is kept in
# artifacts/e2e-logs/ and printed whole when it ends.
#
# A file that fails is run once more, for the diagnosis: when it then passes it is "unstable" — a
# fault that shows only sometimes, which fails the run as surely as one that shows every time. The
# unstable files are listed in the closing lines and in artifacts/e2e-unstable.txt. A file that
# outlasts its time limit (KESTRELIN_E2E_FILE_LIMIT seconds) hung: it fails at once, without a
# second run that would cost the limit again.
#
# Where a network namespace cannot be made (neither root nor allowed unprivileged namespaces), the
# files run one at a time on the machine's own loopback, in one shared desktop session, and say so:
# then nothing else may listen on the test build's ports (47831-47833).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$here"
if [ $# -eq 0 ]; then set -- tests/*.test.mjs; fi

artifacts=${KESTRELIN_ARTIFACTS:-$root/artifacts}
logs="$artifacts/e2e-logs"
mkdir -p "$logs"
rm -f "$logs"/*.log "$logs"/*.outcome "$artifacts/e2e-unstable.txt"
limit=${KESTRELIN_E2E_FILE_LIMIT:-600}
jobs=${KESTRELIN_E2E_JOBS:-2}

isolated() { unshare -n bash -c 'ip link set lo up && exec "$@"' isolated "$@"; }
if [ -n "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
  # Already inside a desktop session (and whatever namespace the caller chose): share it.
  mode=shared
elif isolated true 2>/dev/null; then
  mode=isolated
else
  mode=shared
  jobs=1
  echo "e2e: cannot make a network namespace here (unshare -n needs root or unprivileged user" \
    "namespaces); the files run one at a time on the machine's loopback, so nothing else may" \
    "listen on 127.0.0.1:47831-47833" >&2
  if [ -z "${KESTRELIN_DESKTOP_SESSION:-}" ]; then
    exec "$here/desktop/session.sh" "$0" "$@"
  fi
fi

# One run of one file, its output into $2. The test runner's limit applies to the whole file (and
# to each test in it): past it the runner ends the file and names the test that was still running
# ("test timed out"). A file stuck where the runner cannot end it (a stuck child holding its
# output) is killed 30 s later: exit status 124 or 137.
run_file() {
  local file=$1 log=$2 slot=$3
  local command=(timeout --kill-after=20 $((limit + 30)) node --test --test-concurrency=1
    --test-timeout=$((limit * 1000)) "$file")
  if [ "$mode" = isolated ]; then
    # Each slot looks for a free display from its own number up, so two files starting at the
    # same moment do not race for the same one.
    KESTRELIN_XVFB_FROM=$((200 + slot * 20)) isolated "$here/desktop/session.sh" "${command[@]}" >"$log" 2>&1
  else
    "${command[@]}" >"$log" 2>&1
  fi
}

# Runs one file, and once more when it fails without hanging; the outcome goes to $logs/NAME.outcome.
run_twice() {
  local file=$1 slot=$2 name status started
  name=$(basename "$file" .test.mjs)
  started=$SECONDS
  run_file "$file" "$logs/$name.log" "$slot"
  status=$?
  if [ $status -eq 0 ]; then
    echo "passed $((SECONDS - started))" >"$logs/$name.outcome"
  elif [ $status -eq 124 ] || [ $status -eq 137 ] || grep -q "test timed out after" "$logs/$name.log"; then
    echo "hung $((SECONDS - started))" >"$logs/$name.outcome"
  elif run_file "$file" "$logs/$name.second.log" "$slot"; then
    echo "unstable $((SECONDS - started))" >"$logs/$name.outcome"
  else
    echo "failed $((SECONDS - started))" >"$logs/$name.outcome"
  fi
}

report() {
  local file=$1 name outcome seconds
  name=$(basename "$file" .test.mjs)
  read -r outcome seconds <"$logs/$name.outcome"
  echo "=== $file: $outcome ($seconds s)"
  cat "$logs/$name.log"
  case $outcome in
    hung) echo "--- $file outlasted its limit of $limit s and was ended (not run again)" ;;
    unstable | failed)
      echo "--- $file failed; its second run ($outcome):"
      cat "$logs/$name.second.log"
      ;;
  esac
}

# The longest files first, as long as they took in earlier runs on this machine (files not seen
# before at the front), so that the run does not end on one long file with the other slot idle.
durations=${XDG_CACHE_HOME:-$HOME/.cache}/kestrelin-e2e/durations-${KESTRELIN_E2E_DISPLAY:-x11}
if [ -r "$durations" ] && [ $# -gt 1 ]; then
  mapfile -t ordered < <(for file in "$@"; do
    seconds=$(awk -v name="$(basename "$file" .test.mjs)" '$1 == name { s = $2 } END { print s + 0 }' "$durations")
    [ "$seconds" -gt 0 ] || seconds=100000
    printf '%s %s\n' "$seconds" "$file"
  done | sort -s -k1,1nr | cut -d' ' -f2-)
  set -- "${ordered[@]}"
fi

# A pool of $jobs slots; files are reported in the order they end.
declare -A slot_of=()
declare -A file_of=()
free_slots=()
for ((slot = 0; slot < jobs; slot++)); do free_slots+=("$slot"); done
pending=("$@")
reported=()
while [ ${#pending[@]} -gt 0 ] || [ ${#file_of[@]} -gt 0 ]; do
  while [ ${#pending[@]} -gt 0 ] && [ ${#free_slots[@]} -gt 0 ]; do
    slot=${free_slots[0]}
    free_slots=("${free_slots[@]:1}")
    file=${pending[0]}
    pending=("${pending[@]:1}")
    run_twice "$file" "$slot" &
    file_of[$!]=$file
    slot_of[$!]=$slot
  done
  wait -n -p ended
  file=${file_of[$ended]}
  free_slots+=("${slot_of[$ended]}")
  unset "file_of[$ended]" "slot_of[$ended]"
  report "$file"
  reported+=("$file")
done

passed=()
unstable=()
failed=()
for file in "${reported[@]}"; do
  read -r outcome _ <"$logs/$(basename "$file" .test.mjs).outcome"
  case $outcome in
    passed) passed+=("$file") ;;
    unstable) unstable+=("$file") ;;
    *) failed+=("$file ($outcome)") ;;
  esac
done

# What each file that passed took this time, for the order of the next run.
mkdir -p "$(dirname "$durations")" && {
  for file in "${passed[@]}"; do
    name=$(basename "$file" .test.mjs)
    read -r _ seconds <"$logs/$name.outcome"
    echo "$name $seconds"
  done
  [ -r "$durations" ] && cat "$durations"
} | awk '!seen[$1]++' >"$durations.new" && mv "$durations.new" "$durations"

if [ ${#unstable[@]} -gt 0 ]; then
  printf '%s\n' "${unstable[@]}" >"$artifacts/e2e-unstable.txt"
  echo "unstable (failed, then passed on the second run; each fails the run): ${unstable[*]}"
fi
[ ${#failed[@]} -eq 0 ] || echo "failed: ${failed[*]}"
echo "end-to-end files: ${#passed[@]} passed, ${#unstable[@]} unstable, ${#failed[@]} failed (logs in $logs)"
[ ${#failed[@]} -eq 0 ] && [ ${#unstable[@]} -eq 0 ]
