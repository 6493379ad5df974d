#!/usr/bin/env bash
# Installs the game into a scratch prefix and plays it from an unrelated folder, as a player who
# started it from the menu: assets come from the install, and every file it writes lands in the
# player's folder under XDG_DATA_HOME and nowhere else.
#   installed.sh <build folder>
set -uo pipefail
build=$1
scratch=$(mktemp -d /tmp/ttb-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; [ -f "$data/fribbleworks/Debug.txt" ] && tr -d '\r' <"$data/fribbleworks/Debug.txt"; exit 1; }
prefix=$scratch/prefix data=$scratch/data home=$scratch/home elsewhere=$scratch/elsewhere
# The libraries' own state (sound server, driver caches) has folders of its own, outside HOME.
mkdir -p "$home" "$elsewhere" "$scratch/cache" "$scratch/config"
DESTDIR= cmake --install "$build" --prefix "$prefix" >/dev/null || fail "install"
for f in bin/tippy-toppy-blasty share/tippy-toppy-blasty/285/logo.png share/tippy-toppy-blasty/Common/November.ttf \
         share/applications/tippy-toppy-blasty.desktop share/icons/hicolor/48x48/apps/tippy-toppy-blasty.png \
         share/metainfo/net.fribbleworks.TippyToppyBlasty.metainfo.xml share/doc/tippy-toppy-blasty/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
before=$(cd "$prefix" && find . -printf '%p %s\n' | sort)

cd "$elsewhere"
# The menu entry's command, with the install's bin/ first on the PATH.
command=$(sed -n 's/^Exec=//p' "$prefix/share/applications/tippy-toppy-blasty.desktop")
log=$data/fribbleworks/Debug.txt
export HOME=$home XDG_DATA_HOME=$data XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config PATH=$prefix/bin:$PATH
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  '"$command"' >"'"$scratch"'/game.out" 2>&1 & game=$!
  for _ in $(seq 1 600); do grep -q "Finished Loading" "'"$log"'" 2>/dev/null && break; sleep 0.1; done
  sleep 3.5
  xdotool key F11; sleep 2
  xdotool keydown Escape; sleep 0.2; xdotool keyup Escape; sleep 1
  xdotool key a
  for _ in $(seq 1 100); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  kill -0 $game 2>/dev/null && { kill $game; exit 1; }
  wait $game' || fail "the game did not start and leave cleanly: $(cat "$scratch/game.out")"

tr -d '\r' <"$log" | grep -qx "	Player files in $data/fribbleworks/" || fail "the log names no player folder"
tr -d '\r' <"$log" | grep -qx "	Assets from $prefix/share/tippy-toppy-blasty/" || fail "the log names no asset folder"
tr -d '\r' <"$log" | grep -qx "	SFX(3)" || fail "the game's sounds did not load from the install"
tr -d '\r' <"$log" | grep -qx "	Saved Screenshot 1" || fail "no screenshot"
for f in Setup.ini Debug.txt 285/nuscores.dat; do [ -f "$data/fribbleworks/$f" ] || fail "not written: $f"; done
ls "$data"/fribbleworks/*.png >/dev/null 2>&1 || fail "the screenshot is not in the player's folder"
[ -z "$(ls -A "$elsewhere")" ] || fail "wrote into the folder it was started from: $(ls -A "$elsewhere")"
[ -z "$(ls -A "$home")" ] || fail "wrote into HOME: $(cd "$home" && find .)"
[ "$before" = "$(cd "$prefix" && find . -printf '%p %s\n' | sort)" ] || fail "changed the install"
# And out again: make uninstall leaves no file of the install behind.
make -s -C "$(dirname "$0")/../.." uninstall BUILD="$build" PREFIX="$prefix" DESTDIR= >/dev/null || fail "uninstall"
[ -z "$(find "$prefix" -type f)" ] || fail "left after uninstall: $(find "$prefix" -type f)"
echo "installed game: assets from the install, files under XDG_DATA_HOME only, all gone after uninstall"
