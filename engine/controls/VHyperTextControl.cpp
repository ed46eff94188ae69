/*
 * A text control whose link segments get their own font and colours, show a pointing hand and,
 * when pressed and released on, report the link's text with a link-activated event. SegmentMouse
 * marks pressed link pieces and a pressed-active flag from hit tests, and a release clears the
 * marks. A link is sent either from a link-start hit or from the pressed range that SegmentClicked
 * records on the press. The control also takes its own link events whose target begins with '#'
 * and scrolls the root box to that anchor.
 */
#include "engine/controls/VHyperTextControl.h"

#include <algorithm>

#include "engine/app/MessagePointer.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"

VHyperTextControl::VHyperTextControl(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width,
                                     int32_t height, VString* text, VFont* font, VFont* linkFont, int32_t alignment,
                                     bool frame, int32_t wrapWidth, VGraphicObject* parent)
    : VHyperTextControl(NoTextTag{}, kKind, id, left, top, layer, width, height, font, linkFont, alignment, frame,
                        wrapWidth, parent) {
  // The text is set only after the delegating constructor has built the base without text and
  // stored the link font.
  SetText(text, false);
}

VHyperTextControl::VHyperTextControl(NoTextTag, int32_t kind, int32_t id, int32_t left, int32_t top, int32_t layer,
                                     int32_t width, int32_t height, VFont* font, VFont* linkFont, int32_t alignment,
                                     bool frame, int32_t wrapWidth, VGraphicObject* parent)
    : VTextControl(NoText{}, kind, id, left, top, layer, width, height, font, alignment, frame, wrapWidth, parent),
      linkFont_(linkFont) {}

void VHyperTextControl::SetFont(VFont* font, int32_t kind) {
  // Kind 2 addresses the link font held here; every other kind goes to the base control.
  if (kind == 2) {
    linkFont_ = font;
    return;
  }
  VTextControl::SetFont(font, kind);
}

VFont* VHyperTextControl::GetFont(int32_t kind) { return kind == 2 ? linkFont_ : VTextControl::GetFont(kind); }

void VHyperTextControl::SetLinkColor(const VRGBColor& color) {
  linkColor_ = color;
  MarkLayoutDirty();
}
void VHyperTextControl::SetSecondLinkColor(const VRGBColor& color) {
  pressedColor_ = color;
  MarkLayoutDirty();
}
void VHyperTextControl::SetThirdLinkColor(const VRGBColor& color) {
  hoverColor_ = color;
  MarkLayoutDirty();
}

uint16_t VHyperTextControl::GetSegmentCursor(const VTextSegment* segment) {
  if (segment != nullptr && (segment->kind & (kSegmentInLink | kSegmentLinkStart)) != 0) {
    return cursor_id::kPointingHand;
  }
  return VTextControl::GetSegmentCursor(segment);
}

const VRGBColor& VHyperTextControl::LinkColorFor(const VTextSegment& segment) const {
  // The pressed colour applies only while tracking with the pointer over the press; otherwise
  // hover wins, else the plain link colour.
  if (IsTracking() && IsOverPressed() && segment.pressed != 0) return pressedColor_;
  if (segment.hover != 0) return hoverColor_;
  return linkColor_;
}

void VHyperTextControl::DrawSegment(DrawPort* port, VTextSegment& segment, int32_t boxX, int32_t boxY) {
  // Link-start and anchor segments are markers and are never drawn.
  if ((segment.kind & (kSegmentLinkStart | kSegmentAnchor)) != 0) return;
  if (!segment.InLink()) {
    VTextControl::DrawSegment(port, segment, boxX, boxY);
    return;
  }
  // The colour is swapped only around the base draw and put back, so the segment's stored colour
  // is unchanged for the next pass.
  const VRGBColor saved = segment.color;
  segment.color = LinkColorFor(segment);
  VTextControl::DrawSegment(port, segment, boxX, boxY);
  segment.color = saved;
}

