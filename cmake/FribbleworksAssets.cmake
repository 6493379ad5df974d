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
#
# fribbleworks_install_game(TARGET APP_ID ID [DESKTOP FILE] [METAINFO FILE])
#
# Installs a game whose assets fribbleworks_add_game_assets makes, where the framework's engine
# looks for an installed game (the install component "game"):
#   FRIBBLEWORKS_GAME_BINDIR/                 the executable
#   FRIBBLEWORKS_GAME_DATADIR/<its name>/     Common/ and NNN/: the pictures and sounds the
#                                             generator made, the fonts as links to Debian's files
#   share/applications/ID.desktop             its menu entry: FILE, else one made from the title
#                                             (FRIBBLEWORKS_DESKTOP_TEMPLATE), starting the game
#                                             by name, with Icon and StartupWMClass ID
#   share/icons/hicolor/*/apps/ID.png         the menu entry's icon at the desktop's usual sizes
#   share/metainfo/ID.metainfo.xml            FILE, when given
# ID is the reverse-DNS id the game's GameIdentity carries as AppId. Nothing a run leaves in the
# runnable tree (Setup.ini, Debug.txt, hiscores, screenshots, crash markers) is installed: only the
# files the generator made are named.
include(GNUInstallDirs)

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
    set(made icons.png logo.png Gridwell.png badgeget.wav)
    set(fonts "")
    foreach(line IN LISTS font_lines)
      string(REPLACE "\t" ";" fields "${line}")
      list(LENGTH fields count)
      if(count GREATER 2)
        list(GET fields 2 font)
        list(APPEND fonts "${font}")
      endif()
    endforeach()
    list(TRANSFORM made PREPEND ${files}/Common/)
    list(TRANSFORM fonts PREPEND ${files}/Common/)
    set(common ${made} ${fonts})
    add_custom_command(
      OUTPUT ${common}
      COMMAND ${tool} common ${files} ${FRIBBLEWORKS_FONT_LIST}
      DEPENDS ${tool} ${FRIBBLEWORKS_FONT_LIST}
      COMMENT "Making the framework's shared assets in ${files}"
      VERBATIM)
    add_custom_target(${common_target} DEPENDS ${common})
    set_target_properties(${common_target} PROPERTIES FRIBBLEWORKS_MADE "${made}")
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
  # What fribbleworks_install_game installs: exactly what was made, never what a run left there.
  get_target_property(common_made ${common_target} FRIBBLEWORKS_MADE)
  set_target_properties(${target} PROPERTIES FRIBBLEWORKS_FILES ${files} FRIBBLEWORKS_GAME_FOLDER ${folder}
    FRIBBLEWORKS_COMMON_ASSETS "${common_made}" FRIBBLEWORKS_GAME_ASSETS "${outputs}"
    FRIBBLEWORKS_TITLE "${line1};${line2}")
  add_dependencies(${target}-assets ${common_target})
  if(maker)
    add_dependencies(${target}-assets ${maker})
  endif()
  add_dependencies(${target} ${target}-assets)
endfunction()

function(fribbleworks_install_game target)
  cmake_parse_arguments(PARSE_ARGV 1 GAME "" "APP_ID;DESKTOP;METAINFO" "")
  if(NOT GAME_APP_ID)
    message(FATAL_ERROR "fribbleworks_install_game: ${target} needs its APP_ID, the reverse-DNS id of its menu entry")
  endif()
  get_target_property(files ${target} FRIBBLEWORKS_FILES)
  if(NOT files)
    message(FATAL_ERROR "fribbleworks_install_game: call fribbleworks_add_game_assets(${target} ...) first")
  endif()
  get_target_property(folder ${target} FRIBBLEWORKS_GAME_FOLDER)
  get_target_property(common ${target} FRIBBLEWORKS_COMMON_ASSETS)
  get_target_property(own ${target} FRIBBLEWORKS_GAME_ASSETS)
  get_target_property(title ${target} FRIBBLEWORKS_TITLE)
  list(GET title 0 line1)
  list(JOIN title " " name)
  get_target_property(executable ${target} OUTPUT_NAME)
  if(NOT executable)
    set(executable ${target})
  endif()
  set(data ${FRIBBLEWORKS_GAME_DATADIR}/${executable})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}-install)

  install(TARGETS ${target} RUNTIME DESTINATION ${FRIBBLEWORKS_GAME_BINDIR} COMPONENT game)
  install(FILES ${common} DESTINATION ${data}/Common COMPONENT game)
  install(FILES ${own} DESTINATION ${data}/${folder} COMPONENT game)
  # The fonts are links to the files of Debian's font packages, as a distribution wants them; the
  # runnable tree keeps copies.
  file(MAKE_DIRECTORY ${work}/fonts)
  file(STRINGS ${FRIBBLEWORKS_FONT_LIST} font_lines REGEX "^[^#]")
  foreach(line IN LISTS font_lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 1 font)
    list(GET fields 2 font_name)
    file(CREATE_LINK ${font} ${work}/fonts/${font_name} SYMBOLIC)
    install(FILES ${work}/fonts/${font_name} DESTINATION ${data}/Common COMPONENT game)
  endforeach()

  set(theme ${work}/icons/hicolor)
  add_custom_command(
    OUTPUT ${theme}/256x256/apps/${GAME_APP_ID}.png
    COMMAND Fribbleworks::make-assets icons ${theme} ${GAME_APP_ID} ${line1}
    DEPENDS Fribbleworks::make-assets
    COMMENT "Making the desktop icons of ${target}"
    VERBATIM)
  add_custom_target(${target}-desktop-icons DEPENDS ${theme}/256x256/apps/${GAME_APP_ID}.png)
  add_dependencies(${target} ${target}-desktop-icons)
  install(DIRECTORY ${theme} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game
          FILES_MATCHING PATTERN ${GAME_APP_ID}.png)

  set(entry ${GAME_DESKTOP})
  if(NOT entry)
    set(entry ${work}/${GAME_APP_ID}.desktop)
    set(GAME_NAME ${name})
    set(GAME_EXEC ${executable})
    configure_file(${FRIBBLEWORKS_DESKTOP_TEMPLATE} ${entry} @ONLY)
  endif()
  install(FILES ${entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${GAME_APP_ID}.desktop COMPONENT game)
  if(GAME_METAINFO)
    install(FILES ${GAME_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME ${GAME_APP_ID}.metainfo.xml
            COMPONENT game)
  endif()
endfunction()
