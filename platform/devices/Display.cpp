/*
 * Emulates a screen for the engine's display code: it reports the desktop and current modes,
 * grants emulated 16-bit mode switches, keeps a 5-6-5 back buffer in plain memory that Blit fills
 * with layout conversion, and presents that buffer letterboxed in the attached window through an
 * SDL renderer and streaming texture. Data moves in order: SetMode records the mode,
 * CreateBackBuffer sizes the buffer from GetCurrentMode, Blit writes into it, and Flip uploads and
 * presents it. PrepareRenderer makes the renderer lazily, at a granted switch or at the first
 * flip, and DropRenderer destroys it only if the display made it. AttachWindow also installs an
 * SDL event watch that updates the atomic active and lost flags from whichever thread delivers
 * window events.
 */
#include "platform/devices/Display.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/LogicalScaling.h"
#include "platform/devices/RendererChoice.h"
#include "platform/devices/Window.h"
#include "platform/devices/X11Server.h"

namespace platform {

// A function-local static, built on the first call; every later call returns the same object.
Display& Display::Get() {
  static Display display;
  return display;
}

DisplayMode Display::GetDesktopMode() const {
  if (hasDesktopOverride_) {
    return desktopOverride_;
  }
  // Fallback used when no window system runs or SDL reports no usable size; only width and height
  // come from SDL, so the depth stays 32.
  DisplayMode mode{640, 480, 32};
  if (IsWindowSystemRunning()) {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
      mode.width = m.w;
      mode.height = m.h;
    }
  }
  return mode;
}

// The current mode is set only by SetMode or the test setter; RestoreMode clears it, so the
// desktop mode is reported again.
DisplayMode Display::GetCurrentMode() const { return hasCurrent_ ? current_ : GetDesktopMode(); }

bool Display::SetMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (refuseSwitch_) {
    return false;
  }
  // A request for 15 bits is stored as 16, so SetMode(640, 480, 15) leaves 640 x 480 x 16 in
  // force.
  if (bitsPerPixel == 15) {
    bitsPerPixel = 16;
  }
  // Any other depth, or a size outside 1..4096, fails without touching the current mode or the
  // window.
  if (bitsPerPixel != 16 || width < 1 || height < 1 || width > 4096 || height > 4096) {
    return false;
  }
  current_ = DisplayMode{width, height, 16};
  hasCurrent_ = true;
  // Marks that RestoreMode has something to undo.
  switched_ = true;
  if (window_ != nullptr) {
    // The renderer is made now, while the window is usually not shown yet:
    // an OpenGL renderer remakes the window, which costs a hidden one
    // little, and the first flip no longer waits for it. A failure here is
    // tried again by the flip. Full screen follows, on the window as remade.
    PrepareRenderer();
    window_->SetFullScreen(true);
  }
  return true;
}

void Display::RestoreMode() {
  // Does nothing unless SetMode granted a switch, so repeated calls, or calls after only a
  // test-set mode, leave the window's full-screen state alone.
  if (!switched_) {
    return;
  }
  switched_ = false;
  hasCurrent_ = false;
  if (window_ != nullptr) {
    window_->SetFullScreen(false);
  }
}

void Display::SetDesktopModeForTesting(const DisplayMode& mode) {
  desktopOverride_ = mode;
  hasDesktopOverride_ = true;
}

// Unlike SetMode, this leaves switched_ false, so RestoreMode keeps this mode in force; only
// ResetForTesting clears it.
void Display::SetCurrentModeForTesting(const DisplayMode& mode) {
  current_ = mode;
  hasCurrent_ = true;
}

void Display::ResetForTesting() {
  // Detaching first destroys any owned renderer and the texture and removes the event watch,
  // before the buffer is freed.
  AttachWindow(nullptr);
  ReleaseBackBuffer();
  hasDesktopOverride_ = false;
  hasCurrent_ = false;
  switched_ = false;
  refuseSwitch_ = false;
  active_ = true;
  lost_ = false;
}

