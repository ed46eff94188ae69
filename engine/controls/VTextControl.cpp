/*
 * Shows a text string as laid-out segments in a control that scrolls and can be paged, and turns
 * mouse presses on those segments into tracked clicks. Setting the text or its style either marks
 * the layout dirty or rebuilds it at once. Layout measures through a device port (a one-pixel
 * scratch port when none is given), resets the font and colour stacks and has the root VTextBox
 * lay the text out. The scroll position, current page and page height together pick firstVisible_,
 * the first segment drawn, so it is recomputed after every layout, scroll or page change. A press
 * marks the segment under the pointer and captures the mouse; later moves and the release check
 * whether the pointer is still over that segment.
 */
#include "engine/controls/VTextControl.h"

#include <algorithm>
#include <cstring>

#include "engine/controls/PointerState.h"
#include "engine/controls/VScrollBar.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelFormats.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VClipRegion.h"
#include "engine/graphics/VFont.h"

namespace {
// Modifier bits that make a press or a pointer move drag the whole control instead of acting on
// the text; MouseDown and UpdateCursor test for any of them.
constexpr uint16_t kModifierDragBits = 8 | 16;
}  // namespace

// Builds the control empty through the NoText constructor, then takes the text, which lays it out
// once, without a redraw.
VTextControl::VTextControl(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                           VString* text, VFont* font, int32_t alignment, bool frame, int32_t wrapWidth,
                           VGraphicObject* parent)
    : VTextControl(NoText{}, kKind, id, left, top, layer, width, height, font, alignment, frame, wrapWidth, parent) {
  SetText(text, false);
}

// A wrap width is kept only when the control is built with width 0, and never below 0; any other
// width clears it (width 100 with wrapWidth 300 gives 0). Any alignment other than right or center
// becomes left. anchorLeft_ keeps the built left edge for ApplyAutoWidth.
VTextControl::VTextControl(NoText, int32_t kind, int32_t id, int32_t left, int32_t top, int32_t layer,
                           int32_t width, int32_t height, VFont* font, int32_t alignment, bool frame,
                           int32_t wrapWidth, VGraphicObject* parent)
    : VControl(kind, id, left, top, layer, width, height, parent),
      wrapWidth_(width == 0 ? std::max(wrapWidth, 0) : 0),
      text_(std::make_unique<VString>()),
      background_(VGraphicObject::GetBackgroundColor()),
      textColor_(0, 0, 0),
      alignment_(alignment == kAlignRight || alignment == kAlignCenter ? alignment : kAlignLeft),
      layoutWidth_(width),
      frame_(frame),
      anchorLeft_(left) {
  // Without a font, a 12-point Times font comes from FindOrCreateFont; each layout resets
  // currentFont_ to this default.
  defaultFont_ = font != nullptr ? font : FindOrCreateFont("Times", 12, 0, nullptr, true);
  currentFont_ = defaultFont_;
}

// The laid-out boxes are released before the string they were laid out from.
VTextControl::~VTextControl() {
  root_.reset();
  text_.reset();
}

// ---------------------------------------------------------------------------
// Text and fonts

void VTextControl::SetFont(VFont* font, int32_t kind) {
  // Only kind 0 has a font here, and a null font is ignored. The layout is only marked dirty;
  // UpdateLayout or the next DrawContent rebuilds it.
  if (kind != 0 || font == nullptr) return;
  defaultFont_ = font;
  layoutDirty_ = true;
}

VFont* VTextControl::GetFont(int32_t kind) { return kind == 0 ? defaultFont_ : nullptr; }

// Takes ownership of text and deletes the previous string, except when text is already the held
// string, which would otherwise be deleted and then stored. A null text becomes a new empty
// string.
void VTextControl::StoreText(VString* text) {
  if (text != nullptr && text == text_.get()) return;  // the control's own string stays
  text_.reset(text != nullptr ? text : new VString());
  if (!text_->HasBuffer()) text_->Clear();
}

void VTextControl::SetText(VString* text, bool redraw) {
  StoreText(text);
  // A new text is laid out in one piece; pages come only from a layout
  // asked for in pages.
  Layout(false, nullptr);
  // The new text may be shorter, so the scroll positions are pulled back into 0..GetMax, which the
  // new layout's height and width have just set, before the first visible segment is found.
  scrollY_ = std::clamp(scrollY_, 0, GetMax(0));
  scrollX_ = std::clamp(scrollX_, 0, GetMax(1));
  ComputeFirstVisible();
  RedrawAndUpdateBars(redraw);
}

