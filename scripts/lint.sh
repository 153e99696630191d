#!/usr/bin/env bash
# One lint for the whole tree: clang-format and clang-tidy on the native code, tsc and ESLint on the
# UI. Needs the test build's compile commands (scripts/build.sh test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t sources < <(git ls-files 'native/*.cpp' 'native/*.hpp')
clang-format --dry-run -Werror "${sources[@]}"

# The fuzz targets build only with clang in build/fuzz, so the test build has no commands for them.
# The test sources are checked without the static analyzer: its path search through the test
# framework's macros took most of the lint's time (200 s for one test file where the other checks
# took 40) and it has nothing to find in code that only calls the code it checks.
mapfile -t units < <(git ls-files 'native/*.cpp' ':!native/fuzz/*' ':!native/*/tests/*')
mapfile -t tests < <(git ls-files 'native/*/tests/*.cpp')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/test --quiet 2>/dev/null
printf '%s\n' "${tests[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/test --quiet \
  --checks='-clang-analyzer-*' 2>/dev/null

(cd ui && npx tsc --noEmit && npx eslint --max-warnings 0 .)