// Runs on whatever thread SDL delivers events on, so it changes only the atomic members. It
// returns 1 in every case.
int Display::EventWatchFor(void* userData, void* event) {
  auto* display = static_cast<Display*>(userData);
  const auto* e = static_cast<const SDL_Event*>(event);
  // watchedSdlId_ is 0 while no native window is attached; events of any other window are passed
  // over untouched.
  if (e->type != SDL_WINDOWEVENT || e->window.windowID != display->watchedSdlId_.load()) {
    return 1;
  }
  switch (e->window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: display->active_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: display->active_ = false; break;
    // Minimising marks the display lost so CanFlip refuses; restoring, maximising or showing
    // clears it. Focus changes touch only active_.
    case SDL_WINDOWEVENT_MINIMIZED: display->lost_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN: display->lost_ = false; break;
    default: break;
  }
  return 1;
}

namespace {

// Gives EventWatchFor, which takes the event as void*, SDL's watch signature; AttachWindow adds
// and removes this exact function with the display as user data.
int EventWatchTrampoline(void* userData, SDL_Event* event) { return Display::EventWatchFor(userData, event); }

// The GL_RENDERER string of the OpenGL context current on this thread (the
// one an OpenGL renderer just made), or empty.
std::string CurrentGlRenderer() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  // The function is looked up through SDL; without it, or without a current context, the result is
  // empty.
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr || SDL_GL_GetCurrentContext() == nullptr) {
    return {};
  }
  const unsigned char* text = getString(kGlRenderer);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// SDL's renderer for the window, or its software renderer where OpenGL would
// itself be drawn in software (see RendererChoice.h).
SDL_Renderer* CreatePresentingRenderer(SDL_Window* sdlWindow) {
  // A non-empty render-driver hint counts as a choice already made and is passed to
  // ChooseRendererStart together with how the server renders.
  const char* hinted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const RendererStart start =
      ChooseRendererStart(hinted != nullptr && *hinted != '\0', internal::X11ServerRendersDirect(sdlWindow));
  SDL_Renderer* renderer = nullptr;
  // The kSoftware start skips SDL's default pick entirely.
  if (start != RendererStart::kSoftware) {
    renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
  }
  // Only in the kTryAccelerated case is SDL's pick checked. The GL renderer string is queried only
  // when the driver name begins with "opengl" (rfind at 0 is a prefix test), and
  // KeepsAcceleratedRenderer decides from both names.
  if (renderer != nullptr && start == RendererStart::kTryAccelerated) {
    SDL_RendererInfo info{};
    const std::string name = SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr ? info.name : "";
    const std::string gl = name.rfind("opengl", 0) == 0 ? CurrentGlRenderer() : std::string();
    if (!KeepsAcceleratedRenderer(name, gl)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
  }
  // Reached when nothing was made or the accelerated renderer was rejected; this can still return
  // null.
  if (renderer == nullptr) {
    renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  return renderer;
}

}  // namespace

void Display::AttachWindow(Window* window) {
  // Attaching the same window again keeps the renderer, texture and watch.
  if (window == window_) {
    return;
  }
  // The renderer belongs to the old window's SDL window, so it goes before the window changes.
  DropRenderer();
  if (watching_) {
    SDL_DelEventWatch(&EventWatchTrampoline, this);
    watching_ = false;
  }
  window_ = window;
  // Clearing the id stops the old window's events from matching. Clearing frameShown_ makes
  // ShowAgain do nothing until a flip reaches the new window.
  watchedSdlId_ = 0;
  lost_ = false;
  frameShown_ = false;
  // Only a native window is watched; a non-native one leaves the id at 0 and watching_ false.
  if (window_ != nullptr && window_->IsNative()) {
    watchedSdlId_ = SDL_GetWindowID(window_->GetSdlWindow());
    SDL_AddEventWatch(&EventWatchTrampoline, this);
    watching_ = true;
  }
}

void Display::DropRenderer() {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    texture_ = nullptr;
  }
  // A renderer that SDL_GetRenderer found on the window is only forgotten, not destroyed.
  if (renderer_ != nullptr && ownsRenderer_) {
    SDL_DestroyRenderer(renderer_);
  }
  renderer_ = nullptr;
  ownsRenderer_ = false;
  // Zero sizes force the next Flip to make a new texture.
  textureWidth_ = 0;
  textureHeight_ = 0;
}