// The new string belongs to the control from here on, through StoreText.
void VTextControl::SetTextChars(const char* text, bool redraw) { SetText(new VString(text), redraw); }

// With redraw asked for, the existing scroll bars are always updated, but the control repaints
// only when shown and in a window.
void VTextControl::RedrawAndUpdateBars(bool redraw) {
  if (!redraw) return;
  if (IsShown() && GetWindow() != nullptr) Redraw();
  for (int32_t axis = 0; axis < 2; ++axis) {
    if (VScrollBar* bar = GetScrollBar(axis)) bar->Update();
  }
}

void VTextControl::Redraw() {
  if (!IsShown() || GetWindow() == nullptr) return;
  VRect global;
  GetGlobalBounds(global);
  Draw(nullptr, &global, false, true);
}

// Emptying the colour stack makes this colour the base of the next layout. The layout runs again
// at once, in the current paged mode, because each segment keeps the colour it was laid out with
// (DrawSegment draws segment.color).
void VTextControl::SetTextColor(const VRGBColor& color) {
  colorCount_ = 0;
  textColor_ = color;
  Layout(paged_, nullptr);
}

// Like SetLayoutWidth, this clamps a negative width to 0 and only marks the layout dirty.
void VTextControl::SetWrapWidth(int32_t width) {
  wrapWidth_ = std::max(width, 0);
  layoutDirty_ = true;
}

void VTextControl::SetLayoutWidth(int32_t width) {
  layoutWidth_ = std::max(width, 0);
  layoutDirty_ = true;
}

// Clamps to the pages of the last layout: with pageCount_ 3, page 5 becomes 2 and -1 becomes 0;
// with no pages yet, any page becomes 0.
void VTextControl::SetCurrentPage(int32_t page) {
  currentPage_ = std::clamp(page, 0, std::max(pageCount_ - 1, 0));
  ComputeFirstVisible();
}

void VTextControl::UpdateLayout() {
  if (layoutDirty_) Layout(false, nullptr);
}

// Returns the distance from x to the next tab stop, with stops every tabWidth_ pixels (at least
// 1). A point exactly on a stop gets a full tab, never 0. With tabWidth_ 32: x 70 is column 6, so
// the advance is 26; for x -10 the remainder -10 is lifted to 22, so the advance is 10.
int32_t VTextControl::GetTabAdvance(int32_t x) {
  const int32_t width = std::max(tabWidth_, 1);
  int32_t column = x % width;
  if (column < 0) column += width;
  return width - column;
}

uint16_t VTextControl::GetSegmentCursor(const VTextSegment*) { return 0; }

bool VTextControl::EscapeChar(uint8_t character, VString& out) {
  out.Clear();
  out.AppendChar(static_cast<char>(character));
  return false;
}

const char* VTextControl::DecodeEntity(const char*, int32_t, int32_t& length) {
  length = 0;
  return "";
}

// Finds no markup; MeasureRun reads -1 as no markup in the run.
int32_t VTextControl::FindMarkupInRun(const char*, int32_t, uint16_t) { return -1; }

// Leaves the position where it was and reports no markup handled.
bool VTextControl::HandleMarkup(VTextBox&, int32_t position, int32_t& newPosition, int32_t& drawCount, uint16_t&) {
  newPosition = position;
  drawCount = 0;
  return false;
}

// ---------------------------------------------------------------------------
// Style stacks

void VTextControl::PushFont(VFont* font) {
  // When the stack already holds kStackDepth fonts, the replaced font is not saved but the new one
  // still becomes current, so a later PopFont goes back to an older font.
  if (font == nullptr) return;
  if (fontCount_ < kStackDepth) fontStack_[fontCount_++] = currentFont_;
  currentFont_ = font;
}

// The font is looked up against layoutPort_, which is set only while Layout runs.
void VTextControl::PushFontStyle(int32_t styleBits) {
  VFont* current = currentFont_ != nullptr ? currentFont_ : defaultFont_;
  if (current == nullptr) return;
  // A font that cannot be made keeps the current one (pushed all the same,
  // so that the closing tag pops evenly).
  VFont* font = FindOrCreateFont(current->GetName().GetChars(), current->GetSize(), current->GetStyle() | styleBits,
                                 layoutPort_, current->IsSystemFont());
  PushFont(font != nullptr ? font : current);
}

