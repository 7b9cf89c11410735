# Script mode: writes the C++ source of a translation table from its data file, one record a line:
# four numbers (decimal, or hexadecimal after 0x); '#' starts a comment that runs to the line's end.
# cmake -DINPUT=... -DOUTPUT=... -P TranslationTable.cmake
file(READ "${INPUT}" content)
string(REPLACE ";" " " content "${content}")
string(REPLACE "\r" "" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(number "(0[xX][0-9A-Fa-f]+|0|[1-9][0-9]*)")
set(records "")
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^${number}[ \t]+${number}[ \t]+${number}[ \t]+${number}$")
    message(FATAL_ERROR "${INPUT}:${line_number}: not a record of four numbers: ${line}")
  endif()
  string(APPEND records "    {${CMAKE_MATCH_1}u, ${CMAKE_MATCH_2}u, ${CMAKE_MATCH_3}u, ${CMAKE_MATCH_4}u},\n")
endforeach()
# A number beyond 32 bits is a narrowing error; a table out of order fails the assertion.
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#include <iterator>\n\n#include \"lingwell/TranslationTable.h\"\n\n"
  "namespace lingwell {\nnamespace {\n\nconstexpr TranslationRecord kRecords[] = {\n${records}};\n\n"
  "static_assert(IsSearchable(kRecords, std::size(kRecords)),\n"
  "              \"${INPUT}: records must rise strictly by hash, keep 0 in the reserved field and \"\n"
  "              \"end with the end record 0xFFFFFFFF 0 0 0\");\n\n"
  "}  // namespace\n\nconst TranslationTable kTranslationTable{kRecords, std::size(kRecords)};\n\n"
  "}  // namespace lingwell\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
