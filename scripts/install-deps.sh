#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libwayland-dev libopenal-dev libpng-dev libfreetype-dev zlib1g-dev libgl-dev libxmp-dev
  # The score exchange's client (online/).
  libcurl4-openssl-dev
  googletest libgtest-dev
  libgl1-mesa-dri xvfb xauth xdotool imagemagick weston
  # A Wayland window's title bar: without a decoration plugin a compositor that draws none (GNOME)
  # shows the window bare.
  libdecor-0-plugin-1-cairo
  # The Debian source package, built and checked: the menu entry, the AppStream record, lintian.
  dpkg-dev debhelper fakeroot lintian desktop-file-utils appstream
  # The score server (server/), its tests' throw-away PostgreSQL cluster and their certificates.
  libboost-dev libsqlite3-dev libpq-dev libsodium-dev libssl-dev nlohmann-json3-dev postgresql openssl
)
# The fonts the asset pack ships (see tools/fonts.txt).
if [ -f "$(dirname "$0")/../tools/fonts.txt" ]; then
  while read -r pkg _; do
    case "$pkg" in ""|\#*) ;; *) packages+=("$pkg") ;; esac
  done < "$(dirname "$0")/../tools/fonts.txt"
fi
# The score server's benchmarks (bench/scored.sh, bench/scored-rank.sh, which seeds SQLite through
# its shell), run by hand.
if [ "${1:-}" = "--bench" ]; then
  packages+=(wrk nginx-light sqlite3)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# The browser build and its test: Emscripten, Debian's Chromium and Python's web server (the test takes
# playwright-core from npm, which comes with the machine's Node.js).
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten chromium python3 dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
