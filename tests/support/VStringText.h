// The characters of a VString as a std::string, for comparing in tests.
#pragma once

#include <string>

#include "engine/core/VString.h"

namespace testsupport {

inline std::string Text(const VString& s) {
  return s.GetChars() ? std::string(s.GetChars(), s.GetLength()) : std::string();
}

}  // namespace testsupport
