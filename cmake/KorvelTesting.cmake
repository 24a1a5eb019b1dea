# korvel_add_test(NAME name SOURCES src... [LIBS lib...])
# One GoogleTest program, run by CTest from bin/ (through Wine when cross
# building for Windows).
if(BUILD_TESTING)
  if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest's sources; build them with the cross compiler.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # GoogleTest's own CMake already provides the GTest:: aliases.
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

function(korvel_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} korvel_test_support GTest::gtest_main)
  if(TARGET korvel_runtime_dlls)
    # A test program built on its own still finds its runtime beside it.
    add_dependencies(${T_NAME} korvel_runtime_dlls)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()
