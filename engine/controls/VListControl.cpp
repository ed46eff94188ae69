/*
 * Draws the visible run of items from the top item, hit-tests by item size, and selects by mouse
 * and keys. It also runs a task step that drag-selects and auto-scrolls. A press records the
 * pointer and modifiers, sets the selection and marks the button held, which through
 * UpdateStepTiming makes the task step on every pass. Step then reads the stored pointer, scrolls
 * and moves the selection, and the release clears the hold and stops the steps. Each call out to
 * SelectionChanged is guarded by a life watch, as a subclass may destroy the control there.
 */
#include "engine/controls/VListControl.h"

#include <algorithm>

#include "engine/controls/VScrollBar.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/DrawPort.h"

namespace {
// Cap on items scrolled per step while the held pointer is past the item area.
constexpr int32_t kMaxAutoScroll = 5;
}  // namespace

VListControl2_0_11::VListControl2_0_11(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width,
                                       int32_t height, bool vertical, int32_t itemSize, int32_t leftMargin,
                                       int32_t topMargin, int32_t rightMargin, int32_t bottomMargin,
                                       VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent),
      VTask(0, true, false, false, GetTaskManager()),
      vertical_(vertical),
      itemSize_(itemSize),
      leftMargin_(leftMargin),
      topMargin_(topMargin),
      rightMargin_(rightMargin),
      bottomMargin_(bottomMargin) {
  SetNoStepWanted();  // until the button is held over it
}

VListControl2_0_11::~VListControl2_0_11() = default;

int32_t VListControl2_0_11::GetItemSize(int32_t) { return itemSize_; }

int32_t VListControl2_0_11::GetVisibleCount() {
  const int32_t size = GetItemSize(0);
  // Counts whole items in the control's height by the size of item 0, even where a subclass varies
  // sizes: height 100 with size 30 gives 3.
  return size > 0 ? GetHeight() / size : 0;
}

VRect VListControl2_0_11::GetItemArea() const {
  VRect area;
  GetGlobalBounds(area);
  area.left += leftMargin_;
  area.top += topMargin_;
  area.right -= rightMargin_;
  area.bottom -= bottomMargin_;
  return area;
}

void VListControl2_0_11::UpdateStepTiming() {
  // Switches the task between a step on every pass and none; called each time buttonHeld_ changes.
  if (NeedsStepOnEveryPass()) {
    SetStepOnEveryPass();
  } else {
    SetNoStepWanted();
  }
}

void VListControl2_0_11::RedrawList() {
  // A hidden list is not drawn; a shown one redraws its whole global bounds at once.
  if (!IsShown()) return;
  VRect global;
  GetGlobalBounds(global);
  Draw(nullptr, &global, false, true);
}

// ---------------------------------------------------------------------------
// Scrolling

int32_t VListControl2_0_11::GetMax(int32_t) { return std::max(GetItemCount() - GetVisibleCount(), 0); }
int32_t VListControl2_0_11::GetPosition(int32_t) { return topItem_; }
int32_t VListControl2_0_11::GetPageSize(int32_t) { return GetVisibleCount(); }

void VListControl2_0_11::ScrollBy(int32_t delta, int32_t) {
  // The sum is taken in 64 bits so a large delta cannot overflow before the clamp.
  const int64_t wanted = static_cast<int64_t>(topItem_) + delta;
  // Clamped to 0 through GetMax, the item count less the visible count: 20 items with 8 visible
  // allow tops 0 to 12, and fewer items than fit allow only 0.
  const int32_t top = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, GetMax(0)));
  // An unchanged top means no redraw, so callers that must redraw anyway compare the top
  // themselves, as KeyDown does.
  if (top == topItem_) return;
  SetTopItem(top);
  RedrawList();
}

// ---------------------------------------------------------------------------
// Drawing

