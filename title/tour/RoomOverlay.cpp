/*
 * Runs a room's overlay over the tour. The constructor makes a fixed frame (background, plan,
 * close and rooms buttons, header hotspot, five text fields), all hidden. Each LoadRoom rebuilds
 * the room's item and navigation buttons from its record, and ShowInfo fills the text column,
 * whose scroll bar comes and goes with the text's length. A state machine drives opening and
 * closing: a signal timer feeds a speed ramp that sets the background's level; the timer's end
 * moves kOpening to kOpen and kClosing to kClosed. Pointing at a button shows its text, and
 * leaving it arms a return to the room's own text.
 */
#include "title/tour/RoomOverlay.h"

#include <algorithm>

#include <string>
#include <utility>

#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/VHTMLTextControl.h"
#include "engine/controls/VHotspot.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureScrollBar.h"
#include "engine/controls/VSlider.h"
#include "engine/controls/VTextBox.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/PixelMapAttributes.h"
#include "engine/script/ScriptLexer.h"
#include "engine/sound/SoundManager.h"
#include "platform/Clock.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"
#include "title/tour/RoomTable.h"

namespace {

// Interface sounds by index.
constexpr int32_t kSoundClose = 3;
constexpr int32_t kSoundOverClose = 4;
constexpr int32_t kSoundFloorDown = 50;
constexpr int32_t kSoundOverFloorDown = 51;
constexpr int32_t kSoundFloorUp = 52;
constexpr int32_t kSoundOverFloorUp = 53;
constexpr int32_t kSoundRooms = 54;
constexpr int32_t kSoundOverRooms = 55;
constexpr int32_t kSound56 = 56;
constexpr int32_t kSoundLink = 57;
constexpr int32_t kSoundOverButton = 58;
// The constructor acquires and the destructor releases this one list, so the two stay paired.
constexpr int32_t kSounds[] = {kSoundClose,     kSoundOverClose, kSoundFloorDown, kSoundOverFloorDown,
                               kSoundFloorUp,   kSoundOverFloorUp, kSoundRooms,   kSoundOverRooms,
                               kSoundLink,      kSound56,        kSoundOverButton};

constexpr int32_t kButtonLayer = 5;
constexpr int32_t kTextLayer = 3;
// The level the fade ramps to; MakeFixedChildren starts the background at level 0.
constexpr int32_t kMaxLevel = 63;

// The scroll bar of the text column, in a namespace of the file's own: the
// info page's bar (TourInfoPanel.cpp) names its constants alike.
namespace room_bar {
constexpr int32_t kScrollLeft = 200;
constexpr int32_t kScrollTop = 75;
constexpr int32_t kBarWidth = 9;
constexpr int32_t kBarHeight = 226;
constexpr int32_t kArrowHeight = 13;
constexpr int32_t kBarLayer = 25;
constexpr int32_t kArrowLayer = 30;
constexpr uint16_t kTrackPicture = 3601;
constexpr uint16_t kThumbPicture = 3602;
constexpr uint16_t kUpPicture = 3610;
constexpr uint16_t kDownPicture = 3620;
constexpr uint32_t kArrowRepeatDelay = 75;
constexpr uint32_t kArrowRepeatInterval = 45;
constexpr int32_t kBarLineStep = 4;
}  // namespace room_bar

// The list of areas.
constexpr int32_t kListLeft = 28;
constexpr int32_t kListTop = 22;
constexpr int32_t kListWidth = 179;
constexpr int32_t kListHeight = 290;
constexpr int32_t kListLayer = 6;
constexpr int32_t kBackdropLeft = 20;
constexpr int32_t kBackdropTop = 17;
constexpr int32_t kBackdropWidth = 189;
// The detector lies in front of the list: a text control takes every
// pointer move, so behind it the detector would never see the pointer leave.
constexpr int32_t kDetectorLayer = 7;

const VRGBColor kHeaderColor(220, 220, 220);
const VRGBColor kInkColor(16, 22, 58);
const VRGBColor kVisitedLinkColor(72, 97, 136);

uint32_t Now() { return platform::TickCount(); }

SoundManager& Sounds() { return GetSoundManager(); }

VString LoadText(int32_t id) {
  VString text;
  // An id outside 1 to 65535 gives an empty text without a load, so a negative or oversized id
  // never truncates into another text's number.
  if (id > 0 && id <= 0xFFFF) LoadTextMedia(text, static_cast<uint16_t>(id), true);
  return text;
}

// An empty VString's null characters become "", so SetTextChars and string concatenation never
// receive a null pointer.
const char* Chars(const VString& text) { return text.GetChars() != nullptr ? text.GetChars() : ""; }

// Half-open range: with first 100 and count 4, values 100 to 103 match and 104 does not.
bool InRange(uint32_t value, int32_t first, int32_t count) {
  return value >= static_cast<uint32_t>(first) && value < static_cast<uint32_t>(first + count);
}

}  // namespace

