#!/usr/bin/env bash
# The framework as an author outside this tree meets it: installed into a scratch prefix as the SDK
# alone, every installed header compiling on its own, the example game copied to a folder of its
# own and built there against the prefix (CMake's package, and pkg-config), then played headless
# to a recorded score; then an author's own game (tests/outside_game: Xlib first, an image from
# memory, UTF-8 text) built against the prefix, installed by fribbleworks_install_game into a prefix
# of its own without the files a run left in its build tree, and played from there, and without
# its assets.
#   outside.sh <build folder> <C compiler> <C++ compiler>
set -uo pipefail
build=$1 cc=$2 cxx=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/ttb-outside-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
prefix=$scratch/prefix game=$scratch/pop_the_dots

DESTDIR= cmake --install "$build" --prefix "$prefix" --component sdk >/dev/null || fail "install of the SDK"
[ ! -e "$prefix/bin/tippy-toppy-blasty" ] || fail "the SDK installed the game too"
for f in include/fribbleworks/framework.h bin/fribbleworks-make-assets share/fribbleworks/fonts.txt; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# One blend numbering at the public surface: the screens' own stays inside.
! grep -rq "SetBlendKind" "$prefix/include" || fail "an installed header offers a second blend numbering"
cmakedir=$(dirname "$(find "$prefix" -name FribbleworksConfig.cmake)")
pcdir=$(dirname "$(find "$prefix" -name fribbleworks.pc)")
[ -d "$cmakedir" ] && [ -d "$pcdir" ] || fail "no CMake package or pkg-config file"

# Each installed header alone, as the first thing a file includes.
headers=$(cd "$prefix/include" && find fribbleworks -name '*.h' | sort)
for header in $headers; do
  echo "#include <$header>" | "$cxx" -std=c++20 -fsyntax-only -x c++ \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags-only-I fribbleworks) - 2>"$scratch/header.err" ||
    fail "$header does not compile alone: $(head -5 "$scratch/header.err")"
done

cp -r "$source/examples/pop_the_dots" "$game"
CC=$cc CXX=$cxx cmake -S "$game" -B "$game/build" -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.out" 2>&1 ||
  fail "configure against the prefix: $(tail -20 "$scratch/configure.out")"
cmake --build "$game/build" -j2 >"$scratch/build.out" 2>&1 || fail "build: $(grep -m5 -i error "$scratch/build.out")"
"$source/tests/e2e/no-rig.sh" "$game/build/pop-the-dots" >/dev/null || fail "the game carries the rig"
played=$(cd "$game/build" && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
         ./pop-the-dots-autoplay 5 Outsider) || fail "the headless game: $played"
[ "$played" = "Recorded: Outsider 5" ] || fail "the headless game recorded: $played"
[ -f "$game/build/Files/042/nuscores.dat" ] && [ ! -e "$game/build/Files/285" ] || fail "the game's files are not its own"

# Without CMake: the compiler and pkg-config alone.
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs fribbleworks) || fail "pkg-config knows no fribbleworks"
"$cxx" -std=c++20 -o "$scratch/dots" "$game/main.cpp" "$game/pop_the_dots.cpp" $flags 2>"$scratch/pc.err" ||
  fail "build with pkg-config: $(head -5 "$scratch/pc.err")"
echo "outside game: $(wc -w <<<"$headers") headers alone, built with CMake and with pkg-config, $played"

# Xlib, SDL and the framework in one file, in either order, linked: the framework's names keep apart.
for order in XLIB_FIRST FRAMEWORK_FIRST; do
  "$cxx" -std=c++20 -Wall -Wextra -Werror -D$order -o "$scratch/clashes" "$source/tests/e2e/clashes.cpp" $flags \
    $(pkg-config --cflags --libs x11) 2>"$scratch/clashes.err" ||
    fail "Xlib, SDL and the framework ($order): $(head -5 "$scratch/clashes.err")"
done
echo "names: Xlib, SDL and the framework build together in either order"

# An author's game, run once in its build tree (which leaves a player's files there), then installed.
garden=$scratch/garden gardenPrefix=$scratch/garden-prefix
data=$scratch/data elsewhere=$scratch/elsewhere
cp -r "$source/tests/outside_game" "$garden"
CC=$cc CXX=$cxx cmake -S "$garden" -B "$garden/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$gardenPrefix" \
  >"$scratch/garden-configure.out" 2>&1 || fail "configure Glyph Garden: $(tail -20 "$scratch/garden-configure.out")"
cmake --build "$garden/build" -j2 >"$scratch/garden-build.out" 2>&1 ||
  fail "build Glyph Garden: $(grep -m5 -i error "$scratch/garden-build.out")"
"$source/tests/e2e/no-rig.sh" "$garden/build/glyph-garden" >/dev/null || fail "Glyph Garden carries the rig"

