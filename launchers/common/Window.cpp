/*
 * Implements a software-drawn window toolkit. A top-level window wraps a platform window, and
 * child windows exist only in their parent's children_ list, drawn into the top-level's pixel
 * buffer. Every window gets a numeric handle in a process-wide registry, and file-level globals
 * keep focus, capture and the front-to-back order of top-level windows by handle or pointer.
 * Changes mark the top-level dirty through Invalidate; Render then draws the frame, paints each
 * visible child tree clipped to its rectangle, and presents the pixels when the platform window is
 * native. HandleNativeMessage takes platform messages: it drags on the caption, finds the
 * captured, focused or hit window, converts coordinates and calls the On* hooks, and passes other
 * codes to WindowProc. A window must be created through CreateTopLevel, CreateChild or
 * SubclassDlgItem before most other calls have any effect.
 */
#include "launchers/common/Window.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "launchers/common/KitFonts.h"
#include "launchers/common/KitLoop.h"
#include "platform/Cursor.h"
#include "platform/Input.h"
#include "platform/devices/VirtualKeyMap.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowPixels.h"
#include "platform/devices/WindowQueue.h"

namespace kit {

using platform::Point;
using platform::Rect;

namespace {

// The registry is a function-local static so it exists on first use; FromHandle returns null once
// a window leaves it in DestroyWindow.
std::unordered_map<Handle, CWindow*>& Registry() {
  static std::unordered_map<Handle, CWindow*> registry;
  return registry;
}
// Handles count up from 1 and are never reused; 0 means no window, as in gFocus and gCapture.
Handle gNextHandle = 1;
Handle gFocus = 0;
Handle gCapture = 0;
// Shown top-level windows, front first (topmost ones before the others).
std::vector<CWindow*> gTopLevels;

constexpr uint32_t kDoubleClickTime = 500;

// Removing first makes this a move as well as an insert. A topmost window goes to the very front,
// while any other stops behind the leading run of topmost ones: with [T1, T2, A], a non-topmost B
// becomes [T1, T2, B, A].
void PlaceInFront(CWindow* w, bool topmost) {
  gTopLevels.erase(std::remove(gTopLevels.begin(), gTopLevels.end(), w), gTopLevels.end());
  auto at = gTopLevels.begin();
  if (!topmost) {
    while (at != gTopLevels.end() && (*at)->Native() != nullptr && (*at)->Native()->IsTopmost()) ++at;
  }
  gTopLevels.insert(at, w);
}

}  // namespace

CWindow::CWindow() = default;

CWindow::~CWindow() {
  if (IsCreated()) DestroyWindow();
}

CWindow* CWindow::FromHandle(Handle handle) {
  auto it = Registry().find(handle);
  return it == Registry().end() ? nullptr : it->second;
}

bool CWindow::CreateTopLevel(const TopLevelOptions& options) {
  if (IsCreated()) return false;
  platform::WindowOptions w;
  w.className = "OstrevanKitWindow";
  w.title = options.title;
  w.bounds = options.bounds;
  // A platform window is native only when a window system runs; Render presents pixels only to
  // native ones.
  w.native = platform::IsWindowSystemRunning();
  w.visible = options.visible;
  w.topmost = options.topmost;
  w.borderless = true;
  w.popup = options.popup;
  w.placeAtBounds = true;
  native_ = platform::Window::Create(w);
  if (!native_) return false;
  handle_ = gNextHandle++;
  Registry()[handle_] = this;
  // The procedure captures this, so it is only valid until DestroyWindow resets native_.
  native_->SetProcedure([this](platform::Window&, const platform::Message& m) { return HandleNativeMessage(m); });
  native_->SetEnabled(!options.disabled);
  rect_ = options.bounds;
  text_ = options.title;
  caption_ = options.caption;
  border_ = options.border;
  popup_ = options.popup;
  owner_ = options.owner;
  visible_ = options.visible;
  enabled_ = !options.disabled;
  parent_ = nullptr;
  dirty_ = true;
  PlaceInFront(this, options.topmost);
  // Popups are neither raised nor focused here or in Show, so opening one leaves keyboard focus
  // where it was.
  if (visible_ && !popup_) {
    native_->Raise();
    platform::SetFocus(native_->GetHandle());
  }
  native_->Invalidate(nullptr);
  return true;
}

bool CWindow::CreateChild(CWindow* parent, int32_t id, const Rect& rect, uint32_t style, const std::string& text) {
  // A child has no platform window: it exists as an entry in its parent's children_ and is drawn
  // into the top-level's pixels.
  if (IsCreated() || parent == nullptr || !parent->IsCreated()) return false;
  handle_ = gNextHandle++;
  Registry()[handle_] = this;
  parent_ = parent;
  id_ = id;
  rect_ = rect;
  style_ = style;
  text_ = text;
  // Visibility and enablement come from the style bits, so a child created with kStyleHidden
  // starts hidden.
  visible_ = (style & kStyleHidden) == 0;
  enabled_ = (style & kStyleDisabled) == 0;
  parent->children_.push_back(this);
  Invalidate();
  return true;
}

// Takes over an existing child with the same id: it copies that child's state, takes its place in
// the sibling order so painting and hit-testing stay the same, and then destroys the old child.
bool CWindow::SubclassDlgItem(int32_t id, CWindow* parent) {
  if (IsCreated() || parent == nullptr) return false;
  CWindow* old = parent->GetDlgItem(id);
  if (old == nullptr) return false;
  handle_ = gNextHandle++;
  Registry()[handle_] = this;
  parent_ = parent;
  id_ = old->id_;
  rect_ = old->rect_;
  style_ = old->style_;
  text_ = old->text_;
  font_ = old->font_;
  visible_ = old->visible_;
  enabled_ = old->enabled_;
  auto& siblings = parent->children_;
  const auto at = std::find(siblings.begin(), siblings.end(), old);
  // Inserting before the old child gives this window the same index once the old one is removed.
  siblings.insert(at, this);
  // Focus is checked before destruction, because DestroyWindow clears gFocus.
  const bool hadFocus = GetFocus() == old;
  old->DestroyWindow();
  auto& owned = parent->owned_;
  // If the parent held the old child through Adopt, dropping its unique_ptr deletes it here, so
  // old must not be used after this.
  owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const std::unique_ptr<CWindow>& p) { return p.get() == old; }),
              owned.end());
  if (hadFocus) SetFocus();
  Invalidate();
  return true;
}

