#include "title/controls/TitleServices.h"

#include <utility>

#include "engine/windows/VWindow.h"
#include "engine/sound_output/SDLAudioDevices.h"
#include "platform/devices/SdlMessageBox.h"
#include "title/controls/MainScreenServices.h"

void InstallTitleServices(TitleServicesOptions options) {
  // The title shows windows, plays sound and shows its message boxes on the
  // screen, from its first box on.
  platform::InstallSdlMessageBoxes();
  if (!options.engine.audioDevices) options.engine.audioDevices = &CreateSdlAudioDevice;
  if (!options.engine.windowPixelMaps) options.engine.windowPixelMaps = &VWindow::VisitOffscreenMaps;
  InstallEngineServices(std::move(options.engine));
  if (options.mainScreen != nullptr) InstallMainScreenServices(options.mainScreen);
}
