/*
 * Shows wrapped text with an optional vertical scroll bar that it draws itself. The keys, the
 * wheel and the bar only scroll. Layout wraps the text to the width of the text area and keeps the
 * lines until that width or the font changes; SetText forces a rewrap. top_ is the first visible
 * line, kept within 0 to MaxTop. A press on the bar records what is held in hold_, captures the
 * mouse and repeats by timer, and a thumb drag maps the pointer position to a line.
 */
#include "launchers/common/Edit.h"

#include <algorithm>

#include "platform/Input.h"
#include "platform/devices/VirtualKeyMap.h"

namespace kit {

using platform::Point;
using platform::Rect;

namespace {
// The width of the scroll bar and the largest height of each arrow button.
constexpr int32_t kBar = 16;
constexpr int32_t kRepeatTimer = 1;

// The right and bottom edges are outside the rectangle.
bool In(const Rect& r, Point p) { return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom; }

void Arrow(DrawContext& dc, const Rect& r, bool up, platform::Color ink) {
  const int32_t cx = (r.left + r.right) / 2;
  const int32_t cy = (r.top + r.bottom) / 2;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t y = up ? cy - 2 + i : cy + 1 - i;
    dc.HorizontalLine(cx - i, cx + i + 1, y, ink);
  }
}
}  // namespace

void CEdit::SetText(const std::string& text) {
  CWindow::SetText(text);
  // No real width equals -1, so the next Layout always rewraps; the view goes back to the first
  // line.
  layoutWidth_ = -1;
  top_ = 0;
}

int32_t CEdit::LineHeight() {
  std::shared_ptr<platform::Font> font = GetFont();
  if (!font) return 1;
  // Never below 1, so VisibleLineCount never divides by zero.
  return std::max(1, font->GetMetrics().ascent + font->GetMetrics().descent);
}

Rect CEdit::TextArea() const {
  Rect r = GetClientRect();
  // The border takes 2 pixels on each side, the bar takes kBar on the right, and 1 pixel is left
  // as a margin on each side of the text.
  if (GetStyle() & kStyleBorder) r = Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  if (GetStyle() & kStyleVScroll) r.right -= kBar;
  r.left += 1;
  r.right -= 1;
  return r;
}

Rect CEdit::ScrollBar() const {
  Rect r = GetClientRect();
  if (GetStyle() & kStyleBorder) r = Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  // Empty without the scroll style, so no point hits the bar.
  if (!(GetStyle() & kStyleVScroll)) return Rect{};
  return Rect{r.right - kBar, r.top, r.right, r.bottom};
}

Rect CEdit::UpArrow() const {
  const Rect b = ScrollBar();
  // Each arrow is kBar tall unless the bar is shorter than two of them: a 20-pixel bar gives two
  // 10-pixel arrows.
  return Rect{b.left, b.top, b.right, b.top + std::min(kBar, (b.bottom - b.top) / 2)};
}

Rect CEdit::DownArrow() const {
  const Rect b = ScrollBar();
  return Rect{b.left, b.bottom - std::min(kBar, (b.bottom - b.top) / 2), b.right, b.bottom};
}

void CEdit::Layout() {
  std::shared_ptr<platform::Font> font = GetFont();
  const Rect area = TextArea();
  const int32_t width = std::max(1, area.right - area.left);
  // Wrapping is done again only when the width or the font has changed; without a font there are
  // no lines.
  if (width == layoutWidth_ && font == layoutFont_) return;
  layoutWidth_ = width;
  layoutFont_ = font;
  lines_ = font ? WrapText(GetText(), *font, width) : std::vector<TextLine>{};
  // top_ is clamped again because the new wrapping may give fewer lines.
  top_ = std::clamp(top_, 0, MaxTop());
}

int32_t CEdit::GetLineCount() {
  Layout();
  return static_cast<int32_t>(lines_.size());
}

int32_t CEdit::VisibleLineCount() {
  const Rect area = TextArea();
  // At least 1, even when the area is shorter than a line.
  return std::max(1, (area.bottom - area.top) / LineHeight());
}

// The last first line that still fills the view: 10 lines with 4 visible gives 6. This uses lines_
// as they stand, so callers run Layout first.
int32_t CEdit::MaxTop() { return std::max(0, static_cast<int32_t>(lines_.size()) - VisibleLineCount()); }