void CWindow::DestroyWindow() {
  if (!IsCreated()) return;
  // OnDestroy runs while the window is still whole, before pending loop work, capture, focus and
  // children are torn down.
  OnDestroy();
  loop::ForgetWindow(handle_);
  if (gCapture == handle_) ReleaseCapture();
  if (gFocus == handle_) gFocus = 0;
  // Children remove themselves from children_ as they are destroyed, so the loop walks a copy.
  const std::vector<CWindow*> children = children_;
  for (CWindow* c : children) c->DestroyWindow();
  children_.clear();
  // Clearing owned_ deletes the adopted windows; any that were also children were already
  // destroyed above.
  owned_.clear();
  if (parent_ != nullptr) {
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    parent_->Invalidate();
  }
  gTopLevels.erase(std::remove(gTopLevels.begin(), gTopLevels.end(), this), gTopLevels.end());
  // Windows this one owned lose their owner.
  for (auto& [h, w] : Registry()) {
    if (w->owner_ == this) w->owner_ = nullptr;
  }
  Registry().erase(handle_);
  // The platform window goes last, after its procedure's target has been unregistered.
  native_.reset();
  handle_ = 0;
  parent_ = nullptr;
  owner_ = nullptr;
}

CWindow* CWindow::GetTopLevel() {
  CWindow* w = this;
  while (w->parent_ != nullptr) w = w->parent_;
  return w;
}

void CWindow::ModifyStyle(uint32_t remove, uint32_t add) {
  // Remove is applied before add, so a bit named in both ends up set.
  style_ = (style_ & ~remove) | add;
  Invalidate();
}