// The position and size passed in are unused: the frame always takes kLeft, kTop, kWidth and
// kHeight.
RoomOverlay::RoomOverlay(int32_t id, int32_t roomKey, int32_t /*left*/, int32_t /*top*/, int32_t layer,
                         int32_t /*width*/, int32_t /*height*/, VGraphicObject* parent, FontLookup fonts)
    : PictureFrameControl(id, 0, kLeft, kTop, layer, kWidth, kHeight, parent), fonts_(std::move(fonts)) {
  // Children first: LoadRoom and ShowInfo below write into the text controls it makes, and
  // CreateFadeNetwork needs background_.
  MakeFixedChildren();
  for (int32_t kind = 0; kind < RoomRecord::kKindCount; ++kind) {
    kindTitles_[static_cast<size_t>(kind)] = LoadText(kKindTitleBase + kind);
    kindTexts_[static_cast<size_t>(kind)] = LoadText(kKindTextBase + kind);
  }
  buttonKinds_.fill(0);
  // room_ is set from the key even if no row matches; LoadRoom then returns at once and leaves it
  // so.
  room_ = RoomTable::FindRoomByKey(roomKey);
  LoadRoom(room_, false);
  // Index -1 leaves the shown kind and the reset tick alone and puts the room's own title and text
  // in the column.
  ShowInfo(-1, false, false);
  CreateFadeNetwork();
  for (const int32_t sound : kSounds) Sounds().AcquireSound(sound);
}

RoomOverlay::~RoomOverlay() {
  for (const int32_t sound : kSounds) Sounds().ReleaseSound(sound);
}

VFont* RoomOverlay::Font(int32_t index) const { return fonts_ ? fonts_(index) : nullptr; }

VTextControl* RoomOverlay::TextControl(int32_t id) { return dynamic_cast<VTextControl*>(FindObject(id)); }

void RoomOverlay::MakeFixedChildren() {
  background_ = new VPictureControl(kBackgroundId, kBackgroundPicture, 0, 0, 1, kWidth, kHeight, this);
  // Faded, the background is drawn over what lies below it: its redraws
  // start from the window's root, else each step would blend onto the last.
  background_->SetTransparent(true);
  new VPictureControl(kPlanId, kPlanPicture, kPlanLeft, kPlanTop, 2, 0, 0, this);
  // Picture ids run consecutively: normal, pressed at +1, over at +2, and no disabled picture.
  new VPictureButton(kCloseButtonId, kClosePictures, static_cast<uint16_t>(kClosePictures + 1),
                     static_cast<uint16_t>(kClosePictures + 2), uint16_t{0}, VPoint(512, 2), kButtonLayer, 0, 0, this);
  new VPictureButton(kRoomsButtonId, kRoomsPictures, static_cast<uint16_t>(kRoomsPictures + 1),
                     static_cast<uint16_t>(kRoomsPictures + 2), uint16_t{0}, VPoint(23, 3), kButtonLayer, 0, 0, this);
  // Releasing this hotspot is answered as a press of the rooms button.
  new VHotspot(kHeaderId, 25, 1, 4, 184, 15, this);
  struct TextSpec {
    int32_t id;
    int32_t left, top, width, height;
    int32_t font;
    const VRGBColor* color;
  };
  const TextSpec texts[] = {
      {kLabelId, 37, 4, 100, 20, kHeaderFont, &kHeaderColor},
      {kNameId, 213, 4, 200, 20, kHeaderFont, &kHeaderColor},
      {kFloorTextId, 230, 29, 100, 20, kHeaderFont, &kInkColor},
      {kTitleId, 20, 41, 170, 30, kTextFont, &kInkColor},
      {kTextId, 20, 80, 160, 217, kTextFont, &kInkColor},
  };
  for (const TextSpec& spec : texts) {
    // Each field sits on kTextLayer, below the buttons, drawn transparent over the background.
    auto* text = new VTextControl(spec.id, spec.left, spec.top, kTextLayer, spec.width, spec.height, nullptr,
                                  Font(spec.font), kAlignLeft, 0, false, 0, this);
    text->SetTransparent(true);
    text->SetTextColor(*spec.color);
  }
  // The label is filled once here; the other fields get their text from LoadRoom, ShowInfo and
  // UpdateFloorControls.
  TextControl(kLabelId)->SetTextChars(Chars(LoadText(kLabelText)), false);
  // Everything hidden until the overlay has opened; the background starts
  // faded out.
  for (VGraphicObject* child = GetFirstChildObject(); child != nullptr; child = child->GetNextObject()) {
    child->SetVisible(false, false);
  }
  PixelMapAttributes attributes;
  // Only a background that reports pixel attributes gets level 0; otherwise it is left as it is.
  if (background_->GetPixelAttributes(attributes)) {
    attributes.SetLevel(0);
    background_->SetPixelAttributes(attributes, false);
  }
}

