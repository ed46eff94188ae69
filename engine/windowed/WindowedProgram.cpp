#include "engine/windowed/WindowedProgram.h"

#include <utility>

#include "engine/windows/VWindow.h"
#include "engine/sound_output/SDLAudioDevices.h"
#include "platform/devices/SdlMessageBox.h"

void InstallWindowedProgramServices(WindowedProgramOptions options) {
  // Before anything else, so that a box shown while the services start is on
  // the screen too.
  if (options.screenMessageBoxes) platform::InstallSdlMessageBoxes();
  if (options.sound && !options.engine.audioDevices) options.engine.audioDevices = &CreateSdlAudioDevice;
  if (!options.engine.windowPixelMaps) options.engine.windowPixelMaps = &VWindow::VisitOffscreenMaps;
  InstallEngineServices(std::move(options.engine));
}
