# cmake -DKORVEL=TOOL -DOUTPUT=FILE -P lint_codes_man.cmake
# Writes FILE, a help2man include file with the section LINT CODES: the list
# of codes that `korvel help lint` prints, one tagged paragraph per code.
execute_process(COMMAND "${KORVEL}" help lint OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "korvel help lint failed: ${status}")
endif()
string(FIND "${help}" "\nCodes" start)
if(start EQUAL -1)
  message(FATAL_ERROR "korvel help lint lists no codes")
endif()
string(SUBSTRING "${help}" ${start} -1 codes)
string(REPLACE "\n" ";" lines "${codes}")
set(text "[LINT CODES]\n`korvel help lint CODE' explains a code with an example.\n")
foreach(line IN LISTS lines)
  # "  CODE  SEVERITY  SUMMARY"
  if(line MATCHES "^  ([a-z0-9-]+) +([a-z]+) +(.*)$")
    set(summary "${CMAKE_MATCH_3}")
    string(REPLACE "\\" "\\e" summary "${summary}")
    string(APPEND text ".TP\n.B ${CMAKE_MATCH_1}\n(${CMAKE_MATCH_2}) ${summary}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