void RoomOverlay::CreateFadeNetwork() {
  fadeTimer_ = new SignalTimer(kFadeTimerId, kFadeInterval, this);
  // From 0, two units per second over the range 63: 0 to 63 in 500 ms.
  auto* ramp = new SignalSpeedRamp(0, 0, 1000.0 / kFadeDuration, kMaxLevel, 0);
  // Timer to ramp to sink: each timer step moves the ramp, and the sink sets the background's
  // level from it.
  fadeTimer_->Subscribe(ramp, 0);
  ramp->Subscribe(new SignalLevelSink(background_), 0);
}

void RoomOverlay::Show() {
  // The overlay itself becomes visible, but its children stay hidden until kOpen, except the
  // background kOpening shows.
  SetVisible(true, false);
  SetState(kOpening);
}

void RoomOverlay::Hide() { SetState(kClosing); }

void RoomOverlay::SetState(int32_t state) {
  // Setting the current state again does nothing, so a second Show while opening does not restart
  // the fade.
  if (state == state_) return;
  state_ = state;
  switch (state) {
    case kOpening:
      if (background_ != nullptr) background_->SetVisible(true, false);
      if (fadeTimer_ != nullptr) {
        fadeTimer_->SetDirection(1);
        fadeTimer_->Start(kFadeDuration);
      }
      break;
    case kOpen:
      // Floor buttons are made on the first open only, then shown with the rest and enabled by the
      // room's floors.
      MakeFloorButtons();
      ShowControls(true, false);
      Redraw(nullptr, nullptr);
      UpdateFloorControls(true);
      break;
    case kClosing:
      ShowControls(false, false);
      // ShowControls has just hidden the background along with the rest; it is shown again so the
      // fade-out has something to draw.
      if (background_ != nullptr) background_->SetVisible(true, false);
      if (fadeTimer_ != nullptr) {
        fadeTimer_->SetDirection(-1);
        fadeTimer_->Start(kFadeDuration);
      }
      break;
    case kClosed:
      // The owner hears of it on the next tick, in HandleEvent.
      SetVisible(false, false);
      break;
    default:
      break;
  }
}

void RoomOverlay::MakeFloorButtons() {
  // Made only when missing, so a later open reuses the buttons found by id.
  if (FindObject(kFloorDownId) == nullptr) {
    auto* down = new VPictureButton(kFloorDownId, kFloorDownPictures, static_cast<uint16_t>(kFloorDownPictures + 1),
                                    static_cast<uint16_t>(kFloorDownPictures + 2),
                                    static_cast<uint16_t>(kFloorDownPictures + 3), VPoint(211, 27), kButtonLayer, 0,
                                    0, this);
    down->SetVisible(false, false);
  }
  if (FindObject(kFloorUpId) == nullptr) {
    auto* up = new VPictureButton(kFloorUpId, kFloorUpPictures, static_cast<uint16_t>(kFloorUpPictures + 1),
                                  static_cast<uint16_t>(kFloorUpPictures + 2),
                                  static_cast<uint16_t>(kFloorUpPictures + 3), VPoint(218, 27), kButtonLayer, 0, 0,
                                  this);
    up->SetVisible(false, false);
  }
}

void RoomOverlay::ShowControl(int32_t id, bool visible, bool redraw) {
  // The check stops an id lookup that returns the overlay itself from hiding or showing the whole
  // overlay.
  if (VGraphicObject* object = FindObject(id); object != nullptr && object != this) object->SetVisible(visible, redraw);
}

