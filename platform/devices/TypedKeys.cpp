/*
 * Parses key names into SDL scan codes and injects them as synthetic keyboard events.
 * ParseTypedKey fills a TypedKey; TypeKey then pushes each press carrying the modifiers already
 * held, an optional SDL_TEXTINPUT, and the releases in reverse, all addressed to the window with
 * keyboard focus.
 */
#include "platform/devices/TypedKeys.h"

#include <SDL.h>

#include <cstddef>
#include <strings.h>

namespace platform {
namespace {

// Only the left modifiers the parser produces have bits; every other key adds none.
SDL_Keymod ModifierOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_LALT:
      return KMOD_LALT;
    case SDL_SCANCODE_LCTRL:
      return KMOD_LCTRL;
    case SDL_SCANCODE_LSHIFT:
      return KMOD_LSHIFT;
    default:
      return KMOD_NONE;
  }
}

void Push(SDL_Scancode code, bool down, Uint16 held, Uint32 window) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.timestamp = SDL_GetTicks();
  event.key.windowID = window;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = 0;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = SDL_GetKeyFromScancode(code);
  // Caps and Num Lock come from SDL's current state, the rest only from the typed modifiers.
  event.key.keysym.mod = static_cast<Uint16>((SDL_GetModState() & (KMOD_CAPS | KMOD_NUM)) | held);
  SDL_PushEvent(&event);
}

}  // namespace

// On false, out may still hold the modifiers read before the failing part.
bool ParseTypedKey(const std::string& name, TypedKey& out) {
  out.scancodes.clear();
  size_t from = 0;
  for (;;) {
    const size_t plus = name.find('+', from);
    // For "ctrl+shift+a" the parts are "ctrl", "shift", then "a" as the key.
    const std::string part = name.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    if (plus == std::string::npos) {
      // The key itself: SDL's table of names needs no set-up.
      const SDL_Scancode code = part.empty() ? SDL_SCANCODE_UNKNOWN : SDL_GetScancodeFromName(part.c_str());
      if (code == SDL_SCANCODE_UNKNOWN) return false;
      out.scancodes.push_back(code);
      return true;
    }
    // Modifier names match regardless of case; anything else before a '+' fails.
    if (strcasecmp(part.c_str(), "alt") == 0) {
      out.scancodes.push_back(SDL_SCANCODE_LALT);
    } else if (strcasecmp(part.c_str(), "ctrl") == 0) {
      out.scancodes.push_back(SDL_SCANCODE_LCTRL);
    } else if (strcasecmp(part.c_str(), "shift") == 0) {
      out.scancodes.push_back(SDL_SCANCODE_LSHIFT);
    } else {
      return false;
    }
    from = plus + 1;
  }
}

void TypeKey(const TypedKey& key) {
  if (key.scancodes.empty()) return;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  // With nothing focused the events carry window 0.
  const Uint32 window = focus != nullptr ? SDL_GetWindowID(focus) : 0;
  Uint16 held = 0;
  for (const int each : key.scancodes) {
    const auto code = static_cast<SDL_Scancode>(each);
    Push(code, true, held, window);
    // held grows after the push, so for "ctrl+shift+a" Ctrl is pressed with no modifier, Shift
    // with LCTRL, and A with LCTRL|LSHIFT.
    held = static_cast<Uint16>(held | ModifierOf(code));
  }
  // The character, as SDL's text input makes it for a printable key.
  const auto last = static_cast<SDL_Scancode>(key.scancodes.back());
  const SDL_Keycode sym = SDL_GetKeyFromScancode(last);
  // Only printable ASCII keycodes make text, and none while Ctrl or Alt is held.
  if (SDL_IsTextInputActive() == SDL_TRUE && (held & (KMOD_CTRL | KMOD_ALT)) == 0 && sym >= 0x20 && sym < 0x7F) {
    char c = static_cast<char>(sym);
    // Shift upper-cases letters only: shift+1 still types '1'.
    if ((held & KMOD_SHIFT) != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.timestamp = SDL_GetTicks();
    text.text.windowID = window;
    // The event was zeroed, so the one character is already NUL-terminated.
    text.text.text[0] = c;
    SDL_PushEvent(&text);
  }
  for (size_t i = key.scancodes.size(); i-- > 0;) {
    const auto code = static_cast<SDL_Scancode>(key.scancodes[i]);
    // Cleared before the push, so each modifier's release no longer carries its own bit.
    held = static_cast<Uint16>(held & ~ModifierOf(code));
    Push(code, false, held, window);
  }
}

}  // namespace platform
