#include "title/controls/TitleServices.h"

#include <utility>

#include "engine/windowed/WindowedProgram.h"
#include "title/controls/MainScreenServices.h"

void InstallTitleServices(TitleServicesOptions options) {
  // The title shows windows, plays sound and shows its message boxes on the
  // screen, from its first box on.
  WindowedProgramOptions windowed;
  windowed.engine = std::move(options.engine);
  InstallWindowedProgramServices(std::move(windowed));
  if (options.mainScreen != nullptr) InstallMainScreenServices(options.mainScreen);
}
