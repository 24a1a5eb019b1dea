# cmake -DBUILD_DIR=DIR -DWORK_DIR=DIR -DGENERATOR=DEB|ZIP -DCONTENTS=FILE
#       -DCONFIG=BUILD_TYPE [-DRUNNER=PROGRAM;ARG...] -P package_test.cmake
# Makes the build's release archive with CPack, checks that it holds exactly
# the files listed in CONTENTS, unpacks it, and runs the tool from it
# (through RUNNER, for the Windows ZIP under Wine).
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
  if(NOT man_page MATCHES "\n\\.TH KORVEL \"1\"" OR NOT man_page MATCHES "1 if TEXT matches the wildcard MASK")
    message(FATAL_ERROR "korvel.1.gz is not the tool's manual page:\n${man_page}")
  endif()
  if(NOT man_page MATCHES "\n\\.SH \"LINT CODES\"\n" OR NOT man_page MATCHES "\n\\.B mask-shadowed\n\\(warning\\) ")
    message(FATAL_ERROR "korvel.1.gz lists no lint codes:\n${man_page}")
  endif()
else()
  korvel_run(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${root})
  set(tool ${root}/korvel-1.0.0-win32/bin/korvel.exe)
endif()
korvel_expect_files(DIR ${root} LIST ${CONTENTS} CONFIG ${CONFIG})

# The tool finds the plug-in and the library where the archive put them.
korvel_run(COMMAND ${RUNNER} ${tool} check Setup.EXE notes.json
           EXPECT "1\t0\tSetup.EXE\n0\t0\tnotes.json\n")
file(REMOVE_RECURSE ${WORK_DIR})
