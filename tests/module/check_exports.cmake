# Fails unless the plug-in's dynamic symbol table defines, as functions,
# exactly the entry points that the public header names.
#   cmake -DNM=<nm> -DPLUGIN=<libKORVEL.so> -DHEADER=<korvel_plugin.h> -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PLUGIN}: ${result}")
endif()

file(STRINGS ${HEADER} defines REGEX "^#define KORVEL_ENTRY_[A-Z0-9_]+ \"")
set(expected)
foreach(define IN LISTS defines)
  string(REGEX REPLACE "^.*\"([^\"]+)\".*$" "\\1" name "${define}")
  list(APPEND expected ${name})
endforeach()
list(LENGTH expected count)
if(NOT count EQUAL 8)
  message(FATAL_ERROR "expected eight entry-point names in ${HEADER}, found ${count}")
endif()

# Function symbols: text (T), weak (W) and indirect (i).
string(REPLACE "\n" ";" lines "${symbols}")
set(functions)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[TWi] (.+)$")
    list(APPEND functions ${CMAKE_MATCH_1})
  endif()
endforeach()

list(SORT expected)
list(SORT functions)
if(NOT functions STREQUAL expected)
  string(REPLACE ";" "\n  " shown "${functions}")
  message(FATAL_ERROR "${PLUGIN} exports these functions:\n  ${shown}")
endif()
message(STATUS "exactly the eight entry points are exported")
