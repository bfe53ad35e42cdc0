# Run by CTest before the tests start (a directory's TEST_INCLUDE_FILES): lists
# the suites of one GoogleTest program and adds one CTest test per suite.
#   -D PROGRAM, NAME (the program's short name), LABELS, TIMEOUT, OUT
# A process per suite, not per case: under the sanitizers a process start and
# its leak check cost more than most cases do.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
set(script "")
if(NOT status EQUAL 0)
  # A program that cannot even list its cases is one failing test.
  string(APPEND script "add_test(\"${NAME}.list\" \"${PROGRAM}\" --gtest_list_tests)\n")
else()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND script
        "add_test(\"${NAME}.${suite}\" \"${PROGRAM}\" \"--gtest_filter=${suite}.*\")\n"
        "set_tests_properties(\"${NAME}.${suite}\" PROPERTIES LABELS \"${LABELS}\" TIMEOUT ${TIMEOUT})\n")
    endif()
  endforeach()
endif()
file(WRITE "${OUT}" "${script}")
include("${OUT}")
