/*
 * Chooses the SDL renderer in two steps: ChooseRendererStart before any renderer exists, then
 * KeepsAcceleratedRenderer on the one SDL made; both compare names after lowering their ASCII
 * letters.
 */
#include "platform/devices/RendererChoice.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

namespace {

// Bytes go to tolower as unsigned char, so values above 127 stay defined.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

RendererStart ChooseRendererStart(bool driverHinted, std::optional<bool> serverRendersDirect) {
  // A named renderer wins over anything known about the server.
  if (driverHinted) {
    return RendererStart::kHinted;
  }
  // Without direct rendering every OpenGL there is is drawn in software.
  if (serverRendersDirect.has_value() && !*serverRendersDirect) {
    return RendererStart::kSoftware;
  }
  // When direct rendering is offered or unknown, accelerated is tried.
  return RendererStart::kTryAccelerated;
}

bool KeepsAcceleratedRenderer(std::string_view sdlRendererName, std::string_view glRenderer) {
  const std::string name = Lower(sdlRendererName);
  // rfind at position 0 is a prefix test: "opengl" and "opengles2" both match.
  if (name.rfind("opengl", 0) != 0) {
    return true;  // not OpenGL: nothing to find out
  }
  const std::string gl = Lower(glRenderer);
  // Each name is searched as a substring of the lowered GL_RENDERER string; an empty string
  // matches none and keeps the renderer.
  static constexpr std::string_view kSoftwareRasterizers[] = {"llvmpipe", "softpipe", "software rasterizer",
                                                              "swrast", "swiftshader"};
  return std::none_of(std::begin(kSoftwareRasterizers), std::end(kSoftwareRasterizers),
                      [&gl](std::string_view each) { return gl.find(each) != std::string::npos; });
}

}  // namespace platform
