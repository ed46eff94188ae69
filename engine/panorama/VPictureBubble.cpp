/*
 * A bubble that shows a picture, either one it is given or a new one filled with a colour, and
 * draws it into the panorama map. The bubble keeps one reference on its picture. SetPicture swaps
 * the picture, keeps transparency in step with it, sizes the bounds from the picture's pixels when
 * none were given, and then sets the resolution to picture width over bounds width. Hit testing
 * can look at the picture's transparency. Pressing and releasing dispatch control events upward
 * with the bubble's id. DrawContent draws the picture in up to four passes, shifted by a full turn
 * in x and y, so a placement that crosses the map's edges wraps round.
 */
#include "engine/panorama/VPictureBubble.h"

#include <algorithm>
#include <cmath>

#include "engine/app/MessagePointer.h"
#include "engine/app/VGraphicObject.h"
#include "engine/controls/ControlEvents.h"
#include "engine/core/CursorIds.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/panorama/PanoramaMap.h"
#include "engine/panorama/PanoramaRenderer.h"

VPictureBubble::VPictureBubble(uint32_t id, VPicture* picture, const VFRect& bounds, int32_t order, VBubble* parent)
    : VBubble(kKind, id, bounds, 0.0f, order, parent) {
  // Only bounds with positive width and height count as given. Without them SetPicture derives the
  // bounds from the picture.
  boundsGiven_ = (bounds.GetWidth() > 0 && bounds.GetHeight() > 0) ? 1 : 0;
  SetPicture(picture, false);
}

VPictureBubble::VPictureBubble(uint32_t id, const VRGBColor& color, const VFRect& bounds, float resolution,
                               int32_t order, VBubble* parent)
    : VBubble(kKind, id, bounds, resolution, order, parent) {
  boundsGiven_ = (bounds.GetWidth() > 0 && bounds.GetHeight() > 0) ? 1 : 0;
  // The pixel size is rounded to the nearest whole number. Example: a width of 0.5 at resolution
  // 1000 gives 500 pixels.
  const double w = std::trunc(static_cast<double>(bounds.GetWidth()) * resolution + 0.5);
  const double h = std::trunc(static_cast<double>(bounds.GetHeight()) * resolution + 0.5);
  // Sizes out of range, or NaN, create no picture and leave picture_ null.
  if (w >= 1 && h >= 1 && w <= 65536 && h <= 65536) {
    auto* picture = new VPicture(VRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)), color);
    SetPicture(picture, false);
    // SetPicture has added its own reference, so the one from new is dropped here.
    picture->Release();
  }
}

VPictureBubble::~VPictureBubble() {
  if (picture_ != nullptr) picture_->Release();
  picture_ = nullptr;
}

bool VPictureBubble::SetPicture(VPicture* picture, bool redraw) {
  // Setting the same picture again changes nothing and redraws nothing.
  if (picture == picture_) return false;
  BubbleSpaceHost* host = GetWindow();
  // The old area is taken before the swap, so the old and new areas are both invalidated below.
  const VFRect before = (redraw && host) ? GetVisibleSubtreeBounds() : VFRect();
  if (picture_ != nullptr) picture_->Release();
  picture_ = picture;
  if (picture_ != nullptr) {
    picture_->AddReference();
    SetTransparent(picture_->HasPixelAttributes());
    const float pw = static_cast<float>(picture_->GetWidth());
    const float ph = static_cast<float>(picture_->GetHeight());
    if (boundsGiven_ == 0 && resolution_ > 0.0f) {
      VFPoint corner{bounds_.left, bounds_.top};
      NormalizeBubblePoint(corner);
      // Example: a 400 x 200 picture at resolution 1000 gets bounds 0.4 x 0.2 from the normalized
      // corner.
      bounds_ = VFRect(corner.x, corner.y, corner.x + pw / resolution_, corner.y + ph / resolution_);
    }
    // After this, the resolution is picture pixels per bubble unit, whichever way the bounds were
    // set.
    if (bounds_.GetWidth() != 0.0f && pw > 0.0f) resolution_ = pw / bounds_.GetWidth();
  } else {
    SetTransparent(false);
  }
  if (redraw && host && IsShown()) {
    VFRect area = before;
    frect::Union(area, GetVisibleSubtreeBounds());
    host->InvalidateBubbleRect(&area);
    host->RedrawHost();
  }
  return true;
}

