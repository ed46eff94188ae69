// The start-up of a program that shows windows: the engine's services
// (InstallEngineServices) with the windows' off-screen maps to visit when a
// colour table is applied, SDL's output devices for its sound and SDL's
// message boxes from its first box on. The title (through
// InstallTitleServices), the demos, the test programs and the benchmarks that
// open windows call it once at start, each with the options it differs in.
// Apart from engine/services, which the command-line tool uses without
// windows, sound output or a screen.
#pragma once

#include "engine/services/EngineServices.h"

struct WindowedProgramOptions {
  // The engine's services. Empty window maps or audio devices get the
  // windows' (VWindow::VisitOffscreenMaps) and, with `sound`, SDL's
  // (CreateSdlAudioDevice).
  EngineServicesOptions engine;
  // Sound through SDL's output devices; false: none unless `engine` names
  // one, and audio set-up fails (a benchmark plays nothing).
  bool sound = true;
  // SDL's message boxes from now on; false leaves the boxes where they go
  // (the tests' capture, or stderr): a test or a benchmark has nobody to
  // click a box away.
  bool screenMessageBoxes = true;
};

void InstallWindowedProgramServices(WindowedProgramOptions options = {});
