# Unity build: the sources of every library are compiled a batch at a time,
# each batch one compilation that includes its sources in turn, so the headers
# they share are read, and their templates instantiated, once a batch rather
# than once a file. Names at file scope (anonymous namespaces, static
# functions, macros) are therefore shared by the sources of a batch: a source
# that defines such a name as another source of its library does is listed
# here and compiled on its own (or give the name a more particular spelling).
# Test programs compile in smaller batches (ostrevan_unity_tests), with the
# same rule: a test source whose helpers, fixtures or constants at file scope
# share a name with another source of its program is listed in
# OSTREVAN_UNITY_APART_TESTS (the first of them stays in the batches).
# Paths are relative to the source tree; a path that is gone is ignored.
set(OSTREVAN_UNITY_APART
  engine/controls/VAnimatingPictureControl.cpp
  engine/controls/VListControl.cpp
  engine/controls/VPictureButton.cpp
  engine/controls/VPictureControl.cpp
  engine/core/VString.cpp
  engine/image/JpegKernels.cpp
  engine/image/TargaImageReader.cpp
  engine/panorama/PanoramaRenderer.cpp
  engine/sound/SoundDecoding.cpp
  launchers/autorun/AutorunLauncher.cpp
  launchers/common/CommandLine.cpp
  launchers/common/Dialog.cpp
  launchers/common/DibImage.cpp
  platform/Cursor.cpp
  platform/MessageBox.cpp
  platform/ProfileFile.cpp
  title/controls/AnimatedMaskControl.cpp
  title/controls/AppTaskListControl.cpp
  title/controls/HotspotMaskControl.cpp
  title/modules/storyline/BandEventCard.cpp
  title/modules/storyline/StorylineRecord.cpp
  title/tour/RoomOverlay.cpp
  tools/FontConversions.cpp
)

set(OSTREVAN_UNITY_APART_TESTS
  tests/engine/app/GraphicObjectTest.cpp
  tests/engine/core/StringTest.cpp
  tests/engine/core/TaskTest.cpp
  tests/engine/core/TimeTest.cpp
  tests/engine/graphics/PixelMapDrawToPortTest.cpp
  tests/engine/graphics/ScalingTest.cpp
  tests/engine/graphics/TransferDispatcherTest.cpp
  tests/engine/graphics/TransferKernelsTest.cpp
  tests/engine/mpeg/CoefficientCodeTest.cpp
  tests/engine/mpeg/SequenceHeaderTest.cpp
  tests/engine/mpeg/VBitstreamTest.cpp
  tests/engine/mpeg/VideoSchedulerTest.cpp
  tests/engine/panorama/TablesAndNavigatorTest.cpp
  tests/engine/panorama/ViewerTest.cpp
  tests/launchers/autorun/MenuDialogTest.cpp
  tests/launchers/common/KitXvfbTest.cpp
  tests/launchers/common/RarRoundTripTest.cpp
  tests/title/controls/AppTaskListControlTest.cpp
  tests/title/controls/PictureTransitionTest.cpp
  tests/title/controls/PictureTransitionXvfbTest.cpp
  tests/title/controls/TitleServicesTest.cpp
  tests/title/modules/aspects/AspectScreenTest.cpp
  tests/title/modules/panels/TextPicturePanelTest.cpp
  tests/title/modules/storyline/StorylineRecordsTest.cpp
  tests/title/modules/storyline/StorylineScreenTest.cpp
  tests/title/modules/storyline/TimelineBandTest.cpp
  tests/title/run/IndexRelationsRunTest.cpp
  tests/title/run/MissingMediaRunTest.cpp
  tests/title/run/PhotosRunTest.cpp
  tests/title/run/RandomInputRunTest.cpp
  tests/title/shell/MuseumArchivesTest.cpp
  tests/title/shell/SequenceSoundTest.cpp
  tests/title/tour/TourInfoPanelTest.cpp
  tests/title/tour/TourScriptsTest.cpp
  tests/title/tour/TourViewTest.cpp
  tests/tools/ToolCommandsTest.cpp
)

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
