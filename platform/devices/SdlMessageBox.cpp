/*
 * Puts SDL's simple message box behind the MessageBoxScreen interface: CanShow decides whether a
 * desktop can be reached, and Show maps the icon to SDL's flag and converts the CP1252 title and
 * text to UTF-8. InstallSdlMessageBoxes hands one function-static screen to SetMessageBoxScreen,
 * so the pointer it passes lives until the program ends.
 */
#include "platform/devices/SdlMessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/Codepage1252.h"
#include "platform/MessageBox.h"

namespace platform {
namespace {

// Exact, case-sensitive match; an unset variable is never a match.
bool EnvironmentSays(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}

class SdlMessageBoxScreen : public MessageBoxScreen {
 public:
  // A desktop to show the box on, and not one of SDL's drivers that draw
  // nowhere.
  bool CanShow() override {
    // OSTREVAN_MESSAGEBOX=stderr refuses the desktop whatever else is set.
    if (EnvironmentSays("OSTREVAN_MESSAGEBOX", "stderr")) {
      return false;
    }
    // Once video is running, the driver SDL actually chose is asked; before that only a user's
    // SDL_VIDEODRIVER can rule the desktop out, and an unset one lets the check go on.
    const char* driver =
        SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
      return false;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Either display variable being non-empty is enough.
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
  }

  bool Show(const std::string& title, const std::string& text, MessageBoxIcon icon) override {
    Uint32 flags = 0;
    switch (icon) {
      case MessageBoxIcon::kError: flags = SDL_MESSAGEBOX_ERROR; break;
      case MessageBoxIcon::kWarning: flags = SDL_MESSAGEBOX_WARNING; break;
      case MessageBoxIcon::kInformation: flags = SDL_MESSAGEBOX_INFORMATION; break;
      // No icon leaves the flags at 0.
      case MessageBoxIcon::kNone: break;
    }
    // SDL returns 0 on success; no parent window is given.
    return SDL_ShowSimpleMessageBox(flags, Cp1252ToUtf8(title).c_str(), Cp1252ToUtf8(text).c_str(), nullptr) == 0;
  }
};

}  // namespace

void InstallSdlMessageBoxes() {
  static SdlMessageBoxScreen screen;
  SetMessageBoxScreen(&screen);
}

}  // namespace platform