void VTextControl::PushFontSize(int32_t delta) {
  VFont* current = currentFont_ != nullptr ? currentFont_ : defaultFont_;
  if (current == nullptr) return;
  // The size stays within 1..1000: a 12-point font with delta -20 asks for size 1.
  const int32_t size = std::clamp(current->GetSize() + delta, 1, 1000);
  VFont* font =
      FindOrCreateFont(current->GetName().GetChars(), size, current->GetStyle(), layoutPort_, current->IsSystemFont());
  PushFont(font != nullptr ? font : current);
}

void VTextControl::PopFont() {
  // An empty stack leaves the current font as it is.
  if (fontCount_ > 0) currentFont_ = fontStack_[--fontCount_];
}

void VTextControl::PushColor(const VRGBColor& color) {
  if (colorCount_ < kStackDepth) colorStack_[colorCount_++] = textColor_;
  textColor_ = color;
}

void VTextControl::PopColor() {
  if (colorCount_ > 0) textColor_ = colorStack_[--colorCount_];
}

// The page count follows the highest page index seen: page 4 makes at least 5 pages.
void VTextControl::RaisePageCount(int32_t page) { pageCount_ = std::max(pageCount_, page + 1); }

// Sums the per-character widths from the current font's table for layoutPort_, stopping at count
// or at a zero byte.
int32_t VTextControl::MeasureChars(const char* text, int32_t count) const {
  if (currentFont_ == nullptr || text == nullptr) return 0;
  const uint8_t* widths = currentFont_->GetCharWidths(layoutPort_);
  int32_t width = 0;
  for (int32_t i = 0; i < count && text[i] != 0; ++i) width += widths[static_cast<uint8_t>(text[i])];
  return width;
}

// Fits the bounds horizontally to the widest line plus one pixel, plus 2 with a frame. Left and
// right alignment keep anchorLeft_; center places the text within layoutWidth_. Example:
// anchorLeft_ 10, layoutWidth_ 200, widest 99, centered without a frame gives left 10 + 100/2 = 60
// and right 60 + 99 + 1 = 160.
void VTextControl::ApplyAutoWidth(int32_t widest) {
  // Placed from where the control was built, so that laying out again
  // never moves it further.
  VRect bounds = GetBounds();
  int32_t left = anchorLeft_;
  if (alignment_ == kAlignCenter) left = anchorLeft_ + (layoutWidth_ - widest - 1) / 2;
  const int32_t gap = frame_ ? 2 : 0;
  bounds.left = left;
  bounds.right = left + widest + 1 + gap;
  StoreBounds(bounds);
}

// ---------------------------------------------------------------------------
// Measuring a run

