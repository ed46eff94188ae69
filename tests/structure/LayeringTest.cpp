// The layering of the source tree: each include directive against the map of
// which library may use which and where outside headers may appear, and each
// forward declaration against the libraries that define the class; first as
// tables of verdicts, then on a small tree made for the test, then on the
// real tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "structure/IncludeRules.h"
#include "support/TempDir.h"
#include "support/BuildPaths.h"

namespace {

using structure::BuildGraph;
using structure::CheckForwardDeclaration;
using structure::CheckInclude;
using structure::CheckSource;
using structure::CheckTree;
using structure::CheckUseTable;
using structure::ClassOwners;
using structure::CollectClassDefinitions;
using structure::Describe;
using structure::KnownFiles;

// The libraries and programs the tree's CMakeLists.txt make: the verdicts
// below are those of the real build's links.
const BuildGraph& Graph() {
  // Built on the first call and kept for the rest of the run, so every test that uses the real
  // build graph shares one reading of the tree's CMakeLists.txt files.
  static const BuildGraph graph = BuildGraph::Read(OSTREVAN_SOURCE_DIR);
  return graph;
}

// One include verdict: file is a path relative to the tree's root, directive is the exact text
// after #include (quotes, angle brackets or a bare macro name), and allowed is the expected
// outcome.
struct IncludeCase {
  const char* file;
  const char* directive;
  bool allowed;
};

// Lets GoogleTest name a failing parameter by its file, directive and expected verdict rather than
// by a dump of its bytes.
void PrintTo(const IncludeCase& c, std::ostream* os) {
  *os << c.file << " #include " << c.directive << (c.allowed ? " (allowed)" : " (refused)");
}

class IncludeVerdictTest : public ::testing::TestWithParam<IncludeCase> {};

// An empty reason means the directive is allowed; a refusal carries a message, which the failure
// output shows next to the case.
TEST_P(IncludeVerdictTest, MatchesTheLayeringMap) {
  const IncludeCase& c = GetParam();
  const auto reason = CheckInclude(Graph(), c.file, c.directive);
  // Comparing the allowed flag with the absence of a reason also checks that every refusal comes
  // with a message, since value_or would otherwise print "allowed".
  EXPECT_EQ(!reason.has_value(), c.allowed) << c.file << " #include " << c.directive << ": "
                                            << reason.value_or("allowed");
}

// Relative directives are resolved against the including file's folder before the map is
// consulted. For example, "../File.h" from platform/devices/Window.cpp becomes platform/File.h and
// passes, while "devices/Audio.h" from platform/File.h becomes platform/devices/Audio.h and is
// refused. A folder the map does not know, such as engine/network, is refused whether it includes
// or is included.
INSTANTIATE_TEST_SUITE_P(
    Libraries, IncludeVerdictTest,
    ::testing::Values(
        // The platform layer stands on nothing of ours.
        IncludeCase{"platform/File.cpp", "\"platform/File.h\"", true},
        IncludeCase{"platform/File.cpp", "\"engine/core/VString.h\"", false},
        IncludeCase{"platform/devices/Window.h", "\"engine/windows/VWindow.h\"", false},
        // Its device half stands on its base; the base knows nothing of it.
        IncludeCase{"platform/devices/Window.cpp", "\"platform/File.h\"", true},
        IncludeCase{"platform/devices/Window.cpp", "\"../File.h\"", true},
        IncludeCase{"platform/File.cpp", "\"platform/devices/Window.h\"", false},
        IncludeCase{"platform/File.h", "\"devices/Audio.h\"", false},
        // The engine's chain: core <- archive <- script <- graphics <- image and sound <- app <- controls.
        IncludeCase{"engine/core/VFile.cpp", "\"platform/File.h\"", true},
        IncludeCase{"engine/core/VFile.cpp", "\"engine/core/VFile.h\"", true},
        IncludeCase{"engine/core/VFile.cpp", "\"VFile.h\"", true},
        IncludeCase{"engine/core/VFile.cpp", "\"engine/archive/MediaArchive.h\"", false},
        IncludeCase{"engine/core/VFile.cpp", "\"../graphics/PixelMap.h\"", false},
        IncludeCase{"engine/archive/MediaArchive.cpp", "\"engine/core/VFile.h\"", true},
        IncludeCase{"engine/archive/MediaArchive.cpp", "\"engine/script/ItemRef.h\"", false},
        IncludeCase{"engine/script/ItemRef.cpp", "\"engine/archive/MediaArchive.h\"", true},
        IncludeCase{"engine/script/ItemRef.cpp", "\"engine/graphics/VPicture.h\"", false},
        IncludeCase{"engine/graphics/VPicture.cpp", "\"engine/script/ItemRef.h\"", false},
        IncludeCase{"engine/graphics/VPicture.cpp", "\"engine/image/ImageRegistry.h\"", false},
        IncludeCase{"engine/graphics/kernels/Blend.cpp", "\"engine/core/Clock.h\"", true},
        IncludeCase{"engine/graphics/kernels/Blend.cpp", "\"../../app/VWindow.h\"", false},
        IncludeCase{"engine/image/Codecs.cpp", "\"engine/graphics/PixelMap.h\"", true},
        IncludeCase{"engine/image/Codecs.cpp", "\"engine/app/VControl.h\"", false},
        IncludeCase{"engine/app/VControl.cpp", "\"engine/image/ImageRegistry.h\"", true},
        IncludeCase{"engine/app/SoundMediaServices.cpp", "\"engine/sound/AudioMixer.h\"", true},
        IncludeCase{"engine/sound/AudioStream.h", "\"engine/graphics/VMedia.h\"", true},
        IncludeCase{"engine/sound/AudioStream.cpp", "\"engine/archive/MediaArchive.h\"", true},
        IncludeCase{"engine/sound/SoundMediaServices.h", "\"engine/app/MediaServices.h\"", false},
        IncludeCase{"engine/sound/Mixer.cpp", "\"engine/image/ImageRegistry.h\"", false},
        IncludeCase{"engine/image/Codecs.cpp", "\"engine/sound/AudioFormat.h\"", false},
        IncludeCase{"engine/app/VControl.cpp", "\"engine/controls/VTextControl.h\"", false},
        IncludeCase{"engine/controls/VTextControl.cpp", "\"engine/app/VControl.h\"", true},
        IncludeCase{"engine/controls/VTextControl.cpp", "\"engine/sound/SoundManager.h\"", true},
        IncludeCase{"engine/controls/VTextControl.cpp", "\"engine/panorama/Viewer.h\"", false},
        // The two at the top use controls and below, but not each other.
        IncludeCase{"engine/panorama/Viewer.cpp", "\"engine/controls/VTextControl.h\"", true},
        IncludeCase{"engine/panorama/Viewer.cpp", "\"engine/sound/SoundManager.h\"", true},
        IncludeCase{"engine/sound/Mixer.cpp", "\"engine/controls/VControlBase.h\"", false},
        IncludeCase{"engine/sound/Mixer.cpp", "\"engine/app/MediaServices.h\"", false},
        IncludeCase{"engine/sound/Mixer.cpp", "\"engine/mpeg/MovieControl.h\"", false},
        IncludeCase{"engine/mpeg/MovieControl.cpp", "\"engine/sound/SoundManager.h\"", true},
        IncludeCase{"engine/mpeg/MovieControl.cpp", "\"engine/panorama/Viewer.h\"", false},
        IncludeCase{"engine/panorama/Viewer.cpp", "\"engine/mpeg/MovieControl.h\"", false},
        // A program with windows' start-up stands on the services; they know nothing of it.
        IncludeCase{"engine/windowed/WindowedProgram.cpp", "\"engine/services/EngineServices.h\"", true},
        IncludeCase{"engine/services/EngineServices.cpp", "\"engine/windowed/WindowedProgram.h\"", false},
        IncludeCase{"engine/windowed/WindowedProgram.cpp", "\"engine/windows/VWindow.h\"", true},
        IncludeCase{"engine/windowed/WindowedProgram.cpp", "\"platform/devices/SdlMessageBox.h\"", true},
        IncludeCase{"engine/windows/VWindow.cpp", "\"engine/windowed/WindowedProgram.h\"", false},
        IncludeCase{"engine/windowed/WindowedProgram.cpp", "\"engine/print/PrintPort.h\"", false},
        IncludeCase{"engine/sound/Mixer.cpp", "\"title/shell/Shell.h\"", false},
        IncludeCase{"engine/core/VFile.cpp", "\"tools/ToolCommands.h\"", false},
        // A library missing from the map is reported, not let through.
        IncludeCase{"engine/network/Socket.cpp", "\"engine/core/VFile.h\"", false},
        IncludeCase{"engine/app/VControl.cpp", "\"engine/network/Socket.h\"", false},
        // The engine's device half: windows over the framework, sound output
        // over sound, printing over graphics, each over the platform's
        // devices. Nothing of the chain uses them, nor they each other.
        IncludeCase{"engine/windows/VWindow.cpp", "\"engine/app/VControl.h\"", true},
        IncludeCase{"engine/windows/VWindow.cpp", "\"engine/sound/AudioMixer.h\"", true},
        IncludeCase{"engine/windows/VWindow.cpp", "\"platform/devices/Window.h\"", true},
        IncludeCase{"engine/windows/VWindow.cpp", "\"engine/controls/VTextControl.h\"", false},
        IncludeCase{"engine/windows/VWindow.cpp", "\"engine/sound_output/SDLAudioDevices.h\"", false},
        IncludeCase{"engine/sound_output/SDLAudioDevices.cpp", "\"engine/sound/AudioDevice.h\"", true},
        IncludeCase{"engine/sound_output/SDLAudioDevices.cpp", "\"platform/devices/Audio.h\"", true},
        IncludeCase{"engine/sound_output/SDLAudioDevices.cpp", "\"engine/app/MediaServices.h\"", false},
        IncludeCase{"engine/print/PrintPort.cpp", "\"engine/graphics/DrawPort.h\"", true},
        IncludeCase{"engine/print/PrintPort.cpp", "\"platform/devices/PdfDeviceContext.h\"", true},
        IncludeCase{"engine/print/PrintPort.cpp", "\"engine/image/Codecs.h\"", false},
        IncludeCase{"engine/app/VControl.cpp", "\"engine/windows/VWindow.h\"", false},
        IncludeCase{"engine/sound/AudioMixer.cpp", "\"engine/sound_output/SDLAudioDevices.h\"", false},
        IncludeCase{"engine/graphics/DrawPort.cpp", "\"engine/print/PrintPort.h\"", false},
        IncludeCase{"engine/services/EngineServices.cpp", "\"engine/windows/VWindow.h\"", false},
        IncludeCase{"engine/controls/VTextControl.cpp", "\"platform/devices/Window.h\"", false},
        IncludeCase{"engine/network/Socket.cpp", "\"platform/devices/Window.h\"", false},
        // The title, the launchers and the tools.
        IncludeCase{"title/controls/Frame.cpp", "\"engine/windowed/WindowedProgram.h\"", true},
        IncludeCase{"title/controls/Frame.cpp", "\"title/tour/TourView.h\"", false},
        IncludeCase{"title/tour/TourView.cpp", "\"title/controls/Frame.h\"", true},
        IncludeCase{"title/tour/TourView.cpp", "\"title/shell/Shell.h\"", false},
        IncludeCase{"title/tour/TourView.cpp", "\"title/modules/photos/DetailPhotoPopup.h\"", false},
        IncludeCase{"title/tour/TourView.cpp", "\"../modules/photos/PhotoItem.h\"", false},
        IncludeCase{"title/shell/AppPanel.cpp", "\"title/tour/TourView.h\"", true},
        IncludeCase{"title/shell/AppPanel.cpp", "\"title/modules/storyline/StorylineScreen.h\"", false},
        // Each content module is a library of its own, over the shell; none uses another.
        IncludeCase{"title/modules/photos/PhotoItem.cpp", "\"title/tour/TourView.h\"", true},
        IncludeCase{"title/modules/photos/PhotoItem.cpp", "\"title/shell/AppPanel.h\"", true},
        IncludeCase{"title/modules/photos/PhotoItem.cpp", "\"PhotoItem.h\"", true},
        IncludeCase{"title/modules/index/IndexScreen.cpp", "\"title/modules/carousel/PictureCarousel.h\"", false},
        IncludeCase{"title/modules/index/IndexScreen.cpp", "\"../carousel/PictureCarousel.h\"", false},
        IncludeCase{"title/modules/storyline/StorylineScreen.cpp", "\"title/modules/panels/PanelSteps.h\"", false},
        IncludeCase{"title/modules/panels/CreditsPanel.cpp", "\"title/shell/AppPanel.h\"", true},
        IncludeCase{"title/modules/panels/CreditsPanel.cpp", "\"engine/windows/VWindow.h\"", true},
        // The title's program links every module.
        IncludeCase{"title/main/main.cpp", "\"title/modules/photos/PhotoScreens.h\"", true},
        IncludeCase{"title/main/main.cpp", "\"title/modules/storyline/EventRecord.h\"", true},
        IncludeCase{"title/main/main.cpp", "\"launchers/rar/RarReader.h\"", false},
        IncludeCase{"title/shell/Shell.cpp", "\"engine/mpeg/MovieControl.h\"", true},
        IncludeCase{"title/shell/Shell.cpp", "\"title/modules/Storyline.h\"", false},
        IncludeCase{"title/shell/Shell.cpp", "\"platform/devices/Window.h\"", true},
        IncludeCase{"title/shell/Shell.cpp", "\"engine/windows/VWindow.h\"", true},
        IncludeCase{"title/shell/Shell.cpp", "\"launchers/rar/RarReader.h\"", false},
        IncludeCase{"title/shell/Shell.cpp", "\"tools/ToolCommands.h\"", false},
        // The RAR reader stands on the engine's core and the platform's base
        // alone; the dialog kit over it and the devices.
        IncludeCase{"launchers/rar/RarReader.cpp", "\"engine/core/VFile.h\"", true},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"platform/File.h\"", true},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"launchers/common/KitApp.h\"", false},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"platform/devices/Window.h\"", false},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"engine/graphics/PixelMap.h\"", false},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"launchers/setup/Setup.h\"", false},
        IncludeCase{"launchers/rar/RarReader.cpp", "\"title/shell/Shell.h\"", false},
        IncludeCase{"launchers/common/KitApp.cpp", "\"launchers/rar/RarReader.h\"", true},
        IncludeCase{"launchers/common/KitApp.cpp", "\"platform/devices/Window.h\"", true},
        IncludeCase{"launchers/common/KitApp.cpp", "\"launchers/setup/Setup.h\"", false},
        IncludeCase{"launchers/setup/Setup.cpp", "\"launchers/rar/RarReader.h\"", true},
        IncludeCase{"launchers/setup/Setup.cpp", "\"launchers/common/KitApp.h\"", true},
        IncludeCase{"launchers/setup/Setup.cpp", "\"engine/windows/VWindow.h\"", false},
        IncludeCase{"launchers/setup/Setup.cpp", "\"launchers/autorun/Menu.h\"", false},
        IncludeCase{"launchers/autorun/Menu.cpp", "\"title/shell/Shell.h\"", false},
        // The command-line tool links no device library; its demos do.
        IncludeCase{"tools/main.cpp", "\"engine/services/EngineServices.h\"", true},
        IncludeCase{"tools/main.cpp", "\"title/shell/Shell.h\"", false},
        IncludeCase{"tools/RarCommands.cpp", "\"launchers/common/KitApp.h\"", false},
        IncludeCase{"tools/RarCommands.cpp", "\"launchers/rar/RarReader.h\"", true},
        IncludeCase{"tools/SoundCommand.cpp", "\"engine/sound/AudioMixer.h\"", true},
        IncludeCase{"tools/SoundCommand.cpp", "\"engine/sound_output/SDLAudioDevices.h\"", false},
        IncludeCase{"tools/ToolCommands.cpp", "\"engine/windows/VWindow.h\"", false},
        IncludeCase{"tools/ToolCommands.cpp", "\"platform/devices/Window.h\"", false},
        IncludeCase{"tools/ToolCommands.cpp", "\"engine/windowed/WindowedProgram.h\"", false},
        IncludeCase{"tools/demo/AppDemo.cpp", "\"launchers/rar/RarReader.h\"", true},
        IncludeCase{"tools/demo/AppDemo.cpp", "\"title/shell/Shell.h\"", false},
        IncludeCase{"tools/demo/AppDemo.cpp", "\"engine/windows/VWindow.h\"", true},
        IncludeCase{"tools/demo/AppDemo.cpp", "\"platform/devices/Window.h\"", true}));