# play <folder to start in> <log file> <stderr file> <command...>: starts the game without a display
# to show on, waits for its log (or stderr) to say what it drew, and ends it with SIGTERM; the exit
# status is the game's.
play() {
  local from=$1 log=$2 err=$3
  shift 3
  (cd "$from" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} \
     exec "$@" >/dev/null 2>"$err") &
  local game=$!
  for _ in $(seq 1 600); do
    grep -qs "^Glyph Garden: \|cannot be used" "$log" "$err" && break
    sleep 0.1
  done
  kill -TERM $game 2>/dev/null
  wait $game
}
told="Glyph Garden: a flower 48x48 from memory, a greeting [1-9][0-9]* wide, its omega inked, its tune playing"
play "$garden/build" "$garden/build/Files/Debug.txt" "$scratch/garden.err" ./glyph-garden ||
  fail "Glyph Garden in its build tree ended with $?: $(cat "$scratch/garden.err")"
tr -d '\r' <"$garden/build/Files/Debug.txt" | grep -qx "$told" || fail "Glyph Garden did not draw: $(tr -d '\r' <"$garden/build/Files/Debug.txt")"
# What a player leaves beside the game: none of it is the game's to install.
left="Setup.ini Debug.txt 077/nuscores.dat Screenshot.png 077/crash.dat Common/mine.png 077/099.wav"
for f in $left; do
  [ -e "$garden/build/Files/$f" ] || echo "a player's file" >"$garden/build/Files/$f"
done

cmake --install "$garden/build" >"$scratch/garden-install.out" 2>&1 || fail "install Glyph Garden: $(tail -5 "$scratch/garden-install.out")"
id=net.fribbleworks.GlyphGarden
for f in bin/glyph-garden share/glyph-garden/077/logo.png share/glyph-garden/077/098.wav share/glyph-garden/077/garden.mod share/glyph-garden/Common/icons.png \
         share/applications/$id.desktop share/icons/hicolor/48x48/apps/$id.png; do
  [ -f "$gardenPrefix/$f" ] || fail "fribbleworks_install_game did not install $f"
done
[ -L "$gardenPrefix/share/glyph-garden/Common/November.ttf" ] && [ -f "$gardenPrefix/share/glyph-garden/Common/November.ttf" ] ||
  fail "the fonts are not links to Debian's"
for f in $left; do
  [ ! -e "$gardenPrefix/share/glyph-garden/$f" ] || fail "a player's file was installed: $f"
done
entry=$gardenPrefix/share/applications/$id.desktop
grep -qx "Name=Glyph Garden" "$entry" && grep -qx "Icon=$id" "$entry" && grep -qx "StartupWMClass=$id" "$entry" ||
  fail "the menu entry is not Glyph Garden's: $(cat "$entry")"
desktop-file-validate "$entry" || fail "the menu entry made from the template is not valid"
command=$(sed -n 's/^Exec=//p' "$entry")
installed=$(cd "$gardenPrefix" && find . ! -type d | sort)

# The same game through its Makefile, pkg-config's variables and no CMake: the same files installed.
cp -r "$source/tests/outside_game" "$scratch/garden-make"
PKG_CONFIG_PATH=$pcdir make -s -C "$scratch/garden-make" install CXX="$cxx" PREFIX="$scratch/garden-make-prefix" \
  >"$scratch/garden-make.out" 2>&1 || fail "make install of Glyph Garden: $(tail -5 "$scratch/garden-make.out")"
[ "$(cd "$scratch/garden-make-prefix" && find . ! -type d | sort)" = "$installed" ] ||
  fail "the Makefile installs otherwise: $(diff <(cd "$scratch/garden-make-prefix" && find . ! -type d | sort) <(echo "$installed"))"
cmp -s "$entry" "$scratch/garden-make-prefix/share/applications/$id.desktop" || fail "the Makefile makes another menu entry"

# Played as from the menu: from another folder, the install's executables on the PATH.
mkdir -p "$elsewhere"
export XDG_DATA_HOME=$data
PATH=$gardenPrefix/bin:$PATH play "$elsewhere" "$data/fribbleworks/Debug.txt" "$scratch/garden.err" "$command" ||
  fail "the installed Glyph Garden ended with $?: $(cat "$scratch/garden.err")"
log=$(tr -d '\r' <"$data/fribbleworks/Debug.txt")
grep -qx "	Assets from $gardenPrefix/share/glyph-garden/" <<<"$log" || fail "the installed game's assets: $log"
grep -qx "$told" <<<"$log" || fail "the installed Glyph Garden did not draw: $log"
[ -z "$(ls -A "$elsewhere")" ] || fail "the installed game wrote where it was started: $(ls -A "$elsewhere")"

# Its assets gone: said on stderr, and the run ends with 3.
mv "$gardenPrefix/share/glyph-garden" "$scratch/moved"
PATH=$gardenPrefix/bin:$PATH play "$elsewhere" /dev/null "$scratch/garden.err" "$command"
status=$?
[ $status = 3 ] || fail "without its assets, Glyph Garden ended with $status"
grep -qx "glyph-garden: Files/077 cannot be used: the game's pictures and sounds are missing, and nothing is saved" \
  "$scratch/garden.err" || fail "without its assets, stderr said: $(cat "$scratch/garden.err")"
echo "author's game: built against the SDK, its tune playing, installed without a player's files, played from $gardenPrefix, and without its assets ends with 3"
