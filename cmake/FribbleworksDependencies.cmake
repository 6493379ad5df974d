# What the platform layer links: SDL2, OpenAL Soft, Xlib and libwayland-client through pkg-config
# (Xlib for the handlers of a lost window or connection, libwayland-client to tell a lost
# compositor from a closed window), libpng, FreeType and OpenGL through CMake's modules. The
# installed package finds the same for a game (FribbleworksConfig.cmake).
if(EMSCRIPTEN)
  include(FribbleworksWebDependencies)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
# The sound layer's music player plays modules with libxmp.
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(OpenGL REQUIRED)