bool VPictureBubble::IsTransparent() { return picture_ != nullptr && picture_->HasPixelAttributes(); }

bool VPictureBubble::ContainsPoint(float x, float y) {
  BubbleSpaceHost* host = GetWindow();
  if (picture_ == nullptr || host == nullptr) return false;
  VFPoint p{x, y};
  NormalizeBubblePoint(p);
  const VFRect a = GetAbsoluteBounds();
  float px = p.x;
  // If the point misses, it is tried again one turn to the right, for bounds that reach past 2pi.
  if (!frect::ContainsPointHalfOpen(a, px, p.y)) {
    px += kBubbleTwoPi;
    if (!frect::ContainsPointHalfOpen(a, px, p.y)) return false;
  }
  if (hitTestByTransparency_ != 0) {
    // The offset in map pixels, then in picture pixels.
    int32_t mx = 0;
    int32_t my = 0;
    host->BubbleOffsetToPixel(px - a.left, p.y - a.top, mx, my);
    // The picture lies in the map pixel for pixel (see DrawContent); only a
    // picture scaled into its placement is scaled back.
    int32_t ix = mx;
    int32_t iy = my;
    if (IsScaledIntoMap(*host)) {
      int32_t wx = 0;
      int32_t wy = 0;
      host->BubbleOffsetToPixel(a.GetWidth(), a.GetHeight(), wx, wy);
      // Example: a placement 1000 map pixels wide holding a 2000-pixel picture maps mx 250 to ix
      // 500.
      if (wx > 0) ix = static_cast<int32_t>(int64_t{mx} * picture_->GetWidth() / wx);
      if (wy > 0) iy = static_cast<int32_t>(int64_t{my} * picture_->GetHeight() / wy);
    }
    // A picture without pixel attributes, or an opaque pixel, counts as a hit.
    if (picture_->HasPixelAttributes() && picture_->IsTransparentAt(ix, iy)) return false;
  }
  return true;
}

void VPictureBubble::StoreClickPoint(const BubbleMouseEvent& event) {
  const VFPoint at = GetAbsolutePosition();
  clickPoint_ = VFPoint{event.x - at.x, event.y - at.y};
}

bool VPictureBubble::MouseDown(const BubbleMouseEvent& event) {
  if (VBubble::MouseDown(event)) return true;
  BeginCapture();
  StoreClickPoint(event);
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  VEventHandler::DispatchUpward(kEventPressed, id_, sender.GetValue());
  return true;
}

bool VPictureBubble::MouseUp(const BubbleMouseEvent& event) {
  if (VBubble::MouseUp(event)) return true;
  // A release outside the bubble sends nothing and reports the event as unhandled.
  if (!ContainsPoint(event.x, event.y)) return false;
  StoreClickPoint(event);
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  VEventHandler::DispatchUpward(kEventReleased, id_, sender.GetValue());
  return true;
}

bool VPictureBubble::UpdateCursor(const BubbleMouseEvent& event) {
  if (draggable_ != 0) {
    // The hand is closed while this bubble is the one being dragged.
    SetCursorById(GetDragObject() == this ? cursor_id::kClosedHand : cursor_id::kOpenHand);
    return true;
  }
  return VBubble::UpdateCursor(event);
}

