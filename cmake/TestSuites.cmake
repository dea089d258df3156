# Read by CTest before it runs the tests of one test program (see pellix_test): adds
# one test per test suite of the program, named <program>/<suite>, which runs that
# suite's cases in one process. Each case in a process of its own cost most of the
# tests' time in starting processes, several times over in the sanitizer builds.
# Set by the caller: PROGRAM, LABELS, ALONE (suites run while no other test runs),
# UNTHREADED (suites that take no label), FIXTURES, LSAN_SUPPRESSIONS.
get_filename_component(program_name "${PROGRAM}" NAME)
if(NOT EXISTS "${PROGRAM}")
  # Not built: a test that fails, so that a missing program is never a silent pass.
  add_test("${program_name}/NOT_BUILT" "${PROGRAM}")
  return()
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  add_test("${program_name}/LISTING_FAILED" "${PROGRAM}" --gtest_list_tests)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column ("Suite." or "Suite.  # TypeParam = ...");
  # its cases follow, indented.
  if(line MATCHES "^([^ ]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${program_name}/${suite}")
    add_test("${test}" "${PROGRAM}" "--gtest_filter=${suite}.*")
    set(suite_labels "${LABELS}")
    list(FIND UNTHREADED "${suite}" unthreaded)
    if(unthreaded GREATER -1)
      set(suite_labels "")
    endif()
    set_tests_properties("${test}" PROPERTIES
      ENVIRONMENT "PELLIX_FIXTURES=${FIXTURES}"
      ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${LSAN_SUPPRESSIONS}"
      LABELS "${suite_labels}")
    list(FIND ALONE "${suite}" alone)
    if(alone GREATER -1)
      set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
    endif()
  endif()
endforeach()
