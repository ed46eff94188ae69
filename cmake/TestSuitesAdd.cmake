# Run by CTest (see TestSuites.cmake): adds one test a suite of the program
# OSTREVAN_SUITES_PROGRAM, listing its suites again when the program is newer
# than the list kept from the last time.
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
foreach(suite IN LISTS suites)
  set(name "${OSTREVAN_SUITES_PREFIX}.${suite}")
  add_test("${name}" "${OSTREVAN_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
  cmake_language(EVAL CODE
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${OSTREVAN_SUITES_DIRECTORY}]==]${OSTREVAN_SUITES_PROPERTIES})")
endforeach()