// Outside headers are judged by the including file's folder and by whether it is a header or a
// source. A .h of the same folder is refused where its .cpp passes, as with SDL in
// platform/devices. Bare macro names pass only for FreeType's FT_*_H names in the platform base;
// any other macro, even an FT_ one not in that form, is refused. Paths under tests/ and fuzz/
// always pass.
INSTANTIATE_TEST_SUITE_P(
    OutsideHeaders, IncludeVerdictTest,
    ::testing::Values(
        // SDL and cairo: the sources of the platform's device half only, never
        // its headers; FreeType and fontconfig: the platform base's sources.
        IncludeCase{"platform/devices/Window.cpp", "<SDL.h>", true},
        IncludeCase{"platform/devices/Window.cpp", "<SDL2/SDL_video.h>", true},
        IncludeCase{"platform/devices/Window.h", "<SDL.h>", false},
        IncludeCase{"platform/File.cpp", "<SDL.h>", false},
        IncludeCase{"engine/windows/VWindow.cpp", "<SDL.h>", false},
        IncludeCase{"engine/sound/Device.cpp", "<SDL_audio.h>", false},
        IncludeCase{"platform/FontRasterizer.cpp", "<ft2build.h>", true},
        IncludeCase{"platform/FontRasterizer.cpp", "FT_FREETYPE_H", true},
        IncludeCase{"engine/controls/Fonts.cpp", "FT_FREETYPE_H", false},
        IncludeCase{"platform/FontRasterizer.cpp", "FT_TRUETYPE_TABLES_H", true},
        // Any other macro hides which file it includes, wherever it is.
        IncludeCase{"engine/core/VFile.cpp", "H", false},
        IncludeCase{"platform/File.cpp", "FILE_HEADER", false},
        IncludeCase{"platform/FontRasterizer.cpp", "FT_HEADER(freetype)", false},
        IncludeCase{"platform/FontRasterizer.cpp", "FT_freetype_h", false},
        IncludeCase{"platform/FontRasterizer.h", "<ft2build.h>", false},
        IncludeCase{"platform/FontRasterizer.cpp", "<fontconfig/fontconfig.h>", true},
        IncludeCase{"engine/graphics/VFont.cpp", "<fontconfig/fontconfig.h>", false},
        IncludeCase{"platform/devices/Window.cpp", "<ft2build.h>", false},
        IncludeCase{"platform/devices/PdfDeviceContext.cpp", "<cairo-pdf.h>", true},
        IncludeCase{"platform/devices/PdfDeviceContext.h", "<cairo.h>", false},
        IncludeCase{"platform/PrintTarget.cpp", "<cairo.h>", false},
        IncludeCase{"engine/print/PrintPort.cpp", "<cairo.h>", false},
        // Xlib (through SDL's window-manager info): the device half's sources only.
        IncludeCase{"platform/devices/WindowPixels.cpp", "<X11/Xlib.h>", true},
        IncludeCase{"platform/Clock.cpp", "<X11/Xlib.h>", false},
        IncludeCase{"launchers/common/Window.cpp", "<X11/Xlib.h>", false},
        // libjpeg: the image library's sources only.
        IncludeCase{"engine/image/JpegLibraryLoader.cpp", "<jpeglib.h>", true},
        IncludeCase{"engine/image/JpegLibraryLoader.cpp", "<jerror.h>", true},
        IncludeCase{"engine/image/JpegLibraryLoader.h", "<jpeglib.h>", false},
        IncludeCase{"engine/graphics/VPicture.cpp", "<jpeglib.h>", false},
        IncludeCase{"tools/ImageDecodeCommand.cpp", "<jpeglib.h>", false},
        // Processor and operating-system queries: the platform layer (and the tools' programs).
        IncludeCase{"platform/Processor.cpp", "<cpuid.h>", true},
        IncludeCase{"platform/Clock.cpp", "<x86intrin.h>", true},
        IncludeCase{"engine/core/Clock.cpp", "<cpuid.h>", false},
        IncludeCase{"engine/mpeg/Idct.cpp", "<x86intrin.h>", false},
        IncludeCase{"engine/windows/VApplication.cpp", "<unistd.h>", false},
        IncludeCase{"engine/core/VThread.cpp", "<pthread.h>", false},
        IncludeCase{"engine/core/VFile.cpp", "<sys/stat.h>", false},
        IncludeCase{"title/shell/Shell.cpp", "<dlfcn.h>", false},
        IncludeCase{"platform/File.cpp", "<sys/stat.h>", true},
        IncludeCase{"platform/devices/InstanceDirectory.cpp", "<sys/stat.h>", true},
        IncludeCase{"tools/demo/AppDemo.cpp", "<sys/resource.h>", true},
        // SIMD intrinsics and the standard library are free to use.
        IncludeCase{"engine/graphics/TransferKernels.cpp", "<immintrin.h>", true},
        IncludeCase{"engine/graphics/TransferKernels.cpp", "<emmintrin.h>", true},
        IncludeCase{"engine/core/VThread.h", "<thread>", true},
        IncludeCase{"engine/core/VString.cpp", "<cstdlib>", true},
        // Files outside the checked folders are not this check's business.
        IncludeCase{"tests/engine/core/FileTest.cpp", "<unistd.h>", true},
        IncludeCase{"fuzz/JpegReader.cpp", "<jpeglib.h>", true}));

