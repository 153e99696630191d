#!/usr/bin/env bash
# A build of a package kind configures only with a well-formed update key and an https update
# origin (loopback may be plain http); a build of the unknown kind needs neither.
#   packaged_build_test.sh SOURCE_DIR KEYS_DIR
set -uo pipefail
source_dir=$1
keys=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
good=$(base64 -w0 "$keys/test.pub")
short=$(printf 'untrusted comment: x\nRWQ=\n' | base64 -w0)
failed=0
# Each case configures a copy of one tree configured once for the unknown kind, so the compiler
# and the libraries are looked for once, not once a case.
cmake -S "$source_dir" -B "$work/base" -DKESTRELIN_BUILD_UI=OFF -DKESTRELIN_TESTS=OFF \
  -DKESTRELIN_PACKAGE_KIND=unknown >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
check() {
  local expected=$1
  shift
  rm -rf "$work/build"
  cp -a "$work/base" "$work/build"
  sed -i "s#$work/base#$work/build#g" "$work/build/CMakeCache.txt"
  cmake -S "$source_dir" -B "$work/build" "$@" >"$work/log" 2>&1
  local status=$?
  if { [ "$expected" = configures ] && [ $status -ne 0 ]; } ||
     { [ "$expected" = refuses ] && [ $status -eq 0 ]; }; then
    echo "expected the build to be $expected with: $*" >&2
    tail -5 "$work/log" >&2
    failed=1
  fi
}
check refuses -DKESTRELIN_PACKAGE_KIND=deb
check refuses -DKESTRELIN_PACKAGE_KIND=appimage -DKESTRELIN_UPDATE_PUBKEY="$short"
check refuses -DKESTRELIN_PACKAGE_KIND=rpm -DKESTRELIN_UPDATE_PUBKEY="not base64!"
check refuses -DKESTRELIN_PACKAGE_KIND=deb -DKESTRELIN_UPDATE_PUBKEY="$good" \
  -DKESTRELIN_UPDATE_ORIGIN=http://updates.example
check configures -DKESTRELIN_PACKAGE_KIND=deb -DKESTRELIN_UPDATE_PUBKEY="$good"
check configures -DKESTRELIN_PACKAGE_KIND=deb -DKESTRELIN_UPDATE_PUBKEY="$good" \
  -DKESTRELIN_UPDATE_ORIGIN=http://127.0.0.1:47833
check configures -DKESTRELIN_PACKAGE_KIND=unknown
exit $failed
