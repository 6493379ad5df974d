# The installed SDK: the layers' libraries and headers (installed where each layer is defined),
# the asset generator, and the two ways a game outside this tree finds them: a CMake package
# (find_package(Fribbleworks CONFIG)) and a pkg-config file (fribbleworks.pc). All of it is the
# install component "sdk".
include(CMakePackageConfigHelpers)
set(FRIBBLEWORKS_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Fribbleworks)
set(FONT_LIST_DIR ${CMAKE_INSTALL_DATADIR}/fribbleworks)
install(EXPORT FribbleworksTargets NAMESPACE Fribbleworks:: DESTINATION ${FRIBBLEWORKS_CMAKE_DIR} COMPONENT sdk)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/FribbleworksConfig.cmake.in
  ${PROJECT_BINARY_DIR}/FribbleworksConfig.cmake
  INSTALL_DESTINATION ${FRIBBLEWORKS_CMAKE_DIR}
  PATH_VARS FONT_LIST_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/FribbleworksConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fribbleworks-game.desktop.in DESTINATION ${FONT_LIST_DIR}
        RENAME game.desktop.in COMPONENT sdk)
install(FILES ${PROJECT_BINARY_DIR}/FribbleworksConfig.cmake ${PROJECT_BINARY_DIR}/FribbleworksConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/FribbleworksAssets.cmake
        DESTINATION ${FRIBBLEWORKS_CMAKE_DIR} COMPONENT sdk)

# The prefix from where the .pc file lies, so that a moved install still finds itself.
file(RELATIVE_PATH PC_PREFIX_FROM_PC_DIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
set(PC_EXTRA_LIBS "")
if(SANITIZE)
  set(PC_EXTRA_LIBS " -fsanitize=address,undefined")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/fribbleworks.pc.in ${PROJECT_BINARY_DIR}/fribbleworks.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/fribbleworks.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)
