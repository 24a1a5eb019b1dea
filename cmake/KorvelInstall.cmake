# Installation for a host's build: the tool, the plug-in, the parameter
# library and the public headers, with a CMake package so that a host's own
# build can say find_package(KORVEL).
#
#   bin/korvel                      the tool (korvel.exe with the DLLs on Windows)
#   lib/libqxcp.so, lib/libKORVEL.so  the parameter library and the plug-in
#   include/korvel/module/korvel_plugin.h, params/..., qxcp/qxcp_host.h
#   lib/cmake/KORVEL/               the package: KORVEL::qxcp,
#                                   KORVEL::plugin_headers, KORVEL::plugin
#
# On Linux the tool finds the parameter library through its run path
# ($ORIGIN/../lib) and, with no plug-in beside it, looks for the plug-in in
# the same folder. On Windows everything that runs lies in bin/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/korvel)
set(KORVEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KORVEL)
if(WIN32)
  set(KORVEL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_BINDIR})
else()
  set(KORVEL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR})
endif()

# The public headers, in their folders.
foreach(header module/korvel_plugin.h params/qxcp.h params/wide.h params/error_codes.h
               params/qxref.h qxcp/qxcp_host.h)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${KORVEL_INSTALL_INCLUDEDIR}/${folder})
endforeach()

# What a host includes to load the plug-in: module/korvel_plugin.h and the
# headers it needs.
add_library(korvel_plugin_headers INTERFACE)
target_include_directories(korvel_plugin_headers INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${KORVEL_INSTALL_INCLUDEDIR}>)
set_target_properties(korvel_plugin_headers PROPERTIES EXPORT_NAME plugin_headers)
install(TARGETS korvel_plugin_headers EXPORT KORVELTargets)

if(TARGET qxcp)
  target_include_directories(qxcp INTERFACE $<INSTALL_INTERFACE:${KORVEL_INSTALL_INCLUDEDIR}>)
  install(TARGETS qxcp EXPORT KORVELTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

if(TARGET KORVEL)
  # Exported so that a host's build can name the installed file with
  # $<TARGET_FILE:KORVEL::plugin>; hosts load it at run time, never link it.
  set_target_properties(KORVEL PROPERTIES EXPORT_NAME plugin INSTALL_RPATH "$ORIGIN")
  install(TARGETS KORVEL EXPORT KORVELTargets
    RUNTIME DESTINATION ${KORVEL_INSTALL_PLUGINDIR}
    LIBRARY DESTINATION ${KORVEL_INSTALL_PLUGINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

if(TARGET korvel)
  if(NOT WIN32)
    file(RELATIVE_PATH plugin_from_tool ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(korvel PROPERTIES INSTALL_RPATH "$ORIGIN/${plugin_from_tool}")
    target_compile_definitions(korvel PRIVATE KORVEL_INSTALLED_PLUGIN_DIR="${plugin_from_tool}")
  endif()
  install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The Windows programs need the toolchain's shared C++ runtime beside them.
if(WIN32 AND KORVEL_RUNTIME_DLLS)
  install(FILES ${KORVEL_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT KORVELTargets NAMESPACE KORVEL:: DESTINATION ${KORVEL_INSTALL_CMAKEDIR})
set(KORVEL_INSTALL_TOOL ${CMAKE_INSTALL_BINDIR}/korvel${CMAKE_EXECUTABLE_SUFFIX})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KORVELConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KORVELConfig.cmake
  INSTALL_DESTINATION ${KORVEL_INSTALL_CMAKEDIR}
  PATH_VARS KORVEL_INSTALL_INCLUDEDIR KORVEL_INSTALL_TOOL)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KORVELConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KORVELConfig.cmake ${CMAKE_BINARY_DIR}/KORVELConfigVersion.cmake
  DESTINATION ${KORVEL_INSTALL_CMAKEDIR})