// The classes of a few made-up headers, for the forward-declaration verdicts.
const ClassOwners& SampleOwners() {
  // The lambda runs once, on the first call, and the filled table is kept for all later calls.
  static const ClassOwners owners = [] {
    ClassOwners o;
    // Each call reads one header's text and records the classes it defines under that header's
    // path. Only a definition starting at the line's first column is taken, so the indented nested
    // class and the commented-out line add nothing.
    CollectClassDefinitions("engine/windows/VWindow.h",
                            "#pragma once\n"
                            "class VWindow : public VGraphicObject {\n"
                            "  class Nested {};\n"  // indented: a nested class, not taken
                            "};\n"
                            "// class InComment {\n",
                            o);
    // Covers a brace on the line after the name, and a struct marked final: both VPicture and
    // PixelRun are recorded for engine/graphics.
    CollectClassDefinitions("engine/graphics/VPicture.h", "class VPicture\n{\n};\nstruct PixelRun final {};\n", o);
    // The text stops after the opening brace; the definition's first line is enough for the class
    // to be recorded.
    CollectClassDefinitions("engine/image/VImageReader.h", "class VImageReader {\n", o);
    CollectClassDefinitions("engine/sound/AudioMixer.h", "class VAudioMixer final {\n", o);
    // The template head sits on the line before, so the class line itself must be recognised even
    // when it does not begin the declaration.
    CollectClassDefinitions("engine/mpeg/VMovieControl.h", "template <typename T>\nclass VMovieControl : public T {\n",
                            o);
    // A name defined in a low library and again in a high one.
    CollectClassDefinitions("engine/core/Entry.h", "struct Entry {\n", o);
    // Entry now has two owners, engine/core and engine/controls. A declaration from
    // engine/graphics reaches core, so the cases below expect Entry to be accepted there.
    CollectClassDefinitions("engine/controls/Entry.h", "struct Entry {\n", o);
    // Not a header of the tree: no library.
    CollectClassDefinitions("tests/support/Fake.h", "class FakeWindow {\n", o);
    // The owners are returned by value out of the lambda into the static.
    return o;
  }();
  return owners;
}