void VListControl2_0_11::DrawContent(DrawPort* port, const VRect& rect) {
  if (port == nullptr) return;
  VRect area;
  if (!GetDrawArea(rect, area)) return;
  const bool opaque = !IsTransparent();
  // An opaque list first fills the whole draw area, margins included, with the background.
  if (opaque) port->FillRect(area, &background_, nullptr, 1, 0, 0);
  VRect items;
  if (!GetItemArea().Intersect(area, items)) return;
  VRect previous;
  // Item drawing is clipped to the item area, and the previous clip is restored at the end.
  port->PushDrawRect(items, previous);
  const VRect itemArea = GetItemArea();
  const int32_t count = GetItemCount();
  int32_t start = vertical_ ? itemArea.top : itemArea.left;
  const int32_t end = vertical_ ? itemArea.bottom : itemArea.right;
  // Walks from the top item until the far edge of the item area is passed, so the last item shown
  // may be cut off; rows past the item count still get their background fill but no DrawItem.
  for (int32_t index = topItem_; start < end; ++index) {
    const int32_t size = GetItemSize(index);
    if (size <= 0) break;  // items of no extent: nothing to show
    const VRect itemRect = vertical_ ? VRect(itemArea.left, start, itemArea.right, start + size)
                                     : VRect(start, itemArea.top, start + size, itemArea.bottom);
    // With no selection both ends are -1, so no index counts as selected.
    const bool selected = selectionStart_ <= index && index <= selectionEnd_;
    VRect shown;
    if (opaque && itemRect.Intersect(items, shown)) {
      port->FillRect(shown, selected ? &selectionColor_ : &background_, nullptr, 1, 0, 0);
    }
    if (index < count) DrawItem(port, index, itemRect, selected);
    start += size;
  }
  port->PopDrawRect(previous);
}

// ---------------------------------------------------------------------------
// Mouse and keys

int32_t VListControl2_0_11::ItemAt(int32_t coordinate) {
  const VRect area = GetItemArea();
  int32_t edge = vertical_ ? area.top : area.left;
  const int32_t last = GetItemCount() - 1;
  // Stops one short of the last item, so a coordinate past all earlier items falls to the last
  // one; with no items the result is 0.
  for (int32_t index = topItem_; index < last; ++index) {
    const int32_t size = GetItemSize(index);
    // A size of zero would never advance the edge, so the current item is taken.
    if (size <= 0) return index;
    edge += size;
    if (coordinate < edge) return index;
  }
  return std::max(last, 0);
}

bool VListControl2_0_11::MouseDown(const VMouseEvent& event) {
  // The base handler sees the press first only with shift down, the case in which a draggable list
  // shows the open hand.
  if (event.IsShiftDown() && VGraphicObject::MouseDown(event)) return true;
  const int32_t count = GetItemCount();
  const int32_t size = GetItemSize(0);
  if (count <= 0 || size <= 0) return false;
  pointer_ = event.GetPoint();
  modifiers_ = event.modifiers;
  const VRect area = GetItemArea();
  const int32_t offset = vertical_ ? event.y - area.top : event.x - area.left;
  // Item 0's size is used for every row: size 20, offset 45 and top item 3 give index 5, and a
  // press above the item area gives the top item less one.
  int32_t index = (offset >= 0 ? offset / size : -1) + topItem_;
  const bool shift = event.IsShiftDown();
  bool beyond = false;
  // Outside the items: with no selection nothing happens, without shift the selection is cleared,
  // and with shift the press counts as on the last item.
  if (index >= count || index < 0) {
    if (selectionStart_ < 0) return true;
    if (!shift) {
      selectionStart_ = selectionEnd_ = -1;
      anchor_ = -1;
      beyond = true;
      RedrawList();
    } else {
      index = count - 1;
    }
  }
  TakeMouseCapture();
  const ControlLife::Watch watch = life_.MakeWatch();
  if (beyond) {
    // A press past the last item selects nothing.
    SelectionChanged(selectionStart_, selectionEnd_, modifiers_);
  } else if (selectionStart_ < 0 || !shift) {
    anchor_ = selectionStart_ = selectionEnd_ = index;
    RedrawList();
    SelectionChanged(selectionStart_, selectionEnd_, modifiers_);
  }
  if (watch.Alive()) {
    // The held button starts the steps on every pass for a vertical list.
    buttonHeld_ = true;
    UpdateStepTiming();
  }
  return true;
}

bool VListControl2_0_11::MouseMove(const VMouseEvent& event) {
  if (VGraphicObject::MouseMove(event)) return true;
  // Moves matter only while the button is held; the stored pointer is read by Step.
  if (!buttonHeld_) return false;
  pointer_ = event.GetPoint();
  modifiers_ = event.modifiers;
  return true;
}

bool VListControl2_0_11::MouseUp(const VMouseEvent& event) {
  if (VGraphicObject::MouseUp(event)) return true;
  if (GetItemCount() <= 0) return false;
  const ControlLife::Watch watch = life_.MakeWatch();
  // The final selection is reported again on release, with the modifiers of the last press or
  // move.
  SelectionChanged(selectionStart_, selectionEnd_, modifiers_);
  if (!watch.Alive()) return true;
  buttonHeld_ = false;
  UpdateStepTiming();
  VRect visible;
  GetVisibleGlobalBounds(visible);
  // An item event goes out only for a release over the visible part, with the double-click event
  // on a second click.
  if (visible.ContainsPoint(event.GetPoint())) {
    SendControlEvent(*this, GetClickCount() == 2 ? kEventItemDoubleClicked : kEventItemSelected);
  }
  return true;
}

