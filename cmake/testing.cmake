# SKIP_OR_FAIL_UNLESS (tests/support/prerequisite.h) for every test program
# and the support libraries that set tests up.
add_library(tessary_test_prerequisite INTERFACE)
target_include_directories(tessary_test_prerequisite INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)

# tessary_test(<name> LABEL unit|integration|e2e SOURCES ... LIBS ... [RESOURCE_LOCK <name>])
# One GoogleTest program; each of its cases becomes one CTest test with the label.
# Cases that share a desktop-wide resource (the clipboard, the keyboard focus)
# name it in RESOURCE_LOCK so that a parallel ctest runs them one at a time.
function(tessary_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tessary_test_prerequisite GTest::gtest GTest::gmock GTest::gtest_main)
  set(extra)
  if(T_RESOURCE_LOCK)
    set(extra RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ${extra}
    DISCOVERY_TIMEOUT 60)
endfunction()