// One forward-declaration verdict: name is the bare class name, without the class or struct
// keyword.
struct DeclarationCase {
  const char* file;
  const char* name;
  bool allowed;
};

// Prints the case as the declaration it stands for, so a failure reads like the line in the
// source.
void PrintTo(const DeclarationCase& c, std::ostream* os) {
  *os << c.file << " class " << c.name << ";" << (c.allowed ? " (allowed)" : " (refused)");
}

class ForwardDeclarationVerdictTest : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(ForwardDeclarationVerdictTest, MatchesTheLayeringMap) {
  const DeclarationCase& c = GetParam();
  // The real graph decides which library may use which, while SampleOwners decides which library
  // defines each name; only the made-up headers above are known.
  const auto reason = CheckForwardDeclaration(Graph(), c.file, c.name, SampleOwners());
  EXPECT_EQ(!reason.has_value(), c.allowed) << c.file << " class " << c.name << ";: " << reason.value_or("allowed");
}

// A declaration is refused when every library that defines the name is out of reach of the
// declaring file's target. Placement follows the include rules: a sibling library, a higher one,
// or the engine's device half seen from the chain or the tool are all refused. Names with no
// owner, such as nested, commented, out-of-tree or standard names, always pass.
INSTANTIATE_TEST_SUITE_P(
    Classes, ForwardDeclarationVerdictTest,
    ::testing::Values(
        // A class of a higher library: refused, as its include would be.
        DeclarationCase{"engine/graphics/PixelMap.h", "VWindow", false},
        DeclarationCase{"engine/sound/AudioStream.cpp", "VWindow", false},
        DeclarationCase{"platform/devices/Window.h", "VWindow", false},
        DeclarationCase{"engine/windows/VWindow.h", "VMovieControl", false},
        // A class of the engine's device half, from the chain or the tool: refused.
        DeclarationCase{"engine/mpeg/VMovieControl.h", "VWindow", false},
        DeclarationCase{"tools/Main.cpp", "VWindow", false},
        // A class of a library beside it: refused.
        DeclarationCase{"engine/sound/AudioStream.h", "VImageReader", false},
        DeclarationCase{"engine/image/Codecs.h", "VAudioMixer", false},
        // Its own library or a lower one: accepted.
        DeclarationCase{"engine/graphics/PixelMap.h", "VPicture", true},
        DeclarationCase{"engine/graphics/PixelMap.h", "PixelRun", true},
        DeclarationCase{"engine/windows/VWindow.cpp", "VPicture", true},
        DeclarationCase{"engine/app/SoundMediaServices.h", "VAudioMixer", true},
        DeclarationCase{"title/controls/Frame.h", "VWindow", true},
        DeclarationCase{"title/controls/Frame.h", "VMovieControl", true},
        DeclarationCase{"tools/demo/AppDemo.cpp", "VWindow", true},
        // A name that a library within reach defines as well: accepted.
        DeclarationCase{"engine/graphics/PixelMap.h", "Entry", true},
        // Names no library of the tree defines: nested classes, classes
        // outside the tree, the standard library's.
        DeclarationCase{"engine/core/VFile.h", "Nested", true},
        DeclarationCase{"engine/core/VFile.h", "InComment", true},
        DeclarationCase{"engine/core/VFile.h", "FakeWindow", true},
        DeclarationCase{"engine/core/VFile.h", "tm", true}));

// Runs a whole header text through the same owners, for engine/graphics/PixelMap.h.
TEST(LayeringSourceTest, ReportsTheLineOfEachForwardDeclarationOfAClassOutOfReach) {
  const std::string text =
      "#pragma once\n"
      "class VWindow;\n"
      "struct VWindow;  // the same, as a struct\n"
      "class VPicture;\n"
      "template <typename T> class VMovieControl;\n"
      "class VImageReader final {\n"  // a definition, not a declaration
      "  class VWindow;\n"             // nested: a class of its own
      "  friend class VWindow;\n"
      "};\n"
      "enum class VWindow;\n"
      "// class VWindow;\n"
      "/* class VWindow;\n"
      "   class VWindow; */\n";
  // The four-argument form also checks forward declarations; the include rules still apply, but
  // this text has no include.
  const auto violations = CheckSource(Graph(), "engine/graphics/PixelMap.h", text, SampleOwners());
  std::vector<int> lines;
  for (const auto& v : violations) lines.push_back(v.line);
  // Violations are expected in source order, one per refused line.
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 5}));
  // Stops the test here when there are none, so violations[0] below is never read out of range.
  ASSERT_FALSE(violations.empty());
  // The declaration flag tells a forward-declaration violation apart from an include violation,
  // and Describe words the two kinds differently.
  EXPECT_TRUE(violations[0].declaration);
  // The message names the file and line, the declaration, the defining folder, the folder rule,
  // and the CMake targets and file that make the rule.
  EXPECT_EQ(Describe(violations[0]),
            "engine/graphics/PixelMap.h:2: class VWindow;: VWindow is defined in engine/windows: engine/graphics may "
            "not use engine/windows (engine_graphics does not link engine_windows: see "
            "engine/graphics/CMakeLists.txt)");
  // Without the classes of the tree only includes are checked.
  EXPECT_TRUE(CheckSource(Graph(), "engine/graphics/PixelMap.h", text).empty());
}

