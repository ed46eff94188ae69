# Unity build: the sources of every library are compiled a batch at a time,
# each batch one compilation that includes its sources in turn, so the headers
# they share are read, and their templates instantiated, once a batch rather
# than once a file. Names at file scope (anonymous namespaces, static
# functions, macros) are therefore shared by the sources of a batch: a source
# that defines such a name as another source of its library does is listed
# here and compiled on its own (or give the name a more particular spelling).
# The test programs stay one compilation a source: their helpers share names
# freely, and a batch could quietly pick another file's helper.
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

# ostrevan_unity_library(TARGET): the library compiles in batches of 16
# sources, its listed sources on their own.
function(ostrevan_unity_library target)
  if(NOT OSTREVAN_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch every source but the first is an included file, and GCC then
    # takes a class of its own that holds a type of its anonymous namespace
    # for one defined in a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
    if(path IN_LIST OSTREVAN_UNITY_APART)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
