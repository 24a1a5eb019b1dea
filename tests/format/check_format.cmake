# cmake -DCLANG_FORMAT=PROGRAM -DSOURCE_DIR=DIR -P check_format.cmake
# Fails, naming each file and line, when clang-format would change a C++
# file of the source tree; build and output folders are not part of it.
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(FILTER files EXCLUDE REGEX "^(build|out)[^/]*/|^\\.git/")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ files found below ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "files not formatted as .clang-format says:\n${out}")
endif()
message(STATUS "${count} files formatted as .clang-format says")
