#!/usr/bin/env bash
# The Debian packages as a distribution builds them: the upstream tarball from a clean clone of the
# committed HEAD (uncommitted changes stay out), the 3.0 (quilt) source package over it, built whole (DEB_BUILD_OPTIONS="nocheck parallel=2" unless set: `make test` runs
# the suite), checked by lintian (no error, no warning), desktop-file-validate and appstreamcli;
# then the game's, the SDK's and the score server's packages installed into a scratch root with dpkg --root and its own database (never
# this machine's), the game played there from an unrelated folder and the SDK built against, and
# both purged, leaving nothing behind. The packages, the source, the build's log, lintian's report
# and what the installed game logged go to <folder>.
#   build-deb.sh <folder>
set -euo pipefail
out=$(realpath -m "$1")
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d /tmp/ttb-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck parallel=${JOBS:-2}}
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(-Pnocheck)
clone=$scratch/clone
git clone -q --no-hardlinks "$source" "$clone"
git -C "$clone" checkout -q --detach "$(git -C "$source" rev-parse HEAD)"
version=$(dpkg-parsechangelog -l "$clone/debian/changelog" -S Version)
upstream=${version%-*}
[ "$upstream" != "$version" ] || fail "debian/changelog gives $version, with no Debian revision"
cmakeVersion=$(sed -n 's/^project([A-Za-z]* VERSION \([^ ]*\) .*/\1/p' "$clone/CMakeLists.txt")
[ "$upstream" = "$cmakeVersion" ] || fail "debian/changelog gives $version, CMakeLists.txt $cmakeVersion"
arch=$(dpkg --print-architecture)
tree=$scratch/tippy-toppy-blasty-$upstream

