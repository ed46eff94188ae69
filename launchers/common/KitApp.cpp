#include "launchers/common/KitApp.h"

#include "engine/image/ImageRegistry.h"
#include "platform/StopWait.h"
#include "platform/devices/SdlMessageBox.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"

namespace kit {

namespace {

bool gTerminated = false;

// SIGTERM or SIGINT: the dialogs ignore WM_CLOSE, so the request ends every
// modal loop through the quit message instead, as an ended session would.
void EndOnTermination() {
  gTerminated = true;
  platform::PostQuitMessage(0);
}

}  // namespace

// The signal itself is the request, before the loop has seen its quit
// event: a wait the run's stop test ended is taken as the end it was.
bool TerminationRequested() { return gTerminated || platform::TerminationAsked(); }

int TerminationSignal() {
  if (!TerminationRequested()) return 0;
  const int signal = platform::TerminationSignal();
  return signal != 0 ? signal : 15;  // a quit event of unknown origin is taken as SIGTERM
}

bool InitializeKit() {
  platform::InstallSdlMessageBoxes();
  platform::SetTerminationHandler(EndOnTermination);
  // Every wait of the launchers (a lock, a pipe, a pause) ends on the
  // signals the window layer notes.
  platform::SetRunStopTest(platform::TerminationAsked);
  InstallImageReaders();
  const bool video = platform::InitializeWindowSystem();
  platform::InstanceDirectory::Open();
  return video;
}

void ShutdownKit() {
  platform::InstanceDirectory::Close();
  platform::ShutdownWindowSystem();
}

std::optional<platform::RemoteWindow> FindWindow(const std::string& title) {
  if (title.empty()) return std::nullopt;
  return platform::InstanceDirectory::FindWindow(std::string(), title);
}

bool PostRemoteMessage(const platform::RemoteWindow& window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::InstanceDirectory::PostMessage(window, message, wParam, lParam);
}

}  // namespace kit
