#!/usr/bin/env bash
# The title at one size in the desktop build (bench/frames, the software renderer, pacing taken
# out) and in headless Chromium (bench/web-frames.mjs, both browser builds), one after the other,
# so the figures come from the same conditions; and what each build's self-test made of the
# machine at that size on its first run.
#   bench/web-frames.sh [build] [build-web] [WxH]   (make web and the desktop build first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
web=${2:-build-web}
size=${3:-1920x1080}

ports=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$ports"' EXIT
./scripts/serve-web.py --port 0 --single-thread "$web" >"$ports/single" 2>/dev/null &
./scripts/serve-web.py --port 0 "$web" >"$ports/isolated" 2>/dev/null &
for _ in $(seq 1 50); do [ -s "$ports/single" ] && [ -s "$ports/isolated" ] && break; sleep 0.1; done

echo "desktop build, $size:"
xvfb-run -a -s "-screen 0 ${size}x24" "$build/bench/frames" --kind d3d7 --frames 60 --size "$size" --screens empty,title
# The desktop game's own self-test at that size, on its first run (bench/frames runs it on a
# virtual clock, where every step passes): the budget the browser's is held against.
game="$ports/game"
mkdir "$game"
cp -r "$build/game/tippy-toppy-blasty" "$build/game/Files" "$game/"
rm -f "$game"/Files/*.ini "$game"/Files/Debug.txt "$game"/Files/*/nuscores.dat
(cd "$game" && HOME="$game" xvfb-run -a -s "-screen 0 ${size}x24" sh -c "
  ./tippy-toppy-blasty --windowed --size $size --renderer dx7 >/dev/null 2>&1 &
  for _ in \$(seq 1 600); do grep -q 'Main sprites' Files/Debug.txt 2>/dev/null && break; sleep 0.1; done
  kill \$!")
echo "self-test: $(grep -o 'Main sprites : [0-9]*' "$game/Files/Debug.txt" || echo 'no result')$(grep -q 'Lower Limits at 30fps' "$game/Files/Debug.txt" && echo ', called slow')"
(cd tests/web && npm install --no-audit --no-fund --silent)
node bench/web-frames.mjs "http://127.0.0.1:$(cat "$ports/single")" "http://127.0.0.1:$(cat "$ports/isolated")" "$size"
