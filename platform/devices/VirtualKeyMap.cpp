/*
 * Maps SDL key and scan codes to the engine's virtual-key codes through a chain of range checks,
 * then a table lookup; the first match wins, and a key matching nothing returns key 0 with no side
 * or extended flag.
 */
#include "platform/devices/VirtualKeyMap.h"

#include <SDL.h>

#include "platform/Input.h"

namespace platform {

VirtualKeyInfo VirtualKeyFromSdl(int32_t keycode, int32_t scancode) {
  VirtualKeyInfo info;
  // SDL's letter keycodes are the lowercase characters, so a key typing 'q' gives 'Q' whatever its
  // position.
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    info.key = static_cast<uint32_t>('A' + (keycode - SDLK_a));
    return info;
  }
  if (keycode >= SDLK_0 && keycode <= SDLK_9) {
    info.key = static_cast<uint32_t>('0' + (keycode - SDLK_0));
    return info;
  }
  const auto sc = static_cast<SDL_Scancode>(scancode);
  // Reached for keys whose layout gives a non-Latin character, such as a Cyrillic letter.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    // A layout whose key gives no Latin letter: the key's US letter.
    info.key = static_cast<uint32_t>('A' + (sc - SDL_SCANCODE_A));
    return info;
  }
  // SDL's scan codes run 1 to 9 with 0 after 9, so 0 is left to the table below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
    info.key = static_cast<uint32_t>('1' + (sc - SDL_SCANCODE_1));
    return info;
  }
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
    // F1 to F12 are consecutive from kKeyF1: F5 is 0x70 + 4 = 0x74.
    info.key = kKeyF1 + static_cast<uint32_t>(sc - SDL_SCANCODE_F1);
    return info;
  }
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
    // F13 to F24 continue straight after F12's 0x7B: F13 is 0x7C, F24 is 0x87.
    info.key = 0x7C + static_cast<uint32_t>(sc - SDL_SCANCODE_F13);
    return info;
  }
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    // Keypad scan codes also run 1 to 9 before 0, hence the +1: KP_5 gives 0x60 + 1 + 4 = 0x65,
    // and KP_0 is in the table.
    info.key = kKeyNumpad0 + 1 + static_cast<uint32_t>(sc - SDL_SCANCODE_KP_1);
    return info;
  }
  struct Row {
    SDL_Scancode scancode;
    uint32_t key;
    uint32_t sided;
    bool extended;
  };
  // Each row gives the virtual key, the sided Shift/Ctrl/Alt code where one applies, and the
  // extended flag; both Enter keys share kKeyReturn and differ only by that flag.
  static constexpr Row kRows[] = {
      {SDL_SCANCODE_0, '0', 0, false},
      {SDL_SCANCODE_RETURN, kKeyReturn, 0, false},
      {SDL_SCANCODE_KP_ENTER, kKeyReturn, 0, true},
      {SDL_SCANCODE_ESCAPE, kKeyEscape, 0, false},
      {SDL_SCANCODE_BACKSPACE, kKeyBack, 0, false},
      {SDL_SCANCODE_TAB, kKeyTab, 0, false},
      {SDL_SCANCODE_SPACE, kKeySpace, 0, false},
      {SDL_SCANCODE_LSHIFT, kKeyShift, kKeyLeftShift, false},
      {SDL_SCANCODE_RSHIFT, kKeyShift, kKeyRightShift, false},
      {SDL_SCANCODE_LCTRL, kKeyControl, kKeyLeftControl, false},
      {SDL_SCANCODE_RCTRL, kKeyControl, kKeyRightControl, true},
      {SDL_SCANCODE_LALT, kKeyAlt, kKeyLeftAlt, false},
      {SDL_SCANCODE_RALT, kKeyAlt, kKeyRightAlt, true},
      {SDL_SCANCODE_PAUSE, kKeyPause, 0, false},
      {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock, 0, false},
      {SDL_SCANCODE_PAGEUP, kKeyPageUp, 0, true},
      {SDL_SCANCODE_PAGEDOWN, kKeyPageDown, 0, true},
      {SDL_SCANCODE_END, kKeyEnd, 0, true},
      {SDL_SCANCODE_HOME, kKeyHome, 0, true},
      {SDL_SCANCODE_LEFT, kKeyLeft, 0, true},
      {SDL_SCANCODE_UP, kKeyUp, 0, true},
      {SDL_SCANCODE_RIGHT, kKeyRight, 0, true},
      {SDL_SCANCODE_DOWN, kKeyDown, 0, true},
      {SDL_SCANCODE_PRINTSCREEN, kKeyPrintScreen, 0, true},
      {SDL_SCANCODE_INSERT, kKeyInsert, 0, true},
      {SDL_SCANCODE_DELETE, kKeyDelete, 0, true},
      {SDL_SCANCODE_LGUI, kKeyLeftWindows, 0, true},
      {SDL_SCANCODE_RGUI, kKeyRightWindows, 0, true},
      {SDL_SCANCODE_APPLICATION, kKeyApplications, 0, true},
      {SDL_SCANCODE_KP_0, kKeyNumpad0, 0, false},
      {SDL_SCANCODE_KP_MULTIPLY, kKeyMultiply, 0, false},
      {SDL_SCANCODE_KP_PLUS, kKeyAdd, 0, false},
      {SDL_SCANCODE_KP_MINUS, kKeySubtract, 0, false},
      {SDL_SCANCODE_KP_PERIOD, kKeyDecimal, 0, false},
      {SDL_SCANCODE_KP_DIVIDE, kKeyDivide, 0, true},
      {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock, 0, true},
      {SDL_SCANCODE_SCROLLLOCK, kKeyScrollLock, 0, false},
      {SDL_SCANCODE_SEMICOLON, 0xBA, 0, false},
      {SDL_SCANCODE_EQUALS, 0xBB, 0, false},
      {SDL_SCANCODE_COMMA, 0xBC, 0, false},
      {SDL_SCANCODE_MINUS, 0xBD, 0, false},
      {SDL_SCANCODE_PERIOD, 0xBE, 0, false},
      {SDL_SCANCODE_SLASH, 0xBF, 0, false},
      {SDL_SCANCODE_GRAVE, 0xC0, 0, false},
      {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0, false},
      {SDL_SCANCODE_BACKSLASH, 0xDC, 0, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0, false},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, 0, false},
      {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0, false},
  };
  // A linear search; a scan code listed twice would only ever match its first row.
  for (const Row& r : kRows) {
    if (r.scancode == sc) {
      info.key = r.key;
      info.sidedKey = r.sided;
      info.extended = r.extended;
      return info;
    }
  }
  return info;
}

}  // namespace platform