bool Display::CreateBackBuffer() {
  const DisplayMode mode = GetCurrentMode();
  // The same limits as SetMode, so a test-set mode outside them makes this fail.
  if (mode.width < 1 || mode.height < 1 || mode.width > 4096 || mode.height > 4096) {
    return false;
  }
  // Reallocates only on a size change or when empty, so repeated calls keep the picture. At 640 x
  // 480 it holds 307200 words, 614400 bytes, zeroed, which is black in 5-6-5.
  if (backWidth_ != mode.width || backHeight_ != mode.height || backBuffer_.empty()) {
    backWidth_ = mode.width;
    backHeight_ = mode.height;
    backBuffer_.assign(static_cast<size_t>(backWidth_) * static_cast<size_t>(backHeight_), 0);
    frameShown_ = false;  // the new buffer holds no frame yet
  }
  return true;
}

void Display::ReleaseBackBuffer() {
  backBuffer_.clear();
  // Frees the storage rather than only emptying it.
  backBuffer_.shrink_to_fit();
  backWidth_ = 0;
  backHeight_ = 0;
  frameShown_ = false;
}

PixelBuffer Display::GetBackBuffer() {
  PixelBuffer b;
  // Without a buffer the returned PixelBuffer is left default, which callers must check.
  if (backBuffer_.empty()) {
    return b;
  }
  b.first = reinterpret_cast<uint8_t*>(backBuffer_.data());
  // Two bytes per pixel: 1280 bytes for a row of 640.
  b.rowStep = static_cast<ptrdiff_t>(backWidth_) * 2;
  b.width = backWidth_;
  b.height = backHeight_;
  b.layout = PixelLayout::kRgb565;
  b.bigEndianWords = false;
  return b;
}

bool Display::Blit(const PixelBuffer& source, const Rect& sourceRect, int32_t x, int32_t y) {
  if (backBuffer_.empty() || !source.IsValid()) {
    return false;
  }
  // The source rectangle is first clipped to the source's own bounds.
  Rect src = IntersectRects(sourceRect, Rect{0, 0, source.width, source.height});
  if (src.IsEmpty()) {
    return true;
  }
  // Move the destination with the clipped source, then clip to the buffer.
  int64_t dx = static_cast<int64_t>(x) + (src.left - sourceRect.left);
  int64_t dy = static_cast<int64_t>(y) + (src.top - sourceRect.top);
  if (dx < 0) {
    src.left += static_cast<int32_t>(-dx);
    dx = 0;
  }
  if (dy < 0) {
    src.top += static_cast<int32_t>(-dy);
    dy = 0;
  }
  // Bounded by both the remaining source and the remaining buffer: a 100-wide source at dx 600 in
  // a 640-wide buffer copies 40 columns.
  const int64_t width = std::min<int64_t>(src.right - src.left, backWidth_ - dx);
  const int64_t height = std::min<int64_t>(src.bottom - src.top, backHeight_ - dy);
  // A blit that lands entirely outside still counts as success.
  if (width <= 0 || height <= 0) {
    return true;
  }
  PixelBuffer dest = GetBackBuffer();
  // Only little-endian 5-6-5 copies whole rows. Every other layout is loaded, unpacked to a Color,
  // repacked as 5-6-5 and stored little-endian pixel by pixel.
  const bool sameLayout = source.layout == PixelLayout::kRgb565 && !source.bigEndianWords;
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* s = source.PixelAddress(src.left, src.top + static_cast<int32_t>(row));
    uint8_t* d = dest.PixelAddress(static_cast<int32_t>(dx), static_cast<int32_t>(dy + row));
    if (sameLayout) {
      std::memmove(d, s, static_cast<size_t>(width) * 2);
      continue;
    }
    const int step = LayoutBytesPerPixel(source.layout);
    for (int64_t col = 0; col < width; ++col) {
      const uint32_t value = LoadPixel(s + col * step, source.layout, source.bigEndianWords);
      const Color c = UnpackPixel(value, source.layout, nullptr);
      StorePixel(d + col * 2, PackPixel(c, PixelLayout::kRgb565, nullptr), PixelLayout::kRgb565, false);
    }
  }
  return true;
}