void CWindow::SetText(const std::string& text) {
  text_ = text;
  if (IsTopLevel() && native_) native_->SetTitle(text);
  Invalidate();
}

void CWindow::MoveWindow(const Rect& rect) {
  rect_ = rect;
  // Only a top-level window moves a platform window; a child's rect_ is relative to its parent's
  // client area.
  if (IsTopLevel() && native_) {
    native_->SetBounds(rect);
    native_->MoveTo(rect.left, rect.top);
    dirty_ = true;
  }
  Invalidate();
  if (parent_ != nullptr) parent_->Invalidate();
}

// A captioned top-level skips the frame, the caption bar and one more line, while a bordered one
// skips its one-pixel border. A child adds its own offset to its parent's origin.
Point CWindow::ClientOriginInTopLevel() const {
  if (parent_ == nullptr) {
    if (caption_) return Point{kFrame, kFrame + kCaptionBar + 1};
    if (border_) return Point{1, 1};
    return Point{0, 0};
  }
  const Point p = parent_->ClientOriginInTopLevel();
  return Point{p.x + rect_.left, p.y + rect_.top};
}

// The frame comes off both sides and the top, and kFrame or the border width comes off the bottom;
// sizes below zero become 0. A bordered 200x100 window without a caption gets 198x98.
Rect CWindow::GetClientRect() const {
  if (parent_ == nullptr) {
    const Point o = ClientOriginInTopLevel();
    const int32_t w = rect_.right - rect_.left - 2 * o.x;
    const int32_t h = rect_.bottom - rect_.top - o.y - (caption_ ? kFrame : o.x);
    return Rect{0, 0, std::max(0, w), std::max(0, h)};
  }
  return Rect{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
}

Point CWindow::ClientToScreen(Point p) const {
  const CWindow* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  const Point o = ClientOriginInTopLevel();
  // This is the top-level's screen position plus this window's client origin within it.
  return Point{p.x + o.x + top->rect_.left, p.y + o.y + top->rect_.top};
}

Point CWindow::ScreenToClient(Point p) const {
  const Point zero = ClientToScreen(Point{0, 0});
  return Point{p.x - zero.x, p.y - zero.y};
}

void CWindow::Show(bool visible) {
  // Showing an already shown window returns early, so it is not raised again and does not retake
  // focus.
  if (visible_ == visible) return;
  visible_ = visible;
  if (IsTopLevel() && native_) {
    native_->Show(visible);
    if (visible) {
      PlaceInFront(this, native_->IsTopmost());
      if (!popup_) {
        native_->Raise();
        platform::SetFocus(native_->GetHandle());
      }
    } else {
      gTopLevels.erase(std::remove(gTopLevels.begin(), gTopLevels.end(), this), gTopLevels.end());
    }
  }
  // A hidden window loses focus here without OnKillFocus being called; Enable does the same.
  if (!visible && HasFocus()) gFocus = 0;
  Invalidate();
  if (parent_ != nullptr) parent_->Invalidate();
}

void CWindow::Enable(bool enabled) {
  enabled_ = enabled;
  if (IsTopLevel() && native_) native_->SetEnabled(enabled);
  if (!enabled && HasFocus()) gFocus = 0;
  Invalidate();
}

// A window counts as shown only if it and every ancestor are visible.
bool CWindow::IsShownOnScreen() const {
  for (const CWindow* w = this; w != nullptr; w = w->parent_) {
    if (!w->visible_) return false;
  }
  return true;
}

// All invalidation covers the whole window: the top-level is marked dirty and its platform window
// repaints in full.
void CWindow::Invalidate() {
  if (!IsCreated()) return;
  CWindow* top = GetTopLevel();
  top->dirty_ = true;
  if (top->native_) top->native_->Invalidate(nullptr);
}

void CWindow::UpdateWindow() {
  if (!IsCreated()) return;
  CWindow* top = GetTopLevel();
  // Hidden top-level windows are not rendered and stay dirty until they are shown.
  if (top->dirty_ && top->visible_) top->Render();
}

const std::vector<uint32_t>& CWindow::GetPixels() {
  CWindow* top = GetTopLevel();
  // This renders on demand even while hidden, so callers always get current pixels.
  if (top->dirty_ || top->pixels_.empty()) top->Render();
  return top->pixels_;
}

// Only direct children are searched, and the first one with the id wins.
CWindow* CWindow::GetDlgItem(int32_t id) const {
  for (CWindow* c : children_) {
    if (c->id_ == id) return c;
  }
  return nullptr;
}

// This only takes ownership; the window is neither created nor added to children_ here.
CWindow* CWindow::Adopt(std::unique_ptr<CWindow> child) {
  owned_.push_back(std::move(child));
  return owned_.back().get();
}

// The font is inherited up the parent chain and ends at the kit's default dialog font, which can
// be null.
std::shared_ptr<platform::Font> CWindow::GetFont() const {
  for (const CWindow* w = this; w != nullptr; w = w->parent_) {
    if (w->font_) return w->font_;
  }
  return kit::GetFont(DefaultDialogFont());
}

void CWindow::SetFont(std::shared_ptr<platform::Font> font, bool redraw) {
  font_ = std::move(font);
  if (redraw) Invalidate();
}

bool CWindow::PostMessage(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  return PostMessage(handle_, code, wParam, lParam);
}

bool CWindow::PostMessage(Handle window, uint32_t code, uintptr_t wParam, intptr_t lParam) {
  // Posting to an unregistered handle fails without queueing anything.
  if (FromHandle(window) == nullptr) return false;
  loop::Post(window, code, wParam, lParam);
  return true;
}

void CWindow::SetTimer(int32_t id, uint32_t milliseconds) {
  if (IsCreated()) loop::StartTimer(handle_, id, milliseconds);
}
void CWindow::KillTimer(int32_t id) {
  if (IsCreated()) loop::StopTimer(handle_, id);
}

void CWindow::SetFocus() {
  if (!IsCreated()) return;
  CWindow* old = GetFocus();
  if (old == this) return;
  // The new focus is recorded before OnKillFocus runs on the old window, so GetFocus already
  // returns the new one during that call.
  gFocus = handle_;
  CWindow* top = GetTopLevel();
  top->focusChild_ = handle_;
  // A popup never takes platform focus.
  if (top->native_ && top->visible_ && !top->popup_) platform::SetFocus(top->native_->GetHandle());
  if (old != nullptr) {
    old->OnKillFocus();
    old->Invalidate();
  }
  OnSetFocus();
  Invalidate();
}

CWindow* CWindow::GetFocus() { return FromHandle(gFocus); }

void CWindow::SetCapture() {
  if (!IsCreated()) return;
  gCapture = handle_;
  CWindow* top = GetTopLevel();
  if (top->native_) platform::SetCapture(top->native_->GetHandle());
}

void CWindow::ReleaseCapture() {
  // The platform is called only when a kit capture exists, and the kit capture is cleared whoever
  // holds it.
  if (gCapture != 0) platform::ReleaseCapture();
  gCapture = 0;
}

CWindow* CWindow::GetCapture() { return FromHandle(gCapture); }

CtlColors CWindow::ResolveColors() {
  CtlColors c;
  if (parent_ != nullptr) {
    // Children default to the face colour; if CtlColor leaves the colours unhandled, the parent's
    // OnCtlColor may change them.
    c.back = colors::kFace;
  }
  if (!CtlColor(c) && parent_ != nullptr) parent_->OnCtlColor(*this, c);
  return c;
}

intptr_t CWindow::WindowProc(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  switch (code) {
    case kMsgCommand:
      // The low 16 bits of wParam are the control id, the high 16 bits the notification code, and
      // lParam the sender's handle.
      OnCommand(static_cast<int32_t>(wParam & 0xFFFF), static_cast<uint16_t>((wParam >> 16) & 0xFFFF),
                static_cast<Handle>(lParam));
      return 0;
    case kMsgClose:
      OnClose();
      return 0;
    case kMsgTimer:
      OnTimer(static_cast<int32_t>(wParam));
      return 0;
    default:
      return 0;
  }
}

void CWindow::OnPaint(DrawContext&) {}

bool CWindow::OnEraseBackground(DrawContext& dc) {
  // Only top-level windows fill their client area; a child leaves its parent's pixels under it
  // unless it paints them.
  if (parent_ != nullptr) return false;
  dc.Fill(GetClientRect(), colors::kFace);
  return true;
}

void CWindow::OnMouseMove(Point, uint32_t) {}
void CWindow::OnLButtonDown(Point, uint32_t) {}
void CWindow::OnLButtonUp(Point, uint32_t) {}
// Without an override, a double click acts as a second press.
void CWindow::OnLButtonDblClk(Point p, uint32_t flags) { OnLButtonDown(p, flags); }
void CWindow::OnMouseWheel(int32_t delta) {
  // Unhandled wheel turns pass up the parent chain.
  if (parent_ != nullptr) parent_->OnMouseWheel(delta);
}
bool CWindow::OnSetCursor() {
  platform::ShowCursorById(platform::CursorSource::kSystem, cursor_);
  return true;
}
void CWindow::OnTimer(int32_t) {}
bool CWindow::OnKeyDown(uint32_t) { return false; }
bool CWindow::OnChar(uint8_t) { return false; }
bool CWindow::OnCommand(int32_t, uint16_t, Handle) { return false; }

// Each visible child is painted after its parent through an offset sub-context clipped to its
// rect, so later children draw over earlier ones.
void CWindow::PaintTree(DrawContext& dc) {
  OnEraseBackground(dc);
  OnPaint(dc);
  for (CWindow* c : children_) {
    if (!c->visible_) continue;
    DrawContext sub = dc.Sub(c->rect_);
    if (sub.Clip().IsEmpty()) continue;
    c->PaintTree(sub);
  }
}

CWindow* CWindow::ChildAt(Point p) {
  const Rect client = GetClientRect();
  if (p.x < client.left || p.y < client.top || p.x >= client.right || p.y >= client.bottom) return nullptr;
  // Children are tried last to first, the reverse of paint order, so the child drawn on top wins.
  // A point inside the client area but over no child returns this window.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    CWindow* c = *it;
    if (!c->visible_ || !c->enabled_ || c->IsMouseTransparent()) continue;
    const Rect& r = c->rect_;
    if (p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom) {
      CWindow* deeper = c->ChildAt(Point{p.x - r.left, p.y - r.top});
      return deeper != nullptr ? deeper : c;
    }
  }
  return this;
}

