// White space as the launchers read it in command lines, token lists and
// settings: blanks, tabs, line ends, vertical tabs and form feeds.
#pragma once

#include <string>

inline bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without the white space at its ends.
inline std::string TrimWhiteSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(ws);
  if (first == std::string::npos) return std::string();
  const size_t last = s.find_last_not_of(ws);
  return s.substr(first, last - first + 1);
}
