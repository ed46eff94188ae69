// Keys typed by the program itself, for test runs that press keys at times
// of the title's own clock: a key with its modifiers goes into SDL's queue
// as the keyboard's presses, character and releases would, so it reaches
// the windows by the same way as a key a person types.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A key and the modifiers held around it, as SDL scan codes (the US layout's
// keys): the modifiers first, the key last.
struct TypedKey {
  std::vector<int> scancodes;
};

// Reads a key's name: SDL's name of the key, regardless of case ("F1",
// "space", "Escape", "Return", "a"), after any of the modifiers "alt",
// "ctrl" and "shift", each followed by '+' ("alt+F4", "ctrl+shift+a").
// False when a part names no key or a modifier stands last.
bool ParseTypedKey(const std::string& name, TypedKey& out);

// Puts the presses of the modifiers and the key, the key's character where
// it types one (a printable key without Ctrl or Alt while text input is on),
// and the releases in the reverse order into SDL's queue; the messages come
// with the next ones read. The user-interface thread, with SDL's video set up.
void TypeKey(const TypedKey& key);

}  // namespace platform