int32_t VTextControl::MeasureRun(DrawPort* port, int32_t& position, int32_t maxWidth, int32_t& width,
                                 uint16_t state, int32_t& markupPosition, bool breakAnywhere, int32_t& consumed,
                                 bool& lineBreak) {
  // Measures how much of the text from position fits in maxWidth in the current font and moves
  // position past it. Returns the number of characters to draw. Sets width to the run's width and
  // consumed to the characters taken. Sets lineBreak when the line ends here, at a CR or LF or at
  // a run too wide to fit. Sets markupPosition to 0 when markup starts the run.
  width = 0;
  consumed = 0;
  markupPosition = -1;
  lineBreak = false;
  maxWidth = std::max(maxWidth, 0);
  const char* text = GetChars();
  const int32_t end = GetLength();
  const int32_t start = position;
  if (start < 0 || start >= end) return 0;
  // When printing, each prefix is measured by the port as one string; otherwise the font's
  // per-character table for layoutPort_ is summed.
  const bool printing = port != nullptr && port->IsPrinting();
  const uint8_t* widths = currentFont_ != nullptr ? currentFont_->GetCharWidths(layoutPort_) : nullptr;

  const char* run = text + start;
  const int32_t room = std::min(end - start, kMaxRun);
  int32_t n = 0;
  int32_t w = 0;
  // Width of the first k characters of the run.
  auto prefixWidth = [&](int32_t k) -> int32_t {
    if (printing) return port->GetTextWidth(run, k, currentFont_);
    int32_t sum = 0;
    for (int32_t i = 0; i < k; ++i) sum += widths != nullptr ? widths[static_cast<uint8_t>(run[i])] : 0;
    return sum;
  };

  const uint8_t first = static_cast<uint8_t>(run[0]);
  // A line end is a piece of its own that draws nothing. CR LF and LF CR are taken together as two
  // characters; CR CR is taken as one.
  if (first == 13 || first == 10) {
    lineBreak = true;
    n = 1;
    const uint8_t other = first == 13 ? 10 : 13;
    if (room > 1 && static_cast<uint8_t>(run[1]) == other) n = 2;
    position = start + n;
    consumed = n;
    return 0;
  }
  // Stops before a tab, zero, CR or LF, or just after the character that first goes past maxWidth.
  // With stopAfterMarkupStart_ set, it also stops one character past a '<'.
  while (n < room) {
    const uint8_t c = static_cast<uint8_t>(run[n]);
    if (c == 0 || c == '\t' || c == 13 || c == 10) break;
    ++n;
    w = printing ? prefixWidth(n) : w + (widths != nullptr ? widths[c] : 0);
    if (w > maxWidth) break;
    if (stopAfterMarkupStart_ && n >= 2 && run[n - 2] == '<') break;
  }

  // Markup at the start of the run returns at once with markupPosition 0; markup further in cuts
  // the run just before it.
  const int32_t markup = n > 0 ? FindMarkupInRun(run, n, state) : -1;
  if (markup == 0) {
    markupPosition = 0;
    return 0;
  }
  if (markup > 0) {
    n = markup;
    w = prefixWidth(n);
  }

  // On overflow, characters are dropped from the end until the run fits, then the cut moves back
  // to just after the last IsBreakChar character. Example: in "hello world" where "hello wo" fits,
  // n falls to 8; if the space is a break character, the cut goes back to 6 and "world" starts the
  // next line.
  if (w > maxWidth) {
    lineBreak = true;
    while (n > 0 && w > maxWidth) {
      --n;
      w = printing ? prefixWidth(n) : w - (widths != nullptr ? widths[static_cast<uint8_t>(run[n])] : 0);
    }
    int32_t cut = n;
    while (cut > 0 && !IsBreakChar(static_cast<uint8_t>(run[cut - 1]))) --cut;
    // With no break point: without breakAnywhere the whole word goes to the next line (n 0 with
    // lineBreak set); with breakAnywhere the word is cut where it overflows, with at least one
    // character taken.
    if (cut > 0) {
      n = cut;
      w = prefixWidth(n);
    } else if (!breakAnywhere) {
      n = 0;
      w = 0;
    } else if (n == 0) {
      // Not even one character fits on an empty line: take it anyway so
      // that the text moves on.
      n = 1;
      w = prefixWidth(1);
    }
  }

  consumed = n;
  width = w;
  if (n == 0 && !lineBreak) {
    // Nothing was read (a tab or a zero character): the position moves past
    // it, so a tab is skipped without width and without a piece. A word
    // sent whole to the next line (a line break) keeps its first letter.
    position = start + 1;
    return 0;
  }
  position = start + n;
  // Trailing bytes up to 32 (spaces and control characters) are left out of the drawn count, but
  // position and width still include them.
  int32_t draw = n;
  while (draw > 0 && static_cast<uint8_t>(run[draw - 1]) <= 32) --draw;
  return draw;
}

// ---------------------------------------------------------------------------
// Layout

void VTextControl::Layout(bool paged, DrawPort* port) {
  // Rebuilds every segment. layingOut_ makes a call made during a layout return at once. The font
  // stack, pages and nesting counters are reset, and the colour stack is popped back to its base
  // colour, so every layout starts from the same styles.
  if (layingOut_) return;
  layingOut_ = true;
  std::unique_ptr<PixelMap> scratchMap;
  std::unique_ptr<DrawPort> scratchPort;
  if (port == nullptr) {
    // Measuring needs a device context only; one pixel will do.
    scratchMap = std::make_unique<PixelMap>(VRect(0, 0, 1, 1), 16, nullptr, nullptr, nullptr,
                                            PixelMap::kStorageMemory, kFormat565LE, 0);
    scratchPort = std::make_unique<DrawPort>(scratchMap.get());
    port = scratchPort.get();
  }
  layoutPort_ = port;
  paged_ = paged;
  currentFont_ = defaultFont_;
  fontCount_ = 0;
  while (colorCount_ > 0) PopColor();
  pageCount_ = 0;
  nesting_ = 0;
  tableDepth_ = 0;
  // The root box is reused unless there is none or its width no longer matches layoutWidth_.
  if (!root_ || root_->GetWidth() != layoutWidth_) root_ = std::make_unique<VTextBox>(this, nullptr, 0, 2, 2, 0);
  root_->alignment = alignment_;
  root_->Layout(0, 0);
  // Even an empty text counts one page, and currentPage_ is clamped into the new page range.
  if (pageCount_ < 1) pageCount_ = 1;
  currentPage_ = std::clamp(currentPage_, 0, pageCount_ - 1);
  layoutDirty_ = false;
  // layoutPort_ points at the port only during the layout. The scratch port is freed before the
  // pixel map it draws into.
  layoutPort_ = nullptr;
  scratchPort.reset();
  scratchMap.reset();
  layingOut_ = false;
  ComputeFirstVisible();
}

