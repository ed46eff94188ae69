/*
 * Builds a strip from a background picture and three picture buttons (back, plus play and pause
 * stacked at one spot) and turns clicks on them into owner messages. The constructor makes the
 * buttons children while the strip is the current parent, sizes the strip to its background, and
 * starts with play shown and pause hidden. Clicking play or pause swaps which of the two is
 * visible, plays the press sound, looks at the pointer again and then tells the owner.
 * ShowFirstButton and ShowSecondButton set the pair without a click, and the pointer entering any
 * of the three buttons plays the hover sound.
 */
#include "title/modules/index/ViewerControlPanel.h"

#include "engine/controls/ControlEvents.h"
#include "engine/controls/PointerState.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/sound/SoundManager.h"

namespace {

constexpr uint16_t kBackgroundAbove = 10018;
constexpr uint16_t kBackgroundBelow = 10020;

// The three picture ids passed to each VPictureButton, in the order its constructor takes them.
struct ButtonPictures {
  uint16_t normal, pressed, over;
};
constexpr ButtonPictures kBackButton{10027, 10028, 10029};
constexpr ButtonPictures kPlayButton{10021, 10022, 10023};
constexpr ButtonPictures kPauseButton{10024, 10025, 10026};
constexpr int32_t kBackX = 1;
// Play and pause share this x and the same top, so one covers the other and only one is made
// visible at a time.
constexpr int32_t kPlayX = 28;
// The buttons' top in the strip above a row and in the strip below one.
constexpr int32_t kTopAbove = 1;
constexpr int32_t kTopBelow = 9;

// The button attaches to whatever SetCurrentParent last set, so it must be made between the two
// SetCurrentParent calls in the constructor; the back button's returned pointer is not kept.
VPictureButton* MakeButton(int32_t id, const ButtonPictures& p, int32_t x, int32_t y) {
  return new VPictureButton(id, p.normal, p.pressed, p.over, 0, VPoint(x, y), 1, 0, 0, CurrentParentMarker());
}

// Compares an unsigned event value with a signed id by converting the id.
bool Is(uint32_t value, int32_t id) { return value == static_cast<uint32_t>(id); }

}  // namespace

ViewerControlPanel::ViewerControlPanel(int32_t id, int32_t variant, int32_t left, int32_t top, int32_t layer,
                                       int32_t width, int32_t height, VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent), variant_(variant) {
  SetTransparent(true);
  // Children made below attach to the strip; the earlier parent is restored afterwards so that
  // later objects are not put here.
  VGraphicObject* previous = SetCurrentParent(this);
  auto* background = new VPictureControl(kBackgroundId, variant == kVariantAbove ? kBackgroundAbove : kBackgroundBelow,
                                         0, 0, 0, 0, 0, CurrentParentMarker());
  // The width and height passed in are replaced by the background picture's size.
  SetWidth(background->GetWidth());
  SetHeight(background->GetHeight());
  // Only variant 1 gives top 1; every other variant, 0 included, gives top 9.
  const int32_t y = variant == kVariantAbove ? kTopAbove : kTopBelow;
  MakeButton(kBackButtonId, kBackButton, kBackX, y);
  play_ = MakeButton(kPlayButtonId, kPlayButton, kPlayX, y);
  pause_ = MakeButton(kPauseButtonId, kPauseButton, kPlayX, y);
  pause_->SetVisible(false, false);
  SetCurrentParent(previous);
  // Each sound acquired here is released in the destructor.
  GetSoundManager().AcquireSound(kSoundPressed);
  GetSoundManager().AcquireSound(kSoundOver);
}

ViewerControlPanel::~ViewerControlPanel() {
  GetSoundManager().ReleaseSound(kSoundPressed);
  GetSoundManager().ReleaseSound(kSoundOver);
}

void ViewerControlPanel::ShowFirstButton() {
  pause_->SetVisible(false, false);
  play_->SetVisible(true, true);
  RefreshPointer();
}

void ViewerControlPanel::ShowSecondButton() {
  play_->SetVisible(false, false);
  pause_->SetVisible(true, true);
  RefreshPointer();
}

void ViewerControlPanel::RefreshPointer() {
  // The button now under a still pointer hears it enter, so that the
  // caption line names it and not the one it replaced.
  if (IsVisible()) RefreshPointerState(*this);
}

// Returns true only for clicks on the strip's own three buttons; other clicks and every entered
// event return false.
bool ViewerControlPanel::HandleEvent(uint32_t code, uint32_t value1, uint32_t /*value2*/) {
  if (code == kEventButtonClicked) {
    if (Is(value1, kBackButtonId)) {
      GetSoundManager().TriggerSound(kSoundPressed);
      SendControlEvent(*this, kOwnerBack, 0);
      return true;
    }
    if (Is(value1, kPlayButtonId)) {
      GetSoundManager().TriggerSound(kSoundPressed);
      // Both buttons are flipped before the pointer is looked at again, so it meets the new
      // button; the owner is told last.
      play_->SetVisible(false, true);
      pause_->SetVisible(true, true);
      RefreshPointer();
      SendControlEvent(*this, kOwnerPlay, 0);
      return true;
    }
    if (Is(value1, kPauseButtonId)) {
      GetSoundManager().TriggerSound(kSoundPressed);
      pause_->SetVisible(false, true);
      play_->SetVisible(true, true);
      RefreshPointer();
      SendControlEvent(*this, kOwnerPause, 0);
      return true;
    }
    return false;
  }
  // The range test relies on the three ids being consecutive, 14995 to 14997.
  if (code == kEventButtonEntered && value1 >= static_cast<uint32_t>(kBackButtonId) &&
      value1 <= static_cast<uint32_t>(kPauseButtonId)) {
    GetSoundManager().TriggerSound(kSoundOver);
  }
  return false;
}