step "upstream tarball: a clean clone of $(git -C "$clone" rev-parse --short HEAD)"
[ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
  echo "    uncommitted changes in $source are not in the package"
# The packaging is Debian's, not upstream's: debian/ stays out of the upstream tarball.
git -C "$clone" archive --format=tar.gz --prefix="tippy-toppy-blasty-$upstream/" -o \
  "$scratch/tippy-toppy-blasty_$upstream.orig.tar.gz" HEAD -- . ':(exclude)debian'
tar -C "$scratch" -xzf "$scratch/tippy-toppy-blasty_$upstream.orig.tar.gz"
cp -r "$clone/debian" "$tree/"

step "dpkg-buildpackage -us -uc ${profiles[*]} (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS)"
mkdir -p "$out"
(cd "$tree" && dpkg-buildpackage -us -uc "${profiles[@]}") >"$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; fail "the package build"; }
game=$scratch/tippy-toppy-blasty_${version}_$arch.deb
dev=$scratch/libfribbleworks-dev_${version}_$arch.deb
server=$scratch/fribbleworks-scored_${version}_$arch.deb
changes=$scratch/tippy-toppy-blasty_${version}_$arch.changes
for f in "$game" "$dev" "$server" "$scratch/tippy-toppy-blasty-dbgsym_${version}_$arch.deb" "$changes"; do
  [ -f "$f" ] || fail "not built: $(basename "$f")"
done
cp "$scratch"/*.deb "$scratch"/*.dsc "$scratch"/*.tar.* "$scratch"/*.changes "$scratch"/*.buildinfo "$out"/

step "lintian --fail-on error,warning (info, pedantic and overridden tags shown)"
lintian --fail-on error,warning --display-info --pedantic --show-overrides "$changes" 2>&1 | tee "$out/lintian.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian found errors or warnings"

step "the menu entry and the AppStream record as installed"
mkdir "$scratch/game"
dpkg-deb -x "$game" "$scratch/game"
"$source/tests/e2e/metadata.sh" "$scratch"/game/usr/share/applications/*.desktop \
  "$scratch"/game/usr/share/metainfo/*.metainfo.xml || fail "the menu entry or the AppStream record"
# The version is CMake's, and the changelog's, wherever the packages name it.
zcat "$scratch/game/usr/share/man/man6/tippy-toppy-blasty.6.gz" | head -1 | grep -qF "\"$upstream\"" ||
  fail "the manual page names another version"
grep -m1 '<release ' "$scratch"/game/usr/share/metainfo/*.metainfo.xml | grep -qF "version=\"$upstream\"" ||
  fail "the AppStream record's newest release is not $upstream"
# Every font the game links to is a file of a package it depends on.
depends=$(dpkg-deb -f "$game" Depends)
while IFS=$'\t' read -r package file name _; do
  case "$package" in ""|\#*) continue ;; esac
  [[ ", $depends," == *", $package,"* ]] || fail "$name comes from $package, which the game does not depend on"
  [ "$(readlink -m "$scratch/game/usr/share/games/tippy-toppy-blasty/Common/$name" | sed "s|^$scratch/game||")" = "$file" ] ||
    fail "Common/$name is no link to $file"
done <"$source/tools/fonts.txt"

step "dpkg --root: the three packages into a scratch root"
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/usr/share"
touch "$root/var/lib/dpkg/status"
# What the packages depend on comes from this machine, as into a chroot: the fonts they link to.
ln -s /usr/share/fonts "$root/usr/share/fonts"
seeded=$(cd "$root" && find . | sort)
dpkg=(dpkg --root="$root" --log="$scratch/dpkg.log" --force-not-root --force-depends --force-script-chrootless)
"${dpkg[@]}" -i "$game" "$dev" "$server" >"$scratch/dpkg.out" 2>&1 || { cat "$scratch/dpkg.out"; fail "dpkg -i"; }
for package in tippy-toppy-blasty libfribbleworks-dev fribbleworks-scored; do
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" | grep -q "install ok installed" ||
    fail "$package is not installed in the scratch root"
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed || fail "$package is installed on this machine"
done
readelf -d "$root/usr/games/tippy-toppy-blasty" | grep -q 'BIND_NOW' || fail "the game is not linked with -z now"
readelf -S "$root/usr/games/tippy-toppy-blasty" | grep -q '\.debug_info\|\.symtab' && fail "the game is not stripped"

step "the installed game, started from its menu entry in an unrelated folder"
"$source/tests/e2e/play-installed.sh" "$root/usr" games share/games >"$out/installed-game.log" ||
  { cat "$out/installed-game.log"; fail "the installed game"; }
sed 's/^/    /' "$out/installed-game.log"

step "the SDK package: the example game built against it"
pcdir=$(dirname "$(find "$root" -name fribbleworks.pc)")
[ "$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion fribbleworks)" = "$upstream" ] || fail "the SDK's pkg-config version"
[ "$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=game_datadir fribbleworks)" -ef "$root/usr/share/games" ] ||
  fail "the SDK's pkg-config file names another folder for an installed game's assets"
cp -r "$source/examples/pop_the_dots" "$scratch/dots"
cmake -S "$scratch/dots" -B "$scratch/dots/build" -DCMAKE_PREFIX_PATH="$root/usr" >"$scratch/dots.out" 2>&1 &&
  cmake --build "$scratch/dots/build" -j"${JOBS:-2}" >>"$scratch/dots.out" 2>&1 || { tail -20 "$scratch/dots.out"; fail "the SDK build"; }
played=$(cd "$scratch/dots/build" && SDL_AUDIODRIVER=dummy ./pop-the-dots-autoplay 5 Packaged) || fail "the example: $played"
[ "$played" = "Recorded: Packaged 5" ] || fail "the example recorded: $played"
echo "    $played"

step "the score server as installed: its unit shipped, enabled nowhere, the program run on a scratch store"
[ -f "$root/lib/systemd/system/fribbleworks-scored.service" ] || fail "the server's unit is not installed"
for wants in "$root/etc/systemd/system/multi-user.target.wants" /etc/systemd/system/multi-user.target.wants; do
  [ ! -e "$wants/fribbleworks-scored.service" ] || fail "the server's unit was enabled: $wants"
done
[ "$("$root/usr/sbin/fribbleworks-scored" --version)" = "fribbleworks-scored $upstream" ] || fail "the installed server's version"
"$root/usr/sbin/fribbleworks-scored" export --store "sqlite:$scratch/scored.db" >"$scratch/export.csv" || fail "the installed server's export"
grep -q '^id,account' "$scratch/export.csv" || fail "the installed server exported: $(cat "$scratch/export.csv")"

step "dpkg --purge: nothing left"
"${dpkg[@]}" --purge tippy-toppy-blasty libfribbleworks-dev fribbleworks-scored >"$scratch/dpkg.out" 2>&1 || { cat "$scratch/dpkg.out"; fail "dpkg --purge"; }
left=$(cd "$root" && find . ! -path './var/lib/dpkg/*' | sort | comm -13 <(echo "$seeded") -)
[ -z "$left" ] || fail "left after purge: $left"

step "sizes"
for deb in "$out"/*.deb; do
  echo "    $(basename "$deb"): $(du -k "$deb" | cut -f1) KB, installed $(dpkg-deb -f "$deb" Installed-Size) KB"
done
echo "packages in $out: lintian clean, installed, played and purged"
