/*
 * Helpers the full-screen panels call from Enter and from tick handling; each works on the panel
 * passed in or on the display and application objects, and none keeps state of its own.
 */
#include "title/modules/panels/PanelSteps.h"

#include "engine/windows/VApplication.h"
#include "engine/windows/VDisplay.h"
#include "engine/controls/VPictureControl.h"
#include "engine/core/VGeometry.h"

namespace panels {

VPictureControl* MakeBlackBackground(VGraphicObject* panel) {
  const VRGBColor black(0, 0, 0);
  return new VPictureControl(kBackgroundId, black, 0, 0, 0, kScreenWidth, kScreenHeight, panel);
}

void RedrawAndMarkFrame(VGraphicObject* panel) {
  if (panel != nullptr) panel->Redraw(nullptr, nullptr);
  VDisplay& display = VDisplay::Get();
  if (display.IsFullScreen()) display.MarkFramePending();
}

void QuitApplication() {
  if (VApplication* app = GetApplication()) app->Quit();
}

}  // namespace panels
