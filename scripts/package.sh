#!/usr/bin/env bash
# Builds the release program marked as installed from a Debian package and writes
# dist/kestrelin_<version>_amd64.deb: the executable, the desktop entry, the icons, the AppStream
# metadata, the copyright file and the changelog. Run-time dependencies come from dpkg-shlibdeps.
#   KESTRELIN_UPDATE_PUBKEY_FILE=release.pub scripts/package.sh
# The packaged program checks its updates against the release key's public half: the minisign
# public-key file named by KESTRELIN_UPDATE_PUBKEY_FILE, or the base64 text of that file in
# KESTRELIN_UPDATE_PUBKEY; without one the build refuses to configure. KESTRELIN_UPDATE_ORIGIN
# replaces the update origin (the package's own tests use a feed on loopback).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package-deb"
source_dir="$root/packaging"

cd "$root"
# Debian's hardening flags for programs it ships (stack protector, fortified functions, read-only
# relocations bound at start); no debug information, since the executable is stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed -e 's/\(^\| \)-g\( \|$\)/ /' -e 's/\(^\| \)-O2\( \|$\)/ /')"
ldflags=$(dpkg-buildflags --get LDFLAGS)
if [ -n "${KESTRELIN_UPDATE_PUBKEY_FILE:-}" ]; then
  [ -r "$KESTRELIN_UPDATE_PUBKEY_FILE" ] || { echo "package: cannot read $KESTRELIN_UPDATE_PUBKEY_FILE" >&2; exit 1; }
  update_key=$(base64 -w0 "$KESTRELIN_UPDATE_PUBKEY_FILE")
else
  update_key=${KESTRELIN_UPDATE_PUBKEY:-}
fi
if [ -z "$update_key" ]; then
  echo "package: no update key: set KESTRELIN_UPDATE_PUBKEY_FILE to the release's minisign public-key file (README: Publishing a release)" >&2
  exit 1
fi
options=(-DKESTRELIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release -DKESTRELIN_PACKAGE_KIND=deb
  "-DKESTRELIN_UPDATE_PUBKEY=$update_key"
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags")
# The update origin of the previous build stays in the build's cache unless it is given again or
# taken out, and a release must never keep a test's.
if [ -n "${KESTRELIN_UPDATE_ORIGIN:-}" ]; then
  options+=("-DKESTRELIN_UPDATE_ORIGIN=$KESTRELIN_UPDATE_ORIGIN")
else
  options+=(-UKESTRELIN_UPDATE_ORIGIN)
fi
# Paths hashed relative to the checkout, as scripts/build.sh does, so that a clean clone reuses the
# objects of another checkout's package build.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

# Everything the package says about itself comes from the build and packaging/changelog, whose
# newest entry must name the version being built.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
site_url=$(cache_value KESTRELIN_SITE_URL)
package=kestrelin-desktop
identifier=io.kestrelin.desktop
changelog_version=$(dpkg-parsechangelog -l "$source_dir/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "package: packaging/changelog names $changelog_version, the build is $version" >&2
  exit 1
fi
release_epoch=$(dpkg-parsechangelog -l "$source_dir/changelog" -S Timestamp)
release_date=$(date -u -d "@$release_epoch" +%Y-%m-%d)

stage="$build/deb"
rm -rf "$stage"
umask 022
mkdir -p "$stage/root/DEBIAN"
tree="$stage/root"
share="$tree/usr/share"

# The launcher and the program proper it starts lie side by side in the package's own folder; the
# command is a link to the launcher, which finds the program beside the file the link leads to.
libexec="$tree/usr/lib/$package"
for executable in kestrelin kestrelin-app; do
  install -D -m 755 "$build/native/app/$executable" "$libexec/$executable"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$libexec/$executable"
done
mkdir -p "$tree/usr/bin"
ln -s "../lib/$package/kestrelin" "$tree/usr/bin/kestrelin"
install -D -m 644 "$source_dir/$identifier.desktop" "$share/applications/$identifier.desktop"

# The icon at the sizes the package icons come in, and the other sizes launchers ask for drawn
# from the product logo.
icons="$share/icons/hicolor"
for size in 16 22 24 32 48 64 128 256 512; do
  target="$icons/${size}x${size}/apps/$identifier.png"
  mkdir -p "$(dirname "$target")"
  if [ -f "$source_dir/icons/kestrelin-$size.png" ]; then
    install -m 644 "$source_dir/icons/kestrelin-$size.png" "$target"
  else
    rsvg-convert -w "$size" -h "$size" "$root/ui/public/logo.svg" -o "$target"
    chmod 644 "$target"
  fi
done
install -D -m 644 "$root/ui/public/logo.svg" "$icons/scalable/apps/$identifier.svg"

xml_text() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<< "$1"; }
sed_text() { sed -e 's/[\/&|]/\\&/g' <<< "$1"; }
# The screenshots the metadata names are published from packaging/screenshots.
for shot in $(grep -o '@SITE_URL@/screenshots/desktop/[^<]*' "$source_dir/$identifier.metainfo.xml.in"); do
  [ -f "$source_dir/screenshots/${shot##*/}" ] || { echo "package: no packaging/screenshots/${shot##*/}" >&2; exit 1; }
done
mkdir -p "$share/metainfo"
sed -e "s|@VERSION@|$(sed_text "$version")|g" -e "s|@DATE@|$release_date|g" \
  -e "s|@SITE_URL@|$(sed_text "$(xml_text "$site_url")")|g" \
  "$source_dir/$identifier.metainfo.xml.in" > "$share/metainfo/$identifier.metainfo.xml"
chmod 644 "$share/metainfo/$identifier.metainfo.xml"

install -D -m 644 "$source_dir/kestrelin.1" "$share/man/man1/kestrelin.1"
gzip -9n "$share/man/man1/kestrelin.1"
doc="$share/doc/$package"
install -D -m 644 "$source_dir/copyright" "$doc/copyright"
gzip -9nc "$source_dir/changelog" > "$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# Run-time dependencies: the libraries the executable links, as dpkg-shlibdeps finds them, and the
# tray's indicator library, which the program loads itself once it runs.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$package" "$package" > "$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O -e"root/usr/lib/$package/kestrelin" -e"root/usr/lib/$package/kestrelin-app" |
  sed -n 's/^shlibs:Depends=//p')
depends="$shlibs, libayatana-appindicator3-1 | libappindicator3-1"

installed_size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
cat > "$tree/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: amd64
Maintainer: $(dpkg-parsechangelog -l "$source_dir/changelog" -S Maintainer)
Installed-Size: $installed_size
Depends: $depends
Recommends: fonts-noto-color-emoji
Section: net
Priority: optional
Homepage: $site_url
Description: read and send your texts through your own phone
 Kestrelin for Windows, macOS and Linux: read and send your texts through
 your own phone.
 .
 Kestrelin Desktop signs in with your Kestrelin account, lists your
 conversations, shows new texts as your Android phone receives them, raises
 a desktop notification for each, and sends texts through one of your
 phones.
CONTROL
(cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$tree/DEBIAN/md5sums"
chmod 644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
# Every file carries the release's date, so that two builds of one release differ only where
# the executable does.
find "$tree" -exec touch --no-dereference -d "@$release_epoch" {} +

mkdir -p "$root/dist"
deb="$root/dist/kestrelin_${version}_amd64.deb"
dpkg-deb --root-owner-group --build "$tree" "$deb" >/dev/null
echo "$deb"
