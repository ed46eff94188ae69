# Run by CTest (see TestSuites.cmake): adds one test a suite of the program
# OSTREVAN_SUITES_PROGRAM, listing its suites again when the program is newer
# than the list kept from the last time. An entry fails when its run runs no
# test (a suite renamed since the list was made) and shows as skipped when a
# test of it skipped: the programs' main ends such runs so
# (tests/support/TestMain.cpp).
if(NOT EXISTS "${OSTREVAN_SUITES_PROGRAM}")
  # Not built: one entry that fails and says so.
  add_test("${OSTREVAN_SUITES_PREFIX}.NOT_BUILT" "${OSTREVAN_SUITES_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${OSTREVAN_SUITES_LIST}" OR "${OSTREVAN_SUITES_PROGRAM}" IS_NEWER_THAN "${OSTREVAN_SUITES_LIST}")
  execute_process(
    COMMAND "${OSTREVAN_SUITES_PROGRAM}" --gtest_list_tests "--gtest_filter=${OSTREVAN_SUITES_FILTER}"
    WORKING_DIRECTORY "${OSTREVAN_SUITES_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OSTREVAN_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
  endif()
  # A suite's line is its name and a dot at the start of the line (with a
  # type or parameter comment after it); its tests follow, indented.
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_0-9/]+)\\.( |$)")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${OSTREVAN_SUITES_LIST}" "${suites}")
endif()

file(READ "${OSTREVAN_SUITES_LIST}" suites)
if(suites STREQUAL "")
  # No suite to run: one entry that runs the program on no test, which fails
  # (the program's filter gave no suite, or its tests are gone).
  list(APPEND suites "NO_SUITES")
endif()
foreach(suite IN LISTS suites)
  set(name "${OSTREVAN_SUITES_PREFIX}.${suite}")
  if(suite STREQUAL "NO_SUITES")
    add_test("${name}" "${OSTREVAN_SUITES_PROGRAM}" "--gtest_filter=-*")
  else()
    add_test("${name}" "${OSTREVAN_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
  endif()
  cmake_language(EVAL CODE
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${OSTREVAN_SUITES_DIRECTORY}]==] SKIP_RETURN_CODE 77${OSTREVAN_SUITES_PROPERTIES})")
endforeach()
