// Comparing names as the system's files, registry and profile files do: equal
// but for the case of the ASCII letters (other bytes compare as they are).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace platform
