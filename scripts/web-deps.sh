#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, zlib, libpng, FreeType, libxmp) with emcc from Debian's own
# sources. They are kept in a user cache folder named after the source versions, so a rebuild or
# another clone on the same machine takes them as they are, and linked as build-web/deps/. The
# sources come through a private apt configuration with deb-src lines; the system's own apt
# sources stay as they are.
#   web-deps.sh [--threads] [link]   --threads: built for the threaded build (shared memory, atomics,
#                                    SDL's POSIX threads), in a cache of its own
set -euo pipefail
cd "$(dirname "$0")/.."
threads=()
if [ "${1:-}" = "--threads" ]; then threads=(-pthread); shift; fi
link=${1:-build-web/deps}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${JOBS:-2}


link_cache() {
  mkdir -p "$(dirname "$link")"
  rm -rf "$link"
  ln -s "$cache" "$link"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { local t0=$SECONDS; "$@"; echo "web-deps: $1 took $((SECONDS - t0)) s"; }

apt="$work/apt"
# A private apt state with deb-src lines for the suites the system takes its packages from, less the
# security archive, whose source pool is not always mirrored (point releases carry its fixes).
apt_sources() {
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d" "$apt/preferences.d"
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | sort -u | grep -v -- '-security' |
    while read -r uri suite; do
      echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri $suite main"
    done > "$apt/sources.list"
  cat > "$apt/apt.conf" <<CONF
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt";
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::PreferencesParts "$apt/preferences.d";
Debug::NoLocking "true";
APT::Sandbox::User "$(id -un)";
CONF
  APT_CONFIG="$apt/apt.conf" apt-get update -qq
}

fetch_sources() {
  (cd "$work" && APT_CONFIG="$apt/apt.conf" apt-get source -qq --only-source libsdl2 zlib libpng1.6 freetype libxmp >/dev/null)
}

# Each library straight from its C files: their configure scripts would run hundreds of test
# compiles, and emcc's own start-up costs more than most compiles, so each of JOBS calls of it
# takes a share of the files.
compile() {  # compile OUT.a FLAGS... -- FILES...
  local lib=$1; shift
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done; shift
  local objs="$work/obj/$(basename "$lib" .a)"
  local files=("$@") share
  for ((share = 0; share < jobs; share++)); do
    mkdir -p "$objs/$share"
    (cd "$objs/$share" && emcc -c -O2 "${threads[@]}" "${flags[@]}" $(for ((i = share; i < ${#files[@]}; i += jobs)); do echo "${files[i]}"; done)) &
  done
  wait
  emar rcs "$lib" "$objs"/*/*.o
}

build_zlib() {
  local src=$(echo "$work"/zlib-*/)
  mkdir -p "$out/include" "$out/lib"
  compile "$out/lib/libz.a" -DHAVE_UNISTD_H -- \
    $(for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do echo "$src$f.c"; done)
  cp "$src/zlib.h" "$src/zconf.h" "$out/include/"
}

build_libpng() {
  local src=$(echo "$work"/libpng1.6-*/)
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
  compile "$out/lib/libpng.a" -I"$out/include" -DPNG_ARM_NEON_OPT=0 -- \
    $(for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil; do echo "$src$f.c"; done)
  cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$out/include/"
}

# SDL's own configuration for the browser: video, events, the Gamepad API's joysticks and Web Audio,
# POSIX threads in the threaded build and none in the other; the drivers and subsystems the browser
# lacks are left out.
build_sdl() {
  local src=$(echo "$work"/libsdl2-*/)
  mkdir -p "$out/include/SDL2" "$out/lib"
  cp "$src"include/*.h "$out/include/SDL2/"
  grep -v SDL_AUDIO_DRIVER_DISK "$src/include/SDL_config_emscripten.h" > "$out/include/SDL2/SDL_config.h"
  local s="$src/src" files=() threading=generic
  [ ${#threads[@]} -gt 0 ] && threading=pthread
  files=("$s"/*.c "$s"/{atomic,audio,cpuinfo,events,file,haptic,joystick,locale,misc,power,render,sensor,stdlib,thread,timer,video}/*.c
         "$s"/audio/{dummy,emscripten}/*.c "$s"/filesystem/emscripten/*.c "$s"/haptic/dummy/*.c "$s"/hidapi/SDL_hidapi.c
         "$s"/joystick/{emscripten,virtual}/*.c "$s"/loadso/dlopen/*.c "$s"/{locale,misc,power}/emscripten/*.c
         "$s"/render/{software,opengles2}/*.c "$s"/sensor/dummy/*.c "$s"/thread/$threading/*.c "$s"/timer/unix/*.c
         "$s"/video/{emscripten,dummy,yuv2rgb}/*.c)
  compile "$out/lib/libSDL2.a" -I"$out/include/SDL2" -- "${files[@]}"
}

# Only the modules TrueType fonts need, and the external zlib in place of FreeType's own copy.
build_freetype() {
  local src=$(echo "$work"/freetype-*/)
  mkdir -p "$out/include/freetype-config"
  cat > "$out/include/freetype-config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  compile "$out/lib/libfreetype.a" -DFT2_BUILD_LIBRARY -DFT_CONFIG_OPTION_SYSTEM_ZLIB \
    '-DFT_CONFIG_MODULES_H=<freetype-config/ftmodule.h>' -I"$out/include" -I"$src/include" -- \
    "$src"src/base/{ftbase,ftinit,ftsystem,ftdebug,ftbitmap,ftglyph,ftmm}.c \
    "$src"src/{truetype/truetype,sfnt/sfnt,smooth/smooth,autofit/autofit,psnames/psnames,gzip/ftgzip}.c
  cp -r "$src/include/ft2build.h" "$src/include/freetype" "$out/include/"
}

# The music player's module player: the formats' own loaders, without the depackers and the
# converters of packed formats, which a game's own tunes do not need. With plain symbol visibility,
# as the browser build includes xmp.h, so the linker drops what the game never calls.
build_libxmp() {
  local src=$(echo "$work"/libxmp-*/) files=()
  for f in "$src"src/*.c "$src"src/loaders/*.c; do
    case "$f" in */win32.c) ;; *) files+=("$f") ;; esac
  done
  compile "$out/lib/libxmp.a" -DLIBXMP_NO_PROWIZARD -DLIBXMP_NO_DEPACKERS -DXMP_SYM_VISIBILITY -I"$src/include" -I"$src/src" -- "${files[@]}"
  cp "$src/include/xmp.h" "$out/include/"
}

step apt_sources
# The cache is named after the versions apt would fetch, emcc's and this script's own, so a new
# Debian revision or a change here builds anew.
versions=$(for s in libsdl2 zlib libpng1.6 freetype libxmp; do
  echo "$s-$(APT_CONFIG="$apt/apt.conf" apt-cache showsrc --only-source "$s" | sed -n 's/^Version: //p' | sort -V | tail -1)"
done | tr '\n' '_')
cache="${XDG_CACHE_HOME:-$HOME/.cache}/fribbleworks-web/${versions//:/-}emcc-$(emcc -dumpversion)_$(sha1sum "$0" | cut -c1-8)${threads:+-threads}"
if [ -f "$cache/done" ]; then
  link_cache
  echo "web-deps: cached in $cache"
  exit 0
fi

out="$work/out"
step fetch_sources
step build_sdl
step build_zlib
step build_libpng
step build_freetype
step build_libxmp
touch "$out/done"
mkdir -p "$(dirname "$cache")"
rm -rf "$cache"
mv "$out" "$cache"
link_cache
echo "web-deps: built into $cache"
