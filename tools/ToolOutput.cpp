/*
 * Collects text in a string or writes it to a stdio stream, remembering any failed write for
 * Flush.
 */
#include "tools/ToolOutput.h"

ToolOutput& ToolOutput::operator<<(std::string_view text) {
  if (file_ == nullptr) {
    text_.append(text);
  } else if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    failed_ = true;
  }
  return *this;
}

bool ToolOutput::Flush() {
  // Nothing resets failed_, so one earlier failed write keeps every later Flush false.
  if (file_ != nullptr && (std::fflush(file_) != 0 || std::ferror(file_) != 0)) failed_ = true;
  return !failed_;
}