void CEdit::ScrollTo(int32_t line) {
  Layout();
  const int32_t clamped = std::clamp(line, 0, MaxTop());
  // The view is repainted only when the first line really changes.
  if (clamped == top_) return;
  top_ = clamped;
  Invalidate();
}

std::string CEdit::GetLine(int32_t line) {
  Layout();
  if (line < 0 || line >= static_cast<int32_t>(lines_.size())) return std::string();
  // The text of a wrapped line, not of a line of the source; a line out of range gives an empty
  // string.
  return GetText().substr(lines_[static_cast<size_t>(line)].start, lines_[static_cast<size_t>(line)].length);
}

Rect CEdit::Thumb() {
  Layout();
  const Rect up = UpArrow();
  const Rect down = DownArrow();
  const int32_t track = down.top - up.bottom;
  const int32_t total = static_cast<int32_t>(lines_.size());
  const int32_t visible = VisibleLineCount();
  // No thumb when all lines fit or when the track is under 8 pixels.
  if (total <= visible || track < 8) return Rect{};
  const int32_t size = std::max(8, static_cast<int32_t>(static_cast<int64_t>(track) * visible / total));
  const int32_t range = track - size;
  const int32_t maxTop = MaxTop();
  // The thumb's size follows the visible share and its offset follows top_ / MaxTop. A 100-pixel
  // track with 20 lines and 5 visible gives a 25-pixel thumb; with top_ 5 of 15, the offset is 75
  // * 5 / 15 = 25.
  const int32_t offset = maxTop > 0 ? static_cast<int32_t>(static_cast<int64_t>(range) * top_ / maxTop) : 0;
  return Rect{up.left, up.bottom + offset, up.right, up.bottom + offset + size};
}

void CEdit::OnPaint(DrawContext& dc) {
  Layout();
  const Rect r = GetClientRect();
  const CtlColors c = ResolveColors();
  dc.Fill(r, c.back);
  if (GetStyle() & kStyleBorder) dc.DrawEdge(r, Edge::kSunken);
  std::shared_ptr<platform::Font> font = GetFont();
  const Rect area = TextArea();
  if (font) {
    DrawContext text = dc.Sub(Rect{area.left, area.top, area.right, area.bottom});
    const int32_t lineHeight = LineHeight();
    // One extra line fills the partly visible row at the bottom, and the sub-context clips it.
    const int32_t visible = VisibleLineCount() + 1;
    for (int32_t i = 0; i < visible; ++i) {
      const int32_t line = top_ + i;
      if (line >= static_cast<int32_t>(lines_.size())) break;
      const TextLine& l = lines_[static_cast<size_t>(line)];
      Rect t{0, i * lineHeight, area.right - area.left, (i + 1) * lineHeight};
      text.DrawTextIn(t, GetText().substr(l.start, l.length), *font, IsEnabled() ? c.text : colors::kGrayText,
                      kTextSingleLine | kTextNoPrefix);
    }
  }
  if (!(GetStyle() & kStyleVScroll)) return;
  const Rect bar = ScrollBar();
  // The track: the classic checker of face and highlight (pressed part dark).
  for (int32_t y = bar.top; y < bar.bottom; ++y) {
    for (int32_t x = bar.left; x < bar.right; ++x) {
      dc.Pixel(x, y, ((x + y) & 1) != 0 ? colors::kFace : colors::kHighlight);
    }
  }
  const bool scrollable = static_cast<int32_t>(lines_.size()) > VisibleLineCount();
  // The arrows are drawn gray when there is nothing to scroll.
  const platform::Color ink = scrollable ? colors::kText : colors::kShadow;
  for (const bool up : {true, false}) {
    const Rect a = up ? UpArrow() : DownArrow();
    const bool held = hold_ == (up ? Hold::kUp : Hold::kDown);
    dc.Fill(a, colors::kFace);
    dc.DrawEdge(a, held ? Edge::kPressed : Edge::kRaised);
    Rect shifted = a;
    // A pressed arrow is drawn one pixel down and to the right.
    if (held) shifted = Rect{a.left + 1, a.top + 1, a.right + 1, a.bottom + 1};
    Arrow(dc, shifted, up, ink);
  }
  const Rect thumb = Thumb();
  if (!thumb.IsEmpty()) {
    dc.Fill(thumb, colors::kFace);
    dc.DrawEdge(thumb, Edge::kRaised);
  }
}

