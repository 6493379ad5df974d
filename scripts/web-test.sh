#!/usr/bin/env bash
# The browser build played in headless Chromium (tests/web/play.mjs: the threaded build, on a page
# served isolated; the other tests mostly the single-threaded one), served from build-web/ on
# 127.0.0.1, and its title frame held against the desktop build's of the same scene.
#   web-test.sh [build-web] [build]   screenshots and the comparison go to build-web/test/
set -euo pipefail
cd "$(dirname "$0")/.."
web=${1:-build-web}
desktop=${2:-build}
out="$web/test"
rm -rf "$out"
mkdir -p "$out"

(cd tests/web && npm install --no-audit --no-fund --silent)

# The same files from two servers: one as any static host serves them (the single-threaded build),
# one sending the headers that isolate the page (the threaded build).
scratch=$(mktemp -d)
./scripts/serve-web.py --port 0 --single-thread "$web" >"$scratch/single" 2>"$out/server.log" &
single=$!
./scripts/serve-web.py --port 0 "$web" >"$scratch/isolated" 2>"$out/isolated-server.log" &
isolated=$!
trap 'kill $single $isolated 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 1 50); do [ -s "$scratch/single" ] && [ -s "$scratch/isolated" ] && break; sleep 0.1; done
port=$(head -1 "$scratch/single")
isolated_port=$(head -1 "$scratch/isolated")

# The desktop game's title, first run, in an 800 x 600 window: the frame the browser's must match.
cp -r "$desktop/game/tippy-toppy-blasty" "$scratch/"
cp -r "$desktop/game/Files" "$scratch/"
rm -f "$scratch"/Files/*.ini "$scratch"/Files/Debug.txt "$scratch"/Files/*/nuscores.dat
(cd "$scratch" && HOME="$scratch" xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  ./tippy-toppy-blasty >/dev/null 2>&1 &
  for _ in $(seq 1 300); do grep -q "Finished Loading" Files/Debug.txt 2>/dev/null && break; sleep 0.1; done
  sleep 3.5
  import -window root desktop-title.png
  kill $!')
cp "$scratch/desktop-title.png" "$out/"

node tests/web/play.mjs "http://127.0.0.1:$isolated_port" "$out"
node tests/web/online.mjs "$web" "$out" "$desktop/server/fribbleworks-scored" server/games.conf
node tests/web/server-page.mjs "$desktop/server/fribbleworks-scored" server/games.conf "$out"
node tests/web/tabs.mjs "http://127.0.0.1:$port" "$out"
node tests/web/storage.mjs "http://127.0.0.1:$port" "$out"
node tests/web/renderers.mjs "http://127.0.0.1:$port" "$out" "http://127.0.0.1:$isolated_port"
node tests/web/touch.mjs "http://127.0.0.1:$port" "$out"

# The scenery drifts, stars twinkle and the hint blinks, so two takes of the same title differ by
# about 7% (root-mean-square over every pixel and channel); another screen, the game's or the other
# game's title, differs by 27% or more. The same picture: under 10%.
difference=$(compare -metric RMSE "$out/desktop-title.png" "$out/tippy-title.png" "$out/title-difference.png" 2>&1 |
             sed 's/.*(\(.*\))/\1/' || true)
echo "Title against the desktop's: root-mean-square difference $difference"
awk -v d="$difference" 'BEGIN { exit !(d < 0.10) }' || { echo "FAIL the title differs from the desktop's"; exit 1; }
echo "ok   the title matches the desktop's"
