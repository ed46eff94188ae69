// Token readers of build-script lines.
#include "engine/archive/BuildScriptLine.h"

BuildScriptLine::BuildScriptLine(const VString& line)
    : text_(line.GetChars() != nullptr ? line.GetChars() : "") {}

// Skips to the first digit while tracking the sign: a '-' sets it and any other non-blank
// character clears it. So "- 12" reads -12, but "-x12" reads 12.
bool BuildScriptLine::ReadNumber(int32_t& value) {
  value = 0;
  lastDigits_.clear();
  lastNegative_ = false;
  bool negative = false;
  while (position_ < text_.size()) {
    char c = text_[position_];
    if (c >= '0' && c <= '9') break;
    if (c == '-') {
      negative = true;
    } else if (c != ' ' && c != '\t') {
      negative = false;
    }
    ++position_;
  }
  // Reaching the end with no digit returns false, leaves the position at the line's end and
  // lastDigits_ empty.
  if (position_ >= text_.size()) return false;
  uint32_t magnitude = 0;
  while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
    magnitude = magnitude * 10u + static_cast<uint32_t>(text_[position_] - '0');
    // Leading zeros are left out of lastDigits_: "007" gives "7", and "000" gives the "0" set just
    // below.
    if (!lastDigits_.empty() || text_[position_] != '0') lastDigits_ += text_[position_];
    ++position_;
  }
  if (lastDigits_.empty()) lastDigits_ = "0";
  lastNegative_ = negative;
  // Negating in unsigned arithmetic keeps the wrap modulo 2^32, so "-5" gives 0u - 5, which
  // converts back to -5.
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

bool BuildScriptLine::ReadQuotedString(VString& out) {
  out.Assign("");
  size_t open = text_.find('"', position_);
  if (open == std::string::npos) {
    position_ = text_.size();
    return false;
  }
  std::string value;
  size_t i = open + 1;
  while (true) {
    if (i >= text_.size()) {
      position_ = text_.size();
      return false;  // not closed on this line
    }
    // A quote followed by another adds one quote and goes on; a lone quote closes the string. On
    // the line say "a""b" the result is a"b, and the position lands just past the closing quote.
    if (text_[i] == '"') {
      if (i + 1 < text_.size() && text_[i + 1] == '"') {
        value += '"';
        i += 2;
        continue;
      }
      break;
    }
    value += text_[i++];
  }
  position_ = i + 1;
  out.Assign(value.c_str());
  return true;
}