bool VListControl2_0_11::Step(uint32_t) {
  // Every path returns true, which keeps the task.
  if (!buttonHeld_ || !vertical_) return true;
  const VRect area = GetItemArea();
  // A pointer outside the item columns neither scrolls nor selects.
  if (pointer_.x < area.left || pointer_.x > area.right) return true;
  int32_t speed = 0;
  // Speed grows by one item per 10 pixels past the edge, kept between 1 and kMaxAutoScroll: 25
  // below the bottom gives 2, 3 below gives 1, and 37 above the top gives -3.
  if (pointer_.y < area.top) speed = std::clamp((pointer_.y - area.top) / 10, -kMaxAutoScroll, -1);
  if (pointer_.y >= area.bottom) speed = std::clamp((pointer_.y - area.bottom) / 10, 1, kMaxAutoScroll);
  if (speed != 0) {
    const bool visible = IsVisible();
    // ScrollBy runs with the visible flag stored as false and then restored; the scroll bar is
    // updated here and the list is redrawn below.
    StoreVisibleFlag(false);
    ScrollBy(speed, 0);
    StoreVisibleFlag(visible);
    if (VScrollBar* bar = GetScrollBar(0)) bar->Update();
  }
  const int32_t item = ItemAt(pointer_.y);
  // Without range selection the anchor follows the pointer and one item stays selected; with it
  // the range spans from the anchor set at the press to the item under the pointer.
  if (!rangeSelection_) anchor_ = item;
  const int32_t start = std::min(anchor_, item);
  const int32_t end = std::max(anchor_, item);
  // A scroll alone still redraws, since the rows have moved under the selection.
  if (start != selectionStart_ || end != selectionEnd_ || speed != 0) {
    const bool changed = start != selectionStart_ || end != selectionEnd_;
    selectionStart_ = start;
    selectionEnd_ = end;
    const ControlLife::Watch watch = life_.MakeWatch();
    if (changed) SelectionChanged(start, end, modifiers_);
    if (watch.Alive()) RedrawList();
  }
  return true;
}

bool VListControl2_0_11::KeyDown(const VKeyEvent& event) {
  const int32_t last = GetItemCount() - 1;
  const int32_t page = GetPageSize(0);
  switch (event.virtualKey) {
    case kKeyPageUp: {
      // Moves the selection a page and scrolls a page; from no selection (-1) page up lands on
      // item 0. ScrollBy redraws only if the top moved, so an unmoved top is redrawn here.
      selectionStart_ = std::max(selectionStart_ - page, 0);
      selectionEnd_ = selectionStart_;
      const int32_t top = topItem_;
      ScrollBy(-page, 0);
      if (top == topItem_) RedrawList();
      break;
    }
    case kKeyPageDown: {
      selectionStart_ = std::min(selectionStart_ + page, last);
      selectionEnd_ = selectionStart_;
      const int32_t top = topItem_;
      ScrollBy(page, 0);
      if (top == topItem_) RedrawList();
      break;
    }
    case kKeyUp:
      // From the first item or with no selection there is nothing to move to, and no event is
      // sent.
      if (selectionStart_ <= 0) return true;
      selectionStart_ = selectionEnd_ = selectionStart_ - 1;
      if (selectionStart_ < topItem_) {
        ScrollBy(-1, 0);
      } else {
        RedrawList();
      }
      break;
    case kKeyDown:
      // From no selection (-1) the down key selects item 0.
      if (selectionStart_ >= last) return true;
      selectionStart_ = selectionEnd_ = selectionStart_ + 1;
      // Scrolls one item when the new selection falls just below the visible rows.
      if (selectionStart_ >= topItem_ + GetVisibleCount()) {
        ScrollBy(1, 0);
      } else {
        RedrawList();
      }
      break;
    default:
      return false;
  }
  // Each handled key reports a selection, without a call to SelectionChanged.
  SendControlEvent(*this, kEventItemSelected);
  return true;
}

bool VListControl2_0_11::UpdateCursor(const VMouseEvent& event) {
  // Open hand where shift would drag a draggable list, else a pointing hand.
  SetCursorById(event.IsShiftDown() && IsDraggable() ? cursor_id::kOpenHand : cursor_id::kPointingHand);
  return true;
}
