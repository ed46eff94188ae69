/*
 * Plays text entries, each with an optional centred picture, under a cover control whose level it
 * steps as a task. The level goes down to 1, then up to 62, where the next entry goes in and the
 * descent starts again. Build stacks the HTML text at layer+1, the entry's picture at layer+2 and
 * the cover at layer+3, set to 63. After the last entry the control hides and deactivates, rewinds
 * and sends its finished message. A life watch tells callers whether a handler deleted the
 * control.
 */
#include "title/controls/ResourceTextControl.h"

#include <algorithm>
#include <string>

#include "engine/app/GraphicServices.h"
#include "engine/controls/VHTMLTextControl.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextBox.h"
#include "engine/graphics/PixelMapAttributes.h"
#include "engine/graphics/VPicture.h"
#include "engine/script/ScriptLexer.h"

namespace {

constexpr int32_t kTextTop = 175;
constexpr int32_t kPictureTop = 90;
constexpr int32_t kOpaque = 63;
constexpr int32_t kTurnLevel = 62;
const VRGBColor kTextColor(255, 168, 88);

// The picture id of an entry line (";<digits>"); 0 for no digits or a value
// outside the 16-bit ids.
uint16_t EntryPictureId(const std::string& line) {
  uint32_t value = 0;
  // Digits run from the second character to the first non-digit: ";12a" gives 12, ";" gives 0, and
  // ";70000" gives 0 once the value passes 65535.
  for (size_t i = 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(line[i] - '0');
    if (value > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

bool ResourceTextControl::ParseEntries(const VString& text, std::vector<ResourceTextEntry>& entries) {
  entries.clear();
  const char* chars = text.GetChars();
  // Longer text is cut at kMaxTextLength; an empty or one-character text gives no entries.
  const int32_t length = std::min(text.GetLength(), kMaxTextLength);
  if (chars == nullptr || length <= 1) return false;
  std::string body;
  bool open = false;
  uint16_t pictureId = 0;
  auto finish = [&]() {
    if (!open) return;
    ResourceTextEntry entry;
    entry.pictureId = pictureId;
    entry.text = VString(body.c_str());
    entries.push_back(std::move(entry));
    body.clear();
  };
  int32_t start = 0;
  while (start < length) {
    int32_t end = start;
    while (end < length && chars[end] != '\n' && chars[end] != '\0') ++end;
    std::string line(chars + start, chars + end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line ends at a newline or NUL; a NUL also ends the text.
    const bool last = end >= length || chars[end] == '\0';
    start = end + 1;
    if (!line.empty() && line[0] == ';') {
      finish();
      open = true;
      pictureId = EntryPictureId(line);
    } else if (!open) {
      // Text before the first ';' line ends the parse, so such a text yields no entries.
      break;  // the text must start with an entry
    } else {
      const size_t heading = line.find("<kopje>");
      if (heading != std::string::npos) {
        // Seven is the length of "<kopje>"; only its first occurrence is replaced, and the closing
        // tag goes at the line's end.
        line.replace(heading, 7, "<font resID=506>");
        line += "</font>";
      }
      body += line;
      body += "<BR>";
    }
    if (last) break;
  }
  finish();
  return !entries.empty();
}

ResourceTextControl::ResourceTextControl(int32_t id, uint16_t textMediaId, int32_t left, int32_t top, int32_t layer,
                                         int32_t width, int32_t height, VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent),
      VTask(0, true, false, false, GetTaskManager()) {
  Build(layer);
  VString text;
  LoadTextMedia(text, textMediaId, false);
  Start(text);
}

ResourceTextControl::ResourceTextControl(int32_t id, const VString& text, int32_t left, int32_t top, int32_t layer,
                                         int32_t width, int32_t height, VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent),
      VTask(0, true, false, false, GetTaskManager()) {
  Build(layer);
  Start(text);
}

ResourceTextControl::~ResourceTextControl() = default;

void ResourceTextControl::Build(int32_t layer) {
  layer_ = layer;
  lastStep_ = GetTaskTickCount();
  SetNextStepTime(lastStep_ + kStepMs);
  const VRGBColor background = VGraphicObject::GetBackgroundColor();
  cover_ = new VPictureControl(kAllocateId, background, 0, 0, layer + 3, GetWidth(), GetHeight(), this);
  PixelMapAttributes attributes;
  if (cover_->GetPixelAttributes(attributes)) {
    attributes.SetLevel(kOpaque);
    cover_->SetPixelAttributes(attributes, false);
  }
  VFont* font = FindFontById(kFontId, 0);
  text_ = new VHTMLTextControl(kAllocateId, 0, kTextTop, layer + 1, GetWidth(), GetHeight(), nullptr, font, font,
                               kAlignCenter, false, 0, this);
  text_->SetTextColor(kTextColor);
  text_->SetBackgroundColor(background);
}

void ResourceTextControl::Start(const VString& text) {
  // With no entries, ShowNextEntry at once takes the finishing path, so the finished message goes
  // out during construction.
  ParseEntries(text, entries_);
  ShowNextEntry();
}

void ResourceTextControl::SetTextColor(const VRGBColor& color) {
  if (text_ != nullptr) text_->SetTextColor(color);
}

int32_t ResourceTextControl::GetCoverLevel() const {
  PixelMapAttributes attributes;
  if (cover_ == nullptr || !cover_->GetPixelAttributes(attributes)) return -1;
  return attributes.GetLevel();
}

bool ResourceTextControl::ShowNextEntry() {
  if (next_ >= 0 && next_ < static_cast<int32_t>(entries_.size()) && !stopped_) {
    const ResourceTextEntry& entry = entries_[static_cast<size_t>(next_)];
    text_->SetText(new VString(entry.text), true);  // the control takes the copy
    // Each entry deletes the previous entry's picture; an entry with id 0 has none.
    delete picture_;
    picture_ = nullptr;
    if (entry.pictureId != 0) {
      picture_ = new VPictureControl(kAllocateId, entry.pictureId, 0, 0, layer_ + 2, 0, 0, this);
      // Only a picture narrower than the control is moved: 400 wide in 640 goes to (120, 90); a
      // wider one stays at the top-left corner.
      if (picture_->GetWidth() < GetWidth()) {
        picture_->MoveTo(VPoint((GetWidth() - picture_->GetWidth()) / 2, kPictureTop), false, false, false);
      }
    }
    ++next_;
    return true;
  }
  // Rewinding and clearing stopped_ lets the control play again from its first entry.
  SetActive(false);
  SetVisible(false, true);
  next_ = 0;
  stopped_ = false;
  // Taken before the message because a handler may delete the control; false then tells each
  // caller to stop touching it.
  const ControlLife::Watch watch = life_.MakeWatch();
  SendControlEvent(*this, kMessageFinished, static_cast<uint32_t>(GetId()));
  return watch.Alive();
}

bool ResourceTextControl::Fade() {
  PixelMapAttributes attributes;
  if (cover_ == nullptr || !cover_->GetPixelAttributes(attributes)) return true;
  int32_t level = attributes.GetLevel();
  if (direction_ == 0) {
    // At level 1 a step only turns the direction. At 62 the next entry goes in and the level
    // stays, then falls on the following steps.
    if (level > 1) {
      --level;
    } else {
      direction_ = 1;
    }
  } else if (level >= kTurnLevel) {
    direction_ = 0;
    // False only when handling the finished message deleted the control.
    if (!ShowNextEntry()) return false;
  } else {
    ++level;
  }
  attributes.SetLevel(level);
  cover_->SetPixelAttributes(attributes, false);
  // The whole screen under the cover (what lies behind the text, the text,
  // the entry's picture) is drawn again with the cover at its new level; the
  // cover alone drawn over the last frame would only ever darken it.
  if (IsShown()) {
    VRect area;
    GetGlobalBounds(area);
    VGraphicWindow* window = GetWindow();
    VGraphicObject* root = window != nullptr ? window->GetRootObject() : nullptr;
    if (root != nullptr) root->Draw(nullptr, &area, false, true);
  }
  return true;
}

bool ResourceTextControl::Step(uint32_t) {
  const uint32_t now = GetTaskTickCount();
  // Between steps the task asks for no passes: the loop may sleep until the next.
  SetNextStepTime(lastStep_ + kStepMs);
  // Unsigned subtraction keeps the wait right across a wrap of the tick count; an early pass
  // leaves lastStep_ as it was.
  if (now - lastStep_ < kStepMs) return true;
  const ControlLife::Watch watch = life_.MakeWatch();
  if (!Fade() || !watch.Alive()) return false;
  lastStep_ = now;
  SetNextStepTime(lastStep_ + kStepMs);
  // After the last entry the control is inactive, so the task ends.
  return IsActive();
}
