// Shared by the benchmark programs that open windows: the engine's services
// as such a program installs them, with the windows' off-screen maps to visit
// when a colour table is applied, and no sound output (nothing plays).
#pragma once

#include <utility>

#include "engine/windows/VWindow.h"
#include "engine/services/EngineServices.h"

namespace benchsupport {

inline void InstallServicesWithWindows() {
  EngineServicesOptions services;
  services.windowPixelMaps = &VWindow::VisitOffscreenMaps;
  InstallEngineServices(std::move(services));
}

}  // namespace benchsupport
