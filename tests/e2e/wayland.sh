#!/usr/bin/env bash
# Plays the real game natively on Wayland: weston on its X11 backend inside an Xvfb of its own (its
# headless backend has no seat, which SDL needs), a private XDG_RUNTIME_DIR, and the game with
# SDL_VIDEODRIVER=wayland and no DISPLAY.
#   wayland.sh <game folder> <renderer> shown  - in a window: F11 once the title shows, the
#                                               compositor's screen captured, then SIGTERM
#   wayland.sh <game folder> <renderer> lost   - full screen: the display set up again from the
#                                               settings panel, a game started, then weston killed
#   wayland.sh <game folder> <renderer> windowed [scale]
#                                             - full screen, then a window chosen in the settings
#                                               panel and applied: F11 and the compositor's screen
#                                               captured, then SIGTERM; weston at that output scale
# Writes what it saw into <game folder>/wayland.log and exits with the game's exit code; the
# calling test checks the files the run left.
set -uo pipefail
dir=$1
renderer=$2
round=$3
scale=${4:-1}
cd "$dir"
# Room beside weston's window for the pointer to come from.
screen_w=1280 screen_h=1024
[ "$round" != shown ] && screen_w=$((1024 * scale + 256)) screen_h=$((768 * scale + 256))
log="$dir/wayland.log"
: >"$log"
say() { echo "$(date +%T.%N | cut -c1-12) $*" >>"$log"; }
wait_for_log() {
  for _ in $(seq 1 600); do
    grep -q "$1" Files/Debug.txt 2>/dev/null && return 0
    kill -0 "$game" 2>/dev/null || { say "the game ended before logging: $1"; return 1; }
    sleep 0.1
  done
  say "gave up waiting for log line: $1"; return 1
}
# From outside weston's window first: a pointer that was over the window when weston made it never
# entered it, and weston passes on no motion until it does. The place is in weston's units.
click_at() {
  set -- $(($1 * scale)) $(($2 * scale))
  xdotool mousemove $((screen_w - 1)) $((screen_h - 1)); sleep 0.3
  xdotool mousemove $(($1 - 4)) $(($2 - 4)); sleep 0.3; xdotool mousemove "$1" "$2"; sleep 0.3
  xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.7
}
# The first row from the top of the screen, in one column, where the settings panel's light green
# bottom edge shows; empty while it shows nowhere.
panel_edge() {
  import -window root "$scratch/edge.png" 2>/dev/null
  convert "$scratch/edge.png" -crop 1x$((700 * scale))+$((600 * scale))+0 txt:- 2>/dev/null |
    sed -n 's/^0,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$3 >= 235 && $2 >= 150 && $2 <= 215 && $4 >= 150 && $4 <= 215 {print $1; exit}'
}
# The panel slides frame by frame, slowly on a busy machine: it is down once its edge stays, and
# up once its edge has shown nowhere twice. The column is inside the game's window wherever weston
# puts it.
wait_for_panel() {
  local last=none edge
  for _ in $(seq 1 120); do
    edge=$(panel_edge)
    if [ "$edge" = "$last" ]; then
      [ "$1" = down ] && [ -n "$edge" ] && return 0
      [ "$1" = up ] && [ -z "$edge" ] && return 0
    fi
    last=$edge
    sleep 0.5
  done
  say "the panel never came to rest $1"; return 1
}
# The display set up anew runs the engine test, whose frames take F11 too: done once every
# "Applying Graphical Settings" has logged its closing line.
wait_for_display_settled() {
  for _ in $(seq 1 1200); do
    [ "$(grep -c -- '-=-=-=-' Files/Debug.txt)" -ge $((2 * $(grep -c 'Applying Graphical Settings' Files/Debug.txt))) ] &&
      return 0
    kill -0 "$game" 2>/dev/null || { say "the game ended while setting up its display"; return 1; }
    sleep 0.1
  done
  say "the display was never set up"; return 1
}
# True once the process has ended, within about ten seconds.
ends() {
  for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

scratch=$(mktemp -d /tmp/ttb-wayland-XXXXXX)
xvfb= weston= game=
cleanup() {
  for pid in $game $weston $xvfb; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# An X server of its own, on a display number it picks itself: tests run side by side.
Xvfb -displayfd 3 -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp 3>"$scratch/display" 2>"$dir/xvfb-$round.out" &
xvfb=$!
for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { say "no Xvfb"; exit 1; }
export DISPLAY=:$(cat "$scratch/display")

# Room for the window wherever weston puts it, title bar and all; full screen, the shape of the
# game's 800 x 600. The sizes are weston's units, each scale x scale of the X window's pixels.
size=(--width=1280 --height=1024)
[ "$round" != shown ] && size=(--width=1024 --height=768)
mkdir -m 700 "$scratch/runtime"
XDG_RUNTIME_DIR=$scratch/runtime weston --backend=x11-backend.so --use-pixman "${size[@]}" --scale="$scale" \
  --socket=ttb --idle-time=0 --no-config >"$dir/weston-$round.out" 2>&1 &
weston=$!
compositor=$(timeout 30 xdotool search --sync --class weston | head -n 1)
for _ in $(seq 1 100); do [ -S "$scratch/runtime/ttb" ] && break; sleep 0.1; done
[ -n "$compositor" ] && [ -S "$scratch/runtime/ttb" ] || { say "weston did not start"; exit 1; }
# weston takes keys on its X window only while that has the focus, and hands them to the surface
# it activated: the focus is set before the game's window comes, so it stays put.
xdotool windowfocus "$compositor"
say "weston on $DISPLAY"

# The last run's log would answer for this one until the game makes it anew.
rm -f Files/Debug.txt
options=(--renderer "$renderer")
[ "$round" != shown ] && options+=(--fullscreen)
# Full screen in the settings too, so that the display set up again from the panel is. A display
# changed in the panel takes the saved renderer: the same kind as the command line's.
if [ "$round" = windowed ]; then
  declare -A saved_name=([opengl]=OpenGL [dx9]=DX9 [dx7]=DX7)
  printf '[Graphics]\r\nFullscreen = True\r\nGFX Engine = %s\r\n' "${saved_name[$renderer]}" >Files/Setup.ini
elif [ "$round" = lost ]; then
  [ -f Files/Setup.ini ] || printf '[Graphics]\r\nFullscreen = True\r\n' >Files/Setup.ini
  sed -i 's/^Fullscreen = False/Fullscreen = True/' Files/Setup.ini
fi
env -u DISPLAY XDG_RUNTIME_DIR="$scratch/runtime" WAYLAND_DISPLAY=ttb SDL_VIDEODRIVER=wayland \
  ./tippy-toppy-blasty "${options[@]}" >"$dir/game-$round.out" 2>&1 &
game=$!
wait_for_log "Finished Loading" || exit 1
sleep 3.5  # the 2.5-second hold, then a few title frames

if [ "$round" = shown ]; then
  xdotool key F11; say "F11"
  wait_for_log "Saved Screenshot 1" || exit 1
  sleep 0.5
  import -window root "$dir/root.png" 2>/dev/null
  kill -TERM $game; say "SIGTERM"
elif [ "$round" = windowed ]; then
  # The panel's "Fullscreen" row at logical (36, 60) and "Apply" at (36, 290): at 0.8 weston
  # units a unit on its 1024 x 768. Should "Apply" still keep full screen (a click that missed
  # the row), the panel is opened again and the row clicked again.
  for _ in $(seq 1 3); do
    saved=$(stat -c %i Files/Setup.ini)
    for _ in $(seq 1 3); do
      xdotool key Tab
      for _ in $(seq 1 300); do [ "$(stat -c %i Files/Setup.ini)" != "$saved" ] && break 2; sleep 0.1; done
    done
    wait_for_panel down || exit 1
    say "opened the panel"
    click_at 30 48; say "chose a window"
    shown=$(grep -c "Resolution : " Files/Debug.txt)
    for _ in $(seq 1 40); do
      [ "$(grep -c "Resolution : " Files/Debug.txt)" -gt "$shown" ] && break
      click_at 28 232
      sleep 1.5
    done
    say "applied: $(grep "Resolution : " Files/Debug.txt | tail -n 1)"
    grep "Resolution : " Files/Debug.txt | tail -n 1 | tr -d '\r' | grep -q ',0$' && break
  done
  wait_for_display_settled || exit 1
  # "Apply" closes the panel: the screen shows what the shot holds once it has slid away.
  wait_for_panel up || exit 1
  sleep 1
  # The screen a few times from the key on: a busy machine takes a while to the frame the shot
  # holds, the title moves on, and saving the shot takes seconds.
  # A key that comes before weston has given the new window the keyboard is lost (a slow machine
  # maps it late): pressed again, and the screen taken again, until a shot is saved.
  for _ in 1 2 3; do
    xdotool key F11; say "F11"
    for shot in 1 2 3 4; do sleep 0.3; import -window root "$dir/root-$shot.png" 2>/dev/null; done
    for _ in $(seq 1 200); do grep -q "Saved Screenshot" Files/Debug.txt && break 2; sleep 0.1; done
  done
  wait_for_log "Saved Screenshot 1" || exit 1
  kill -TERM $game; say "SIGTERM"
else
  # Full screen at the desktop's 1024 x 768, the logical 1280 x 960 at 0.8 weston pixels a unit:
  # the panel's "Apply" at (28, 232). "Apply", with the panel's display untouched, keeps the
  # command line's full screen: "Click Here to Start" at logical (432, 480) at (346, 384). The panel slides down frame by frame, slowly on a busy machine: "Apply" is
  # clicked until the log says the display is set up again.
  # The panel saves the settings as it opens: a new Setup.ini says Tab was taken.
  # A second Tab would close it again: on a loaded machine the first may take a while.
  saved=$(stat -c %i Files/Setup.ini)
  for _ in $(seq 1 3); do
    xdotool key Tab
    for _ in $(seq 1 300); do [ "$(stat -c %i Files/Setup.ini)" != "$saved" ] && break 2; sleep 0.1; done
  done
  say "opened the panel"
  for _ in $(seq 1 40); do
    sleep 1.5
    grep -q "Changed Graphics Mode ingame" Files/Debug.txt && break
    click_at 28 232
  done
  say "applied"
  wait_for_log "Changed Graphics Mode ingame" || exit 1
  wait_for_display_settled || exit 1
  sleep 1
  click_at 346 384; say "clicked Start"
  sleep 1.5
  kill -KILL $weston; wait $weston 2>/dev/null; weston=
  say "killed weston"
fi
ends $game || { say "still running"; exit 1; }
say "ended"
wait $game
code=$?
game=
say "exit code $code"
exit $code