void VPictureBubble::DrawContent(PanoramaMap* map, const VFRect& update) {
  BubbleSpaceHost* host = GetWindow();
  if (picture_ == nullptr || map == nullptr || host == nullptr || resolution_ == 0.0f || !map->IsValid()) return;
  VBubbleSpaceGraphicObject* root = host->GetBubbleRoot();
  if (root == nullptr) return;
  const VFRect a = GetAbsoluteBounds();
  const VFRect u = frect::IsValid(update) ? update : a;
  const float ratio = root->GetResolution() / resolution_;
  // Written this way so that a NaN ratio also draws nothing.
  if (!(ratio >= -99.0f && ratio <= 101.0f)) return;
  // The frame index is clamped to the frames that exist. With no frames it is 0.
  picture_->SetFrame(std::clamp(frameIndex_, 0, std::max(0, picture_->GetFrameCount() - 1)));
  // A Load result of 0 is taken as success. Any other result leaves pixels null, so nothing is
  // drawn.
  PixelMap* pixels = picture_->Load() == 0 ? picture_->GetPixelMap() : nullptr;
  VRect p;
  if (pixels != nullptr && host->BubbleRectToPixels(a, p)) DrawPasses(*host, *map, *pixels, a, u, p);
  // The map is marked changed even when nothing was drawn.
  host->MarkMapChanged();
}

void VPictureBubble::DrawPasses(BubbleSpaceHost& host, PanoramaMap& pictureMap, PixelMap& pixels, const VFRect& a,
                                const VFRect& u, const VRect& p) {
  PanoramaMap* map = &pictureMap;
  const int32_t frameTop = picture_->GetFrameOffset().y;
  // The frame height is cut to the pixel rows below the frame's offset.
  const int32_t frameHeight = std::min(picture_->GetHeight(), pixels.GetHeight() - frameTop);
  const float dxs[4] = {0.0f, -kBubbleTwoPi, -kBubbleTwoPi, 0.0f};
  // The passes are: unshifted, one turn left, one turn left and up, and one turn up. The matching
  // pixel shifts are one map width and one composed height, e.g. -4096 for a map 4096 wide.
  const float dys[4] = {0.0f, 0.0f, -kBubbleTwoPi, -kBubbleTwoPi};
  const int32_t w = map->GetWidth();
  const int32_t h = map->GetComposedRows();
  const int32_t dxp[4] = {0, -w, -w, 0};
  const int32_t dyp[4] = {0, 0, -h, -h};
  // The picture draws itself at the placement's top-left corner in its own
  // size, cut to the placement, blended by its own transparency. Only a
  // bubble finer than the widest map the projection addresses is scaled down
  // into its placement.
  const bool scaled = IsScaledIntoMap(host);
  const VRect own(p.left, p.top, p.left + picture_->GetWidth(), p.top + frameHeight);
  for (int pass = 0; pass < 4; ++pass) {
    VFRect moved = a;
    frect::Offset(moved, dxs[pass], dys[pass]);
    VFRect clipAngles;
    // A pass whose shifted bounds miss the update area is skipped.
    if (!frect::Intersection(u, moved, clipAngles)) continue;
    VRect clip;
    host.BubbleRectToPixels(clipAngles, clip);
    VRect placed = scaled ? p : own;
    placed.Offset(dxp[pass], dyp[pass]);
    if (!scaled) {
      VRect cut = p;
      cut.Offset(dxp[pass], dyp[pass]);
      // An unscaled picture keeps its own size, so it is also cut to its placement.
      if (!clip.Intersect(cut, clip)) continue;
    }
    map->DrawPicture(*picture_, placed, clip);
  }
  // Done once, after all four passes.
  map->ForgetConvertedPicture();
}

bool VPictureBubble::IsScaledIntoMap(BubbleSpaceHost& host) const {
  VBubbleSpaceGraphicObject* root = host.GetBubbleRoot();
  PanoramaMap* map = host.GetPanoramaMap();
  if (root == nullptr || map == nullptr || resolution_ == 0.0f) return false;
  // The map was made as fine as its finest bubble unless that was wider than
  // the projection addresses: then the finer bubbles are scaled down into it.
  return root->GetResolution() / resolution_ < 1.0f && map->GetWidth() >= PanoramaRenderer::kMaximumMapWidth;
}
