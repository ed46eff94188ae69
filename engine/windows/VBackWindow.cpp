/*
 * Builds a full-screen window that only takes messages. When asked, it first runs a 600 ms fade
 * toward black, then creates the window over the screen and disables it. It registers itself as
 * the application's back window and clears that registration on destruction.
 */
#include "engine/windows/VBackWindow.h"

#include "engine/windows/VApplication.h"
#include "engine/windows/VDisplay.h"
#include "engine/core/VFader.h"

VBackWindow::VBackWindow(int32_t id, uint16_t windowId, bool fade, bool topmost, bool followsMinimise)
    : VWindow(id, windowId, VRect(), false, 0, topmost, followsMinimise) {
  SetKindCode(kKindCode);
  if (VApplication* app = GetApplication()) app->SetBackWindow(this);
  VFader* fader = nullptr;
  if (fade) {
    fader = new VFader(nullptr);
    const VRGBColor black(0, 0, 0);
    fader->RunFade(100, 0, 600, &black, nullptr, 0);
  }
  VRect screen;
  VDisplay::Get().Init();
  VDisplay::Get().GetScreenRect(screen);
  // Behind the shown window: it only takes messages.
  Create(windowId, screen, false, 0, nullptr, false);
  if (fader != nullptr) {
    fader->ApplyFadeStep(100, 100, nullptr);
    delete fader;
  }
  SetEnabled(false);
}

VBackWindow::~VBackWindow() {
  VApplication* app = GetApplication();
  // Cleared only if it is still the registered back window, so a window that was already replaced
  // does not empty its successor's slot.
  if (app != nullptr && app->GetBackWindow() == this) app->SetBackWindow(nullptr);
}

bool VBackWindow::BringToFront(bool /*onlyIfNeeded*/) { return false; }