void RoomOverlay::ShowControls(bool visible, bool redraw) {
  const bool listOpen = FindObject(kListId) != nullptr;
  for (const int32_t id : {kBackgroundId, kPlanId, kListBackdropId, kListBottomId, kListId, kHeaderId,
                           kRoomsButtonId, kFloorDownId, kFloorUpId, kCloseButtonId, kTextId, kTitleId, kLabelId,
                           kNameId, kFloorTextId, kScrollBarId}) {
    // The list's backdrop stays hidden while no list lies on it.
    if (visible && !listOpen && (id == kListBackdropId || id == kListBottomId)) continue;
    ShowControl(id, visible, redraw);
  }
  // Every id an item or navigation button can have, whether or not the room made it; ShowControl
  // skips the ones not found.
  for (int32_t i = 0; i < RoomRecord::kMaxButtons; ++i) {
    ShowControl(kFirstButtonId + i, visible, redraw);
    ShowControl(kFirstItemId + i, visible, redraw);
  }
}

void RoomOverlay::UpdateFloorControls(bool redraw) {
  const RoomTable::Room* row = RoomTable::GetRoom(room_);
  if (row == nullptr) return;
  // A floor count of 0 or 1 means a single floor with both buttons disabled. On floor 2 of 3 both
  // are enabled; on floor 3 of 3 only down.
  const bool single = row->floors == 0 || row->floors == 1;
  const bool downEnabled = !single && row->floor != 1;
  const bool upEnabled = !single && row->floor != row->floors;
  for (const auto& [id, enabled] : {std::pair{kFloorDownId, downEnabled}, std::pair{kFloorUpId, upEnabled}}) {
    auto* button = dynamic_cast<VPictureButton*>(FindObject(id));
    if (button == nullptr) continue;
    if (redraw) {
      button->SetEnabled(enabled);
      button->Redraw(nullptr, nullptr);
    } else {
      // Without a redraw the button is hidden around SetEnabled and then restored to its earlier
      // visibility, so the change draws nothing now.
      const bool visible = button->IsVisible();
      button->SetVisible(false, false);
      button->SetEnabled(enabled);
      button->SetVisible(visible, false);
    }
  }
  if (VTextControl* text = TextControl(kFloorTextId)) {
    // Shows, for example, "2 / 3" for floor 2 of 3.
    const std::string floors = std::to_string(row->floor) + " / " + std::to_string(row->floors);
    text->SetTextChars(floors.c_str(), redraw);
  }
}

void RoomOverlay::RemoveChildControl(int32_t id) {
  VGraphicObject* object = FindObject(id);
  if (object == nullptr || object == this) return;
  // Only controls are removed, and through DeleteControlLater; any other object with the id stays.
  if (auto* control = dynamic_cast<VControl*>(object)) DeleteControlLater(control);
}

