#!/usr/bin/env bash
# Installs the game as `make install` does into a scratch prefix, where the build's settings put
# the executable and the assets, stripped; plays it from an unrelated folder (play-installed.sh);
# then `make uninstall` leaves no file of the install behind.
#   installed.sh <build folder>
set -uo pipefail
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/ttb-installed-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
prefix=$scratch/prefix
setting() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
bindir=$(setting FRIBBLEWORKS_GAME_BINDIR) datadir=$(setting FRIBBLEWORKS_GAME_DATADIR)
[ -n "$bindir" ] && [ -n "$datadir" ] || fail "the build names no folders for an installed game"

make -s -C "$source" install-built BUILD="$build" PREFIX="$prefix" DESTDIR= >"$scratch/install.out" 2>&1 ||
  fail "install: $(tail -5 "$scratch/install.out")"
readelf -S "$prefix/$bindir/tippy-toppy-blasty" | grep -q '\.debug_info\|\.symtab' && fail "the installed game is not stripped"
"$source/tests/e2e/play-installed.sh" "$prefix" "$bindir" "$datadir" >"$scratch/play.out" || fail "$(cat "$scratch/play.out")"
make -s -C "$source" uninstall BUILD="$build" PREFIX="$prefix" DESTDIR= >/dev/null || fail "uninstall"
[ -z "$(find "$prefix" ! -type d)" ] || fail "left after uninstall: $(find "$prefix" ! -type d)"
echo "installed game: stripped, assets from $datadir/, files under XDG_DATA_HOME only, all gone after uninstall"
