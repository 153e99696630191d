#!/usr/bin/env bash
# Installs everything the build, the program and the tests need: Debian packages (with sudo when
# not root) and the npm packages of the UI, the local service server and the end-to-end tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # build
  cmake g++ make pkg-config nodejs npm
  libwebkit2gtk-4.1-dev libgtk-3-dev libsoup-3.0-dev libayatana-appindicator3-dev
  libsecret-1-dev libsodium-dev libbrotli-dev brotli nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev clang-format clang-tidy ccache
  libebook1.2-dev libphonenumber-dev
  # running headless
  xvfb xauth dbus-x11 gnome-keyring imagemagick x11-utils curl fonts-noto-color-emoji
  # tests
  webkit2gtk-driver python3-gi python3-xlib libsecret-tools minisign xdotool dbus-bin
  haskell-status-notifier-item-utils evolution-data-server gir1.2-ebook-1.2 gir1.2-ebookcontacts-1.2
  # the Debian package and its checks
  dpkg-dev librsvg2-bin lintian desktop-file-utils appstream libglib2.0-bin iproute2
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# The machine's own Node.js may come from elsewhere than Debian; keep it when it is new enough.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)'; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for project in ui devserver e2e scripts; do
  if [ ! -d "$root/$project/node_modules" ] || [ "$root/$project/package-lock.json" -nt "$root/$project/node_modules/.package-lock.json" ]; then
    echo "setup: npm packages of $project"
    (cd "$root/$project" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
