#!/usr/bin/env bash
# Plays an installed game from an unrelated folder, as a player who started it from the menu: the
# menu entry, its icon and AppStream record are named by the game's id, which its window carries
# as its class; assets come from the install, and every file the game writes lands in the player's
# folder under XDG_DATA_HOME, with no empty folder there, and nowhere else.
#   play-installed.sh <prefix> <executables' folder> <asset folders' folder>   (both under the prefix)
set -uo pipefail
prefix=$1 bindir=$2 datadir=$3
id=net.fribbleworks.TippyToppyBlasty
scratch=$(mktemp -d /tmp/ttb-play-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
data=$scratch/data home=$scratch/home elsewhere=$scratch/elsewhere
log=$data/fribbleworks/Debug.txt
fail() { echo "FAIL: $*"; [ -f "$log" ] && tr -d '\r' <"$log"; exit 1; }
assets=$prefix/$datadir/tippy-toppy-blasty
entry=$prefix/share/applications/$id.desktop
for f in "$bindir/tippy-toppy-blasty" "$datadir/tippy-toppy-blasty/285/logo.png" "$datadir/tippy-toppy-blasty/Common/November.ttf" \
         "share/applications/$id.desktop" "share/icons/hicolor/48x48/apps/$id.png" "share/metainfo/$id.metainfo.xml" \
         share/doc/tippy-toppy-blasty/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
grep -qx "Icon=$id" "$entry" && grep -qx "StartupWMClass=$id" "$entry" || fail "the menu entry is not named by $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream record launches another entry"
before=$(cd "$prefix" && find . -printf '%p %s\n' | sort)

# The libraries' own state (sound server, driver caches) has folders of its own, outside HOME.
mkdir -p "$home" "$elsewhere" "$scratch/cache" "$scratch/config"
cd "$elsewhere"
# The menu entry's command, with the install's executables first on the PATH.
command=$(sed -n 's/^Exec=//p' "$entry")
export HOME=$home XDG_DATA_HOME=$data XDG_CACHE_HOME=$scratch/cache XDG_CONFIG_HOME=$scratch/config
export PATH=$prefix/$bindir:$PATH ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
  '"$command"' >"'"$scratch"'/game.out" 2>&1 & game=$!
  for _ in $(seq 1 600); do grep -q "Finished Loading" "'"$log"'" 2>/dev/null && break; sleep 0.1; done
  xdotool search --class "^'"$id"'$" >"'"$scratch"'/windows"
  sleep 3.5
  xdotool key F11; sleep 2
  xdotool keydown Escape; sleep 0.2; xdotool keyup Escape; sleep 1
  xdotool key a
  for _ in $(seq 1 100); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  kill -0 $game 2>/dev/null && { kill $game; exit 1; }
  wait $game' || fail "the game did not start and leave cleanly: $(cat "$scratch/game.out")"

[ -s "$scratch/windows" ] || fail "no window of class $id, the menu entry's StartupWMClass"
tr -d '\r' <"$log" | grep -qx "	Player files in $data/fribbleworks/" || fail "the log names no player folder"
tr -d '\r' <"$log" | grep -qx "	Assets from $assets/" || fail "the log names no asset folder in $assets"
tr -d '\r' <"$log" | grep -qx "	SFX(3)" || fail "the game's sounds did not load from the install"
tr -d '\r' <"$log" | grep -qx "	Saved Screenshot 1" || fail "no screenshot"
for f in Setup.ini Debug.txt 285/nuscores.dat; do [ -f "$data/fribbleworks/$f" ] || fail "not written: $f"; done
ls "$data"/fribbleworks/*.png >/dev/null 2>&1 || fail "the screenshot is not in the player's folder"
[ -z "$(find "$data" -type d -empty)" ] || fail "empty folders in the player's folder: $(find "$data" -type d -empty)"
[ -z "$(ls -A "$elsewhere")" ] || fail "wrote into the folder it was started from: $(ls -A "$elsewhere")"
[ -z "$(ls -A "$home")" ] || fail "wrote into HOME: $(cd "$home" && find .)"
[ "$before" = "$(cd "$prefix" && find . -printf '%p %s\n' | sort)" ] || fail "changed the install"
# What the installed game logged, for whoever reads the run.
tr -d '\r' <"$log"