void VTextControl::ClearLayout() {
  if (root_) root_->Clear();
  firstVisible_ = -1;
}

// Finds the first segment, in index order, whose y is at or below the top of the visible area. In
// text coordinates page p starts at p * GetPageHeight(), summed in 64 bits. Example: page 2, page
// height 400, scrollY_ 30 gives a top of 830. No match gives the segment count, so drawing starts
// past the end. No root gives -1, which DrawContent treats as nothing to draw.
void VTextControl::ComputeFirstVisible() {
  firstVisible_ = -1;
  if (!root_) return;
  const int64_t top = int64_t{scrollY_} + int64_t{currentPage_} * GetPageHeight();
  for (int32_t i = 0; i < root_->GetCount(); ++i) {
    if (root_->GetSegment(i)->y >= top) {
      firstVisible_ = i;
      return;
    }
  }
  firstVisible_ = root_->GetCount();
}

// ---------------------------------------------------------------------------
// Scrolling

int32_t VTextControl::GetMax(int32_t axis) {
  // The vertical range is the text height plus the top margin beyond the control's height, and the
  // horizontal range is the layout width beyond its width; neither goes below 0.
  if (axis == 0) return std::max(textHeight_ + topMargin_ - GetHeight(), 0);
  return std::max(layoutWidth_ - GetWidth(), 0);
}

int32_t VTextControl::GetPosition(int32_t axis) { return axis == 0 ? scrollY_ : scrollX_; }

int32_t VTextControl::GetPageSize(int32_t axis) { return axis == 0 ? GetHeight() : GetWidth(); }

void VTextControl::ScrollBy(int32_t delta, int32_t axis) {
  // The sum is taken in 64 bits and kept within the 32-bit range; ScrollTo then clamps it to the
  // scroll range.
  ScrollTo(static_cast<int32_t>(std::clamp<int64_t>(int64_t{GetPosition(axis)} + delta, INT32_MIN, INT32_MAX)),
           axis);
}

