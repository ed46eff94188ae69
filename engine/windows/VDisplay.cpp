/*
 * Keeps the display mode in force and switches it under exclusive mode. In full screen it holds a
 * flip pixel map whose surface is swapped with a spare one on each present; frames are blitted to
 * the screen's back buffer, flipped, and paced to the refresh rate. A lazily made primary surface
 * owns the flip chain, and DisplayBridge exposes it and the screen's pixel map to pixel maps; Init
 * installs the bridge only when direct drawing is available. GetDisplayMode and SetDisplayMode run
 * Init themselves.
 */
#include "engine/windows/VDisplay.h"

#include "engine/windows/VWindow.h"
#include "engine/core/Cursor.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/PixelMapDisplay.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/devices/Display.h"
#include "platform/PixelBuffer.h"

namespace {

VPrimarySurface* gPrimary = nullptr;
// Only Init reads this, so a change after the first Init does not reach directDraw_ until the
// display is initialised again.
bool gDirectDrawAvailable = true;

// 16-bit 5-6-5 pixels: red in the top five bits, green in the middle six, blue in the low five.
platform::SurfaceDescription Layout565() {
  platform::SurfaceDescription layout;
  layout.bitCount = 16;
  layout.redMask = 0xF800;
  layout.greenMask = 0x07E0;
  layout.blueMask = 0x001F;
  return layout;
}

// What pixel maps reach of the display: the primary surface's flip chain,
// its activity and the screen's depth through the main window's map.
class DisplayBridge : public PixelMapDisplay {
 public:
  bool IsActive() override { return ::GetPrimarySurface()->IsActive(); }
  void EnterExclusiveMode() override { VDisplay::Get().EnterExclusiveMode(); }
  bool CreateFlipChain(const VRect& bounds, int32_t& count) override {
    // A flip chain needs a front and at least one back buffer, so a smaller count is raised to 2
    // and the caller sees the count used.
    if (count < 2) count = 2;
    return ::GetPrimarySurface()->CreateFlipChain(bounds.GetWidth(), bounds.GetHeight(), count);
  }
  platform::SurfaceRef GetPrimarySurface() override { return ::GetPrimarySurface()->GetSurface(); }
  platform::SurfaceRef GetBackBuffer() override { return ::GetPrimarySurface()->GetBackBuffer(); }
  void RestoreSurface(platform::Surface* surface) override { ::GetPrimarySurface()->RestoreSurface(surface); }
  PixelMap* GetScreenPixelMap() override {
    VDisplay& display = VDisplay::Get();
    // In full screen the flip map is what reaches the screen; otherwise the main window's
    // off-screen map stands in for it, and the result is null when there is no main window.
    if (display.GetFlipPixelMap() != nullptr) return display.GetFlipPixelMap();
    VWindow* window = display.GetMainWindow();
    return window != nullptr ? window->GetOffscreenPixelMap() : nullptr;
  }
};

DisplayBridge& Bridge() {
  static DisplayBridge bridge;
  return bridge;
}

}  // namespace

// ---------------------------------------------------------------------------
// VPrimarySurface

VPrimarySurface::~VPrimarySurface() { ReleaseFlipChain(); }

platform::SurfaceRef VPrimarySurface::GetBackBuffer() const {
  // Null while the surface is inactive or while no chain exists.
  return active_ && primary_ != nullptr ? primary_->GetAttachedBackBuffer() : nullptr;
}

void VPrimarySurface::RestoreSurface(platform::Surface* surface) {
  // Only the primary surface itself is restored, only once it is lost, and only while it is
  // active.
  if (active_ && surface != nullptr && surface == primary_.get() && primary_->IsLost()) primary_->Restore();
}

bool VPrimarySurface::CreateFlipChain(int32_t width, int32_t height, int32_t count) {
  ReleaseFlipChain();
  if (width < 1 || height < 1 || count < 2) return false;
  // The count includes the front buffer, so 3 buffers become one front and count - 1 = 2 back
  // buffers.
  primary_ = platform::Surface::CreateFlipChain(width, height, count - 1, Layout565());
  if (!primary_->IsValid()) {
    ReleaseFlipChain();
    return false;
  }
  return true;
}

void VPrimarySurface::ReleaseFlipChain() {
  primary_.reset();
}

VPrimarySurface* GetPrimarySurface() {
  // Made on first use; after DeletePrimarySurface the next call makes a new one.
  if (gPrimary == nullptr) gPrimary = new VPrimarySurface();
  return gPrimary;
}

void DeletePrimarySurface() {
  delete gPrimary;
  gPrimary = nullptr;
}

// ---------------------------------------------------------------------------
// VDisplay

VDisplay& VDisplay::Get() {
  static VDisplay display;
  return display;
}

void VDisplay::SetDirectDrawAvailableForTesting(bool available) { gDirectDrawAvailable = available; }

