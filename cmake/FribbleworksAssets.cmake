# fribbleworks_add_game_assets(TARGET NUMBER TITLE_LINE1 TITLE_LINE2 [SOUNDS NNN=SOUND ...] [TUNE NAME.mod])
#
# Makes the asset folders a game on the framework runs from, beside the game's executable:
#   Files/Common/  the framework's shared pictures, jingle and fonts (once for every game there)
#   Files/NNN/     the game's own: its logo with its title, the scenery strip, the badges, its
#                  window icon, and each listed sound effect as NNN.wav, made by a named maker
#                  (letter-hit, shot or click), and with TUNE the generator's one short tune
#                  as NAME.mod, which the game plays with PlayTune("NAME.mod")
# NUMBER is the game's number (1 to 999) as it hands it to SetGameIdentity; the folder carries it
# as three digits. Building TARGET makes whatever is missing; the generator runs again only when
# it changed. The folders go where TARGET is built: its RUNTIME_OUTPUT_DIRECTORY, else
# CMAKE_RUNTIME_OUTPUT_DIRECTORY, else the current binary folder.
#
# Needs Fribbleworks::make-assets and FRIBBLEWORKS_FONT_LIST (the package sets both). The fonts
# are copied from Debian's font packages the list names.
function(fribbleworks_add_game_assets target number line1 line2)
  cmake_parse_arguments(PARSE_ARGV 4 GAME "" "TUNE" "SOUNDS")
  if(NOT number MATCHES "^[0-9]+$" OR number LESS 1 OR number GREATER 999)
    message(FATAL_ERROR "fribbleworks_add_game_assets: the game's number is 1 to 999, not '${number}'")
  endif()
  get_target_property(runnable ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT runnable)
    set(runnable ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  if(NOT runnable)
    set(runnable ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(files ${runnable}/Files)
  set(tool $<TARGET_FILE:Fribbleworks::make-assets>)
  # Built in the same tree, the generator is built before it runs.
  get_target_property(maker Fribbleworks::make-assets ALIASED_TARGET)
  math(EXPR padded "${number} + 1000")
  string(SUBSTRING ${padded} 1 3 folder)

  # The shared folder, once for every game built into the same place.
  string(MD5 place ${files})
  set(common_target fribbleworks-common-assets-${place})
  if(NOT TARGET ${common_target})
    file(STRINGS ${FRIBBLEWORKS_FONT_LIST} font_lines REGEX "^[^#]")
    set(common icons.png logo.png Gridwell.png badgeget.wav)
    foreach(line IN LISTS font_lines)
      string(REPLACE "\t" ";" fields "${line}")
      list(LENGTH fields count)
      if(count GREATER 2)
        list(GET fields 2 font)
        list(APPEND common "${font}")
      endif()
    endforeach()
    list(TRANSFORM common PREPEND ${files}/Common/)
    add_custom_command(
      OUTPUT ${common}
      COMMAND ${tool} common ${files} ${FRIBBLEWORKS_FONT_LIST}
      DEPENDS ${tool} ${FRIBBLEWORKS_FONT_LIST}
      COMMENT "Making the framework's shared assets in ${files}"
      VERBATIM)
    add_custom_target(${common_target} DEPENDS ${common})
    if(maker)
      add_dependencies(${common_target} ${maker})
    endif()
  endif()

  set(outputs ${files}/${folder}/logo.png ${files}/${folder}/menu.png ${files}/${folder}/badges.png
              ${files}/${folder}/icon.png)
  foreach(sound IN LISTS GAME_SOUNDS)
    string(REGEX REPLACE "=.*" ".wav" wav "${sound}")
    list(APPEND outputs ${files}/${folder}/${wav})
  endforeach()
  set(tune_job "")
  if(GAME_TUNE)
    if(NOT GAME_TUNE MATCHES "^[^./][^/=]*\\.mod$")
      message(FATAL_ERROR "fribbleworks_add_game_assets: TUNE names a file NAME.mod, not '${GAME_TUNE}'")
    endif()
    list(APPEND outputs ${files}/${folder}/${GAME_TUNE})
    set(tune_job ${GAME_TUNE}=tune)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${tool} game ${files}/${folder} ${line1} ${line2} ${GAME_SOUNDS} ${tune_job}
    DEPENDS ${tool}
    COMMENT "Making the assets of game ${folder}"
    VERBATIM)
  add_custom_target(${target}-assets DEPENDS ${outputs})
  add_dependencies(${target}-assets ${common_target})
  if(maker)
    add_dependencies(${target}-assets ${maker})
  endif()
  add_dependencies(${target} ${target}-assets)
endfunction()
