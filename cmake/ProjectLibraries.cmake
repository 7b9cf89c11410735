# add_registering_library(<name> <sources...>)
# A static library that holds self-registering objects (type registrations and the like).
# Consumers link <name>, an interface target that pulls the whole archive <name>_archive into
# every executable and shared library, so that registrations nobody references by symbol still
# run. Usage requirements (include folders, dependencies) go on <name>_archive.
function(add_registering_library name)
  add_library(${name}_archive STATIC ${ARGN})
  target_include_directories(${name}_archive PUBLIC ${PROJECT_SOURCE_DIR})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_archive>")
endfunction()