void VDisplay::ResetForTesting() {
  delete flipPixelMap_;
  flipPixelMap_ = nullptr;
  flipSurface_.reset();
  // The bridge is removed only while it is still the one installed.
  if (GetPixelMapDisplay() == &Bridge()) SetPixelMapDisplay(nullptr);
  if (gPrimary != nullptr) gPrimary->ReleaseFlipChain();
  platform::Display::Get().RestoreMode();
  const uint32_t presents = presentCount_;
  *this = VDisplay();
  presentCount_ = presents;
}

void VDisplay::Init() {
  if (initialised_) return;
  initialised_ = true;
  directDraw_ = gDirectDrawAvailable;
  GetDisplayMode(width_, height_, bitsPerPixel_);
  // The mode found at the first Init is also kept as the saved mode.
  savedWidth_ = width_;
  savedHeight_ = height_;
  savedBitsPerPixel_ = bitsPerPixel_;
  pixelsPerInchY_ = platform::Display::Get().GetPixelsPerInchY();
  if (directDraw_) {
    const platform::Display& display = platform::Display::Get();
    canBltFromSystemMemory_ = display.CanBltFromSystemMemory();
    canBlt_ = display.CanBlt();
    hasOverlay_ = display.HasOverlay();
    emulatedOverlay_ = false;
    SetPixelMapDisplay(&Bridge());
  }
}

bool VDisplay::GetDisplayMode(int32_t& width, int32_t& height, int32_t& bitsPerPixel) {
  Init();
  // Without direct drawing the answer is a fixed 640x480 at 8 bits, and the call returns false.
  width = 640;
  height = 480;
  bitsPerPixel = 8;
  if (!directDraw_) return false;
  const platform::DisplayMode mode = platform::Display::Get().GetCurrentMode();
  width = mode.width;
  height = mode.height;
  bitsPerPixel = mode.bitsPerPixel;
  return true;
}

bool VDisplay::QueryDisplayMode(int32_t& width, int32_t& height) {
  int32_t depth = 0;
  return GetDisplayMode(width, height, depth);
}

bool VDisplay::SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, bool remember) {
  Init();
  if (remember) {
    // The request is recorded even if the switch then fails; all zeros records no request and
    // returns at once.
    sizeRequested_ = width != 0 || height != 0;
    depthRequested_ = bitsPerPixel != 0;
  }
  if (width == 0 && height == 0 && bitsPerPixel == 0) return false;
  // A wait cursor is shown during the switch, and the previous cursor is restored on both
  // outcomes.
  const uint16_t previousCursor = SetMouseCursor(platform::kSystemCursorWait);
  if (bitsPerPixel == 15) bitsPerPixel = 16;
  bool switched = false;
  // A switch needs all three values: SetDisplayMode(800, 600, 0) only records the request and
  // returns false. A 15-bit request is made as 16.
  if (directDraw_ && width != 0 && height != 0 && bitsPerPixel != 0) {
    EnterExclusiveMode();
    switched = platform::Display::Get().SetMode(width, height, bitsPerPixel);
    LeaveExclusiveMode();
  }
  if (switched) {
    width_ = width;
    height_ = height;
    bitsPerPixel_ = bitsPerPixel;
    modeRestored_ = false;
  }
  SetMouseCursor(previousCursor);
  return switched;
}

void VDisplay::EnterExclusiveMode() {
  ++exclusiveCount_;
  // Only the outermost entry attaches the main window; nested entries only count. The leave call
  // counts down and never goes below zero.
  if (exclusiveCount_ == 1 && mainWindow_ != nullptr && directDraw_) {
    // The exclusive mode belongs to the main window: it shows the frames.
    if (platform::Window* window = mainWindow_->GetPlatformWindow()) platform::Display::Get().AttachWindow(window);
  }
}

void VDisplay::LeaveExclusiveMode() {
  if (exclusiveCount_ > 0) --exclusiveCount_;
}

void VDisplay::EnterFullScreen() {
  // Once the mode has been restored, full screen is not entered again.
  if (modeRestored_) return;
  delete flipPixelMap_;
  flipPixelMap_ = nullptr;
  flipSurface_.reset();
  auto* map = new PixelMap(PixelMap::kStorageSurface);
  uint8_t borrowed = 0;
  VRect screen;
  GetScreenRect(screen);
  // The map is created on a surface and hands back a second surface in flipSurface_. A nonzero
  // borrowed value makes Present skip the exchange.
  const bool made = map->Create(screen, bitsPerPixel_, nullptr, &flipSurface_, &borrowed, 1, 0);
  surfaceBorrowed_ = borrowed != 0;
  // On failure, fullScreen_ stays false and there is no flip map.
  if (!made || !map->HasStorage() || flipSurface_ == nullptr) {
    delete map;
    flipSurface_.reset();
    fullScreen_ = false;
    return;
  }
  flipPixelMap_ = map;
  fullScreen_ = true;
  buffersSwapped_ = true;
}

