#include "tools/ToolOutput.h"

ToolOutput& ToolOutput::operator<<(std::string_view text) {
  if (file_ == nullptr) {
    text_.append(text);
  } else if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failed_ = true;
  }
  return *this;
}

ToolOutput& ToolOutput::operator<<(double value) {
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%g", value);
  return *this << std::string_view(digits, length > 0 ? static_cast<size_t>(length) : 0);
}

bool ToolOutput::Flush() {
  if (file_ != nullptr && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) failed_ = true;
  return !failed_;
}
