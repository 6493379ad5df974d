#!/usr/bin/env bash
# Plays the real game in a real window under Xvfb as a person would, with xdotool.
#   play.sh <game folder> first   - a Harder game: fire, pause and continue, quit from the pause
#                                   menu, type a name, F11, Escape and a key to leave
#   play.sh <game folder> second  - a game quit at once, the name entry confirmed with Enter, and
#                                   the window destroyed from outside, as a window manager may
# Writes what it saw into <game folder>/e2e.log; the calling test checks the files the run left.
set -uo pipefail
dir=$1
round=$2
cd "$dir"
log="$dir/e2e.log"
: >"$log"
say() { echo "$(date +%T.%N | cut -c1-12) $*" >>"$log"; }

# The window is 800 x 600 over a logical screen of 1280 x 960.
to_display() { echo $(( $1 * 800 / 1280 )) $(( $2 * 600 / 960 )); }
point_at() { xdotool mousemove --window "$win" $(to_display "$1" "$2"); sleep 0.2; }
press_button() { xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.25; }
hold_key() { xdotool keydown "$1"; sleep "${2:-0.15}"; xdotool keyup "$1"; sleep 0.25; }
wait_for_log() {
  for _ in $(seq 1 600); do grep -q "$1" Files/Debug.txt 2>/dev/null && return 0; sleep 0.1; done
  say "gave up waiting for log line: $1"; return 1
}

# In a sanitizer build, Mesa's drivers keep memory to the end that the leak checker would blame
# on the game; every other check stays on.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} ./tippy-toppy-blasty >"$dir/game-$round.out" 2>&1 &
game=$!
win=$(timeout 30 xdotool search --sync --name "Tippy Toppy Blasty" | head -n 1)
[ -n "$win" ] || { say "no window"; kill $game; exit 1; }
say "window $win"
wait_for_log "Finished Loading" || { kill $game; exit 1; }
sleep 3.5  # the 2.5-second hold, then a few title frames

if [ "$round" = first ]; then
  point_at 432 750; press_button; say "picked Harder"
fi
point_at 432 480; press_button; say "clicked Start"
sleep 1
if [ "$round" = first ]; then
  point_at 500 480
  for _ in 1 2 3; do press_button; done; say "fired"
  hold_key Escape; sleep 0.5; hold_key space; say "paused and continued"
  sleep 1; press_button
fi
hold_key Escape; sleep 0.5; hold_key Up; hold_key space; say "quit from the pause menu"
sleep 2.5  # "Game Over" stays 1.5 seconds
if [ "$round" = first ]; then
  for _ in $(seq 1 8); do hold_key BackSpace 0.05; done
  xdotool type --delay 120 "Tester"; sleep 0.3; say "typed the name"
fi
hold_key Return; say "confirmed the name"
sleep 1.5
if [ "$round" = first ]; then
  point_at 200 200
  hold_key F11 0.1; sleep 2; say "screenshot"
  import -window root "$dir/root.png" 2>/dev/null
fi
if [ "$round" = first ]; then
  # On a loaded machine the name entry may still be up and take the first Escape as its end: press
  # again until the exit screen says goodbye. A key pressed before the exit screen waits for one
  # would be taken as the key still held.
  for _ in 1 2 3 4 5 6; do
    hold_key Escape; say "left the title"
    for _ in $(seq 1 100); do grep -q "Bye!" Files/Debug.txt 2>/dev/null && break 2; sleep 0.1; done
  done
  wait_for_log "Bye!"
  sleep 1
  hold_key a; say "pressed a key on the exit screen"
else
  # A slow machine may still be on the name entry: the window goes once the game is on disk
  # (the account line and two records).
  for _ in $(seq 1 100); do [ "$(grep -c . Files/285/nuscores.dat 2>/dev/null)" -ge 3 ] && break; sleep 0.1; done
  xdotool windowclose "$win"; say "destroyed the window"
fi
for _ in $(seq 1 100); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
if kill -0 $game 2>/dev/null; then say "still running"; kill $game; exit 1; fi
wait $game
code=$?
say "exit code $code"
exit $code
