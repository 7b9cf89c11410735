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

# add_loadable_library(<name> <sources...>)
# A shared library that a main program loads with dlopen. It exports only the C functions that the
# code marks (LIBRARY_EXPORT): the static libraries linked in and all C++ symbols stay private.
# It holds no unique symbols, which would keep it in memory after the last dlclose.
function(add_loadable_library name)
  add_library(${name} MODULE ${ARGN})
  set(exports ${PROJECT_SOURCE_DIR}/cmake/LoadableLibrary.map)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${exports})
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--version-script=${exports})
endfunction()
