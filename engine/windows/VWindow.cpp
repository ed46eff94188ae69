/*
 * Engine windows over platform windows: each VWindow joins a program-wide list, makes its platform
 * window (clamped to the screen, retried as non-native on failure) and turns platform messages
 * into paint, mouse, key, activation and close handling through WindowProc. Drawing goes into the
 * current off-screen pixel map when there is one, and CopyToWindow then sends the map to the
 * screen in the window's transfer mode: into the display's flip pixel map for a later present,
 * through a transfer object, as a solid fill, or as pixels written into the display's back buffer
 * and flipped at once. A close only queues the window; FlushPendingDeletions deletes queued
 * windows later, and a destructor takes its window out of both the list and the queue.
 */
#include "engine/windows/VWindow.h"

#include <algorithm>
#include <vector>

#include "engine/app/MessagePointer.h"
#include "engine/windows/VDisplay.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VColorTable.h"
#include "platform/DeviceContext.h"
#include "platform/devices/Display.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"

namespace {

// The event code OnCommand posts to the event handlers for a command message.
constexpr uint32_t kMessageCommand = 36;
// The kind code of a window that does not take the keyboard when activated.
constexpr int32_t kNoFocusKind = 25175;

// The program-wide list of engine windows (never destroyed: windows leave it
// themselves).
VLinkedList& WindowList() {
  static VLinkedList* list = new VLinkedList();
  return *list;
}

std::vector<VWindow*>& PendingDeletions() {
  // Windows queued by DestroySelf. Nothing else frees them: FlushPendingDeletions deletes them,
  // and a window deleted some other way takes itself out in its destructor.
  static std::vector<VWindow*>* pending = new std::vector<VWindow*>();
  return *pending;
}

// Plain copies of the four edges in both directions; no coordinates are converted.
platform::Rect ToPlatform(const VRect& r) { return platform::Rect{r.left, r.top, r.right, r.bottom}; }
VRect FromPlatform(const platform::Rect& r) { return VRect(r.left, r.top, r.right, r.bottom); }

}  // namespace

void VWindow::VisitOffscreenMaps(const std::function<void(PixelMap*)>& visit) {
  // Every off-screen map of a window, not only the current one: with two
  // alternating maps the other would otherwise show the next frame with the
  // old table.
  for (VListElement* e = WindowList().GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* window = static_cast<VWindow*>(e);
    // While drawing is suspended this is null; in the direct-draw mode it can be the display's
    // flip map, which sits in no slot.
    PixelMap* current = window->GetOffscreenPixelMap();
    bool currentVisited = false;
    for (int32_t i = 0; i < kMaxOffscreenMaps; ++i) {
      if (PixelMap* map = window->GetOffscreenMapAt(i)) {
        visit(map);
        currentVisited = currentVisited || map == current;
      }
    }
    // Visits the current map once more only when the slots did not hold it, so no map is visited
    // twice.
    if (current != nullptr && !currentVisited) visit(current);
  }
}

VWindow::VWindow(int32_t id, uint16_t windowId, const VRect& rect, bool create, uint32_t style, bool topmost,
                 bool followsMinimise)
    : VPanelOwner(kWindowKind, id), topmost_(topmost), followsMinimise_(followsMinimise), style_(style) {
  // Makes a clamped, native platform window when asked; if that fails window_ stays null, but the
  // window still joins the list below.
  if (create) Create(windowId, rect, true, style, nullptr, true);
  WindowList().Append(this);
}

VWindow::~VWindow() {
  keepObject_ = true;  // the close path cannot delete the object a second time
  WindowList().Remove(this, false);
  auto& pending = PendingDeletions();
  // A window deleted directly after DestroySelf queued it leaves the queue here, so
  // FlushPendingDeletions never deletes it a second time.
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
  // The window owns every map in its slots.
  for (int32_t i = 0; i < kMaxOffscreenMaps; ++i) {
    delete offscreenMaps_[i];
    offscreenMaps_[i] = nullptr;
  }
  mapCount_ = 0;
  CloseAllPanels();
  // The display holds the main window without owning it; clearing it keeps the display from
  // pointing at a deleted window.
  if (VDisplay::Get().GetMainWindow() == this) VDisplay::Get().SetMainWindow(nullptr);
  // Releases the mouse capture only when this window's handle holds it, checked while the platform
  // window still exists.
  if (window_ != nullptr && platform::GetCapture() == windowHandle_) platform::ReleaseCapture();
  window_.reset();
}