TEST(LayeringSourceTest, ReportsTheLineOfEachRefusedDirective) {
  const std::string text =
      "// A header.\n"
      "#include \"engine/core/VFile.h\"\n"
      "#  include \"engine/windows/VWindow.h\"  // the device half\n"
      "/* #include \"engine/windows/VWindow.h\" in a comment\n"
      "   #include <SDL.h> still in the comment */\n"
      "#include <vector>\n"
      "#include <SDL.h>\n"
      "// #include <cpuid.h>\n";
  // Three arguments: only include directives are checked.
  const auto violations = CheckSource(Graph(), "engine/graphics/VPicture.cpp", text);
  ASSERT_EQ(violations.size(), 2u);
  EXPECT_EQ(violations[0].line, 3);
  // The directive is kept as written, with its quotes, and not as a resolved path.
  EXPECT_EQ(violations[0].directive, "\"engine/windows/VWindow.h\"");
  EXPECT_EQ(violations[1].line, 7);
  EXPECT_EQ(violations[1].directive, "<SDL.h>");
  // rfind with a start of 0 only matches at position 0, so this checks that the message begins
  // with the file, line and directive; the reason's wording after them is free.
  EXPECT_EQ(Describe(violations[0]).rfind("engine/graphics/VPicture.cpp:3: #include \"engine/windows/VWindow.h\": ", 0),
            0u)
      << Describe(violations[0]);
}

// What the compiler reads as an include, the check reads too: a directive
// whose file name is on a continued line, one that names a macro, or one
// spelt as #include_next or with the digraph %:. FreeType's include macros
// are FreeType's to define.
struct SourceCase {
  // name also becomes the test's name through the generator at the end of the suite, so it must be
  // a unique identifier.
  const char* name;
  const char* file;
  const char* text;
  // Physical line numbers of the refused lines, in order; empty means the text must pass.
  std::vector<int> refusedLines;
};

// Prints just the name, since the source text is unreadable with its escapes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class LayeringSourceTextTest : public ::testing::TestWithParam<SourceCase> {};

