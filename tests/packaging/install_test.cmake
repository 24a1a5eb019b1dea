# cmake -DBUILD_DIR=DIR -DWORK_DIR=DIR -DHOST_DIR=DIR -DEXPECTED=FILE
#       -DGENERATOR=NAME -DCOMPILER=CXX [-DLINK_FLAGS=FLAGS]
#       [-DTOOLCHAIN=FILE -DEXE_SUFFIX=.exe -DRUNNER=PROGRAM;ARG...]
#       -P install_test.cmake
# Installs the build into a fresh prefix, runs the installed tool, and builds
# the example host against the installation with find_package, given only
# CMAKE_PREFIX_PATH, and runs it. With TOOLCHAIN (a cross build) the host is
# built with that toolchain and the programs run through RUNNER. Natively
# the host is also built from the pkg-config file alone.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
korvel_run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

korvel_run(COMMAND ${RUNNER} ${prefix}/bin/korvel${EXE_SUFFIX} check Setup.EXE
           EXPECT "1\t0\tSetup.EXE\n")

set(configure ${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/host -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  set(host ${WORK_DIR}/host/example_host.exe)
else()
  list(APPEND configure -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS})
  set(host ${WORK_DIR}/host/example_host)
endif()
korvel_run(COMMAND ${configure})
korvel_run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
korvel_run(COMMAND ${RUNNER} ${host} EXPECT_FILE ${EXPECTED})

if(NOT TOOLCHAIN)
  korvel_run(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
                     pkg-config --cflags --libs qxcp
             OUTPUT flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
  set(plugin_path "${prefix}/lib/korvel/libKORVEL.so")
  korvel_run(COMMAND ${COMPILER} -std=c++17 ${HOST_DIR}/host.cpp -o ${WORK_DIR}/pkg-config-host
                     ${flags} "-DKORVEL_PLUGIN_PATH=\"${plugin_path}\"" -ldl
                     -Wl,-rpath,${prefix}/lib ${link_flags})
  korvel_run(COMMAND ${WORK_DIR}/pkg-config-host EXPECT_FILE ${EXPECTED})
endif()
file(REMOVE_RECURSE ${WORK_DIR})
