/*
 * Takes the pointer position in an object's window and replays it to that window's root object as
 * a move and a cursor update. This refreshes hover state and the cursor without a real mouse
 * event.
 */
#include "engine/controls/PointerState.h"

#include "engine/app/GraphicServices.h"
#include "engine/app/VGraphicObject.h"
#include "engine/core/Clock.h"
#include "engine/core/VEvent.h"

bool GetPointerInWindow(VGraphicObject& object, VPoint& out) {
  VGraphicWindow* window = object.GetWindow();
  if (window == nullptr) return false;
  GetMousePosition(out, window->GetSystemWindow());
  return true;
}

void RefreshPointerState(VGraphicObject& object) {
  VPoint point;
  if (!GetPointerInWindow(object, point)) return;
  VGraphicObject* root = object.GetWindow()->GetRootObject();
  if (root == nullptr) return;
  // The event carries the last known button state.
  const VMouseEvent event(point, GetLastMouseButtons(), VEvent());
  root->RouteMouseMove(event);
  root->RouteCursorUpdate(event);
}
