# SPDX-License-Identifier: MIT
# Installation: the shared library with its header and configuration header,
# the tools with their manual pages, the bundled system dictionary, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

set(MORVANE_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/morvane)
set(MORVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)

set_target_properties(morvane PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

install(TARGETS morvane EXPORT MorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The configuration header and morvane.pc name the prefix the files are
# installed into, which `cmake --install --prefix` may change after configuring:
# they are written at install time, with the prefix of that install.
set(MORVANE_INSTALL_CONFIGURED_DIR ${PROJECT_BINARY_DIR}/install-configured)
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(MORVANE_INSTALLED_SYSTEM_DICT
    \"\${CMAKE_INSTALL_PREFIX}/${MORVANE_DATA_INSTALL_DIR}/system.dict\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/morvaneconfig.h.in\"
    \"${MORVANE_INSTALL_CONFIGURED_DIR}/morvaneconfig.h\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/morvane.pc.in\"
    \"${MORVANE_INSTALL_CONFIGURED_DIR}/morvane.pc\" @ONLY)
")
install(FILES morvane/morvane.h ${MORVANE_INSTALL_CONFIGURED_DIR}/morvaneconfig.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/morvane)
install(EXPORT MorvaneTargets NAMESPACE Morvane:: DESTINATION ${MORVANE_CMAKE_INSTALL_DIR})

if(MORVANE_BUILD_TOOLS)
  # The command-line host finds the installed library beside its own folder.
  set_target_properties(morvane-cli PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS morvane-cli morvane-dict RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/man/morvane.1 docs/man/morvane-dict.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/data/system.dict ${PROJECT_BINARY_DIR}/data/system.pairs
    data/NOTICE
    DESTINATION ${MORVANE_DATA_INSTALL_DIR})
endif()

configure_package_config_file(cmake/MorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MorvaneConfig.cmake
  INSTALL_DESTINATION ${MORVANE_CMAKE_INSTALL_DIR}
  PATH_VARS MORVANE_DATA_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MorvaneConfig.cmake
  ${PROJECT_BINARY_DIR}/MorvaneConfigVersion.cmake
  DESTINATION ${MORVANE_CMAKE_INSTALL_DIR})

install(FILES ${MORVANE_INSTALL_CONFIGURED_DIR}/morvane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