// The frame fills the whole pixel area; the client tree is painted over its inside afterwards.
void CWindow::DrawNonClient(DrawContext& dc) {
  const Rect all{0, 0, GetPixelWidth(), GetPixelHeight()};
  if (caption_) {
    dc.Fill(all, colors::kFace);
    dc.DrawEdge(all, Edge::kRaised);
    const Rect bar{kFrame, kFrame, all.right - kFrame, kFrame + kCaptionBar};
    dc.Fill(bar, colors::kCaption);
    std::shared_ptr<platform::Font> font = kit::GetFont(FontSpec{"MS Sans Serif", PointsToPixels(8), true});
    if (font) {
      Rect t{bar.left + 3, bar.top, bar.right - 2, bar.bottom};
      dc.Sub(bar).Fill(Rect{}, colors::kCaption);
      DrawContext clipped = dc.Sub(Rect{0, 0, bar.right, bar.bottom});
      clipped.DrawTextIn(t, text_, *font, colors::kCaptionText, kTextSingleLine | kTextVCenter | kTextNoPrefix);
    }
  } else if (border_) {
    dc.Frame(all, colors::kDarkShadow);
  }
}

void CWindow::Render() {
  if (!IsTopLevel()) return;
  const int32_t w = std::max(1, GetPixelWidth());
  const int32_t h = std::max(1, GetPixelHeight());
  // The buffer is cleared and redrawn in full each time, and a non-positive size still gets 1x1.
  pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  platform::PixelBuffer buffer;
  buffer.first = reinterpret_cast<uint8_t*>(pixels_.data());
  buffer.rowStep = static_cast<ptrdiff_t>(w) * 4;
  buffer.width = w;
  buffer.height = h;
  buffer.layout = platform::PixelLayout::kBgrx32;
  platform::RasterDeviceContext device(buffer);
  DrawContext root(device, Point{0, 0}, Rect{0, 0, w, h});
  DrawNonClient(root);
  const Point o = ClientOriginInTopLevel();
  const Rect client = GetClientRect();
  // Clipping to the client rect at its origin keeps children off the frame and caption.
  DrawContext clientDc = root.Sub(Rect{o.x, o.y, o.x + client.right, o.y + client.bottom});
  PaintTree(clientDc);
  dirty_ = false;
  // Pixels are presented only for a visible, native platform window.
  if (native_ && native_->IsNative() && visible_) platform::PresentWindowPixels(*native_, buffer);
}

