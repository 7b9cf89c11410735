# GoogleTest tests beside the code, registered with CTest one case at a time.

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# The thread-checked build runs the code several times slower: each test's time limit, and the
# bounds that its cases wait for (TEST_SLOWDOWN, read through testing/Slowdown.h), grow by this.
if(SANITIZE STREQUAL "thread")
  set(TEST_SLOWDOWN 5)
else()
  set(TEST_SLOWDOWN 1)
endif()

# add_project_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <seconds>])
# TIMEOUT is the limit in a plain build (120 s unless given).
function(add_project_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${TEST_SLOWDOWN}")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE TEST_SLOWDOWN=${TEST_SLOWDOWN})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
