# fribbleworks_layer(NAME SOURCES... [HEADERS header...]): one layer of the framework, a static
# library that a game knows as Fribbleworks::NAME and that installs as libfribbleworks-NAME.a. Its
# public headers (every .h of its folder, unless HEADERS names them) install under
# include/fribbleworks/ at their place in this tree, and include each other as every file of the
# framework does, by their place from the tree's root ("core/text.h"), so include/fribbleworks/ is
# on a game's include path too; a game includes them as <fribbleworks/...>. In the build tree,
# include/fribbleworks/ holds a forwarding header for each, so a game builds the same inside this
# tree as outside it.
function(fribbleworks_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "HEADERS")
  add_library(${name} STATIC ${LAYER_UNPARSED_ARGUMENTS})
  add_library(Fribbleworks::${name} ALIAS ${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME fribbleworks-${name} EXPORT_NAME ${name})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/fribbleworks>)
  if(NOT LAYER_HEADERS)
    file(GLOB LAYER_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(header IN LISTS LAYER_HEADERS)
    file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(folder ${place} DIRECTORY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fribbleworks/${folder} COMPONENT sdk)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/include/fribbleworks/${place} CONTENT "#include \"${header}\"\n")
  endforeach()
  install(TARGETS ${name} EXPORT FribbleworksTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk)
endfunction()
