# What the Windows programs of a mingw-w64 build need in order to run.
#
# They are linked against the toolchain's shared C++ runtime, never a static
# copy of it: an error object thrown inside KORVEL.dll or qxcp.dll must
# unwind into the host, which lives in another module, and the host's
# std::wstring is filled in by the plug-in, so all modules must share one
# libstdc++ and one libgcc. Those DLLs are copied beside the programs in
# bin/, the first place Windows (and Wine) looks, so that nothing has to be
# put on a search path.
#
# When cross building, the programs run under Wine through
# scripts/wine-run.sh, in a Wine prefix of the build tree's own
# (KORVEL_WINEPREFIX); every test on a target gets this through
# CMAKE_CROSSCOMPILING_EMULATOR.
if(NOT (WIN32 AND MINGW))
  return()
endif()

# The exception model of 32-bit mingw-w64 is DWARF-2, hence libgcc_s_dw2.
set(KORVEL_RUNTIME_DLL_NAMES libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
set(KORVEL_RUNTIME_DLLS "")
foreach(name IN LISTS KORVEL_RUNTIME_DLL_NAMES)
  # The compiler knows where its own runtime lies; it answers the bare name
  # when it does not find the file.
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
    OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not find its runtime DLL ${name}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND KORVEL_RUNTIME_DLLS "${path}")
endforeach()

set(copies "")
foreach(source IN LISTS KORVEL_RUNTIME_DLLS)
  get_filename_component(name "${source}" NAME)
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  add_custom_command(
    OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${copy}
    DEPENDS ${source}
    COMMENT "Copying ${name} to bin/"
    VERBATIM)
  list(APPEND copies ${copy})
endforeach()
add_custom_target(korvel_runtime_dlls ALL DEPENDS ${copies})

if(CMAKE_CROSSCOMPILING)
  set(KORVEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix
      CACHE PATH "Wine prefix in which the Windows programs of this build run")
  find_program(KORVEL_WINE wine)
  if(KORVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${KORVEL_WINEPREFIX})
  else()
    message(WARNING "wine not found: the Windows test programs build but cannot run")
  endif()
endif()