intptr_t CWindow::HandleNativeMessage(const platform::Message& m) {
  switch (m.message) {
    case platform::kMsgPaint:
      if (visible_) Render();
      return 0;
    case platform::kMsgMouseMove:
    case platform::kMsgLButtonDown:
    case platform::kMsgLButtonUp: {
      const Point origin = ClientOriginInTopLevel();
      // Pointer positions arrive in top-level pixels; the client point subtracts the frame.
      const Point client{platform::PointParamX(m.lParam) - origin.x, platform::PointParamY(m.lParam) - origin.y};
      // The caption moves the window: pressed on it, the pointer drags it.
      const Point windowPoint{platform::PointParamX(m.lParam), platform::PointParamY(m.lParam)};
      // While dragging, every pointer message belongs to the drag. With a press at (50,10) and the
      // window at (100,100), a move to window point (60,12) puts the window at (110,102), so the
      // pressed point stays under the pointer.
      if (dragging_) {
        if (m.message == platform::kMsgMouseMove) {
          const Point at{rect_.left + windowPoint.x - dragOffset_.x, rect_.top + windowPoint.y - dragOffset_.y};
          MoveWindow(Rect{at.x, at.y, at.x + GetPixelWidth(), at.y + GetPixelHeight()});
        } else if (m.message == platform::kMsgLButtonUp) {
          dragging_ = false;
          platform::ReleaseCapture();
        }
        return 0;
      }
      // Only a left press inside the caption bar, within the frame on both sides, starts a drag,
      // and platform capture keeps moves arriving outside the window.
      if (caption_ && m.message == platform::kMsgLButtonDown && windowPoint.y >= kFrame &&
          windowPoint.y < kFrame + kCaptionBar && windowPoint.x >= kFrame && windowPoint.x < GetPixelWidth() - kFrame) {
        dragging_ = true;
        dragOffset_ = windowPoint;
        if (native_) platform::SetCapture(native_->GetHandle());
        return 0;
      }
      CWindow* target = GetCapture();
      // A captured window receives every pointer message, but only when it lies in this top-level.
      if (target != nullptr && target->GetTopLevel() != this) target = nullptr;
      if (target == nullptr) target = ChildAt(client);
      if (target == nullptr) return 0;
      const Point screen = ClientToScreen(client);
      const Point local = target->ScreenToClient(screen);
      const auto flags = static_cast<uint32_t>(m.wParam);
      const Handle handle = target->GetHandle();
      if (m.message == platform::kMsgMouseMove) {
        // If the target does not set a cursor, a fixed system cursor id is shown.
        if (!target->OnSetCursor()) platform::ShowCursorById(platform::CursorSource::kSystem, 32512);
        // The handle is checked again because OnSetCursor may destroy the target.
        if (FromHandle(handle) != nullptr) target->OnMouseMove(local, flags);
      } else if (m.message == platform::kMsgLButtonDown) {
        // A press is a double click when it hits the same window within 500 ms and 2 pixels of the
        // previous press. The stored window is then reset to 0, so a third quick press counts as a
        // single click.
        const bool dbl = handle == lastDownWindow_ && m.time - lastDownTime_ <= kDoubleClickTime &&
                         std::abs(local.x - lastDownPoint_.x) <= 2 && std::abs(local.y - lastDownPoint_.y) <= 2;
        lastDownWindow_ = dbl ? 0 : handle;
        lastDownTime_ = m.time;
        lastDownPoint_ = local;
        if (target->CanTakeFocus() && target->IsEnabled()) target->SetFocus();
        // Focus hooks may destroy the target, so it is checked again before delivery.
        if (FromHandle(handle) == nullptr) return 0;
        if (dbl) {
          target->OnLButtonDblClk(local, flags);
        } else {
          target->OnLButtonDown(local, flags);
        }
      } else {
        target->OnLButtonUp(local, flags);
      }
      return 0;
    }
    case platform::kMsgMouseWheel: {
      // The wheel turns what has the keyboard, else what lies under the pointer.
      const auto turn = static_cast<int16_t>((m.wParam >> 16) & 0xFFFF);
      CWindow* target = GetFocus();
      if (target == nullptr || target->GetTopLevel() != this) {
        // Here lParam is read as a screen position, unlike the button messages above.
        target = ChildAt(ScreenToClient(Point{platform::PointParamX(m.lParam), platform::PointParamY(m.lParam)}));
      }
      if (target != nullptr) target->OnMouseWheel(turn);
      return 0;
    }
    case platform::kMsgKeyDown:
    case platform::kMsgSysKeyDown:
    case platform::kMsgChar: {
      const auto key = static_cast<uint32_t>(m.wParam);
      const uint32_t keyFlags = platform::KeyFlagsOf(m.lParam);
      // PreTranslateKey sees every key and character message first, and a true result consumes it.
      if (PreTranslateKey(m.message, key, keyFlags)) return 0;
      CWindow* focus = GetFocus();
      if (focus != nullptr && focus->GetTopLevel() == this) {
        // The focused window gets key-downs and characters only if it lies in this top-level; a
        // false result lets the message go on.
        if (m.message == platform::kMsgKeyDown && focus->OnKeyDown(key)) return 0;
        if (m.message == platform::kMsgChar && focus->OnChar(static_cast<uint8_t>(key))) return 0;
      }
      // A system key-down of F4 that nothing consumed posts a close message rather than closing at
      // once.
      if (m.message == platform::kMsgSysKeyDown && key == platform::kKeyF4) {
        PostMessage(kMsgClose, 0, 0);
      }
      return 0;
    }
    case platform::kMsgClose:
      WindowProc(kMsgClose, 0, 0);
      return 0;
    case platform::kMsgSysCommand:
      // The low four bits of the system command are masked off before it is compared with close.
      if ((m.wParam & 0xFFF0) == platform::kSysCommandClose) WindowProc(kMsgClose, 0, 0);
      return 0;
    case platform::kMsgActivate:
    case platform::kMsgActivateApp:
    case platform::kMsgSetFocus:
    case platform::kMsgKillFocus:
    case platform::kMsgKeyUp:
    case platform::kMsgSysKeyUp:
    case platform::kMsgRButtonDown:
    case platform::kMsgRButtonUp:
    case platform::kMsgMButtonDown:
    case platform::kMsgMButtonUp:
      // These are swallowed and never reach WindowProc.
      return 0;
    default:
      return WindowProc(m.message, m.wParam, m.lParam);
  }
}

// Looks only at the frontmost visible, enabled top-level containing the point; a point on its
// frame gives the top-level itself.
CWindow* WindowFromPoint(Point screen) {
  for (CWindow* top : gTopLevels) {
    if (!top->IsVisible() || !top->IsEnabled()) continue;
    const Rect r = top->GetRect();
    if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom) continue;
    CWindow* w = top->ChildAt(top->ScreenToClient(screen));
    return w != nullptr ? w : top;
  }
  return nullptr;
}

Point GetCursorPos() { return platform::QueryCursorScreenPosition(); }

Point GetScreenSize() { return platform::GetScreenSize(); }

// Returns a copy, so callers may create or destroy windows while walking it.
std::vector<CWindow*> TopLevelWindowsFrontFirst() { return gTopLevels; }

}  // namespace kit
