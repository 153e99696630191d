#!/usr/bin/env bash
# Builds the Debian package and installs it as the system would (apt-get, as root), checks where
# its files went and that the desktop entry and the AppStream metadata validate, runs the
# installed program in a private desktop session without network, then removes the package and
# checks that none of its files is left. Prints the package's size and its installed size.
# The package is built with the tests' update key and a feed on loopback, so that the installed
# program is shown finding and verifying a release signed with that key, and refusing one signed
# with another.
#   scripts/test-package.sh
# KESTRELIN_BUILD_NICE: the niceness of the build and of lintian (the test command runs them at the
# lowest priority beside its other lanes); the installed program always runs at the caller's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=kestrelin-desktop
identifier=io.kestrelin.desktop
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

build_nice=(nice -n "${KESTRELIN_BUILD_NICE:-0}")
deb=$(KESTRELIN_UPDATE_PUBKEY_FILE="$root/native/updates/tests/keys/test.pub" \
  KESTRELIN_UPDATE_ORIGIN=http://127.0.0.1:47833 "${build_nice[@]}" "$root/scripts/package.sh" | tail -n 1)
echo "package: $deb"
echo "package size: $(stat -c %s "$deb") bytes; installed size: $(dpkg-deb -f "$deb" Installed-Size) KiB"

echo "--- lintian"
"${build_nice[@]}" lintian --fail-on error --display-info "$deb"

fail() { echo "package test: $*" >&2; exit 1; }
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
  $sudo apt-get remove -y -qq "$package" >/dev/null
fi
echo "--- apt-get install"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
mapfile -t files < <(dpkg -L "$package" | while read -r f; do [ -d "$f" ] || echo "$f"; done)
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq "$package" >/dev/null 2>&1 || true' EXIT

echo "--- files"
[ -x /usr/bin/kestrelin ] || fail "no /usr/bin/kestrelin"
[ "$(readlink -f /usr/bin/kestrelin)" = "/usr/lib/$package/kestrelin" ] || fail "/usr/bin/kestrelin is not the launcher"
expected=(
  /usr/bin/kestrelin
  "/usr/lib/$package/kestrelin"
  "/usr/lib/$package/kestrelin-app"
  "/usr/share/applications/$identifier.desktop"
  "/usr/share/metainfo/$identifier.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$identifier.svg"
  "/usr/share/doc/$package/copyright"
  "/usr/share/doc/$package/changelog.gz"
  /usr/share/man/man1/kestrelin.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  icon="/usr/share/icons/hicolor/${size}x${size}/apps/$identifier.png"
  expected+=("$icon")
  # A PNG's width and height are the two numbers after its signature and header length.
  [ "$(python3 -c "import struct,sys; print('%dx%d' % struct.unpack('>II', open(sys.argv[1],'rb').read(24)[16:24]))" "$icon")" = "${size}x${size}" ] ||
    fail "$icon is not ${size}x${size}"
done
for f in "${expected[@]}"; do
  printf '%s\n' "${files[@]}" | grep -qxF "$f" || fail "the package does not hold $f"
  [ -f "$f" ] || fail "$f is not installed"
done
[ ${#files[@]} -eq ${#expected[@]} ] || fail "the package holds ${#files[@]} files, expected ${#expected[@]}: ${files[*]}"
desktop-file-validate "/usr/share/applications/$identifier.desktop"
appstreamcli validate --no-net --pedantic "/usr/share/metainfo/$identifier.metainfo.xml"

echo "--- the installed program"
# No network but loopback: the release build's server is never reached from a test.
unshare -n bash -c 'ip link set lo up && exec "$@"' isolated \
  "$root/e2e/desktop/session.sh" env KESTRELIN_BINARY=/usr/bin/kestrelin KESTRELIN_PACKAGE_FILE="$deb" \
  node --test --test-timeout=180000 "$root/e2e/package/installed.test.mjs"

echo "--- apt-get remove"
trap - EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq "$package" >/dev/null
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  fail "$package is still installed: $(dpkg-query -W -f='${Status}' "$package")"
fi
for f in "${files[@]}"; do
  [ ! -e "$f" ] || fail "$f is left after removal"
done
[ ! -e "/usr/share/doc/$package" ] || fail "/usr/share/doc/$package is left after removal"
echo "package test: passed"