bool Display::PrepareRenderer() {
  if (renderer_ != nullptr) {
    return true;
  }
  if (window_ == nullptr || !window_->IsNative()) {
    return false;
  }
  SDL_Window* sdlWindow = window_->GetSdlWindow();
  // A renderer already on the window is reused and marked as not owned.
  renderer_ = SDL_GetRenderer(sdlWindow);
  ownsRenderer_ = false;
  if (renderer_ == nullptr) {
    renderer_ = CreatePresentingRenderer(sdlWindow);
    ownsRenderer_ = renderer_ != nullptr;
  }
  return renderer_ != nullptr;
}

int32_t Display::GetRefreshRate() const {
  constexpr int32_t kUsualRefreshRate = 60;
  if (window_ == nullptr || !window_->IsNative() || window_->GetSdlWindow() == nullptr) return 0;
  const int index = SDL_GetWindowDisplayIndex(window_->GetSdlWindow());
  SDL_DisplayMode mode{};
  // Uses SDL's refresh rate for the display that shows the window. A negative index, a failed
  // query or a rate of 0 falls back to 60.
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return kUsualRefreshRate;
}

bool Display::CanFlip() const {
  // IsMinimized is asked as well, since lost_ changes only through the event watch.
  return !backBuffer_.empty() && window_ != nullptr && window_->IsNative() && !lost_ && !window_->IsMinimized();
}

bool Display::Flip() {
  if (!CanFlip()) {
    return false;
  }
  if (!PrepareRenderer()) {
    return false;
  }
  // The texture is remade when it is missing or its size no longer matches the back buffer.
  if (texture_ == nullptr || textureWidth_ != backWidth_ || textureHeight_ != backHeight_) {
    if (texture_ != nullptr) {
      SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    }
    // SDL reads the scale-quality hint when a texture is created, so this texture is filtered
    // linearly when stretched.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, backWidth_,
                                 backHeight_);
    if (texture_ == nullptr) {
      // texture_ stays null, so the next flip tries again.
      return false;
    }
    textureWidth_ = backWidth_;
    textureHeight_ = backHeight_;
  }
  auto* texture = static_cast<SDL_Texture*>(texture_);
  // Uploads the whole buffer with a pitch of width x 2.
  if (SDL_UpdateTexture(texture, nullptr, backBuffer_.data(), GetBackBufferPitch()) != 0) {
    return false;
  }
  int outW = 0;
  int outH = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) {
    return false;
  }
  // The picture is fitted into the output size; the rest of the window is cleared to black first.
  const LetterboxRect box = ComputeLetterbox(outW, outH, backWidth_, backHeight_);
  const SDL_Rect dst{box.x, box.y, box.width, box.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  SDL_RenderPresent(renderer_);
  // Set only after presenting, which lets ShowAgain act from then on.
  frameShown_ = true;
  return true;
}

// Presents the unchanged buffer again through Flip; false when no frame has gone out yet or the
// flip fails.
bool Display::ShowAgain() { return frameShown_ && Flip(); }

}  // namespace platform