void RoomOverlay::LoadRoom(int32_t room, bool redraw) {
  const RoomTable::Room* row = RoomTable::GetRoom(room);
  if (row == nullptr) return;
  // room_ changes only for a room that has a row.
  room_ = room;
  UpdateFloorControls(redraw);
  // Texts from the room's base: name at base, title at base+1, text at base+2, then item n's title
  // and text at base+1+2n and base+2+2n, so item 1 uses base+3 and base+4.
  const int32_t base = RoomTable::GetTextBase(room);
  roomTitle_ = LoadText(base + 1);
  roomText_ = LoadText(base + 2);
  roomName_ = LoadText(base);
  if (VTextControl* name = TextControl(kNameId)) name->SetTextChars(Chars(roomName_), redraw);

  const int32_t recordId = kRecordBase + kRecordStride * room;
  RoomRecord record;
  record.Load(static_cast<uint16_t>(recordId));
  // Every id a button can have goes, whatever the previous record held.
  for (int32_t i = 0; i < RoomRecord::kMaxButtons; ++i) {
    RemoveChildControl(kFirstItemId + i);
    RemoveChildControl(kFirstButtonId + i);
  }
  itemCount_ = 0;
  buttonCount_ = 0;
  buttonKinds_.fill(0);
  for (VString& text : itemTitles_) text = VString();
  for (VString& text : itemTexts_) text = VString();

  // Items are numbered from 1 in the record but from 0 in the arrays and ids: item 1 gets
  // kFirstItemId and slot 0. Item n's pictures are recordId+10n plus 1, 2 and 3.
  for (int32_t n = 1; n <= RoomRecord::kMaxItems; ++n) {
    const RoomRecord::Item& item = record.GetItem(n);
    if (!item.present) continue;
    itemTitles_[static_cast<size_t>(n - 1)] = LoadText(base + 1 + 2 * n);
    itemTexts_[static_cast<size_t>(n - 1)] = LoadText(base + 2 + 2 * n);
    const int32_t pictures = recordId + 10 * n;
    auto* button = new VPictureButton(kFirstItemId + n - 1, static_cast<uint16_t>(pictures + 1),
                                      static_cast<uint16_t>(pictures + 2), static_cast<uint16_t>(pictures + 3),
                                      uint16_t{0}, VPoint(item.x + kPlanLeft, item.y + kPlanTop), kButtonLayer, 0, 0,
                                      this);
    // Made while the overlay is hidden, a button stays hidden until ShowControls; with redraw it
    // shows at once.
    if (!redraw) button->SetVisible(false, false);
  }
  itemCount_ = record.GetItemCount();
  // Navigation buttons are packed from kFirstButtonId in record order, and each one's kind is kept
  // at the same index for GetButtonKind.
  for (int32_t i = 0; i < record.GetButtonCount(); ++i) {
    const RoomRecord::Button* entry = record.GetButton(i);
    const uint16_t p = entry->pictureBase;
    auto* button = new VPictureButton(kFirstButtonId + buttonCount_, static_cast<uint16_t>(p + 1),
                                      static_cast<uint16_t>(p + 2), static_cast<uint16_t>(p + 3), uint16_t{0},
                                      VPoint(entry->x + kPlanLeft, entry->y + kPlanTop), kButtonLayer, 0, 0, this);
    buttonKinds_[static_cast<size_t>(buttonCount_)] = entry->kind;
    ++buttonCount_;
    if (!redraw) button->SetVisible(false, false);
  }
  // The listener hears every load that found a row, with the room and its name.
  if (roomListener_) roomListener_(room_, Chars(roomName_));
}

void RoomOverlay::SetRoomListener(RoomListener listener) {
  roomListener_ = std::move(listener);
  // A new listener is called at once with the current room, so it does not wait for the next
  // change.
  if (roomListener_) roomListener_(room_, Chars(roomName_));
}

int32_t RoomOverlay::GetButtonKind(int32_t index) const {
  // -1 for an index outside the buttons; ShowInfo given -1 shows the room's own text without
  // changing what it marks as shown.
  if (index < 0 || index >= RoomRecord::kMaxButtons) return -1;
  return buttonKinds_[static_cast<size_t>(index)];
}

void RoomOverlay::ShowInfo(int32_t index, bool item, bool redraw) {
  // Showing a new text cancels any pending return to the room's text.
  if (index != -1) {
    resetTick_ = 0;
    shownKind_ = index;
    shownItem_ = item;
  }
  const VString* title = &roomTitle_;
  const VString* text = &roomText_;
  // item false picks a kind's text, item true an item's; any index outside those ranges falls back
  // to the room's own title and text.
  if (!item && index >= 0 && index < RoomRecord::kKindCount) {
    title = &kindTitles_[static_cast<size_t>(index)];
    text = &kindTexts_[static_cast<size_t>(index)];
  } else if (item && index >= 0 && index < RoomRecord::kMaxItems) {
    title = &itemTitles_[static_cast<size_t>(index)];
    text = &itemTexts_[static_cast<size_t>(index)];
  }
  VTextControl* titleControl = TextControl(kTitleId);
  VTextControl* textControl = TextControl(kTextId);
  if (titleControl != nullptr) titleControl->SetTextChars(Chars(*title), false);
  if (textControl != nullptr) {
    textControl->SetTextChars(Chars(*text), false);
    textControl->UpdateLayout();
    const int32_t maximum = textControl->GetMax(0);
    // A bar only for a room or kind text that overflows (maximum at least 1); an item's text never
    // gets one and only returns to the top.
    if (maximum >= 1 && !item) {
      RemoveScrollBar();
      // Each show builds a new bar whose range is this text's maximum.
      ShowScrollBar(room_bar::kScrollLeft, room_bar::kScrollTop, 0, maximum);
      textControl->ScrollTo(0, 0);
      if (auto* bar = dynamic_cast<VPictureScrollBar*>(FindObject(kScrollBarId))) {
        textControl->SetScrollBar(bar, 0);
        if (redraw) {
          bar->Redraw(nullptr, nullptr);
        } else {
          // Without a redraw the new bar is hidden, matching the hidden overlay while it is built
          // or not yet open.
          bar->SetVisible(false, false);
        }
      }
    } else {
      textControl->ScrollTo(0, 0);
      // The old bar's area is invalidated before the bar goes, so the spot it covered gets
      // redrawn.
      if (VGraphicObject* bar = FindObject(kScrollBarId); bar != nullptr && bar != this) bar->Invalidate();
      RemoveScrollBar();
    }
  }
  if (redraw) {
    if (textControl != nullptr) textControl->Redraw();
    if (titleControl != nullptr) titleControl->Redraw();
  }
}

