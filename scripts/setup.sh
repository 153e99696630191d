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
  libgtest-dev libgmock-dev clang clang-format ccache lld
  # lint: clang-tidy of LLVM 22, with its sanitizer headers (the sanitized build's units include them)
  clang-tidy-22 libclang-rt-22-dev
  libebook1.2-dev libphonenumber-dev
  # running headless
  xvfb xauth dbus-x11 gnome-keyring imagemagick x11-utils curl fonts-noto-color-emoji
  # tests
  webkit2gtk-driver python3-gi python3-xlib libsecret-tools minisign xdotool dbus-bin
  haskell-status-notifier-item-utils weston gir1.2-atspi-2.0 at-spi2-core
  evolution-data-server gir1.2-ebook-1.2 gir1.2-ebookcontacts-1.2
  # the Debian package and its checks
  dpkg-dev librsvg2-bin lintian desktop-file-utils appstream libglib2.0-bin iproute2
)

mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { print $1 }')
missing=()
for package in "${packages[@]}"; do
  printf '%s\n' "${installed[@]}" | grep -qxF "$package" || missing+=("$package")
done
# The machine's own Node.js may come from elsewhere than Debian; keep it when it is new enough.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 20 ? 0 : 1)'; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"
install_packages() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  # Without dpkg's sync after every file, which guards a system that loses power mid-way (setup
  # would install what was left half done again): a tenth of the time on a new machine.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Options::=--force-unsafe-io "${missing[@]}" >/dev/null
}

# npm packages: a project's modules are installed from its lock file once per machine and copied
# from $KESTRELIN_NPM_CACHE (~/.cache/kestrelin-npm) into every later clone while the lock file
# and Node.js stay the same; a checkout whose modules match its lock file is left alone.
npm_cache=${KESTRELIN_NPM_CACHE:-$HOME/.cache/kestrelin-npm}
install_modules() {
  local project=$1 dir hash kept staging
  dir="$root/$project"
  hash=$( (cat "$dir/package-lock.json"; node --version) | sha256sum | cut -d' ' -f1)
  [ "$(cat "$dir/node_modules/.kestrelin-lock" 2>/dev/null)" = "$hash" ] && return 0
  kept="$npm_cache/$project-$hash"
  rm -rf "$dir/node_modules"
  if [ -f "$kept/.kestrelin-lock" ]; then
    cp -a --reflink=auto "$kept" "$dir/node_modules"
    touch "$kept"
    return 0
  fi
  echo "setup: npm packages of $project"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || return 1
  echo "$hash" >"$dir/node_modules/.kestrelin-lock"
  mkdir -p "$npm_cache"
  staging=$(mktemp -d "$npm_cache/staging.XXXXXX")
  cp -a --reflink=auto "$dir/node_modules" "$staging/modules"
  mv -T "$staging/modules" "$kept" 2>/dev/null || true
  rm -rf "$staging"
}

# On a new machine both wait mostly on downloads and the disk, so the four projects' modules are
# installed side by side, and beside the Debian packages when Node.js is there already (npm's own
# cache takes concurrent writers).
pids=()
install_all_modules() {
  for project in ui devserver e2e scripts; do
    install_modules "$project" &
    pids+=($!)
  done
}
node_first=0
if command -v node >/dev/null && [[ " ${missing[*]} " != *" nodejs "* ]]; then
  node_first=1
  install_all_modules
fi
status=0
if [ ${#missing[@]} -gt 0 ]; then
  install_packages || status=1
fi
[ $node_first -eq 1 ] || [ $status -ne 0 ] || install_all_modules
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
[ $status -eq 0 ] || { echo "setup: failed" >&2; exit 1; }
# Module sets no lock file has named for a month go.
find "$npm_cache" -mindepth 1 -maxdepth 1 -mtime +30 -exec rm -rf {} + 2>/dev/null || true
