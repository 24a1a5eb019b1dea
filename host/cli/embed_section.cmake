# cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=IDENTIFIER -DHEADING=TEXT -P embed_section.cmake
# Writes HEADER, which defines IDENTIFIER as the section of the Markdown FILE
# that starts with the line "## HEADING", up to the next such heading, in a
# raw string literal.
file(READ "${INPUT}" text)
string(FIND "${text}" "\n## ${HEADING}\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no section \"## ${HEADING}\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${text}" ${start} -1 section)
string(LENGTH "## ${HEADING}\n" heading_length)
string(SUBSTRING "${section}" ${heading_length} -1 rest)
string(FIND "${rest}" "\n## " end)
if(NOT end EQUAL -1)
  math(EXPR end "${end} + ${heading_length} + 1")
  string(SUBSTRING "${section}" 0 ${end} section)
endif()
set(delimiter "korvel_embedded")
string(FIND "${section}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter ${delimiter}")
endif()
get_filename_component(source "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
     "// Generated from the section \"${HEADING}\" of ${source} at build time.\n#pragma once\n\n"
     "inline constexpr char ${NAME}[] = R\"${delimiter}(${section})${delimiter}\";\n")
