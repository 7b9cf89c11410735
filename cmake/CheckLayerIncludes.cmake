# Fails when a source file below FOLDER includes a header of the folders named in ABOVE (a
# '|'-separated list of include prefixes such as "feedwell/core|feedwell/ui"); writes STAMP
# otherwise. Run as: cmake -DFOLDER=... -DABOVE=... -DSTAMP=... -P CheckLayerIncludes.cmake
file(GLOB_RECURSE sources "${FOLDER}/*.h" "${FOLDER}/*.cpp")
set(offences "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" upward REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${ABOVE})/")
  foreach(line IN LISTS upward)
    string(APPEND offences "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "These files include a layer above their own:${offences}")
endif()
file(TOUCH "${STAMP}")
