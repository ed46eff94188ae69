// One start-up step that installs every service the engine offers, in each
// layer's record: the script services (engine/script/ScriptServices.h), the
// graphics services (engine/graphics/GraphicsServices.h), the application
// services (engine/app/AppServices.h) and the sound codecs with the MPEG
// audio decoder. Every program calls it once at
// start, before it makes an application or reads a picture: ostrevan-tool
// directly, a program with windows through InstallWindowedProgramServices
// (engine/windowed/WindowedProgram.h: the demos, the test programs, the
// benchmarks with windows, and the title through InstallTitleServices in
// title/controls/TitleServices.h, which adds the title's own pieces).
//
// The services with a sound built-in default need nothing: the clock (the
// monotonic clock), the JPEG reader (the engine's decoder), the pixel-map
// display (a memory stand-in until the display exists), the class factory
// (made on first use) and the movie-library binding (none on this platform).
// Windows and sound output are not in the libraries this one stands on
// (engine/app's window part and engine/sound's output devices are linked
// only by the programs that show windows or play sound): such a program
// passes them in the options below, as InstallWindowedProgramServices does.
#pragma once

#include "engine/graphics/GraphicsServices.h"
#include "engine/script/ScriptServices.h"
#include "engine/sound/AudioDevice.h"

struct EngineServicesOptions {
  // Media services with the movie library's start and stop
  // (MovieMediaServices) instead of sound alone (SoundMediaServices).
  bool movieLibrary = false;
  // The program's own script services. An empty visit history or category
  // tables field gets the engine's in-memory one; the event records have no
  // engine default (the content modules make them) and stay absent when
  // not given.
  ScriptServices script;
  // The output device audio set-up makes: CreateSdlAudioDevice
  // (engine/sound_output/SDLAudioDevices.h) in a program that plays sound; empty:
  // none, audio set-up fails and the program stays silent.
  AudioDeviceFactory audioDevices;
  // The windows' off-screen maps, for applying a colour table:
  // VWindow::VisitOffscreenMaps (engine/windows/VWindow.h) in a program that
  // shows windows; empty: the program has no windows and nothing to visit.
  WindowPixelMapEnumerator windowPixelMaps;
  // Stop the program on a service used before it was installed
  // (engine/core/ServiceCheck.h). Strict mode is also on in builds without
  // NDEBUG and with OSTREVAN_STRICT_SERVICES=1; false here leaves it as it is.
  bool strict = false;
};

void InstallEngineServices(EngineServicesOptions options = {});
