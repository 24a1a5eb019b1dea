# cmake -DCLANG_FORMAT=PROGRAM -DSOURCE_DIR=DIR -P check_format.cmake
# Fails, naming each file and line, when clang-format would change a C++
# file of the source tree; build and output folders are not part of it.
cmake_minimum_required(VERSION 3.20)
# The folders of the tree, without the build trees (a Wine prefix in one
# links to the whole file system) and git's own.
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
list(FILTER folders EXCLUDE REGEX "^(build|out)|^\\.git$")
set(files "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp
         ${SOURCE_DIR}/${folder}/*.h)
    list(APPEND files ${found})
  endif()
endforeach()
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
