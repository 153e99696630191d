#!/usr/bin/env bash
# One lint for the whole tree: clang-format and clang-tidy on the native code, tsc and ESLint on the
# UI. Needs the ASan build's compile commands (scripts/build.sh asan: every unit, the tests
# included, with its generated headers). Results for unchanged input are kept between runs and
# clean clones (see scripts/tidy.mjs, scripts/build-ui.sh and below).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mapfile -t sources < <(git ls-files 'native/*.cpp' 'native/*.hpp')
clang-format --dry-run -Werror "${sources[@]}"

# The fuzz targets build only with clang in build/fuzz, so the ASan build has no commands for them.
# The test sources are checked without the static analyzer: its path search through the test
# framework's macros took most of the lint's time (200 s for one test file where the other checks
# took 40) and it has nothing to find in code that only calls the code it checks. Nor with three
# checks made for the program's own code: a test reads an optional it has just asserted (the check
# does not follow the framework's assertions), builds its fixtures' constants at start-up (a throw
# there fails the test program at once) and starts its helper programs through the shell.
mapfile -t units < <(git ls-files 'native/*.cpp' ':!native/fuzz/*' ':!native/*/tests/*')
mapfile -t tests < <(git ls-files 'native/*/tests/*.cpp')
# A unit found clean before with the same preprocessed input, flags, configuration and tool is not
# checked again (scripts/tidy.mjs keeps the results in ~/.cache/kestrelin-tidy).
status=0
node scripts/tidy.mjs build/asan "${units[@]}" || status=1
test_checks=-clang-analyzer-*,-bugprone-unchecked-optional-access,-bugprone-throwing-static-initialization,-bugprone-command-processor
node scripts/tidy.mjs build/asan "--extra=--checks=$test_checks" "${tests[@]}" || status=1
[ $status -eq 0 ]

# The type check of sources a build has already checked is not repeated (scripts/build-ui.sh).
scripts/build-ui.sh --check
# ESLint keeps each file's result by its contents, in a cache kept apart for every set of rules
# and packages (the rules read one file at a time, never the types of others).
eslint_cache="${KESTRELIN_ESLINT_CACHE:-$HOME/.cache/kestrelin-eslint}/$(
  cat ui/eslint.config.* ui/package-lock.json <(node --version) | sha256sum | cut -c1-16)"
mkdir -p "$eslint_cache"
find "$(dirname "$eslint_cache")" -mindepth 1 -maxdepth 1 -mtime +30 -exec rm -rf {} + 2>/dev/null || true
(cd ui && npx eslint --max-warnings 0 --cache --cache-strategy content --cache-location "$eslint_cache/" .)