void CEdit::ScrollStep() {
  // Arrows move one line and the track moves one page of visible lines; thumb dragging and no hold
  // do nothing here.
  switch (hold_) {
    case Hold::kUp: ScrollBy(-1); break;
    case Hold::kDown: ScrollBy(1); break;
    case Hold::kPageUp: ScrollBy(-VisibleLineCount()); break;
    case Hold::kPageDown: ScrollBy(VisibleLineCount()); break;
    default: break;
  }
}

void CEdit::OnLButtonDown(Point p, uint32_t) {
  // Only presses inside the scroll bar are handled, and the arrows are tested before the thumb.
  if (!(GetStyle() & kStyleVScroll) || !In(ScrollBar(), p)) return;
  const Rect thumb = Thumb();
  if (In(UpArrow(), p)) {
    hold_ = Hold::kUp;
  } else if (In(DownArrow(), p)) {
    hold_ = Hold::kDown;
  } else if (!thumb.IsEmpty() && In(thumb, p)) {
    hold_ = Hold::kThumb;
    // The pointer's offset within the thumb is kept, so the thumb does not jump to the pointer
    // when dragged.
    thumbGrab_ = p.y - thumb.top;
  } else if (!thumb.IsEmpty()) {
    hold_ = p.y < thumb.top ? Hold::kPageUp : Hold::kPageDown;
  } else {
    return;
  }
  SetCapture();
  ScrollStep();
  // One step happens at once; the timer repeats it after 350 ms and then every 50 ms.
  if (hold_ != Hold::kThumb) SetTimer(kRepeatTimer, 350);
  Invalidate();
}

void CEdit::OnMouseMove(Point p, uint32_t) {
  if (hold_ != Hold::kThumb) return;
  const Rect up = UpArrow();
  const Rect down = DownArrow();
  const Rect thumb = Thumb();
  const int32_t range = (down.top - up.bottom) - (thumb.bottom - thumb.top);
  if (range <= 0) return;
  const int32_t offset = std::clamp(p.y - thumbGrab_ - up.bottom, 0, range);
  // The thumb's offset in the track is mapped back to a line with rounding: range 75, MaxTop 15
  // and offset 25 give (375 + 37) / 75 = 5.
  ScrollTo(static_cast<int32_t>((static_cast<int64_t>(offset) * MaxTop() + range / 2) / range));
}

void CEdit::OnLButtonUp(Point, uint32_t) {
  if (hold_ == Hold::kNone) return;
  hold_ = Hold::kNone;
  KillTimer(kRepeatTimer);
  // Capture is released only while this control holds it.
  if (GetCapture() == this) ReleaseCapture();
  Invalidate();
}

void CEdit::OnTimer(int32_t id) {
  if (id != kRepeatTimer) return;
  // The timer stops itself once nothing is held or while the thumb is dragged.
  if (hold_ == Hold::kNone || hold_ == Hold::kThumb) {
    KillTimer(kRepeatTimer);
    return;
  }
  // Page clicks stop once the thumb reaches the pointer.
  ScrollStep();
  SetTimer(kRepeatTimer, 50);
}

// Every 40 units of delta scroll one line, and a positive delta scrolls up: 120 gives three lines
// up, and deltas under 40 do nothing.
void CEdit::OnMouseWheel(int32_t delta) { ScrollBy(-delta / 40); }

bool CEdit::OnKeyDown(uint32_t key) {
  switch (key) {
    case platform::kKeyUp: ScrollBy(-1); return true;
    case platform::kKeyDown: ScrollBy(1); return true;
    case platform::kKeyPageUp: ScrollBy(-VisibleLineCount()); return true;
    case platform::kKeyPageDown: ScrollBy(VisibleLineCount()); return true;
    case platform::kKeyHome: ScrollTo(0); return true;
    // ScrollTo clamps the line count to MaxTop, so End shows the last full page.
    case platform::kKeyEnd: ScrollTo(GetLineCount()); return true;
    default: return false;
  }
}

}  // namespace kit