void VTextControl::ScrollTo(int32_t position, int32_t axis) {
  if (axis != 0 && axis != 1) return;
  // The maximum is raised to the minimum when the range is empty, so std::clamp always gets lo <=
  // hi. An unchanged position then returns with no bar update and no redraw.
  position = std::clamp(position, GetMin(axis), std::max(GetMin(axis), GetMax(axis)));
  int32_t& current = axis == 0 ? scrollY_ : scrollX_;
  if (position == current) return;
  current = position;
  if (VScrollBar* bar = GetScrollBar(axis)) bar->Update();
  ComputeFirstVisible();
  // The text moved under a pointer that stands still: the cursor is the one
  // of the piece now under it, and a press whose piece came back under it
  // is over its piece again (before the redraw, which shows that).
  VPoint pointer;
  VRect global;
  GetGlobalBounds(global);
  if (IsShown() && GetPointerInWindow(*this, pointer) && global.ContainsPoint(pointer)) {
    UpdateCursor(VMouseEvent(pointer, GetLastMouseButtons(), VEvent()));
    const VTextSegment* piece = tracking_ ? HitTest(pointer) : nullptr;
    if (piece != nullptr && piece->pressed != 0) overPressed_ = true;
  }
  Redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void VTextControl::DrawContent(DrawPort* port, const VRect& rect) {
  if (port == nullptr) return;
  VRect area;
  if (!GetDrawArea(rect, area)) return;
  // A dirty layout is rebuilt first, which also recomputes firstVisible_; otherwise only
  // firstVisible_ is recomputed for the current scroll.
  if (layoutDirty_) {
    Layout(false, nullptr);
  } else {
    ComputeFirstVisible();
  }
  // A background the text gave itself (mark-up "body") covers the control's.
  const VRGBColor& fill = root_ && !root_->noBackground ? root_->background : background_;
  if (!IsTransparent()) port->FillRect(area, &fill, nullptr, 1, 0, 0);
  if (frame_) {
    VRect global;
    GetGlobalBounds(global);
    FrameRect(port, global, textColor_);
  }
  if (!root_ || firstVisible_ < 0) return;
  VClipRegion clip(port, area);
  // drawClip_ is set only while DrawRange runs, so that DrawPieceText can pass it to fonts that
  // are not system fonts.
  drawClip_ = &area;
  root_->DrawRange(port, firstVisible_, 32767);
  drawClip_ = nullptr;
}

// Draws the border inside r, its right and bottom lines one pixel in from r.right and r.bottom; an
// empty r draws nothing.
void VTextControl::FrameRect(DrawPort* port, const VRect& r, const VRGBColor& color) {
  if (r.IsEmpty()) return;
  const int32_t right = r.right - 1, bottom = r.bottom - 1;
  port->DrawLine(VPoint(r.left, r.top), VPoint(right + 1, r.top), &color, 1);
  port->DrawLine(VPoint(r.left, bottom), VPoint(right + 1, bottom), &color, 1);
  port->DrawLine(VPoint(r.left, r.top), VPoint(r.left, bottom + 1), &color, 1);
  port->DrawLine(VPoint(right, r.top), VPoint(right, bottom + 1), &color, 1);
}

void VTextControl::DrawPieceText(DrawPort* port, const VTextSegment& segment, const char* text, int32_t length,
                                 int32_t x, int32_t y, const VRGBColor& color) {
  if (text == nullptr || length <= 0) return;
  const bool pictureFont = segment.font != nullptr && !segment.font->IsSystemFont();
  port->DrawText(text, length, x, y, segment.font, &color, true, pictureFont ? drawClip_ : nullptr);
}

// Skips segments on other pages, segments without width, and end, link-start and anchor markers.
// The position is the window origin plus the box and segment offsets, minus the scroll, the
// current page's start and segment.lineDescent. An entity segment draws its decoded text, with its
// length taken by strlen rather than from the segment.
void VTextControl::DrawSegment(DrawPort* port, VTextSegment& segment, int32_t boxX, int32_t boxY) {
  if (segment.page != currentPage_ || segment.width <= 0) return;
  if ((segment.kind & (kSegmentEnd | kSegmentLinkStart | kSegmentAnchor)) != 0) return;
  VPoint origin;
  GetGlobalOrigin(origin, true);
  const int32_t x = origin.x + boxX + segment.x - scrollX_;
  const int32_t y = origin.y + boxY + segment.y - scrollY_ - currentPage_ * GetPageHeight() - segment.lineDescent;
  const char* text = GetChars() + segment.textOffset;
  int32_t length = segment.length;
  if ((segment.kind & kSegmentEntity) != 0) {
    int32_t referenceLength = 0;
    text = DecodeEntity(text, GetLength() - static_cast<int32_t>(segment.textOffset), referenceLength);
    length = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  }
  DrawPieceText(port, segment, text, length, x, y, segment.color);
}

// ---------------------------------------------------------------------------
// Mouse

VPoint VTextControl::ToTextPoint(const VPoint& windowPoint) const {
  // Reverses DrawSegment's placement: it turns a window point into text coordinates by adding the
  // scroll and the current page's start. Example: origin (100,50), point (130,70), scroll (0,20),
  // page 1 of height 400 gives (30,440).
  VPoint origin;
  GetGlobalOrigin(origin, true);
  return VPoint(windowPoint.x - origin.x + scrollX_,
                windowPoint.y - origin.y + scrollY_ + currentPage_ * GetPageHeight());
}

VTextSegment* VTextControl::HitTest(const VPoint& windowPoint) {
  if (!root_ || root_->GetCount() == 0) return nullptr;
  const VPoint p = ToTextPoint(windowPoint);
  return root_->HitTest(p.x, p.y, false, false, nullptr, nullptr, nullptr);
}

void VTextControl::SegmentMouse(const VPoint& point, const VMouseEvent& event) {
  if (!root_) return;
  const VPoint p = ToTextPoint(point);
  // A press marks the hit segment as pressed and records its index; a release with no buttons
  // clears every press mark and the recorded range.
  if (event.buttons != 0) {
    int32_t index = 0;
    VTextSegment* s = root_->HitTest(p.x, p.y, false, false, &index, nullptr, nullptr);
    if (s != nullptr) {
      s->pressed = 1;
      pressedActive_ = true;
      SegmentClicked(index, event);
    }
  } else {
    root_->ClearPressed();
    pressedActive_ = false;
    SegmentClicked(-1, event);
  }
}

void VTextControl::SegmentClicked(int32_t index, const VMouseEvent& event) {
  if (event.buttons != 0) {
    pressedFirst_ = pressedLast_ = index;
  } else {
    pressedFirst_ = pressedLast_ = -1;
  }
}

bool VTextControl::MouseDown(const VMouseEvent& event) {
  // With a drag modifier the base class gets the press first. A control with no text and no
  // segments takes the press and does nothing else.
  if ((event.modifiers & kModifierDragBits) != 0 && VGraphicObject::MouseDown(event)) return true;
  if (GetLength() == 0 && (!root_ || root_->GetCount() == 0)) return true;
  pressedFirst_ = pressedLast_ = -1;
  tracking_ = overPressed_ = false;
  pressedActive_ = false;
  if (root_) root_->ClearPressed();
  // The watch shows whether the control survived SegmentMouse; the mouse is captured and tracked
  // only when a segment was hit.
  ControlLife::Watch watch = life_.MakeWatch();
  SegmentMouse(event.GetPoint(), event);
  if (!watch.Alive()) return true;
  if (pressedActive_ && GetWindow() != nullptr) {
    tracking_ = true;
    overPressed_ = true;
    Redraw();
    TakeMouseCapture();
  }
  return true;
}

bool VTextControl::MouseMove(const VMouseEvent& event) {
  if (VGraphicObject::MouseMove(event)) return true;
  // A move reaches every control, wherever the pointer is: the text keeps
  // only the moves it answers, a tracked press of its own and the pointer on
  // one of its links. Over plain text, over its empty area or elsewhere the
  // move goes on to the controls around and under it.
  if (!root_) return false;
  // With a button down, only a press this control tracks counts. overPressed_ follows whether the
  // pointer is back over the pressed segment, with a redraw on each change.
  if (event.buttons != 0) {
    if (!pressedActive_ || !tracking_) return false;
    VTextSegment* s = HitTest(event.GetPoint());
    const bool over = s != nullptr && s->pressed != 0;
    if (over != overPressed_) {
      overPressed_ = over;
      Redraw();
    }
    return true;
  }
  const bool was = hoverActive_;
  const VPoint p = ToTextPoint(event.GetPoint());
  // hoverActive_ is read again after this hover hit test (fourth argument true); a redraw follows
  // when it was set before or is set now.
  root_->HitTest(p.x, p.y, false, true, nullptr, nullptr, nullptr);
  if (was || hoverActive_) Redraw();
  return hoverActive_ && ContainsPoint(event.GetPoint());
}

bool VTextControl::MouseUp(const VMouseEvent& event) {
  if (VGraphicObject::MouseUp(event)) return true;
  // Capture is released first. SegmentMouse is called only when the release lands on the pressed
  // segment; otherwise the presses are just cleared.
  if (GetCapturedObject() == this) SetCapturedObject(nullptr);
  if (!pressedActive_ || !root_) return true;
  VTextSegment* s = HitTest(event.GetPoint());
  const bool onPressed = s != nullptr && s->pressed != 0;
  tracking_ = false;
  overPressed_ = false;
  ControlLife::Watch watch = life_.MakeWatch();
  if (onPressed) {
    SegmentMouse(event.GetPoint(), event);
    if (!watch.Alive()) return true;
  }
  if (root_) root_->ClearPressed();
  pressedActive_ = false;
  Redraw();
  return true;
}

bool VTextControl::UpdateCursor(const VMouseEvent& event) {
  // Shows the open hand for a drag modifier on a draggable control, then the cursor of the segment
  // under the pointer (GetSegmentCursor), else the base class's cursor.
  if ((event.modifiers & kModifierDragBits) != 0 && IsDraggable()) {
    SetCursorById(cursor_id::kOpenHand);
    return true;
  }
  if (VTextSegment* s = HitTest(event.GetPoint())) {
    SetCursorById(GetSegmentCursor(s));
    return true;
  }
  return VGraphicObject::UpdateCursor(event);
}
