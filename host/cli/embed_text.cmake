# cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=IDENTIFIER -P embed_text.cmake
# Writes HEADER, which defines IDENTIFIER as the text of FILE in a raw string
# literal.
file(READ "${INPUT}" text)
set(delimiter "korvel_embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter ${delimiter}")
endif()
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
     "// Generated from ${source} at build time.\n#pragma once\n\n"
     "inline constexpr char ${NAME}[] = R\"${delimiter}(${text})${delimiter}\";\n")
