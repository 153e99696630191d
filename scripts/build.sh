#!/usr/bin/env bash
# Builds one variant of the program into build/<variant>:
#   dev   the program against the local service server (what the run command starts)
#   test  the same with automation on and the unit tests (what the tests drive)
#   asan  the whole program (automation on, as test) and the native unit tests under
#         AddressSanitizer and UndefinedBehaviorSanitizer: the end-to-end tests run against it
#   tsan  the native test programs that start threads, under ThreadSanitizer
#   appimage  the program alone as an AppImage copy of an older version, which the silent-update
#         test replaces with the newer one: the asan variant's settings but for the version and
#         the package kind, so that it shares every object with that build (through the compiler
#         cache) but those that read the two
#   fuzz  the libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer)
#   release  the release settings
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-dev}

# The local service server and a local stand-in for the web site, both on loopback; updates from
# a feed on loopback, signed with the throw-away test key.
test_update_key=$(base64 -w0 "$root/native/updates/tests/keys/test.pub")
local=(
  -DKESTRELIN_UPDATE_PUBKEY="$test_update_key"
  -DKESTRELIN_SERVER_ORIGIN=http://127.0.0.1:47831
  -DKESTRELIN_SITE_URL=http://127.0.0.1:47832
  -DKESTRELIN_DASHBOARD_URL=http://127.0.0.1:47831
  -DKESTRELIN_UPDATE_ORIGIN=http://127.0.0.1:47833
)
case "$variant" in
  dev) options=("${local[@]}" -DKESTRELIN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  test) options=("${local[@]}" -DKESTRELIN_AUTOMATION=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) options=("${local[@]}" -DKESTRELIN_SANITIZE=ON -DKESTRELIN_AUTOMATION=ON -DKESTRELIN_BUILD_UI=ON
                 -DCMAKE_BUILD_TYPE=Debug) ;;
  appimage) options=("${local[@]}" -DKESTRELIN_SANITIZE=ON -DKESTRELIN_AUTOMATION=ON -DKESTRELIN_BUILD_UI=ON
                     -DKESTRELIN_TESTS=OFF -DKESTRELIN_PACKAGE_KIND=appimage -DKESTRELIN_VERSION=0.9.0
                     -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan) options=("${local[@]}" -DKESTRELIN_TSAN=ON -DKESTRELIN_BUILD_UI=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  fuzz) options=("${local[@]}" -DKESTRELIN_FUZZ=ON -DKESTRELIN_SANITIZE=ON -DKESTRELIN_BUILD_UI=OFF
                 -DKESTRELIN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  release) options=(-DKESTRELIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "build: unknown variant $variant" >&2; exit 2 ;;
esac

# A compiler cache, where the machine has one, makes rebuilds of other checkouts cheap, and lets
# variants with the same compiler settings (asan and appimage) share every object that does not
# depend on the settings that differ: paths are hashed relative to the checkout.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

# lld links the test, sanitizer and fuzz builds in a fraction of the default linker's time (the
# sanitizer builds link some thirty large test programs); the release links as the distribution
# links its packages.
if [ "$variant" != release ] && command -v ld.lld >/dev/null; then
  options+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
            -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi

# ThreadSanitizer runs only the test programs that start threads (label "threads"): the others
# are not built under it.
targets=()
[ "$variant" != tsan ] || targets=(--target threaded_tests)

cmake -S "$root" -B "$root/build/$variant" "${options[@]}" >/dev/null
cmake --build "$root/build/$variant" -j "$(nproc)" "${targets[@]}"
