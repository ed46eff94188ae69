# Unity build: the sources of every library are compiled a batch at a time,
# each batch one compilation that includes its sources in turn, so the headers
# they share are read, and their templates instantiated, once a batch rather
# than once a file. Names at file scope (anonymous namespaces, static
# functions, macros) are therefore shared by the sources of a batch: what two
# sources would define alike is defined once, in a header, and a source that
# keeps a name of its own that another source of its program also uses puts
# it in a namespace of its own, named after the file (a test source wraps its
# whole anonymous namespace in one: namespace tour_view { namespace { ... } }).
# Test programs compile in smaller batches (ostrevan_unity_tests) under the
# same rule.
# The lists below are for a source that a namespace cannot keep apart (a
# macro, or a header that reads differently after another source's): it
# compiles on its own, its path relative to the source tree with the reason
# beside it. Configuring stops at a listed path that does not exist.
set(OSTREVAN_UNITY_APART)

set(OSTREVAN_UNITY_APART_TESTS)

foreach(path IN LISTS OSTREVAN_UNITY_APART OSTREVAN_UNITY_APART_TESTS)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
    message(FATAL_ERROR "cmake/UnityBuild.cmake lists ${path}, which does not exist")
  endif()
endforeach()

# ostrevan_unity_apart(TARGET LIST): the target's sources named in LIST
# compile on their own.
function(ostrevan_unity_apart target apart)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
    if(path IN_LIST ${apart})
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# ostrevan_unity_batches(TARGET SIZE LIST): the target compiles in batches of
# SIZE sources, its sources named in LIST on their own.
function(ostrevan_unity_batches target size apart)
  if(NOT OSTREVAN_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source but the first is an included file, and GCC then
    # takes a class of its own that holds a type of its anonymous namespace
    # for one defined in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  ostrevan_unity_apart(${target} ${apart})
endfunction()

# ostrevan_unity_tests(TARGET): a test program compiles in batches of 8 of its
# sources (a test source costs several times a library source, mostly the
# test framework's templates, which a batch instantiates once), its listed
# sources on their own.
function(ostrevan_unity_tests target)
  ostrevan_unity_batches(${target} 8 OSTREVAN_UNITY_APART_TESTS)
endfunction()

# ostrevan_unity_library(TARGET): the library compiles in batches of 16
# sources, its listed sources on their own.
function(ostrevan_unity_library target)
  ostrevan_unity_batches(${target} 16 OSTREVAN_UNITY_APART)
endfunction()
