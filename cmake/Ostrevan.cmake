# Shared build rules: warnings as errors on our own code, one static library
# per folder made of every source in it.

include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# Test and fuzz-replay programs' own sources compile at -O0 in every build:
# what they check runs in the libraries, built as the build type says, and
# a test source costs at -O0 half of what it costs optimised (the whole tree
# in Release builds in about two thirds of the time). Benchmarks' own sources
# hold the references they time, so they keep the build type's optimisation
# but in the checked builds (sanitizers, libFuzzer), where nothing is timed.
# The targets it marks are listed, with their objects, in the build folder's
# test-code-objects.txt (ostrevan_write_test_code_objects): the compile-only
# passes of scripts/build-types.sh leave out those objects and no others,
# whatever folder their sources are in.
# Under the sanitizers the test code keeps AddressSanitizer's checks of
# buffers but not UndefinedBehaviorSanitizer nor ASan's use-after-scope
# check: at -O0 UBSan's checks on every pointer use of the test framework's
# templates are a third of the compile time of a test source, and the
# scopes of the assertion macros' temporaries another sixth. What a test
# checks runs in the libraries and programs, which keep every check of
# both; the test's own code keeps ASan's redzones, so a library that writes
# past a buffer a test handed it is still caught.
function(ostrevan_test_code target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(OSTREVAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
  endif()
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_TEST_CODE_TARGETS ${target})
endfunction()

# Writes test-code-objects.txt in the build folder: the object files of every
# target ostrevan_test_code marked, one a line, relative to the build folder
# as Ninja names them. Called once every folder is read (deferred to the end
# of the top-level CMakeLists.txt).
function(ostrevan_write_test_code_objects)
  get_property(targets GLOBAL PROPERTY OSTREVAN_TEST_CODE_TARGETS)
  set(content "")
  foreach(target IN LISTS targets)
    string(APPEND content "$<JOIN:$<TARGET_OBJECTS:${target}>,\n>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-code-objects.txt CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ostrevan_write_test_code_objects)

function(ostrevan_bench_code target)
  if(OSTREVAN_CHECKED_BUILD)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

function(ostrevan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports -Wrestrict, -Wstringop-overflow and -Warray-bounds
    # inside libstdc++'s std::string at -O3 for ordinary string building
    # (known false positives of that release, fixed in GCC 13).
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds)
  endif()
endfunction()

# The ThreadSanitizer build (scripts/test-threads.sh) compiles at -O1 only
# the libraries whose code the threads of its tests run (the mixer, the sound
# devices, the movie decoder, the platform's clocks and files under them);
# the others, which the test program links but whose code runs on the test's
# own thread, compile at -O0, about a third less compile time, still
# instrumented.
set(OSTREVAN_TSAN_THREADED_LIBRARIES platform platform_devices engine_core engine_sound engine_sound_output engine_mpeg)

# ostrevan_library(NAME [DEPS lib...] [SYSTEM_LIBS lib...])
# Builds every .cpp/.c of the calling folder into a static library NAME: a
# library is a folder, so the folder of a file says which library it is in
# (tests/structure checks the layering by folder).
# DEPS are our own lower libraries (public: their headers are part of ours);
# SYSTEM_LIBS are third-party libraries, linked privately so their headers
# stay invisible to every library above.
function(ostrevan_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrevan_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_SYSTEM_LIBS})
  ostrevan_warnings(${name})
  ostrevan_unity_library(${name})
  if(OSTREVAN_TSAN AND NOT name IN_LIST OSTREVAN_TSAN_THREADED_LIBRARIES AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set_property(GLOBAL APPEND PROPERTY OSTREVAN_LIBRARIES ${name})
endfunction()

# Every library made so far, highest layer first (static link order).
function(ostrevan_all_libraries out)
  get_property(libs GLOBAL PROPERTY OSTREVAN_LIBRARIES)
  list(REVERSE libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# ostrevan_program(NAME SOURCES... [DEPS lib...])
function(ostrevan_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  ostrevan_warnings(${name})
endfunction()
