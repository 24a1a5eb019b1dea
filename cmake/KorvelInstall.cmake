# Installation for hosts and packagers: the tool, the plug-in, the parameter
# library and the public headers, with a CMake package so that a host's own
# build can say find_package(KORVEL), and a pkg-config file for the library.
#
#   bin/korvel                      the tool
#   lib/libqxcp.so.1                the parameter library (with libqxcp.so)
#   lib/korvel/libKORVEL.so         the plug-in, in a folder of its own
#   include/korvel/module/korvel_plugin.h, params/..., qxcp/qxcp_host.h
#   lib/cmake/KORVEL/               the package: KORVEL::qxcp,
#                                   KORVEL::plugin_headers, KORVEL::plugin
#   lib/pkgconfig/qxcp.pc           the parameter library for pkg-config
#   share/man/man1/korvel.1.gz      the tool's manual page (native builds)
#
# On Windows korvel.exe, qxcp.dll, KORVEL.dll and the C++ runtime DLLs all go
# to bin/, and lib/ holds only qxcp's import library: the plug-in is a
# module, loaded and never linked.
#
# On Linux the tool finds the parameter library through its run path
# ($ORIGIN/../lib) and the plug-in in lib/korvel/; the plug-in finds the
# library through its own run path ($ORIGIN/..).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/korvel)
set(KORVEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/KORVEL)
if(WIN32)
  set(KORVEL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_BINDIR})
else()
  set(KORVEL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/korvel)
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
  if(NOT WIN32)
    # libqxcp.so.1: the major version is the one of the library's interface.
    set_target_properties(qxcp PROPERTIES VERSION ${PROJECT_VERSION}
                                          SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  install(TARGETS qxcp EXPORT KORVELTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

if(TARGET KORVEL)
  # Exported so that a host's build can name the installed file; hosts load
  # it at run time, never link it.
  file(RELATIVE_PATH qxcp_from_plugin ${CMAKE_INSTALL_FULL_LIBDIR}/korvel
       ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(KORVEL PROPERTIES EXPORT_NAME plugin
                                          INSTALL_RPATH "$ORIGIN/${qxcp_from_plugin}")
  install(TARGETS KORVEL EXPORT KORVELTargets LIBRARY DESTINATION ${KORVEL_INSTALL_PLUGINDIR})
endif()

if(TARGET korvel)
  if(NOT WIN32)
    file(RELATIVE_PATH lib_from_tool ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    file(RELATIVE_PATH plugin_from_tool ${CMAKE_INSTALL_FULL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${KORVEL_INSTALL_PLUGINDIR})
    set_target_properties(korvel PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_tool}")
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
# The runtime DLLs installed beside the programs, for the package to copy
# beside a host.
set(KORVEL_INSTALL_RUNTIME_DLLS "")
foreach(dll IN LISTS KORVEL_RUNTIME_DLLS)
  get_filename_component(name ${dll} NAME)
  list(APPEND KORVEL_INSTALL_RUNTIME_DLLS ${CMAKE_INSTALL_BINDIR}/${name})
endforeach()
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KORVELConfig.cmake.in
  ${CMAKE_BINARY_DIR}/KORVELConfig.cmake
  INSTALL_DESTINATION ${KORVEL_INSTALL_CMAKEDIR}
  PATH_VARS KORVEL_INSTALL_INCLUDEDIR KORVEL_INSTALL_TOOL)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KORVELConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KORVELConfig.cmake ${CMAKE_BINARY_DIR}/KORVELConfigVersion.cmake
  DESTINATION ${KORVEL_INSTALL_CMAKEDIR})

# pkg-config: the parameter library, found relative to the .pc file so that
# the installation may move.
file(RELATIVE_PATH prefix_from_pc ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" prefix_from_pc "${prefix_from_pc}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/qxcp.pc.in ${CMAKE_BINARY_DIR}/qxcp.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qxcp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