// Collects all lines and messages before comparing, so one failure shows every message at once.
TEST_P(LayeringSourceTextTest, RefusesWhatTheCompilerWouldInclude) {
  const SourceCase& c = GetParam();
  std::vector<int> lines;
  std::vector<std::string> messages;
  for (const auto& v : CheckSource(Graph(), c.file, c.text)) {
    lines.push_back(v.line);
    messages.push_back(Describe(v));
  }
  EXPECT_EQ(lines, c.refusedLines) << ::testing::PrintToString(messages);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LayeringSourceTextTest,
    ::testing::Values(
        SourceCase{"MacroNamingAHigherHeader", "engine/core/VFile.cpp",
                   "#define H \"title/shell/HistoryLog.h\"\n#include H\n", {2}},
        SourceCase{"MacroNamingASystemHeader", "engine/core/VFile.cpp", "#define H <unistd.h>\n#include H\n", {2}},
        SourceCase{"NameOnAContinuedLine", "engine/core/VFile.cpp",
                   "#include <vector>\n#include \\\n\"title/shell/HistoryLog.h\"\n#include <unistd.h>\n", {2, 4}},
        SourceCase{"DirectiveSplitInTheMiddle", "engine/core/VFile.cpp", "#  inc\\\nlude <uni\\\nstd.h>\n", {1}},
        SourceCase{"ContinuedLineComment", "engine/core/VFile.cpp",
                   "// a comment \\\n#include \"title/shell/HistoryLog.h\"\n#include \"engine/core/VFile.h\"\n", {}},
        SourceCase{"IncludeNextAndDigraph", "engine/core/VFile.cpp",
                   "#include_next <unistd.h>\n%:include \"title/shell/HistoryLog.h\"\n", {1, 2}},
        SourceCase{"FreeTypeMacroDefinedByUs", "platform/FontRasterizer.cpp",
                   "#define FT_FREETYPE_H \"title/shell/HistoryLog.h\"\n#include FT_FREETYPE_H\n#undef FT_FREETYPE_H\n",
                   {1, 3}},
        SourceCase{"FreeTypeAsFreeTypeIncludesIt", "platform/FontRasterizer.cpp",
                   "#include <ft2build.h>\n#include FT_FREETYPE_H\n#define FT_OWN 1\n", {}},
        // A comment opener in a literal opens no comment; a directive in a
        // raw string spanning lines is text.
        SourceCase{"CommentOpenerInAString", "engine/core/VFile.cpp",
                   "char q = '\"'; const char* s = \"/*\";\n#include <unistd.h>\nconst char* t = \"*/\";\n", {2}},
        SourceCase{"CommentOpenerInARawString", "engine/core/VFile.cpp",
                   "auto s = u8R\"x(/*)x\";\n#include <unistd.h>\n// */\n", {2}},
        SourceCase{"DirectiveInARawString", "engine/core/VFile.cpp",
                   "const char* s = R\"(\n#include <unistd.h>\n)\";\n#include <unistd.h>\n", {4}},
        SourceCase{"DigitSeparatorIsNoQuote", "engine/core/VFile.cpp",
                   "int n = 1'000; /* a comment's\n#include <unistd.h>\n*/\n", {}}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// Each test gets a fresh temporary folder, dir_, named with this prefix, in which it builds a
// small tree for CheckTree and UncheckedSourceFolders.
class LayeringTreeTest : public testsupport::TempDirTest {
 protected:
  LayeringTreeTest() : TempDirTest("layering-") {}
  // relative is a tree path such as engine/core/VFile.cpp; missing folders on the way are created
  // first.
  void Write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(dir_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any check reads it. Binary mode keeps each \n as written, so line numbers
    // match the texts.
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(LayeringTreeTest, FindsEveryViolationInAMadeUpTreeAndNothingElse) {
  Write("platform/Clock.cpp", "#include \"platform/Clock.h\"\n#include <x86intrin.h>\n");
  Write("platform/Clock.h", "#pragma once\n#include <cstdint>\n");
  Write("engine/core/Clock.cpp", "#include \"engine/core/Clock.h\"\n\n#include <cpuid.h>\n");
  Write("engine/core/Clock.h", "#pragma once\n#include \"platform/Clock.h\"\n");
  Write("engine/graphics/kernels/Blend.cpp", "#include \"../../image/Codecs.h\"\n");
  Write("engine/image/Codecs.cpp", "#include <jpeglib.h>\n#include \"engine/graphics/PixelMap.h\"\n");
  Write("engine/image/Codecs.h", "#pragma once\n");
  // Only C and C++ sources are read, so a directive in a Markdown file is not counted.
  Write("engine/image/README.md", "#include \"engine/windows/VWindow.h\"\n");  // not a source
  Write("tests/engine/core/ClockTest.cpp", "#include \"engine/windows/VWindow.h\"\n");  // not scanned

  // The two-argument form checks the folder against the given graph and not against the real tree.
  const auto violations = CheckTree(dir_, Graph());
  std::vector<std::string> where;
  for (const auto& v : violations) where.push_back(v.file + ":" + std::to_string(v.line));
  // Violations are expected sorted by file path, then line.
  EXPECT_EQ(where, (std::vector<std::string>{"engine/core/Clock.cpp:3", "engine/graphics/kernels/Blend.cpp:1"}));
}

// Class definitions are gathered from the tree's headers and then checked against each forward
// declaration.
TEST_F(LayeringTreeTest, FindsForwardDeclarationsOfClassesDefinedInHigherHeaders) {
  Write("engine/app/VWindow.h", "#pragma once\nclass VWindow {\n};\n");
  Write("engine/app/VWindow.cpp", "#include \"engine/app/VWindow.h\"\nclass Helper {\n};\n");
  // engine/app declaring its own VWindow and graphics' VPicture is within reach, so Frame.h
  // passes.
  Write("engine/app/Frame.h", "#pragma once\nclass VWindow;\nclass VPicture;\n");  // beside and below
  Write("engine/graphics/VPicture.h", "#pragma once\nclass VPicture {\n};\n");
  Write("engine/graphics/Port.h", "#pragma once\nclass VPicture;\n\nclass VWindow;\n");
  // Helper is defined only in a .cpp, and the expected result shows that a definition in a source
  // file gives the name no owner, so its declaration passes.
  Write("engine/core/Task.h", "#pragma once\nclass Helper;\n");  // defined in a source file only

  const auto violations = CheckTree(dir_, Graph());
  std::vector<std::string> where;
  for (const auto& v : violations) where.push_back(v.file + ":" + std::to_string(v.line));
  // Exactly one violation is expected from the whole tree: neither include directive here is
  // refused.
  EXPECT_EQ(where, (std::vector<std::string>{"engine/graphics/Port.h:4"}));
}

// The platform's device half is the folder platform/devices: SDL, Xlib and
// cairo only in its sources, its headers in none of the base's files, and
// FreeType and fontconfig in the base's sources.
TEST_F(LayeringTreeTest, DevicesStayInThePlatformsDeviceFolder) {
  // A device header including the base is allowed, and its class Window becomes known as a class
  // of platform/devices.
  Write("platform/devices/Window.h", "#pragma once\n#include \"platform/File.h\"\nclass Window {\n};\n");
  Write("platform/devices/Window.cpp",
        "#include \"platform/devices/Window.h\"\n#include <SDL.h>\n#include <X11/Xlib.h>\n");
  // "../Fonts.h" resolves to platform/Fonts.h: the device half may use the base.
  Write("platform/devices/Print.cpp", "#include <cairo-pdf.h>\n#include \"../Fonts.h\"\n");
  // The base forward-declaring the device half's Window is refused just as including its header
  // would be; this is the Fonts.h:2 violation.
  Write("platform/Fonts.h", "#pragma once\nclass Window;\n");
  Write("platform/Fonts.cpp", "#include <ft2build.h>\n#include <fontconfig/fontconfig.h>\n");
  Write("platform/File.h", "#pragma once\n#include <cstdio>\n");
  Write("platform/File.cpp",
        "#include \"platform/File.h\"\n#include <SDL.h>\n#include \"platform/devices/Window.h\"\n");
  // All three lines are refused: Xlib and cairo outside platform/devices, and "devices/Window.h"
  // resolving to platform/devices/Window.h from the base.
  Write("platform/Clip.cpp", "#include <X11/Xlib.h>\n#include <cairo.h>\n#include \"devices/Window.h\"\n");

  const auto violations = CheckTree(dir_, Graph());
  std::vector<std::string> where;
  for (const auto& v : violations) where.push_back(v.file + ":" + std::to_string(v.line));
  // Sorted by path: Clip, then File, then Fonts. The device sources' SDL, Xlib and cairo, and
  // Fonts.cpp's FreeType and fontconfig, raise nothing.
  EXPECT_EQ(where, (std::vector<std::string>{"platform/Clip.cpp:1", "platform/Clip.cpp:2", "platform/Clip.cpp:3",
                                             "platform/File.cpp:2", "platform/File.cpp:3", "platform/Fonts.h:2"}));
}

// Nothing to read yields no violation. A single file whose quoted header was never written still
// passes, because a path inside a checked folder is the tree's whether or not the file exists.
TEST_F(LayeringTreeTest, AnEmptyOrPartialTreeIsClean) {
  EXPECT_TRUE(CheckTree(dir_, Graph()).empty());
  Write("platform/File.cpp", "#include \"platform/File.h\"\n");
  EXPECT_TRUE(CheckTree(dir_, Graph()).empty());
}

// A folder of sources the check does not read would let its files include
// anything: every folder at the top of the tree is a checked one, a folder
// of test code, or holds no source.
TEST_F(LayeringTreeTest, ReportsSourcesInFoldersItDoesNotRead) {
  // The first set of files must all be accepted: checked folders, test folders (tests, fuzz,
  // bench), folders with no C or C++ source (content, cmake), top-level non-sources, a hidden
  // folder and a build folder.
  Write("engine/core/VFile.cpp", "#include \"engine/core/VFile.h\"\n");
  Write("tests/engine/core/VFileTest.cpp", "#include <unistd.h>\n");
  Write("fuzz/ArchiveFuzz.cpp", "#include <unistd.h>\n");
  Write("bench/MixBench.cpp", "#include <unistd.h>\n");
  Write("content/make-disc.sh", "#!/bin/sh\n");
  Write("cmake/Ostrevan.cmake", "# rules\n");
  Write("README.md", "# Read me\n");
  Write(".cache/clangd/index.h", "\n");                  // hidden: not the tree's
  Write("build/test/CMakeCache.txt", "\n");              // a build folder: not the tree's
  Write("build/test/Unity/unity_0_cxx.cxx", "\n");
  // An empty list means every source sits in a folder the check reads or a folder it may ignore.
  EXPECT_EQ(structure::UncheckedSourceFolders(dir_), std::vector<std::string>{});

  // A source two levels down in an unknown top folder is found too.
  Write("extras/deep/Helper.h", "#include \"title/shell/HistoryLog.h\"\n");
  Write("Loose.cpp", "#include <unistd.h>\n");
  // content held only a shell script before; a .cc file there now makes it a folder of unread
  // sources.
  Write("content/disc/Stage.cc", "\n");
  std::vector<std::string> where;
  // Each message starts with the offending path followed by ": ", so the text before that
  // separator is the path alone.
  for (const std::string& message : structure::UncheckedSourceFolders(dir_)) {
    where.push_back(message.substr(0, message.find(": ")));
  }
  // One entry per file, sorted, including a source loose at the root.
  EXPECT_EQ(where, (std::vector<std::string>{"Loose.cpp", "content/disc/Stage.cc", "extras/deep/Helper.h"}));
}

// A quoted name that is no file of the tree is found in the system's
// folders: it is held against the outside headers' rules by its name. A
// file of the tree is the tree's, whatever its name.
struct QuotedCase {
  // Same shape as IncludeCase; the directives here are quoted names that may or may not be files
  // of the tree.
  const char* file;
  const char* directive;
  bool allowed;
};

// Printed in the same form as an include case, so failures of both suites read alike.
void PrintTo(const QuotedCase& c, std::ostream* os) {
  *os << c.file << " #include " << c.directive << (c.allowed ? " (allowed)" : " (refused)");
}

class QuotedOutsideHeaderTest : public ::testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedOutsideHeaderTest, IsHeldAgainstTheOutsideHeadersRules) {
  // The files the check treats as existing. A quoted name is first tried against the including
  // file's folder. engine/core/sched.h and title/tour/Xlib.h are here so that names also used by
  // system headers resolve to the tree.
  static const KnownFiles files = {"engine/core/VFile.cpp",          "engine/core/VFile.h",
                                   "engine/core/sched.h",            "title/tour/TourView.cpp",
                                   "title/tour/Xlib.h",              "platform/devices/WindowPixels.cpp",
                                   "engine/image/JpegLibraryLoader.cpp"};
  const QuotedCase& c = GetParam();
  // Passing the known files switches on the existence lookup for quoted names; the Libraries suite
  // calls without it.
  const auto reason = CheckInclude(Graph(), c.file, c.directive, &files);
  EXPECT_EQ(!reason.has_value(), c.allowed) << c.file << " #include " << c.directive << ": "
                                            << reason.value_or("allowed");
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuotedOutsideHeaderTest,
    ::testing::Values(
        QuotedCase{"engine/core/VFile.cpp", "\"unistd.h\"", false},
        QuotedCase{"engine/core/VFile.cpp", "\"sys/stat.h\"", false},
        QuotedCase{"engine/core/VFile.cpp", "\"jpeglib.h\"", false},
        QuotedCase{"engine/core/VFile.cpp", "\"SDL.h\"", false},
        QuotedCase{"title/tour/TourView.cpp", "\"X11/Xlib.h\"", false},
        QuotedCase{"title/tour/TourView.cpp", "\"cairo.h\"", false},
        // In their places they pass as they do in angle brackets.
        QuotedCase{"platform/devices/WindowPixels.cpp", "\"X11/Xlib.h\"", true},
        QuotedCase{"engine/image/JpegLibraryLoader.cpp", "\"jpeglib.h\"", true},
        QuotedCase{"platform/File.cpp", "\"sys/stat.h\"", true},
        // Files of the tree, by the files that exist rather than by their spelling.
        QuotedCase{"engine/core/VFile.cpp", "\"VFile.h\"", true},
        QuotedCase{"engine/core/VFile.cpp", "\"sched.h\"", true},
        QuotedCase{"title/tour/TourView.cpp", "\"Xlib.h\"", true},
        // A name from a checked folder is the tree's even where no file has it.
        QuotedCase{"engine/core/VFile.cpp", "\"engine/core/Missing.h\"", true},
        QuotedCase{"engine/core/VFile.cpp", "\"engine/network/Socket.h\"", false},
        QuotedCase{"engine/core/VFile.cpp", "\"engine/windows/VWindow.h\"", false},
        // A free header quoted is free.
        QuotedCase{"engine/core/VFile.cpp", "\"immintrin.h\"", true}));

// The same resolution across a written tree. "VFile.h" finds engine/core/VFile.h; the other quoted
// names match no file and are held against the outside-header rules by name.
TEST_F(LayeringTreeTest, QuotesDoNotHideAnOutsideHeader) {
  Write("engine/core/VFile.h", "#pragma once\n");
  Write("engine/core/VFile.cpp", "#include \"VFile.h\"\n#include \"unistd.h\"\n#include \"sys/stat.h\"\n");
  Write("title/tour/TourView.cpp", "#include \"X11/Xlib.h\"\n#include \"jpeglib.h\"\n");
  Write("platform/devices/WindowPixels.cpp", "#include \"X11/Xlib.h\"\n");

  std::vector<std::string> messages;
  for (const auto& v : CheckTree(dir_, Graph())) messages.push_back(Describe(v));
  // Four refusals are expected: unistd.h and sys/stat.h in engine/core, and Xlib and jpeglib in
  // title/tour. WindowPixels.cpp's Xlib is in its place.
  ASSERT_EQ(messages.size(), 4u) << ::testing::PrintToString(messages);
  // The message for an outside header names its kind, the header, and where it belongs.
  EXPECT_EQ(messages[0].rfind("engine/core/VFile.cpp:2: #include \"unistd.h\": an operating-system interface header "
                              "unistd.h belongs in platform/",
                              0),
            0u)
      << messages[0];
  // Only the position is pinned for the other messages; their wording is left to the rules.
  EXPECT_EQ(messages[1].rfind("engine/core/VFile.cpp:3: ", 0), 0u) << messages[1];
  EXPECT_EQ(messages[2].rfind("title/tour/TourView.cpp:1: #include \"X11/Xlib.h\": Xlib header X11/Xlib.h belongs "
                              "only in the .cpp files of a library that links Xlib itself (platform/devices/*.cpp)",
                              0),
            0u)
      << messages[2];
  EXPECT_EQ(messages[3].rfind("title/tour/TourView.cpp:2: ", 0), 0u) << messages[3];
}

// What the folders' CMakeLists.txt say, read from made-up texts.
TEST(BuildGraphTest, ReadsLibrariesProgramsAndTheirReachFromCMakeText) {
  // The input maps a folder to its CMakeLists.txt text. The result must cover ostrevan_library,
  // ostrevan_program, a pkg_check_modules line, comments, calls spread over lines, and plain
  // add_library, add_executable and target_link_libraries.
  const BuildGraph graph = BuildGraph::Parse({
      {"base", "# the base\npkg_check_modules(FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig>=2.13)\n"
               "ostrevan_library(base SYSTEM_LIBS Threads::Threads PkgConfig::FONTS)\n"},
      {"lib/low", "ostrevan_library(lib_low DEPS base)  # (a comment)\n"},
      {"lib/side", "ostrevan_library(lib_side\n  DEPS base\n  SYSTEM_LIBS JPEG::JPEG)\n"},
      {"lib/high", "ostrevan_library(lib_high DEPS lib_low)\n"
                   "ostrevan_program(high-tool SOURCES main/Main.cpp DEPS lib_high)\n"},
      {"tool", "add_library(tool_lib STATIC ${sources})\ntarget_link_libraries(tool_lib PUBLIC lib_side)\n"
               "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE tool_lib lib_high)\n"},
      {"programs", "add_executable(one One.cpp)\ntarget_link_libraries(one PRIVATE lib_low)\n"
                   "add_executable(two ${CMAKE_CURRENT_SOURCE_DIR}/Two.cpp)\n"},
  });
  // Guards the dereference on the next line; the later Find calls assume their targets exist.
  ASSERT_NE(graph.Find("lib_high"), nullptr);
  // reach is the transitive closure of DEPS: lib_high links lib_low, which links base.
  EXPECT_EQ(graph.Find("lib_high")->reach, (std::set<std::string>{"lib_low", "base"}));
  EXPECT_EQ(graph.Find("lib_side")->outside, (std::set<std::string>{"JPEG::JPEG"}));
  // The pkg-config package names are kept without their version test (fontconfig>=2.13 gives
  // fontconfig), alongside the imported targets.
  EXPECT_EQ(graph.Find("base")->outside,
            (std::set<std::string>{"Threads::Threads", "PkgConfig::FONTS", "freetype2", "fontconfig"}));
  // tool links tool_lib and lib_high directly. tool_lib's PUBLIC lib_side and lib_side's base come
  // in transitively, as do lib_high's lib_low and base.
  EXPECT_EQ(graph.Find("tool")->reach, (std::set<std::string>{"tool_lib", "lib_side", "lib_high", "lib_low", "base"}));
  // Only targets made by an executable or program call count as programs.
  EXPECT_TRUE(graph.Find("tool")->program);
  EXPECT_FALSE(graph.Find("tool_lib")->program);

  // Expected owning target for a file path; an empty target means no target owns the file.
  struct Owner {
    const char* file;
    const char* target;
  };
  // A program's listed source belongs to the program. Other files under lib/high, however deep,
  // belong to the folder's library. tool/main.cpp goes to tool and the rest to tool_lib. Two.cpp's
  // ${CMAKE_CURRENT_SOURCE_DIR} prefix is resolved, and programs/Shared.h goes to one. lib/ alone
  // and elsewhere/ have no CMake text, so nothing owns their files.
  for (const Owner& o : {Owner{"lib/high/main/Main.cpp", "high-tool"}, Owner{"lib/high/main/Main.h", "lib_high"},
                         Owner{"lib/high/Deep/Er/X.h", "lib_high"}, Owner{"tool/main.cpp", "tool"},
                         Owner{"tool/Commands.cpp", "tool_lib"}, Owner{"programs/Two.cpp", "two"},
                         Owner{"programs/Shared.h", "one"}, Owner{"lib/Loose.h", ""}, Owner{"elsewhere/X.h", ""}}) {
    // TargetOf returns null for a file no target owns, mapped here to the empty name.
    const structure::BuildTarget* target = graph.TargetOf(o.file);
    EXPECT_EQ(target != nullptr ? target->name : std::string(), o.target) << o.file;
  }
}

// The table "What each may use" against a made-up graph: every row's reach
// is CMake's, every library has a row.
TEST(UseTableTest, ReportsEachRowThatDiffersFromCMakesLinks) {
  // base, low, side, high and top with their links; app is a program of top's folder.
  const BuildGraph graph = BuildGraph::Parse({
      {"base", "ostrevan_library(base SYSTEM_LIBS Threads::Threads)\n"},
      {"low", "ostrevan_library(low DEPS base)\n"},
      {"side", "ostrevan_library(side DEPS base SYSTEM_LIBS X11::X11 SDL2::SDL2)\n"},
      {"high", "ostrevan_library(high DEPS low base)\n"},
      {"top", "ostrevan_library(top DEPS high side)\nostrevan_program(app SOURCES App.cpp DEPS top)\n"},
  });
  // The table is found by its heading. Library names are in backticks, and an optional
  // parenthesised note follows a name. Outside libraries are written by short names: threads for
  // Threads::Threads, SDL2 and Xlib for SDL2::SDL2 and X11::X11.
  const std::string head =
      "Text.\n\nWhat each may use:\n\n| library | may use | outside libraries |\n|---|---|---|\n"
      "| `base` | | threads |\n| `low` (low) | `base` | |\n| `side` | `base` | SDL2, Xlib |\n";
  // A row need not list every link, only enough that its closure equals CMake's: `low` alone gives
  // high low and base. A blank line ends the table, so the `x` row after Rules is not read.
  EXPECT_EQ(CheckUseTable(head + "| `high` | `low` | |\n| `top` | `high`, `side` | |\n\nRules.\n| `x` | |\n", graph),
            std::vector<std::string>{});
  // A program may have a row too.
  EXPECT_EQ(CheckUseTable(head + "| `high` | `low` | |\n| `top` | `high`, `side` | |\n| `app` | `top` | |\n", graph),
            std::vector<std::string>{});

  // high's row adds side and Xlib, which high does not link. app's row reaches high, low and base
  // but not side and top. nothing is no target, and top has no row at all.
  const auto problems = CheckUseTable(
      head + "| `high` | `low`, `side` | Xlib |\n| `app` | `high` | |\n| `nothing` | `low` | |\n", graph);
  // Problems come in row order, then missing rows. Each names the folder whose CMakeLists.txt
  // makes the target and suggests the smallest fix, such as `top` for app.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "row of `high` differs from what high/CMakeLists.txt links; it lets it use side, which it "
                          "does not link: write `low` in its second column",
                          "row of `high` names the outside libraries \"Xlib\"; high/CMakeLists.txt links \"\": write "
                          "those in its third column",
                          "row of `app` differs from what top/CMakeLists.txt links; it leaves out side, top, which it "
                          "links: write `top` in its second column",
                          "row of `nothing`: no CMakeLists.txt makes nothing",
                          "library `top` (top) has no row in the table \"What each may use:\" of ARCHITECTURE.md: "
                          "add one"}));
  // Text with no table at all yields exactly one problem.
  EXPECT_EQ(CheckUseTable("no table", graph).size(), 1u);
}

// The real ARCHITECTURE.md against the real graph; each problem is its own failure, so all are
// listed in one run.
TEST(LayeringTest, TheUseTableOfArchitectureMdIsCMakes) {
  std::ifstream in(std::filesystem::path(OSTREVAN_SOURCE_DIR) / "ARCHITECTURE.md", std::ios::binary);
  // Reads the whole file at once through stream iterators.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& problem : CheckUseTable(text, Graph())) ADD_FAILURE() << "ARCHITECTURE.md: " << problem;
}

TEST(LayeringTest, EverySourceOfTheTreeIsInAFolderItReads) {
  // Every message from the real tree becomes a separate failure naming the file.
  for (const std::string& problem : structure::UncheckedSourceFolders(OSTREVAN_SOURCE_DIR)) ADD_FAILURE() << problem;
}

TEST(LayeringTest, TheSourceTreeKeepsItsLayers) {
  // Checks the real tree without a graph argument.
  const auto violations = CheckTree(OSTREVAN_SOURCE_DIR);
  // Each violation is reported on its own with its file, line and reason, and the expectation
  // after the loop also fails the test as a whole.
  for (const auto& v : violations) ADD_FAILURE() << Describe(v);
  EXPECT_TRUE(violations.empty());
}

}  // namespace
