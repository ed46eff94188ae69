# Unity build: the sources of every library are compiled a batch at a time,
# each batch one compilation that includes its sources in turn, so the headers
# they share are read, and their templates instantiated, once a batch rather
# than once a file. Names at file scope (anonymous namespaces, static
# functions, macros) are therefore shared by the sources of a batch: what two
# sources would define alike is defined once, in a header, and a source that
# keeps a name of its own that another source of its library also uses is
# listed here and compiled on its own (or give the name a more particular
# spelling).
# Test programs compile in smaller batches (ostrevan_unity_tests), with the
# same rule: a test source whose helpers, fixtures or constants at file scope
# share a name with another source of its program is listed in
# OSTREVAN_UNITY_APART_TESTS (the first of them stays in the batches).
# Paths are relative to the source tree, each with the reason it stands
# alone; configuring stops at a listed path that does not exist.
set(OSTREVAN_UNITY_APART
  # Its scroll bar's constants (kBarLayer, kTrackPicture, kArrowRepeatInterval...)
  # are named as the info page's in TourInfoPanel.cpp, some with other values.
  title/tour/RoomOverlay.cpp
)

set(OSTREVAN_UNITY_APART_TESTS
  # Its class Box is another than ApplicationFrameworkTest.cpp's.
  tests/engine/app/GraphicObjectTest.cpp
  # MemoryBitstream: another class than BadStreamTest.cpp's.
  tests/engine/mpeg/VBitstreamTest.cpp
  # NoteShown: another function than AudioVideoSyncTest.cpp's.
  tests/engine/mpeg/VideoSchedulerTest.cpp
  # kKey, the same registry key as AutorunLauncherTest.cpp's.
  tests/launchers/autorun/MenuDialogTest.cpp
  # Self() as KitProcessTest.cpp's, MenuDialog another class than
  # BitmapControlsTest.cpp's.
  tests/launchers/common/KitXvfbTest.cpp
  # Member(): an overload that RarDamagedTest.cpp's makes ambiguous.
  tests/launchers/common/RarRoundTripTest.cpp
  # Reads SDL's window-manager header with the X11 part switched on, which a
  # source that read it first without it would have left out.
  tests/platform/XvfbWindowTest.cpp
  # The control's place (kLeft, kTop, kWidth) as AnimatedPictureFramesTest.cpp's,
  # with other values; likewise kW, kH as AnimatedMaskControlTest.cpp's in the
  # two transition tests.
  tests/title/controls/AppTaskListControlTest.cpp
  tests/title/controls/PictureTransitionTest.cpp
  tests/title/controls/PictureTransitionXvfbTest.cpp
  # FakeMainScreen: another class than HotspotTest.cpp's.
  tests/title/controls/TitleServicesTest.cpp
  # kTable as AspectRecordTest.cpp's.
  tests/title/modules/aspects/AspectScreenTest.cpp
  # Case and PrintTo for its own cases, as CreditsPanelTest.cpp's.
  tests/title/modules/panels/TextPicturePanelTest.cpp
  # Clock and kDefaultSeed, as KilledRunTest.cpp's, with other seeds.
  tests/title/run/MissingMediaRunTest.cpp
  tests/title/run/RandomInputRunTest.cpp
  # kStartTick as SequencePlayerTest.cpp's.
  tests/title/shell/SequenceSoundTest.cpp
  # Describe() of its records, as RoomRecordTest.cpp's; Str() and Code() as
  # TourInfoPanelTest.cpp's, which reads a text's length.
  tests/title/tour/TourScriptsTest.cpp
  tests/title/tour/TourViewTest.cpp
  # Result as ArchiveToolTest.cpp's.
  tests/tools/ToolCommandsTest.cpp
)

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
