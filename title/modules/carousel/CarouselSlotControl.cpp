/*
 * Draws one ring picture through a small cache of resized copies. DrawContent takes the cached
 * copy that matches the shown picture and the control's present size, making one on a miss, or
 * else draws as every picture control does. ReleaseCopies runs when the cache is full and on
 * destruction, and drops every copy together with its source reference.
 */
#include "title/modules/carousel/CarouselSlotControl.h"

#include "engine/core/CursorIds.h"
#include "engine/graphics/VPicture.h"

CarouselSlotControl::CarouselSlotControl(VPicture* picture, VGraphicObject* parent)
    : VPictureControl(0, picture, 0, 0, 0, 0, 0, parent) {}

CarouselSlotControl::~CarouselSlotControl() { ReleaseCopies(); }

bool CarouselSlotControl::UpdateCursor(const VMouseEvent& event) {
  SetCursorId(hand_ ? cursor_id::kPointingHand : 0);
  return VPictureControl::UpdateCursor(event);
}

void CarouselSlotControl::ReleaseCopies() {
  for (ScaledCopy& c : copies_) {
    // Each entry holds the copy and the source reference taken in CopyAtSize; both are given back
    // here.
    c.copy->Release();
    c.source->Release();
  }
  copies_.clear();
}

VPicture* CarouselSlotControl::CopyAtSize(VPicture* source, int32_t width, int32_t height) {
  for (const ScaledCopy& c : copies_) {
    if (c.source == source && c.width == width && c.height == height) return c.copy;
  }
  VPicture* copy = MakeScaledCopy(source, ClampedFrame(source), width, height);
  if (copy == nullptr) return nullptr;
  // A full cache is emptied, not trimmed: the 49th size starts a new cache that holds only itself.
  if (copies_.size() >= kMaxScaledCopies) ReleaseCopies();
  source->AddReference();
  copies_.push_back(ScaledCopy{source, width, height, copy});
  return copy;
}

void CarouselSlotControl::DrawContent(DrawPort* port, const VRect& rect) {
  VPicture* source = PeekPicture();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  // A picture of several frames or with transparency or a level (which may
  // change while it is shown), or one shown at its own size or from an
  // offset, is drawn as every picture control draws it.
  if (port == nullptr || source == nullptr || !IsScaled() || source->GetFrameCount() > 1 ||
      source->HasPixelAttributes() ||
      GetPictureOffset() != VPoint(0, 0) || (w == source->GetWidth() && h == source->GetHeight())) {
    VPictureControl::DrawContent(port, rect);
    return;
  }
  VPicture* copy = CopyAtSize(source, w, h);
  // A copy that cannot be made is not cached, so the next draw tries again.
  if (copy == nullptr) {
    VPictureControl::DrawContent(port, rect);
    return;
  }
  VRect global;
  GetGlobalBounds(global);
  VRect clip;
  // Nothing is drawn when the control's window bounds miss the area being redrawn; otherwise the
  // copy is drawn clipped to the overlap.
  if (!global.Intersect(rect, clip)) return;
  copy->SetFrame(0);
  copy->Draw(port, global, &clip);
}
