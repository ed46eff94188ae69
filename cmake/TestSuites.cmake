# ostrevan_test_suites(TARGET [FILTER filter] [TIMEOUT seconds] [ENVIRONMENT var=value...])
# One CTest entry for each test suite of a GoogleTest program: the entry runs
# the program once with --gtest_filter=<suite>.*, so every test of the suite
# runs in one process. A test program linked with the sanitizers and the
# drawing and sound libraries costs a few tenths of a second of processor
# time just to start and stop; one start a suite instead of one a test keeps
# that from outweighing the tests themselves.
#
# The suites are read from the program's --gtest_list_tests when CTest runs
# (and again whenever the program is newer than the list), so a suite added
# to a source file needs no change here. Entries are named
# <program without test_>.<suite>. FILTER is a gtest filter of whole suites
# ("-ChildProcess*"): it chooses which suites get an entry.
#
# An entry whose run runs no test fails (a suite renamed or removed since its
# list was made), and so does the one entry of a program whose list is empty
# (<program>.NO_SUITES). An entry in which a test skipped, and none failed,
# shows as skipped. The test programs' main ends their runs that way
# (tests/support/TestMain.cpp: 1 for no test, 77 for a skip, the entries'
# SKIP_RETURN_CODE); under CI=true a test whose outside program is missing
# fails rather than skips (tests/support/RequireTool.h).
set(OSTREVAN_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesAdd.cmake)

function(ostrevan_test_suites target)
  cmake_parse_arguments(ARG "" "FILTER;TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  string(REGEX REPLACE "^test_" "" prefix "${target}")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(properties "")
  if(ARG_ENVIRONMENT)
    string(APPEND properties " ENVIRONMENT [=[${ARG_ENVIRONMENT}]=]")
  endif()
  if(ARG_TIMEOUT)
    string(APPEND properties " TIMEOUT ${ARG_TIMEOUT}")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(OSTREVAN_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(OSTREVAN_SUITES_LIST [==[${list_file}]==])
set(OSTREVAN_SUITES_PREFIX [==[${prefix}]==])
set(OSTREVAN_SUITES_FILTER [==[${ARG_FILTER}]==])
set(OSTREVAN_SUITES_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(OSTREVAN_SUITES_PROPERTIES [==[${properties}]==])
include([==[${OSTREVAN_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
