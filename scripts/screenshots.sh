#!/usr/bin/env bash
# The README's pictures, taken by the game itself (F11) under Xvfb from a scratch copy of the
# runnable tree, as a player sees them: docs/title-screen.png, the title before any game;
# docs/game.png, a Harder game under way; docs/hiscore-panel.png, the title again after two games,
# with the hiscore table and its graph.
#   screenshots.sh [build folder]          (after `make build`)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source/build}")
scratch=$(mktemp -d /tmp/ttb-shots-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
[ -x "$build/game/tippy-toppy-blasty" ] || { echo "no game in $build/game: make build first" >&2; exit 1; }
# A fresh portable copy: the build's own assets, none of a player's files.
mkdir -p "$scratch/game/Files"
cp "$build/game/tippy-toppy-blasty" "$scratch/game/"
cp -r "$build/game/Files/Common" "$build/game/Files/285" "$scratch/game/Files/"
rm -f "$scratch/game/Files/285/nuscores.dat"*

cat >"$scratch/play.sh" <<'PLAY'
set -euo pipefail
docs=$1
./tippy-toppy-blasty --windowed --size 1024x768 >game.out 2>&1 &
game=$!
trap 'echo "stopped at line $LINENO" >&2; kill $game 2>/dev/null; wait $game' ERR
# The logical screen is 1280 x 960 on a 1024 x 768 window.
point_at() { xdotool mousemove --window "$win" $(($1 * 4 / 5)) $(($2 * 4 / 5)); sleep 0.2; }
press_button() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.25; }
hold_key() { xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.25; }
wait_for_log() {
  for _ in $(seq 1 600); do grep -q "$1" Files/Debug.txt 2>/dev/null && return 0; sleep 0.1; done
  echo "gave up waiting for: $1" >&2; return 1
}
shots=0
# F11 saves the frame into Files/; the newest picture there is the one.
shoot() {
  hold_key F11; shots=$((shots + 1))
  for _ in $(seq 1 100); do [ "$(grep -c "Saved Screenshot" Files/Debug.txt)" -ge $shots ] && break; sleep 0.1; done
  cp "$(ls -t Files/*.png | head -n 1)" "$docs/$1"
}
# A Harder game: a few shots along the letters, a picture if named, then quit from the pause
# menu and sign the hiscore table.
play() {
  point_at 432 750; press_button
  point_at 432 480; press_button
  sleep 1.5
  # Where the six letters of HARDER start, then a last shot still on its way up in the picture.
  for x in 98 295 491 689 886 1083 590; do point_at "$x" 600; press_button; done
  [ -z "$1" ] || shoot "$1"
  hold_key Escape; sleep 0.5; hold_key Up; hold_key space
  sleep 2.5
  for _ in $(seq 1 8); do hold_key BackSpace; done
  xdotool type --delay 120 "$2"; sleep 0.3
  hold_key Return; sleep 1.5
}
win=$(timeout 30 xdotool search --sync --name "Tippy Toppy Blasty" | head -n 1)
wait_for_log "Finished Loading"
sleep 3.5
point_at 1240 40
shoot title-screen.png
play game.png Tester
play "" Player
point_at 1240 40
shoot hiscore-panel.png
hold_key Escape
wait_for_log "Bye!"
sleep 1
hold_key a
wait $game
PLAY
(cd "$scratch/game" && xvfb-run -a -s '-screen 0 1280x1024x24' bash "$scratch/play.sh" "$source/docs")
echo "docs/title-screen.png, docs/game.png, docs/hiscore-panel.png"