void VHyperTextControl::SegmentMouse(const VPoint& point, const VMouseEvent& event) {
  VTextBox* root = GetRootBox();
  if (root == nullptr) return;
  const VPoint p = ToTextPoint(point);
  int32_t index = 0;
  // The held-button state goes to the hit test; the index it fills is not used here.
  VTextSegment* s = root->HitTest(p.x, p.y, event.buttons != 0, false, &index, nullptr, nullptr);
  if (s == nullptr) {
    VTextControl::SegmentMouse(point, event);
    return;
  }
  if ((s->kind & kSegmentLinkStart) != 0) {
    // A press on a link start only sets the active flag; the segment's own pressed mark is left as
    // it is.
    if (event.buttons != 0) {
      SetPressedActive(true);
      return;
    }
    // Release on the link: the marks go and the link is reported.
    const bool pressed = s->pressed != 0 && IsPressedActive();
    root->ClearPressed();
    SetPressedActive(false);
    if (pressed) SendLink(*s);
    return;
  }
  // Other link pieces are marked pressed while the button is down; a release over them clears the
  // marks without sending, since only a link start or SegmentClicked reports a link.
  if (s->InLink()) {
    if (event.buttons != 0) {
      s->pressed = 1;
      SetPressedActive(true);
    } else {
      root->ClearPressed();
      SetPressedActive(false);
    }
    return;
  }
  VTextControl::SegmentMouse(point, event);
}

void VHyperTextControl::SegmentClicked(int32_t index, const VMouseEvent& event) {
  VTextBox* root = GetRootBox();
  if (root == nullptr) return;
  if (event.buttons != 0) {
    // Widens the pressed range over neighbouring link pieces: pressing piece 5 where pieces 3 to 7
    // are in the link gives first 3 and last 7.
    int32_t first = index, last = index;
    while (first > 0 && root->GetSegment(first - 1) != nullptr && root->GetSegment(first - 1)->InLink()) --first;
    while (root->GetSegment(last + 1) != nullptr && root->GetSegment(last + 1)->InLink()) ++last;
    PressedFirst() = first;
    PressedLast() = last;
    return;
  }
  // A release with no recorded press, or after SegmentMouse has cleared the active flag, reports
  // nothing.
  if (!IsPressedActive() || PressedFirst() < 0) return;
  VTextSegment* start = root->GetSegment(PressedFirst() - 1);
  // Without a link start before the range the range's first piece stands
  // for the link.
  if (start == nullptr || (start->kind & kSegmentLinkStart) == 0) start = root->GetSegment(PressedFirst());
  // The range is cleared before the event goes out, so a handler never sees the old press.
  PressedFirst() = PressedLast() = -1;
  if (start != nullptr) SendLink(*start);
}

void VHyperTextControl::SendLink(const VTextSegment& linkStart) {
  const char* chars = GetChars();
  const int32_t length = GetLength();
  const int32_t offset = static_cast<int32_t>(linkStart.textOffset);
  // The link's text is clipped to the control's text: with length 10, offset 8 and segment length
  // 5 the count is 2; an offset at or past the end gives an empty target.
  const int32_t count = offset < length ? std::min<int32_t>(linkStart.length, length - offset) : 0;
  VString target(count > 0 ? chars + offset : "", count);
  // The target lives on the stack, so the token's value is good only during the send below.
  ScopedMessagePointer token(&target);
  SendControlEvent(*this, kEventLinkActivated, token.GetValue());
}

bool VHyperTextControl::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  if (code == kEventLinkActivated) {
    const VString* target = MessagePointerAs<VString>(value1);
    // Only a '#' target sent with this control's own event handler is taken as an in-text anchor,
    // and that event is consumed.
    if (target != nullptr && target->GetCharAt(0) == '#' && MessagePointerAs<VEventHandler>(value2) == GetEventHandler()) {
      if (VTextBox* root = GetRootBox()) root->FindAnchor(target->GetChars(), target->GetLength(), true);
      return true;
    }
  }
  return VControl::HandleEvent(code, value1, value2);
}