void RoomOverlay::RemoveScrollBar() {
  auto* bar = dynamic_cast<VPictureScrollBar*>(FindObject(kScrollBarId));
  if (bar == nullptr) return;
  // The text is detached only if it is still tied to this bar.
  if (VTextControl* text = TextControl(kTextId); text != nullptr && text->GetScrollBar(0) == bar) {
    text->SetScrollBar(nullptr, 0);
  }
  DeleteControlLater(bar);
}

void RoomOverlay::ShowScrollBar(int32_t left, int32_t top, int32_t minimum, int32_t maximum) {
  namespace b = room_bar;
  // The thumb runs between the arrows: top at 13, height 226 - 2 × 13 = 200.
  auto* thumb = new VSliderThumb(kScrollThumbId, b::kThumbPicture, b::kThumbPicture, b::kThumbPicture, b::kThumbPicture,
                                 0, b::kArrowHeight, b::kArrowLayer, b::kBarWidth, b::kBarHeight - 2 * b::kArrowHeight,
                                 nullptr);
  auto* track = new VPictureButton(kScrollTrackId, b::kTrackPicture, uint16_t{0}, uint16_t{0}, uint16_t{0},
                                   VPoint(0, 0), b::kBarLayer, b::kBarWidth, b::kBarHeight, nullptr);
  // The arrows' picture order differs from the other buttons: pressed at +2 and over at +1.
  auto* up = new VPictureButton(kScrollUpId, b::kUpPicture, static_cast<uint16_t>(b::kUpPicture + 2),
                                static_cast<uint16_t>(b::kUpPicture + 1), uint16_t{0}, VPoint(0, 0), b::kArrowLayer,
                                b::kBarWidth, b::kArrowHeight, nullptr);
  // The down arrow sits at y 226 - 13 - 1 = 212 within the bar.
  auto* down = new VPictureButton(kScrollDownId, b::kDownPicture, static_cast<uint16_t>(b::kDownPicture + 2),
                                  static_cast<uint16_t>(b::kDownPicture + 1), uint16_t{0},
                                  VPoint(0, b::kBarHeight - b::kArrowHeight - 1), b::kArrowLayer, b::kBarWidth,
                                  b::kArrowHeight, nullptr);
  for (VPictureButton* arrow : {up, down}) {
    arrow->SetRepeatDelay(b::kArrowRepeatDelay);
    arrow->SetRepeatInterval(b::kArrowRepeatInterval);
  }
  // The bar's left is `left` minus its width: with 200 and 9 it spans x 191 to 199, ending just
  // before `left`.
  auto* bar = new VPictureScrollBar(kScrollBarId, minimum, maximum, left - b::kBarWidth, top, b::kBarLayer,
                                    b::kBarWidth, b::kBarHeight, thumb, track, up, down, this);
  bar->SetLineStep(b::kBarLineStep);
  bar->SetSmooth(false);
}