void VWindow::CloseAllPanels() {
  // Closes the first panel by its id until none is left; a panel that the
  // panel services leave in place is deleted directly.
  while (VGraphicObject* first = GetFirstChildObject()) {
    ClosePanel(first->GetId(), true);
    // Without this direct delete, a panel that stays first would keep the loop running forever.
    if (GetFirstChildObject() == first) {
      VTLink::DeleteChildren(first);
      delete first;
    }
  }
}

bool VWindow::Create(uint16_t /*windowId*/, const VRect& rect, bool clamp, uint32_t style, const VString* title,
                     bool native) {
  VRect r = rect;
  if (clamp) {
    VRect screen;
    // Makes sure the screen size has been read before the rectangle is clamped to it.
    VDisplay::Get().Init();
    VDisplay::Get().GetScreenRect(screen);
    const int32_t w = r.GetWidth();
    const int32_t h = r.GetHeight();
    // Each edge check moves the rectangle while keeping its size, e.g. screen 640 wide,
    // (600,100,700,200) becomes (540,100,640,200). The left check comes after the right one, so a
    // rectangle wider than the screen ends up at the left edge: width 800 gives left -160, then
    // (0,...,800).
    if (r.right > screen.right) r = VRect(screen.right - w, r.top, screen.right, r.bottom);
    if (r.bottom > screen.bottom) r = VRect(r.left, screen.bottom - h, r.right, screen.bottom);
    if (r.left < screen.left) r = VRect(screen.left, r.top, screen.left + w, r.bottom);
    if (r.top < screen.top) r = VRect(r.left, screen.top, r.right, screen.top + h);
  }
  // A style of 0 keeps the style given to the constructor.
  if (style != 0) style_ = style;
  platform::WindowOptions options;
  options.className = "VWindow";
  if (title != nullptr && title->GetChars() != nullptr) options.title = title->GetChars();
  options.bounds = ToPlatform(r);
  // A native window is asked for only while the platform's window system runs.
  options.native = native && platform::IsWindowSystemRunning();
  // Created hidden; SetVisible shows it.
  options.visible = false;
  options.topmost = topmost_;
  window_ = platform::Window::Create(options);
  // A failed native creation is retried once as a non-native window.
  if (window_ == nullptr && options.native) {
    options.native = false;
    window_ = platform::Window::Create(options);
  }
  if (window_ == nullptr) return false;
  windowHandle_ = window_->GetHandle();
  // Every platform message for this window goes to WindowProc.
  window_->SetProcedure([this](platform::Window&, const platform::Message& m) { return WindowProc(m); });
  StoreVisibleFlag(true);
  // The stored bounds are local: origin 0,0 with the clamped size; the screen position stays with
  // the platform window.
  StoreBounds(VRect(0, 0, r.GetWidth(), r.GetHeight()));
  // The first native window made becomes the display's attached window, the only one GetPortDC
  // gives a device context for.
  if (window_->IsNative() && platform::Display::Get().GetAttachedWindow() == nullptr) {
    platform::Display::Get().AttachWindow(window_.get());
  }
  return true;
}

// ---------------------------------------------------------------------------
// Added operations

bool VWindow::BringToFront(bool onlyIfNeeded) {
  // With onlyIfNeeded nothing is raised and the answer is false.
  if (onlyIfNeeded) return false;
  if (window_ != nullptr) window_->Raise();
  SetFocusToWindow();
  return true;
}

void VWindow::DestroySelf() {
  // keepObject_ is set by the destructor, so a close arriving while the window is being deleted
  // queues nothing.
  if (keepObject_) return;
  auto& pending = PendingDeletions();
  // A window is queued at most once.
  if (std::find(pending.begin(), pending.end(), this) == pending.end()) pending.push_back(this);
}

