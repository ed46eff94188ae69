// The text ostrevan-tool's commands print: results and messages, written to a
// stdio stream (the program's standard output or error) or collected in a
// string (tests). Not a std::ostream: the first standard stream a process
// makes sets up the whole C++ locale machinery, every facet of the classic
// locale, and that costs a short command such as decoding a small picture
// about a tenth of its run.
#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

class ToolOutput {
 public:
  // Collects the text; str() gives it.
  ToolOutput() = default;
  // Writes to `file`, which stays the caller's.
  explicit ToolOutput(std::FILE* file) : file_(file) {}
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  ToolOutput& operator<<(std::string_view text);
  ToolOutput& operator<<(const char* text) { return *this << std::string_view(text); }
  ToolOutput& operator<<(const std::string& text) { return *this << std::string_view(text); }
  ToolOutput& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // Whole numbers in decimal.
  template <class T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>) && (sizeof(T) > 1)
  ToolOutput& operator<<(T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<size_t>(end - digits));
  }
  // A flag, a byte or a fraction does not compile: each would otherwise
  // convert to a char and print as one character.
  template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, char>) &&
             (std::is_same_v<T, bool> || std::is_floating_point_v<T> || sizeof(T) == 1)
  ToolOutput& operator<<(T value) = delete;

  // The text collected so far (empty when writing to a file).
  const std::string& str() const { return text_; }

  // Flushes the file; false when any write to it failed.
  bool Flush();

 private:
  std::FILE* file_ = nullptr;
  std::string text_;
  bool failed_ = false;
};