void RoomOverlay::OpenRoomsList() {
  Sounds().TriggerSound(kSoundRooms);
  // The bar is hidden while the list covers the column; CloseRoomsList shows it again if the text
  // still overflows.
  ShowControl(kScrollBarId, false, true);
  // An open list and its detector are replaced rather than stacked.
  RemoveChildControl(kListId);
  RemoveChildControl(kListDetectorId);
  auto* list = new VHTMLTextControl(kListId, kListLeft, kListTop, kListLayer, kListWidth, kListHeight, nullptr,
                                    Font(kListFont), nullptr, kAlignLeft, false, 0, this);
  // The ground-floor room of each of the ten areas, in area order; a link's
  // target is the area's number. The upper floors are reached by the floor
  // buttons.
  std::string markup;
  for (int32_t area = 0; area < RoomTable::kAreaCount; ++area) {
    const int32_t room = RoomTable::FindRoom(area, 1);
    markup += "<A HREF=\"" + std::to_string(area) + "\">" + Chars(LoadText(RoomTable::GetTextBase(room))) +
              "</A><BR>";
  }
  list->SetTextColor(kInkColor);
  list->SetLinkColor(kInkColor);
  list->SetSecondLinkColor(kInkColor);
  list->SetThirdLinkColor(kVisitedLinkColor);
  list->SetTransparent(true);
  list->SetText(new VString(markup.c_str()), false);
  list->UpdateLayout();
  // An empty layout has height 0; using 1 keeps the backdrop and the detector at least one pixel
  // tall.
  const int32_t height = list->GetTextHeight() > 0 ? list->GetTextHeight() : 1;

  RemoveChildControl(kListBackdropId);
  auto* backdrop = new VPictureControl(kListBackdropId, kListBackdropPicture, kBackdropLeft, kBackdropTop,
                                       kButtonLayer, kBackdropWidth, height, this);
  backdrop->Redraw(nullptr, nullptr);
  RemoveChildControl(kListBottomId);
  // The bottom picture starts right under the backdrop, at its top plus the list's height.
  auto* bottom = new VPictureControl(kListBottomId, kListBottomPicture, kBackdropLeft, kBackdropTop + height,
                                     kButtonLayer, 0, 0, this);
  bottom->Redraw(nullptr, nullptr);
  // The detector covers the backdrop's rectangle; when the pointer leaves it, HandleEvent closes
  // the list.
  new VMouseDetector(kListDetectorId, kBackdropLeft, kBackdropTop, kDetectorLayer, kBackdropWidth, height, false,
                     this);
  list->Redraw();
}

void RoomOverlay::CloseRoomsList() {
  RemoveChildControl(kListId);
  // The backdrop and bottom are hidden, not removed, and the detector is disabled; the next
  // OpenRoomsList replaces all three.
  ShowControl(kListBackdropId, false, true);
  ShowControl(kListBottomId, false, true);
  if (VGraphicObject* detector = FindObject(kListDetectorId); detector != nullptr && detector != this) {
    detector->SetEnabled(false);
  }
  // The bar returns only when the current text still overflows.
  if (VTextControl* text = TextControl(kTextId); text != nullptr && text->GetMax(0) >= 1) {
    ShowControl(kScrollBarId, true, false);
  }
  Redraw(nullptr, nullptr);
}

void RoomOverlay::ChangeRoom(int32_t room) {
  // A room with no row is ignored, so a FindRoom that matches nothing leaves the overlay as it is.
  if (RoomTable::GetRoom(room) == nullptr) return;
  LoadRoom(room, false);
  // A new room always starts with its own text, not the text of the button last pointed at.
  ShowInfo(-1, false, false);
  ShowControls(true, false);
  Redraw(nullptr, nullptr);
}

void RoomOverlay::SendOwnerMessage(uint32_t code, uint32_t value) { SendControlEvent(*this, code, value); }

bool RoomOverlay::MouseMove(const VMouseEvent& event) {
  // The base handler runs first so the children still get the move.
  VGraphicObject::MouseMove(event);
  // The tour below keeps its mouse look outside the overlay.
  return event.x >= kLeft && event.x <= kLeft + kWidth && event.y >= kTop && event.y <= kTop + kHeight;
}