void VWindow::FlushPendingDeletions() {
  auto& pending = PendingDeletions();
  while (!pending.empty()) {
    // Taken off the queue before the delete; the loop reads the queue again each time, so windows
    // queued while another is deleted go too.
    VWindow* window = pending.back();
    pending.pop_back();
    delete window;
  }
}

void VWindow::Redraw(const VRect* rect) {
  VRect area;
  if (rect != nullptr) {
    area = *rect;
  } else {
    // Without a rectangle the whole window is redrawn.
    area = GetBounds();
  }
  Draw(nullptr, &area, false, true);
}

bool VWindow::OnCommand(uintptr_t wParam, intptr_t /*lParam*/) {
  const uint32_t w = static_cast<uint32_t>(wParam);
  // Keeps the low byte of wParam in bits 0 to 7 and moves bits 8 to 23 up to bit 16; bits 24 and
  // above are lost. Example: 0x1234 gives 0x34 + 0x120000 = 0x120034.
  const uint32_t argument = (w & 0xFF) + ((w >> 8) << 16);
  VEventHandler::DispatchPostOrder(kMessageCommand, argument, 0);
  return true;
}

void VWindow::SetFocusToWindow() {
  if (windowHandle_ != 0) platform::SetFocus(windowHandle_);
}

// ---------------------------------------------------------------------------
// The message map

intptr_t VWindow::DefaultProc(const platform::Message& message) { return platform::DefaultWindowProcedure(message); }

intptr_t VWindow::WindowProc(const platform::Message& m) {
  using namespace platform;
  // Read for every message but only meaningful for the key and mouse messages that use them.
  const uint32_t keyFlags = KeyFlagsOf(m.lParam);
  const uint32_t packedPoint = static_cast<uint32_t>(m.lParam);
  switch (m.message) {
    case kMsgPaint: {
      // Without a platform window, or with an empty paint rectangle, the whole window is painted.
      const Rect paint = window_ != nullptr ? window_->BeginPaint() : Rect{};
      VRect area = FromPlatform(paint);
      if (area.IsEmpty()) area = GetBounds();
      // The port's clip is set to the paint area only for this Draw and cleared afterwards, so
      // later drawing through the same context is not clipped.
      DrawPort port(static_cast<DrawPortWindow*>(this));
      if (port.GetDC() != nullptr) {
        const Rect clip = ToPlatform(area);
        port.GetDC()->SetClipRect(&clip);
      }
      Draw(&port, &area, false, true);
      if (port.GetDC() != nullptr) port.GetDC()->SetClipRect(nullptr);
      return 0;
    }
    case kMsgLButtonDown:
    case kMsgRButtonDown:
    case kMsgMouseMove:
    case kMsgLButtonUp:
    case kMsgRButtonUp: {
      // The mouse event is built from the button state in wParam and the point packed into lParam.
      const VMouseEvent event(static_cast<uint32_t>(m.wParam), packedPoint);
      RouteMouseMessage(m.message, event);
      return 0;
    }
    case kMsgChar: {
      // Automatic repeats of a held key give no character.
      if ((keyFlags & kKeyFlagRepeat) == 0) {
        // The character is the low byte of wParam.
        VKeyEvent event(static_cast<uint8_t>(m.wParam), 0);
        RouteKeyDown(event);
      }
      return 0;
    }
    case kMsgSysKeyDown:
      // A system key pressed without Alt takes the keyboard focus first and is then handled like a
      // key-down.
      if ((keyFlags & kKeyFlagAltDown) == 0) SetFocusToWindow();
      [[fallthrough]];
    case kMsgKeyDown: {
      VKeyEvent event(0, static_cast<uint32_t>(m.wParam));
      event.character = 0;  // key-down events carry the virtual key alone
      const bool taken = RouteKeyDown(event);
      // A key with Alt that no handler took goes to the platform's default handling.
      if (!taken && (keyFlags & kKeyFlagAltDown) != 0) return DefaultProc(m);
      return 0;
    }
    case kMsgSysKeyUp:
    case kMsgKeyUp: {
      VKeyEvent event(0, static_cast<uint32_t>(m.wParam));
      const bool taken = RouteKeyUp(event);
      if (!taken && (keyFlags & kKeyFlagAltDown) != 0) return DefaultProc(m);
      return 0;
    }
    case kMsgActivate: {
      // The default handling runs first; on activation (wParam non-zero) the window takes the
      // keyboard unless its kind is kNoFocusKind.
      const intptr_t result = DefaultProc(m);
      if (m.wParam != 0 && GetKindCode() != kNoFocusKind) SetFocusToWindow();
      return result;
    }
    case kMsgClose:
      // Only queues the object; the platform window is not closed here.
      DestroySelf();
      return 0;
    default:
      return DefaultProc(m);
  }
}

