cmake_minimum_required(VERSION 3.20)
# korvel_run(COMMAND cmd... [EXPECT text | EXPECT_FILE file] [OUTPUT var]
#            [WORKING_DIRECTORY dir])
# Runs a command and fails the test when it fails or, with EXPECT or
# EXPECT_FILE, when its standard output differs (carriage returns of Windows
# text output dropped). Text holding semicolons goes in a file, since an
# argument would be split there.
function(korvel_run)
  cmake_parse_arguments(R "" "EXPECT;EXPECT_FILE;OUTPUT;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY .)
  endif()
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err WORKING_DIRECTORY ${R_WORKING_DIRECTORY})
  list(JOIN R_COMMAND " " shown)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${shown} failed (${status}):\n${out}\n${err}")
  endif()
  string(REPLACE "\r" "" out "${out}")
  if(R_EXPECT_FILE)
    file(READ ${R_EXPECT_FILE} R_EXPECT)
  endif()
  if(DEFINED R_EXPECT AND NOT out STREQUAL R_EXPECT)
    message(FATAL_ERROR "${shown} printed\n${out}\ninstead of\n${R_EXPECT}")
  endif()
  if(R_OUTPUT)
    set(${R_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

# korvel_expect_files(DIR dir LIST file CONFIG config)
# The files (and links) below DIR, relative to it, are those listed in the
# file LIST, one a line, with <config> standing for the build type in lower
# case.
function(korvel_expect_files)
  cmake_parse_arguments(F "" "DIR;LIST;CONFIG" "" ${ARGN})
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${F_DIR} ${F_DIR}/*)
  list(SORT found)
  file(STRINGS ${F_LIST} expected)
  string(TOLOWER "${F_CONFIG}" config)
  list(TRANSFORM expected REPLACE "<config>" "${config}")
  list(SORT expected)
  if(NOT found STREQUAL expected)
    list(JOIN found "\n  " found_lines)
    list(JOIN expected "\n  " expected_lines)
    message(FATAL_ERROR "${F_DIR} holds\n  ${found_lines}\ninstead of\n  ${expected_lines}")
  endif()
endfunction()
