# The browser build of both games: each a folder a static host serves as it is, index.html with its
# .js, .wasm and the asset pack (.data), made from the desktop build's asset tree
# (FRIBBLEWORKS_WEB_ASSETS, its game/ folder), since the asset generator runs on the build machine.
set(FRIBBLEWORKS_WEB_ASSETS ${PROJECT_SOURCE_DIR}/build/game CACHE PATH "The desktop build's game folder, with Files/")
set(WEB_PAGE ${PROJECT_SOURCE_DIR}/platform/web)

# fribbleworks_web_game(TARGET FOLDER): TARGET's page in build-web/TARGET/, with Files/Common and
# Files/FOLDER packed where the engine looks beside the executable, /game/.
function(fribbleworks_web_game target folder)
  set(out ${PROJECT_BINARY_DIR}/../${target})
  foreach(needed Common ${folder})
    if(NOT IS_DIRECTORY ${FRIBBLEWORKS_WEB_ASSETS}/Files/${needed})
      message(FATAL_ERROR "No ${FRIBBLEWORKS_WEB_ASSETS}/Files/${needed}: build the desktop assets first (make web does)")
    endif()
  endforeach()
  if(FRIBBLEWORKS_WEB_THREADS)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME index-threads SUFFIX .js)
    # A drawing thread for each processor beside the page's own, all started with the page: the
    # page's thread waits on them without giving the browser a turn in which a new one could start,
    # so none is made later (one more than the pool fails, and the renderer draws with those it has).
    target_link_options(${target} PRIVATE "-sPTHREAD_POOL_SIZE=Math.max(1,Math.min(navigator.hardwareConcurrency,16)-1)"
                        -sPTHREAD_POOL_SIZE_STRICT=2 -Wno-pthreads-mem-growth)
    set(served index-threads.js index-threads.wasm index-threads.data index-threads.worker.js)
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME index SUFFIX .html)
    set(served index.js index.wasm index.data)
  endif()
  # A gzip copy beside each file, for a host to send where the browser takes gzip (serve-web.py does).
  add_custom_command(TARGET ${target} POST_BUILD COMMAND gzip -9 -n -k -f ${served} WORKING_DIRECTORY ${out} VERBATIM)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${out}
                        LINK_DEPENDS "${WEB_PAGE}/shell.html;${WEB_PAGE}/page.js;${WEB_PAGE}/asyncify-remove.json")
  target_link_options(${target} PRIVATE
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=64MB
    # Libraries that never wait, however they are called: left uninstrumented (a third of the wasm
    # was this instrumentation, most of it on functions reached through pointers and invoke_*).
    -sASYNCIFY_REMOVE=@${WEB_PAGE}/asyncify-remove.json
    -sFORCE_FILESYSTEM -sMINIFY_HTML=0
    "-sEXPORTED_RUNTIME_METHODS=['FS']"
    # SDL's own JavaScript calls these, as Emscripten's packaged SDL would have them linked.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${WEB_PAGE}/library-functions.json
    # Most of linking is optimising the whole program after ASYNCIFY; -O3 takes longer for little.
    -O2
    --shell-file ${WEB_PAGE}/shell.html --pre-js ${WEB_PAGE}/page.js
    "SHELL:--preload-file ${FRIBBLEWORKS_WEB_ASSETS}/Files/Common@/game/Files/Common"
    "SHELL:--preload-file ${FRIBBLEWORKS_WEB_ASSETS}/Files/${folder}@/game/Files/${folder}")
endfunction()

file(GLOB GAME_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/game/*.cpp)
add_executable(tippy-toppy-blasty ${GAME_SOURCES})
target_link_libraries(tippy-toppy-blasty PRIVATE Fribbleworks::framework)
fribbleworks_web_game(tippy-toppy-blasty 285)

set(DOTS ${PROJECT_SOURCE_DIR}/examples/pop_the_dots)
add_executable(pop-the-dots ${DOTS}/pop_the_dots.cpp ${DOTS}/main.cpp)
target_link_libraries(pop-the-dots PRIVATE Fribbleworks::framework)
fribbleworks_web_game(pop-the-dots 042)
