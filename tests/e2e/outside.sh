#!/usr/bin/env bash
# The framework as an author outside this tree meets it: installed into a scratch prefix as the SDK
# alone, every installed header compiling on its own, the example game copied to a folder of its
# own and built there against the prefix (CMake's package, and pkg-config), then played headless
# to a recorded score.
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
cmakedir=$(dirname "$(find "$prefix" -name FribbleworksConfig.cmake)")
pcdir=$(dirname "$(find "$prefix" -name fribbleworks.pc)")
[ -d "$cmakedir" ] && [ -d "$pcdir" ] || fail "no CMake package or pkg-config file"

# Each installed header alone, as the first thing a file includes.
headers=$(cd "$prefix/include" && find fribbleworks -name '*.h' | sort)
for header in $headers; do
  echo "#include <$header>" | "$cxx" -std=c++20 -fsyntax-only -x c++ -I"$prefix/include" \
    $(pkg-config --cflags-only-I sdl2) - 2>"$scratch/header.err" ||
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
