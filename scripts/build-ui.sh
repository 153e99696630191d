#!/usr/bin/env bash
# Builds the web UI into a folder, type-checking it first, for the native build (which hands in the
# settings the UI is built with: KESTRELIN_DASHBOARD_URL, KESTRELIN_SITE_URL,
# KESTRELIN_APP_STORE_URL).
#   scripts/build-ui.sh OUT_DIR     build (type check included) into OUT_DIR
#   scripts/build-ui.sh --check     type check only
# Builds that share the UI's sources, its packages and those settings share one result: it is
# kept in $KESTRELIN_UI_CACHE (~/.cache/kestrelin-ui by default) and copied from there, so the
# test, sanitizer and AppImage builds (and clean clones on the same machine) build the UI once. A
# type check of the same sources passes once and is then taken as passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ui="$root/ui"
cache=${KESTRELIN_UI_CACHE:-$HOME/.cache/kestrelin-ui}
mkdir -p "$cache"

# Everything the UI's build reads, by content, and the tools' versions.
sources=$(
  cd "$ui"
  {
    find src public -type f -print0 | sort -z | xargs -0 sha256sum
    sha256sum index.html vite.config.ts tsconfig.json package.json package-lock.json
    node --version
  } | sha256sum | cut -d' ' -f1
)

check_types() {
  if [ ! -e "$cache/types-$sources" ]; then
    (cd "$ui" && npx tsc --noEmit)
    touch "$cache/types-$sources"
  fi
}

if [ "${1:-}" = --check ]; then
  check_types
  exit 0
fi
out=${1:?usage: build-ui.sh OUT_DIR | --check}
settings="${KESTRELIN_DASHBOARD_URL:-}|${KESTRELIN_SITE_URL:-}|${KESTRELIN_APP_STORE_URL:-}"
key=$(printf '%s\n%s\n' "$sources" "$settings" | sha256sum | cut -d' ' -f1)
built="$cache/build-$key"

if [ ! -f "$built/index.html" ]; then
  check_types
  staging=$(mktemp -d "$cache/staging.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  (cd "$ui" && npx vite build --outDir "$staging/dist" --emptyOutDir --logLevel warn)
  # Another build may have put the same result there meanwhile; either copy is the same.
  mv -T "$staging/dist" "$built" 2>/dev/null || true
fi
# Copied with fresh times: the build tool compares them with the sources'.
rm -rf "$out"
mkdir -p "$(dirname "$out")"
cp -r "$built" "$out"
# Results unused for two weeks go.
find "$cache" -maxdepth 1 \( -name 'build-*' -o -name 'types-*' \) -mtime +14 -exec rm -rf {} + 2>/dev/null || true
touch "$built"