bool RoomOverlay::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  const RoomTable::Room* row = RoomTable::GetRoom(room_);
  switch (code) {
    case kMessageTick:
      // The owner is told on each tick while the overlay is closed.
      if (state_ == kClosed) {
        SendOwnerMessage(kOwnerHidden, static_cast<uint32_t>(GetId()));
        return true;
      }
      // resetTick_ 0 means no return is pending; once the tick count has passed it, the room's own
      // text comes back.
      if (resetTick_ != 0 && resetTick_ < Now()) {
        resetTick_ = 0;
        ShowInfo(-1, false, true);
        return true;
      }
      break;
    case kEventPointerLeft:
      if (value1 == static_cast<uint32_t>(kListDetectorId)) {
        CloseRoomsList();
        return true;
      }
      break;
    case kEventButtonClicked:
      if (value1 == static_cast<uint32_t>(kCloseButtonId)) {
        Sounds().TriggerSound(kSoundClose);
        SendOwnerMessage(kOwnerCloseRequest, static_cast<uint32_t>(GetId()));
        return true;
      }
      if (value1 == static_cast<uint32_t>(kFloorDownId) || value1 == static_cast<uint32_t>(kFloorUpId)) {
        const bool down = value1 == static_cast<uint32_t>(kFloorDownId);
        // The floor is checked again here, so a click at either end of the range only counts as
        // handled.
        if (row != nullptr && (down ? row->floor > 1 : row->floor < row->floors)) {
          Sounds().TriggerSound(down ? kSoundFloorDown : kSoundFloorUp);
          ChangeRoom(RoomTable::FindRoom(row->area, down ? row->floor - 1 : row->floor + 1));
        }
        return true;
      }
      if (value1 == static_cast<uint32_t>(kRoomsButtonId)) {
        OpenRoomsList();
        return true;
      }
      // The navigation and item buttons answer only pointing.
      break;
    case kEventButtonEntered:
      if (InRange(value1, kFirstButtonId, RoomRecord::kMaxButtons)) {
        Sounds().TriggerSound(kSoundOverButton);
        // The button's stored kind is passed to ShowInfo, not its index.
        ShowInfo(GetButtonKind(static_cast<int32_t>(value1) - kFirstButtonId), false, true);
        return true;
      }
      if (InRange(value1, kFirstItemId, RoomRecord::kMaxItems)) {
        Sounds().TriggerSound(kSoundOverButton);
        ShowInfo(static_cast<int32_t>(value1) - kFirstItemId, true, true);
        return true;
      }
      if (value1 == static_cast<uint32_t>(kCloseButtonId)) Sounds().TriggerSound(kSoundOverClose);
      if (value1 == static_cast<uint32_t>(kFloorDownId)) Sounds().TriggerSound(kSoundOverFloorDown);
      if (value1 == static_cast<uint32_t>(kFloorUpId)) Sounds().TriggerSound(kSoundOverFloorUp);
      if (value1 == static_cast<uint32_t>(kRoomsButtonId)) Sounds().TriggerSound(kSoundOverRooms);
      break;
    case kEventButtonLeft:
      if (InRange(value1, kFirstButtonId, RoomRecord::kMaxButtons)) {
        // Leaving arms the return only if this button's text is still the one shown; if another
        // button's text has replaced it, nothing is armed.
        if (!shownItem_ && shownKind_ == GetButtonKind(static_cast<int32_t>(value1) - kFirstButtonId)) {
          resetTick_ = Now() + kResetDelay;
        }
        return true;
      }
      if (InRange(value1, kFirstItemId, RoomRecord::kMaxItems)) {
        if (shownItem_ && shownKind_ == static_cast<int32_t>(value1) - kFirstItemId) resetTick_ = Now() + kResetDelay;
        return true;
      }
      break;
    case kEventHotspotReleased:
      if (value1 == static_cast<uint32_t>(kHeaderId)) {
        SendControlEvent(*this, kEventButtonClicked, static_cast<uint32_t>(kRoomsButtonId));
        return true;
      }
      break;
    case kEventLinkActivated: {
      // The target is the link's HREF, which OpenRoomsList set to the area's number.
      const VString* target = MessagePointerAs<VString>(value1);
      if (target == nullptr) break;
      Sounds().TriggerSound(kSoundLink);
      const int32_t area = target->GetInteger();
      // The list's pieces go before the room changes, whether or not the area exists.
      for (const int32_t id : {kListBackdropId, kListBottomId, kListId, kListDetectorId}) RemoveChildControl(id);
      // The area's ground floor; a target that names no area leaves the
      // room as it is.
      ChangeRoom(RoomTable::FindRoom(area, 1));
      return true;
    }
    case kMessageSound56:
      Sounds().TriggerSound(kSound56);
      break;
    case SignalTimer::kMessageTimerEnded:
      // Other timers' ends go to the base handler.
      if (value1 != static_cast<uint32_t>(kFadeTimerId)) break;
      if (state_ == kOpening) {
        SetState(kOpen);
        // The owner is told the overlay is shown only after the controls are up and the floor
        // buttons are set.
        SendOwnerMessage(kOwnerShown, static_cast<uint32_t>(GetId()));
        return true;
      }
      if (state_ == kClosing) {
        SetState(kClosed);
        return true;
      }
      break;
    default:
      break;
  }
  return PictureFrameControl::HandleEvent(code, value1, value2);
}
