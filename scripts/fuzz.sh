#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz (scripts/build.sh fuzz) from its seed corpus.
#   scripts/fuzz.sh [seconds] [target...]   each target for the given time (default 10 s)
#   FUZZ_RUNS=1000000 scripts/fuzz.sh       each target for a number of inputs instead
#   FUZZ_RUNS=planned scripts/fuzz.sh       each target for its number in native/fuzz/runs: about
#                                           10 s of one quiet core each, the same inputs however
#                                           busy the machine is (what the test command runs)
# New inputs go to a throw-away folder; the seeds in native/fuzz/corpus stay as they are. A
# crash leaves its input in artifacts/fuzz/ and fails the run. Prints one line per target.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
shift || true
build="$root/build/fuzz/native/fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/fuzz_*; do targets+=("$(basename "$binary" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$root/artifacts/fuzz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target $target (build it with scripts/build.sh fuzz)" >&2
    failed=1
    continue
  fi
  mkdir -p "$work/$target"
  if [ "${FUZZ_RUNS:-}" = planned ]; then
    planned=$(awk -v t="$target" '$1 == t { print $2 }' "$root/native/fuzz/runs")
    if [ -z "$planned" ]; then
      echo "fuzz: no number of inputs for $target in native/fuzz/runs" >&2
      failed=1
      continue
    fi
    limit=(-runs="$planned")
  elif [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-runs="$FUZZ_RUNS")
  else
    limit=(-max_total_time="$seconds")
  fi
  start=$(date +%s.%N)
  "$binary" "${limit[@]}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$root/artifacts/fuzz/$target-" \
    "$work/$target" "$root/native/fuzz/corpus/$target" >"$work/$target.log" 2>&1
  status=$?
  elapsed=$(echo "$(date +%s.%N) - $start" | bc)
  stats=$(grep -E '^#[0-9]+\s+(DONE|pulse|NEW|REDUCE|INITED)' "$work/$target.log" | tail -1)
  runs=$(echo "$stats" | sed -E 's/^#([0-9]+).*/\1/')
  cov=$(echo "$stats" | grep -oE 'cov: [0-9]+' | sed 's/cov: //')
  if [ $status -ne 0 ]; then
    failed=1
    tail -40 "$work/$target.log" >&2
    printf 'fuzz: %-14s FAILED after %s inputs\n' "$target" "${runs:-?}"
  else
    printf 'fuzz: %-14s %10s inputs in %6.1f s, coverage %s edges, clean\n' "$target" "${runs:-?}" \
      "$elapsed" "${cov:-?}"
  fi
done
exit $failed