bool VWindow::RouteMouseMessage(uint32_t kind, const VMouseEvent& event) {
  using namespace platform;
  switch (kind) {
    case kMsgLButtonDown:
    case kMsgRButtonDown:
      // A button press takes the keyboard focus and captures the mouse; the matching release below
      // lets it go.
      SetFocusToWindow();
      CaptureMouse(event);
      return true;
    case kMsgMouseMove:
      RouteMouseMove(event);
      // A move is routed both as a move and as a cursor update.
      RouteCursorUpdate(event);
      return true;
    case kMsgLButtonUp:
    case kMsgRButtonUp:
      ReleaseMouse(event);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Graphic part

void VWindow::Draw(DrawPort* port, const VRect* update, bool drawSiblings, bool clipToAncestors) {
  // A hidden window draws nothing, not even into its off-screen map.
  if (!IsShown()) return;
  PixelMap* map = GetOffscreenPixelMap();
  if (map == nullptr) {
    VGraphicObject::Draw(port, update, drawSiblings, clipToAncestors);
    return;
  }
  {
    // The port on the map ends with this scope, before CopyToWindow locks or copies the map.
    DrawPort mapPort(map);
    VGraphicObject::Draw(&mapPort, update, drawSiblings, clipToAncestors);
  }
  VRect copy = GetBounds();
  // Only the part of the update inside the bounds is copied, e.g. bounds (0,0,640,480) and update
  // (600,400,700,500) give (600,400,640,480).
  if (update != nullptr) copy.Intersect(*update, copy);
  if (copy.IsNonEmpty()) CopyToWindow(*map, copy, copy);
}

void VWindow::SetVisible(bool show, bool redraw) {
  if (window_ != nullptr) window_->Show(show);
  VGraphicObject::SetVisible(show, redraw);
}

bool VWindow::SetEnabled(bool enabled) {
  if (window_ != nullptr) window_->SetEnabled(enabled);
  // Enabling a window also gives it the keyboard focus.
  if (enabled) SetFocusToWindow();
  return VGraphicObject::SetEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Off-screen maps

void VWindow::CreateOffscreenMaps(int32_t depth, const VRect* rect, int32_t count) {
  VDisplay& display = VDisplay::Get();
  // A depth of 0 takes the display's current depth (15 for a 5-5-5 mode).
  if (depth == 0) {
    int32_t w = 0, h = 0;
    display.GetDisplayMode(w, h, depth);
  }
  const VRect area = rect != nullptr ? *rect : GetBounds();
  // The count is held to 0 through kMaxOffscreenMaps, and the old maps go even when no new one can
  // be made.
  count = std::clamp(count, 0, kMaxOffscreenMaps);
  for (int32_t i = 0; i < kMaxOffscreenMaps; ++i) {
    delete offscreenMaps_[i];
    offscreenMaps_[i] = nullptr;
  }
  mapCount_ = 0;
  currentMap_ = 0;
  // While a flip map exists new maps are plain memory, copied into the flip map by CopyToWindow;
  // otherwise they are of the DIB kind. The previous default is put back below.
  const int16_t previous = PixelMap::SetDefaultStorageKind(
      display.GetFlipPixelMap() != nullptr ? PixelMap::kStorageMemory : PixelMap::kStorageDib);
  for (int32_t i = 0; i < count; ++i) {
    auto* map = new PixelMap(area, depth, nullptr);
    // A map without storage is dropped and later maps move down, so slots stay filled from 0 and
    // mapCount_ can end below count.
    if (!map->HasStorage()) {
      delete map;
      continue;
    }
    // A new frame starts black rather than with whatever the memory held.
    const VRGBColor black(0, 0, 0);
    map->FillRect(nullptr, &black);
    offscreenMaps_[mapCount_++] = map;
  }
  PixelMap::SetDefaultStorageKind(previous);
}

void VWindow::SetOffscreenMap(PixelMap* map, int32_t index) {
  if (index < 0 || index >= kMaxOffscreenMaps) return;
  // The window takes ownership of map; the old map in the slot is deleted unless it is the same
  // one.
  if (offscreenMaps_[index] != map) delete offscreenMaps_[index];
  offscreenMaps_[index] = map;
  // mapCount_ shrinks only when the last used slot is cleared: with 3 maps, clearing slot 2 gives
  // 2, but clearing slot 0 leaves 3 and a null slot that NextOffscreenPixelMap still steps onto.
  if (map == nullptr && index == mapCount_ - 1) --mapCount_;
  if (map != nullptr && index >= mapCount_) mapCount_ = index + 1;
}

PixelMap* VWindow::GetOffscreenMapAt(int32_t index) const {
  return index >= 0 && index < kMaxOffscreenMaps ? offscreenMaps_[index] : nullptr;
}

PixelMap* VWindow::GetOffscreenPixelMap() {
  // While drawing is suspended there is no map, so Draw draws straight through the given port.
  if (drawSuspendCount_ > 0) return nullptr;
  PixelMap* map = currentMap_ >= 0 && currentMap_ < kMaxOffscreenMaps ? offscreenMaps_[currentMap_] : nullptr;
  // In the direct-draw mode a window with no map in its current slot draws straight into the
  // display's flip map.
  if (map == nullptr && transferMode_ == kTransferDirectDraw) map = VDisplay::Get().GetFlipPixelMap();
  return map;
}

PixelMap* VWindow::GetDrawPixelMap() {
  // Unlike GetOffscreenPixelMap, the flip map comes first here, and neither the suspend count nor
  // the transfer mode counts.
  if (PixelMap* flip = VDisplay::Get().GetFlipPixelMap()) return flip;
  return currentMap_ >= 0 && currentMap_ < kMaxOffscreenMaps ? offscreenMaps_[currentMap_] : nullptr;
}

void VWindow::NextOffscreenPixelMap() {
  // Cycles through slots 0 to mapCount_ - 1: with 2 maps 0, 1, 0; with 0 or 1 maps it stays at 0.
  ++currentMap_;
  if (currentMap_ >= mapCount_) currentMap_ = 0;
}

void VWindow::CopyToWindow(PixelMap& map, const VRect& source, const VRect& destination) {
  if (!IsShown() || source.IsEmpty() || destination.IsEmpty()) return;
  // A local copy, so falling back to the pixel copy below leaves transferMode_ unchanged.
  int32_t mode = transferMode_;
  if (mode == kTransferDirectDraw) {
    VDisplay& display = VDisplay::Get();
    // While the program is in the background nothing is copied and no frame is marked.
    if (!GetPrimarySurface()->IsActive()) return;
    PixelMap* flip = display.GetFlipPixelMap();
    if (flip == nullptr) {
      mode = kTransferGdi;
    } else {
      // Nothing is copied when the map is the flip map or draws on the same surface; the frame is
      // marked pending either way.
      if (&map != flip && map.GetSurface() != flip->GetSurface()) map.CopyTo(*flip, source, destination);
      // Whatever reached the back buffer goes out with the next idle step.
      display.MarkFramePending();
      return;
    }
  }
  // These modes hand the map to the transfer object; without one nothing is shown.
  if (mode == 2 || mode == 4 || mode == 16 || mode == 32 || mode == 64) {
    if (transferObject_ != nullptr) transferObject_->PresentMap(&map, source, destination, 0);
    return;
  }
  // A solid-colour map is filled straight onto the window, clipped to the map and window bounds,
  // without locking the map.
  if (map.IsSolidColor()) {
    VRect src = source;
    VRect dst = destination;
    ClipTransferRects(src, dst, map.GetBounds(), GetBounds());
    if (dst.IsEmpty()) return;
    DrawPort port(static_cast<DrawPortWindow*>(this));
    const VRGBColor color = map.GetSolidColor();
    port.FillRect(dst, &color, nullptr, 1, 0, 0);
    return;
  }
  PixelMapLock lock(&map);
  if (!lock.IsLocked()) return;
  platform::DeviceContext* dc = GetPortDC();
  if (dc == nullptr) return;
  // Only the pixel-copy mode draws here; any other mode reaching this point still releases the
  // context, which flips the display.
  if (mode == kTransferGdi) {
    const platform::PixelBuffer pixels = PixelMapToBuffer(map);
    if (pixels.IsValid()) {
      // The destination takes the source's size, so the pixels are copied unscaled.
      const platform::Rect dst{destination.left, destination.top, destination.left + source.GetWidth(),
                               destination.top + source.GetHeight()};
      dc->StretchPixels(dst, platform::Rect{source.left, source.top, source.right, source.bottom}, pixels, nullptr);
    }
  }
  ReleasePortDC(dc);
}

// ---------------------------------------------------------------------------
// Window state

void VWindow::InvalidateWindow(const VRect* rect) {
  // Nothing happens for a hidden window or one without a platform window; a null rectangle means
  // the whole window.
  if (!IsShown() || window_ == nullptr) return;
  if (rect == nullptr) {
    window_->Invalidate(nullptr);
  } else {
    const platform::Rect r = ToPlatform(*rect);
    window_->Invalidate(&r);
  }
}

void VWindow::ValidateWindow(const VRect* rect) {
  if (!IsShown() || window_ == nullptr) return;
  if (rect == nullptr) {
    window_->Validate(nullptr);
  } else {
    const platform::Rect r = ToPlatform(*rect);
    window_->Validate(&r);
  }
}

void VWindow::SetWindowBounds(const VRect& rect, bool resizeMaps) {
  // The engine keeps local bounds with the new size; the full rectangle places the platform
  // window.
  const VRect local(0, 0, rect.GetWidth(), rect.GetHeight());
  StoreBounds(local);
  if (resizeMaps) {
    for (int32_t i = 0; i < kMaxOffscreenMaps; ++i) {
      PixelMap* map = offscreenMaps_[i];
      if (map == nullptr) continue;
      const int32_t depth = map->GetDepth();
      // Each map is made again at the new size with its old depth.
      map->Create(local, depth, nullptr, nullptr, nullptr, 1, 0);
    }
  }
  if (window_ != nullptr) window_->SetBounds(ToPlatform(rect));
}

void VWindow::SetTopmost(bool topmost) {
  if (topmost == topmost_) return;
  topmost_ = topmost;
  if (window_ != nullptr) window_->SetTopmost(topmost);
}

bool VWindow::IsTopWindow() const {
  // Engine windows have no parent window: the desktop's front window decides.
  return window_ != nullptr && platform::Window::GetTopWindow() == window_.get();
}

void VWindow::GetWindowRect(VRect& out) const {
  out = window_ != nullptr ? FromPlatform(window_->GetBounds()) : VRect();
}

void VWindow::GetTitle(VString& out) const {
  if (window_ == nullptr) {
    out.Clear();
    return;
  }
  std::string title = window_->GetTitle();
  // The title is cut to 255 characters before it is stored.
  if (title.size() > 255) title.resize(255);
  out.Assign(title.c_str());
}

void VWindow::SetTitle(const VString& title) {
  // A title without characters sets an empty title.
  if (window_ != nullptr) window_->SetTitle(title.GetChars() != nullptr ? title.GetChars() : "");
}

// ---------------------------------------------------------------------------
// The window list

VWindow* VWindow::GetFirstWindow() { return static_cast<VWindow*>(WindowList().GetFirst()); }

// The first window in list order with that id wins.
VWindow* VWindow::FindWindowById(int32_t graphicId) {
  for (VListElement* e = WindowList().GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* window = static_cast<VWindow*>(e);
    if (window->GetId() == graphicId) return window;
  }
  return nullptr;
}

VWindow* VWindow::FindWindowByHandle(platform::WindowHandle handle) {
  // Handle 0 never matches.
  if (handle == 0) return nullptr;
  for (VListElement* e = WindowList().GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* window = static_cast<VWindow*>(e);
    // The copy taken at creation, or the handle of the platform window the
    // object holds now.
    if (window->windowHandle_ == handle) return window;
    if (window->window_ != nullptr && window->window_->GetHandle() == handle) return window;
  }
  return nullptr;
}

VWindow* VWindow::FindTopWindow() {
  for (VListElement* e = WindowList().GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* window = static_cast<VWindow*>(e);
    // Only the window whose platform window is the platform's top window matches.
    if (window->IsTopWindow()) return window;
  }
  return nullptr;
}

void VWindow::ShowAll(bool show) {
  for (VListElement* e = WindowList().GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* window = static_cast<VWindow*>(e);
    // Only windows that follow the program's minimising and have a platform window are touched.
    if (!window->followsMinimise_ || window->window_ == nullptr) continue;
    if (show) {
      // Only enabled windows are restored before showing and minimised after hiding; disabled ones
      // are just shown or hidden.
      if (window->IsEnabled()) {
        window->window_->Restore();
      }
      window->window_->Show(true);
    } else {
      window->window_->Show(false);
      if (window->IsEnabled()) window->window_->Minimize();
    }
  }
}

// ---------------------------------------------------------------------------
// VGraphicWindow

void VWindow::CaptureSystemMouse() {
  if (windowHandle_ != 0) platform::SetCapture(windowHandle_);
}

void VWindow::ReleaseSystemMouse() {
  // The capture is released only when this window's handle holds it.
  if (platform::GetCapture() == windowHandle_) platform::ReleaseCapture();
}

void VWindow::InvalidateWindowRect(const VRect& rect) { InvalidateWindow(&rect); }
void VWindow::ValidateWindowRect(const VRect& rect) { ValidateWindow(&rect); }

DrawPort* VWindow::MakeOffscreenPort(VRect& area) {
  PixelMap* map = GetOffscreenPixelMap();
  if (map == nullptr) return nullptr;
  // The area is the whole map in map coordinates, not the window bounds; the caller owns the port
  // and gives it to FinishPort.
  area = VRect(0, 0, map->GetWidth(), map->GetHeight());
  return new DrawPort(map);
}

DrawPort* VWindow::MakeWindowPort(VRect& area) {
  area = GetBounds();
  return new DrawPort(static_cast<DrawPortWindow*>(this));
}

void VWindow::FinishPort(DrawPort* port, const VRect* copyToWindow) {
  if (port == nullptr) return;
  // The map is read before the port is deleted, and the copy runs only after the port is gone.
  PixelMap* map = port->HasPixelMap() ? port->GetPixelMap() : nullptr;
  delete port;
  if (map != nullptr && copyToWindow != nullptr) CopyToWindow(*map, *copyToWindow, *copyToWindow);
}

platform::DeviceContext* VWindow::GetPortDC() {
  platform::Display& screen = platform::Display::Get();
  // Only the native window attached to the display gets a context; for any other window the pixel
  // copy does nothing.
  if (window_ == nullptr || !window_->IsNative() || screen.GetAttachedWindow() != window_.get()) return nullptr;
  if (!screen.CreateBackBuffer()) return nullptr;
  platform::PixelBuffer buffer = screen.GetBackBuffer();
  const platform::Rect place =
      platform::IntersectRects(window_->GetBounds(), platform::Rect{0, 0, buffer.width, buffer.height});
  if (place.IsEmpty()) return nullptr;
  // The buffer is narrowed to the window's part of the back buffer: bounds (100,50,740,530) over a
  // 640 x 480 buffer give (100,50,640,480), a 540 x 430 view starting at pixel (100,50).
  buffer.first = buffer.PixelAddress(place.left, place.top);
  buffer.width = place.right - place.left;
  buffer.height = place.bottom - place.top;
  // The caller owns the context and hands it to ReleasePortDC.
  return new platform::RasterDeviceContext(buffer);
}

void VWindow::ReleasePortDC(platform::DeviceContext* dc) {
  if (dc == nullptr) return;
  // Every released context flips the display.
  delete dc;
  // What was drawn on the window's context is on the screen at once.
  platform::Display::Get().Flip();
}
