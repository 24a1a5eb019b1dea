# cmake -DBUILD_DIR=DIR -DWORK_DIR=DIR -DGENERATOR=DEB|ZIP -DCONTENTS=FILE
#       -DCONFIG=BUILD_TYPE [-DRUNNER=PROGRAM;ARG...] -P package_test.cmake
# Makes the build's release archive with CPack, checks that it holds exactly
# the files listed in CONTENTS, unpacks it, and runs the tool from it
# (through RUNNER, for the Windows ZIP under Wine). The Debian package must
# pass lintian without an error, its programs be stripped, and their debug
# symbols lie in the debug-symbol package beside it.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
korvel_run(COMMAND ${CMAKE_CPACK_COMMAND} -G ${GENERATOR} --config ${BUILD_DIR}/CPackConfig.cmake
                   -B ${WORK_DIR})
file(GLOB archive ${WORK_DIR}/*.deb ${WORK_DIR}/*.zip)
list(LENGTH archive count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "CPack made ${count} archives in ${WORK_DIR}: ${archive}")
endif()

set(root ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${root})
if(GENERATOR STREQUAL "DEB")
  korvel_run(COMMAND dpkg-deb --field ${archive} Package Version Architecture Depends
             OUTPUT fields)
  korvel_run(COMMAND dpkg --print-architecture OUTPUT arch)
  string(STRIP "${arch}" arch)
  if(NOT fields MATCHES "^Package: korvel\nVersion: 1\\.0\\.0\nArchitecture: ${arch}\nDepends: [^\n]*libstdc\\+\\+6")
    message(FATAL_ERROR "unexpected control fields of ${archive}:\n${fields}")
  endif()
  korvel_run(COMMAND dpkg-deb --extract ${archive} ${root})
  set(tool ${root}/usr/bin/korvel)
  korvel_run(COMMAND gzip -dc ${root}/usr/share/man/man1/korvel.1.gz OUTPUT man_page)
  if(NOT man_page MATCHES "^\\.TH KORVEL 1 " OR NOT man_page MATCHES "1 if TEXT matches the wildcard MASK")
    message(FATAL_ERROR "korvel.1.gz is not the tool's manual page:\n${man_page}")
  endif()
  if(NOT man_page MATCHES "\n\\.SH \"LINT CODES\"\n" OR NOT man_page MATCHES "\n\\.B mask-shadowed\n\\(warning\\) ")
    message(FATAL_ERROR "korvel.1.gz lists no lint codes:\n${man_page}")
  endif()

  file(GLOB symbols ${WORK_DIR}/*.ddeb)
  list(LENGTH symbols count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "CPack made ${count} debug-symbol packages in ${WORK_DIR}: ${symbols}")
  endif()
  find_program(lintian lintian REQUIRED)
  korvel_run(COMMAND ${lintian} --fail-on error ${archive} ${symbols} OUTPUT findings)
  # Each program stripped, and its symbols in the other package under its
  # build id.
  set(symbols_root ${WORK_DIR}/symbols)
  korvel_run(COMMAND dpkg-deb --extract ${symbols} ${symbols_root})
  foreach(program usr/bin/korvel usr/lib/libqxcp.so.1.0.0 usr/lib/korvel/libKORVEL.so)
    korvel_run(COMMAND file -b ${root}/${program} OUTPUT described)
    if(NOT described MATCHES ", stripped" OR NOT described MATCHES "BuildID\\[sha1\\]=([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${program} is not stripped, or has no build id: ${described}")
    endif()
    set(debug ${symbols_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
    korvel_run(COMMAND file -b ${debug} OUTPUT described)
    if(NOT described MATCHES "with debug_info")
      message(FATAL_ERROR "no debug symbols of ${program} in ${symbols}: ${described}")
    endif()
  endforeach()
else()
  korvel_run(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${root})
  set(tool ${root}/korvel-1.0.0-win32/bin/korvel.exe)
endif()
korvel_expect_files(DIR ${root} LIST ${CONTENTS} CONFIG ${CONFIG})

# The tool finds the plug-in and the library where the archive put them.
korvel_run(COMMAND ${RUNNER} ${tool} check Setup.EXE notes.json
           EXPECT "1\t0\tSetup.EXE\n0\t0\tnotes.json\n")
file(REMOVE_RECURSE ${WORK_DIR})