bool VDisplay::SetBufferSwap(bool swapped) {
  const bool old = buffersSwapped_;
  if (swapped != old) {
    // The map's surface is exchanged with the spare, so the map draws to the other buffer; the
    // flag records which buffer is in place.
    if (flipPixelMap_ != nullptr) flipSurface_ = flipPixelMap_->ExchangeSurface(flipSurface_);
    buffersSwapped_ = swapped;
  }
  return old;
}

bool VDisplay::SendFrameToScreen() {
  platform::Display& screen = platform::Display::Get();
  // The screen's back buffer follows the mode in force (made on first use).
  if (!screen.CreateBackBuffer() || !screen.CanFlip()) return false;
  GetPrimarySurface()->RestoreSurface(flipSurface_.get());
  PixelMapLock lock(flipPixelMap_);
  if (!lock.IsLocked()) return false;
  platform::PixelBuffer source;
  source.first = flipPixelMap_->GetPixels();
  source.rowStep = flipPixelMap_->GetRowBytes();
  source.width = flipPixelMap_->GetWidth();
  source.height = flipPixelMap_->GetHeight();
  source.layout = flipPixelMap_->GetDepth() == 15 ? platform::PixelLayout::kRgb555 : platform::PixelLayout::kRgb565;
  // Only 15- and 16-bit maps are sent; any other depth fails after the lock.
  if (flipPixelMap_->GetDepth() != 15 && flipPixelMap_->GetDepth() != 16) return false;
  if (!screen.Blit(source, platform::Rect{0, 0, source.width, source.height}, 0, 0)) return false;
  return screen.Flip();
}

uint32_t VDisplay::GetFrameWait() const {
  if (frameIntervalNs_ == 0) return 0;
  const uint64_t now = platform::PerformanceCounter();
  if (now >= nextFrameNs_) return 0;
  // Rounded up to whole milliseconds: 1.2 ms left gives 2.
  return static_cast<uint32_t>((nextFrameNs_ - now + 999999u) / 1000000u);
}

void VDisplay::Present() {
  if (modeRestored_ || !framePending_) return;
  if (GetFrameWait() > 0) return;  // the screen shows the last frame until its next refresh
  bool wentOut = false;
  if (flipPixelMap_ == nullptr) {
    framePending_ = false;
  } else if (SendFrameToScreen()) {
    // Blit and flip both end in a copy of the back buffer to the screen here;
    // the back buffer keeps its contents.
    framePending_ = false;
    wentOut = true;
    ++presentCount_;
    // The next frame's time keeps to the refresh period's grid while frames
    // follow each other closely, so that waking on the millisecond does not
    // stretch each period; after a pause the grid starts anew.
    const int32_t rate = platform::Display::Get().GetRefreshRate();
    // At 60 Hz this is 16,666,666 ns; an unknown rate (0) turns pacing off.
    frameIntervalNs_ = rate > 0 ? 1000000000u / static_cast<uint32_t>(rate) : 0;
    const uint64_t now = platform::PerformanceCounter();
    const uint64_t following = nextFrameNs_ + frameIntervalNs_;
    // With nextFrameNs_ at 100 ms and an interval of 16.67 ms, a present at 101 ms keeps the grid
    // and gives 116.67 ms. A present at 120 ms starts anew at 136.67 ms, because 116.67 is not
    // beyond 128.33.
    nextFrameNs_ = following > now + frameIntervalNs_ / 2 ? following : now + frameIntervalNs_;
  }
  // The exchange happens on every call that finds a flip map, whether or not the frame went out,
  // unless the surface is borrowed.
  if (flipPixelMap_ != nullptr && !surfaceBorrowed_) flipSurface_ = flipPixelMap_->ExchangeSurface(flipSurface_);
  // The main window moves to its next off-screen map only after a frame went out.
  if (wentOut && mainWindow_ != nullptr) mainWindow_->NextOffscreenPixelMap();
}

void VDisplay::ReleaseFullScreen() {
  if (modeRestored_) return;
  // The buffers go back to the arrangement EnterFullScreen left them in before the map is deleted.
  SetBufferSwap(true);
  delete flipPixelMap_;
  flipPixelMap_ = nullptr;
  flipSurface_.reset();
  fullScreen_ = false;
  platform::Display::Get().RestoreMode();
  // From here EnterFullScreen, Present and further releases do nothing, until a successful mode
  // switch clears the flag.
  modeRestored_ = true;
}

void VDisplay::SetPrimaryActive(bool active) {
  // Before Init the primary surface is neither made nor changed.
  if (initialised_) GetPrimarySurface()->SetActive(active);
}

uint32_t VDisplay::GetVideoMemory() const { return directDraw_ ? platform::Display::Get().GetVideoMemory() : 0; }

int32_t VDisplay::GetSurfacePitch() const {
  // 0 when there is no flip surface.
  return flipSurface_ != nullptr ? flipSurface_->GetDescription().pitch : 0;
}
