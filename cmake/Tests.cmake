# How the tests are sorted and how many run at once.
#
# Every test has one label of three, so that a developer can run the quick set alone
# (`ctest --test-dir build -L unit`):
#   unit       the code in process, and checks of the tree's own files (quick)
#   tool       a built program run as a user runs it
#   packaging  the install, the Debian package, the tools-only build and the README walk-through
#
# Each test also takes one of the "processors" that the resource file written here offers, one
# for every processor this build may run on, so that the test presets (which name the file) run
# as many tests at once as there are processors, on a machine of two as on one of many.

find_program(TULMA_NPROC nproc)
mark_as_advanced(TULMA_NPROC)
set(processors 0)
if(TULMA_NPROC)
  # nproc counts the processors this process may run on (taskset and the like included).
  execute_process(COMMAND ${TULMA_NPROC} OUTPUT_VARIABLE processors OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE nproc_status)
  if(NOT nproc_status EQUAL 0 OR NOT processors MATCHES "^[1-9][0-9]*$")
    set(processors 0)
  endif()
endif()
if(processors EQUAL 0)
  cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
endif()
if(processors LESS 1)
  set(processors 1)
endif()
string(CONCAT resources "{\"version\": {\"major\": 1, \"minor\": 0}, "
       "\"local\": [{\"processors\": [{\"id\": \"0\", \"slots\": ${processors}}]}]}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-resources.json CONTENT "${resources}")

set(TULMA_TEST_KINDS unit tool packaging)

# tulma_test_kind(KIND TEST...): the label and the processor of tests made by add_test().
function(tulma_test_kind kind)
  if(NOT kind IN_LIST TULMA_TEST_KINDS)
    message(FATAL_ERROR "a test's kind is one of ${TULMA_TEST_KINDS}, not ${kind}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES LABELS ${kind} RESOURCE_GROUPS processors:1)
endfunction()

# tulma_discover_tests(TARGET KIND [gtest_discover_tests options] [PROPERTIES ...]): the test
# program's cases, each a test of its own, with their label and processor.
function(tulma_discover_tests target kind)
  if(NOT kind IN_LIST TULMA_TEST_KINDS)
    message(FATAL_ERROR "a test's kind is one of ${TULMA_TEST_KINDS}, not ${kind}")
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROPERTIES")
  gtest_discover_tests(${target} ${arg_UNPARSED_ARGUMENTS}
                       PROPERTIES LABELS ${kind} RESOURCE_GROUPS processors:1 ${arg_PROPERTIES})
  tulma_test_code(${target})
endfunction()

# tulma_test_code(TARGET): a test program or a test support library compiled as the test code is:
# with the test programs' precompiled header (tests/CMakeLists.txt), and at -Og in a Release
# build. The code under test is the libraries', built as the build type says; the tests' own code
# takes three times as long to compile at -O3 and tests nothing more. -Og is the level the
# sanitizer builds compile everything at, so the tests are known to build clean there (GCC 12
# warns falsely of bounds in the standard library's inlined copies at -O1).
function(tulma_test_code target)
  if(NOT target STREQUAL "tulma_test_support")
    target_precompile_headers(${target} REUSE_FROM tulma_test_support)
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Og>)
endfunction()
