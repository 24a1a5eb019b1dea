# cmake -DBUILD_DIR=DIR -DWORK_DIR=DIR -DCONSUMER_DIR=DIR -DGENERATOR=NAME
#       -DCOMPILER=CXX -DLINK_FLAGS=FLAGS -P install_test.cmake
# Installs the build into a fresh prefix, runs the installed tool, and builds
# and runs a host project that finds the installation with find_package.
function(run)
  cmake_parse_arguments(R "" "EXPECT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN R_COMMAND " " shown)
    message(FATAL_ERROR "${shown} failed (${status}):\n${out}\n${err}")
  endif()
  if(DEFINED R_EXPECT AND NOT out STREQUAL R_EXPECT)
    message(FATAL_ERROR "${R_COMMAND} printed\n${out}\ninstead of\n${R_EXPECT}")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The installed tool finds the installed plug-in and parameter library.
run(COMMAND ${prefix}/bin/korvel check Setup.EXE EXPECT "1\t0\tSetup.EXE\n")

run(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
            -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${COMPILER}
            -DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS})
run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(COMMAND ${WORK_DIR}/consumer/consumer EXPECT "CheckIncludeMask Setup.EXE: 1\n")
file(REMOVE_RECURSE ${WORK_DIR})
