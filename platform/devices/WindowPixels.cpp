/*
 * Shows pixels that the program drew in plain memory in a window's SDL surface, reports the first
 * display's size, and finds the pointer's screen position. PresentWindowPixels turns each source
 * pixel into a colour and maps it into the surface's own format. QueryCursorScreenPosition asks
 * the X server directly where that is possible, and otherwise uses the position the message queue
 * last recorded.
 */
#include "platform/devices/WindowPixels.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "platform/Input.h"
#include "platform/devices/Window.h"

namespace platform {

bool PresentWindowPixels(Window& window, const PixelBuffer& pixels) {
  SDL_Window* sdl = window.GetSdlWindow();
  if (sdl == nullptr || !pixels.IsValid()) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(sdl);
  if (surface == nullptr) return false;
  if (SDL_LockSurface(surface) != 0) return false;
  // Only the overlap is copied: an 800 x 600 buffer on a 640 x 480 surface writes 640 x 480
  // pixels, and a smaller buffer leaves the rest of the surface as it was.
  const int32_t width = std::min(pixels.width, surface->w);
  const int32_t height = std::min(pixels.height, surface->h);
  for (int32_t y = 0; y < height; ++y) {
    // Rows advance by the surface's pitch, which may be larger than the width times the bytes per
    // pixel.
    auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
    for (int32_t x = 0; x < width; ++x) {
      const Color c = UnpackPixel(LoadPixel(pixels.PixelAddress(x, y), pixels.layout, pixels.bigEndianWords),
                                  pixels.layout, nullptr);
      const Uint32 value = SDL_MapRGB(surface->format, c.red, c.green, c.blue);
      uint8_t* at = row + static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel;
      // The mapped value is written with the surface's byte width; 2-byte formats take it narrowed
      // to 16 bits, and 1-byte formats its low byte.
      switch (surface->format->BytesPerPixel) {
        case 4:
          std::memcpy(at, &value, 4);
          break;
        case 3:
          std::memcpy(at, &value, 3);
          break;
        case 2: {
          const auto v16 = static_cast<uint16_t>(value);
          std::memcpy(at, &v16, 2);
          break;
        }
        default:
          *at = static_cast<uint8_t>(value);
          break;
      }
    }
  }
  SDL_UnlockSurface(surface);
  return SDL_UpdateWindowSurface(sdl) == 0;
}

Point GetScreenSize() {
  if (IsWindowSystemRunning()) {
    SDL_Rect r;
    // Display 0 counts as the screen; a failed or empty query falls back to 640 x 480, as it does
    // without video.
    if (SDL_GetDisplayBounds(0, &r) == 0 && r.w > 0 && r.h > 0) return Point{r.w, r.h};
  }
  return Point{640, 480};
}

Point QueryCursorScreenPosition() {
#if defined(SDL_VIDEO_DRIVER_X11)
  // SDL's global mouse state is a cache that pointer moves made by other
  // clients do not always refresh: the X server is asked itself.
  if (IsWindowSystemRunning()) {
    // The primary window serves only to reach SDL's connection to the X display.
    Window* any = Window::GetPrimary();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (any != nullptr && any->GetSdlWindow() != nullptr && SDL_GetWindowWMInfo(any->GetSdlWindow(), &info) &&
        info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
      ::Display* display = info.info.x11.display;
      ::Window root = 0;
      ::Window child = 0;
      int rootX = 0;
      int rootY = 0;
      int winX = 0;
      int winY = 0;
      unsigned int mask = 0;
      // The root coordinates are screen coordinates; the child window and window-relative values
      // are discarded.
      if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
        return Point{rootX, rootY};
      }
    }
  }
#endif
  // Used when not on X11, without a primary window, or when the X query fails.
  const ScreenPoint p = GetCursorScreenPosition();
  return Point{p.x, p.y};
}

}  // namespace platform
