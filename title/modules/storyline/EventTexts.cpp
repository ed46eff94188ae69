/*
 * Builds and updates the event texts. The constructor makes four transparent text controls and the
 * mark under the parent. Show writes the event's title and date into them and moves the mark after
 * the month name. Each write goes through SetTextIfChanged, so a text that has not changed is
 * neither replaced nor redrawn. Show and SetVisible do nothing unless all five controls were
 * created.
 */
#include "title/modules/storyline/EventTexts.h"

#include <cstring>
#include <new>

#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/VString.h"
#include "engine/graphics/VFont.h"
#include "engine/graphics/VPicture.h"
#include "title/modules/storyline/EventRecord.h"
#include "title/modules/storyline/StorylineDates.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/ShellPictures.h"

namespace {

const VRGBColor kTextColour(223, 214, 207);

VTextControl* MakeText(const VPoint& at, int32_t width, int32_t height, int32_t layer, int32_t alignment,
                       VGraphicObject* parent) {
  // With nothrow a failed allocation gives null rather than throwing, and Complete later sees the
  // gap.
  auto* text = new (std::nothrow) VTextControl(VControl::kAllocateId, at.x, at.y, layer, width, height, nullptr,
                                               GetPictureFont(EventTexts::kFont), alignment, 1, false, 32767, parent);
  if (text == nullptr) return nullptr;
  text->SetTransparent(true);
  text->SetTextColor(kTextColour);
  return text;
}

}  // namespace

void EventTexts::SetTextIfChanged(VTextControl* control, const VString& text, bool redraw) {
  if (control == nullptr) return;
  const VString* shown = control->GetText();
  const int32_t length = text.GetLength();
  // Lengths are compared first, and memcmp runs only for a non-empty text. For example, "May"
  // shown and "Mar" given have the same length 3, but memcmp differs, so the text is replaced.
  if (shown != nullptr && shown->GetLength() == length &&
      (length == 0 || std::memcmp(shown->GetChars(), text.GetChars(), static_cast<size_t>(length)) == 0)) {
    return;
  }
  // The control receives its own heap copy. If that allocation fails, the old text stays shown.
  auto* copy = new (std::nothrow) VString(text);
  if (copy != nullptr) control->SetText(copy, redraw);
}

EventTexts::EventTexts(const Placement& placement, int32_t firstLayer, VGraphicObject* parent) : placement_(placement) {
  // The layers follow the calls: title, year, month, day, then the mark at firstLayer + 4.
  title_ = MakeText(placement.title, 135, 32, firstLayer, 1, parent);
  year_ = MakeText(placement.year, 30, 16, firstLayer + 1, 1, parent);
  month_ = MakeText(placement.month, 80, 16, firstLayer + 2, 1, parent);
  day_ = MakeText(placement.day, 17, 16, firstLayer + 3, 4, parent);
  // The mark takes its picture's size; without the picture it is an empty
  // control that shows nothing, and the texts still work.
  VPicture* picture = LoadShellPicture(kVisitedMark);
  const int32_t width = picture != nullptr ? picture->GetWidth() : 0;
  const int32_t height = picture != nullptr ? picture->GetHeight() : 0;
  mark_ = new (std::nothrow) VPictureControl(VControl::kAllocateId, picture, placement.markBaseX, placement.markTop,
                                             firstLayer + 4, width, height, parent);
  // The picture is released only after the mark control has been made with it.
  if (picture != nullptr) picture->Release();
  if (mark_ != nullptr) mark_->SetVisible(false, false);
}

bool EventTexts::Complete() const {
  return title_ != nullptr && year_ != nullptr && day_ != nullptr && month_ != nullptr && mark_ != nullptr;
}

void EventTexts::Show(const EventRecord* event, bool redraw) {
  if (event == nullptr || !Complete()) return;
  const VTime date = event->GetDate();
  SetTextIfChanged(title_, event->GetText(), redraw);
  SetTextIfChanged(year_, FormatYear(date), redraw);
  const VString month = FormatMonthName(date);
  SetTextIfChanged(month_, month, redraw);
  SetTextIfChanged(day_, FormatDay(date), redraw);
  VFont* font = GetPictureFont(kFont);
  // The width is 0 when the font is missing or the month name is empty, leaving the mark at
  // markBaseX. For example, a base of 100 and a month width of 42 put it at 142.
  const int32_t monthWidth =
      font != nullptr && month.GetLength() > 0 ? font->GetTextWidth(month.GetChars(), month.GetLength()) : 0;
  // The mark follows the month name; the control keeps its top. It is
  // taken away from its old place first, so that a redraw shows it moved.
  VRect bounds = mark_->GetBounds();
  const int32_t x = placement_.markBaseX + monthWidth;
  const bool visited = event->GetEventKey().IsItemVisited();
  // The mark moves only when its x changed, so an unchanged date causes no extra hide and redraw.
  if (bounds.left != x) {
    mark_->SetVisible(false, redraw);
    bounds.Offset(x - bounds.left, 0);
    mark_->StoreBounds(bounds);
  }
  // After any move the mark shows only for a visited item and otherwise stays hidden.
  mark_->SetVisible(visited, redraw);
}

void EventTexts::SetVisible(bool visible) {
  if (!Complete()) return;
  // The mark is not in this list; only Show sets its visibility.
  for (VTextControl* text : {title_, year_, day_, month_}) text->SetVisible(visible, true);
}
