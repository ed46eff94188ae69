/*
 * Offers two languages through two click areas placed over figures. The pointer entering an area
 * shows and starts that figure's one-shot animation and names the language in the label; leaving
 * stops and hides it and clears the label. A click plays the chosen sound, replaces the figure
 * with a selection animation and sets busy_, which blocks hover handling. The next AnimatedPicture
 * finished message sets done_, and the following tick asks the owner to show the next panel;
 * choice_ keeps the language picked.
 */
#include "title/modules/panels/LanguagePanel.h"

#include <new>

#include "engine/windows/MainWindow.h"
#include "engine/windows/VApplication.h"
#include "engine/windows/VDisplay.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextBox.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VTLink.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/AnimatedPicture.h"
#include "title/controls/ClickArea.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/PictureFontTable.h"

namespace {
// ClickArea's events: the pointer came over it, left it, a click on it.
constexpr uint32_t kPointerEntered = 15;
constexpr uint32_t kPointerLeft = 16;
constexpr uint32_t kClicked = 32;
// The label's font: picture font 509 (entry 9 of the title's table).
constexpr int32_t kLabelFont = 9;
// The label's text for each area.
constexpr const char* kDutchName = "Nederlands";
constexpr const char* kEnglishName = "English";

// The selection animation's picture and its place for each language.
struct Choice {
  uint16_t selection;
  int32_t left;
  int32_t top;
};
constexpr Choice kDutchChoice{LanguagePanel::kDutchSelection, 212, 122};
constexpr Choice kEnglishChoice{LanguagePanel::kEnglishSelection, 252, 122};

// A frame-stepped animation that does not loop; its id is allocated, so the panel reaches it
// through the returned pointer.
AnimatedPicture* MakeAnimation(uint16_t picture, int32_t left, int32_t top, int32_t layer, VGraphicObject* parent) {
  auto* animation = new AnimatedPicture(VControl::kAllocateId, picture, left, top, layer, 0, 0, parent);
  animation->SetFrameStepping(true);
  animation->SetLoop(false);
  return animation;
}
}  // namespace

// Both sounds are held for the panel's life and released in the destructor.
LanguagePanel::LanguagePanel() {
  GetSoundManager().AcquireSound(kSoundOver);
  GetSoundManager().AcquireSound(kSoundChosen);
}

LanguagePanel::~LanguagePanel() {
  GetSoundManager().ReleaseSound(kSoundOver);
  GetSoundManager().ReleaseSound(kSoundChosen);
}

void LanguagePanel::Build() { StoreBounds(VRect(0, 0, panels::kScreenWidth, panels::kScreenHeight)); }

void LanguagePanel::Enter() {
  VDisplay::Get().SetBufferSwap(false);
  SelectExtraArchive();
  SetCursorById(cursor_id::kArrow);
  panels::MakeBlackBackground(this);
  // The backdrop is on layer 2, below the figures on layer 3.
  new VPictureControl(kAllocateId, kBackdrop, 163, 79, 2, 0, 0, this);
  englishAnimation_ = MakeAnimation(kEnglishAnimation, 290, 128, 3, this);
  // Each figure stays hidden until the pointer enters its area.
  englishAnimation_->Hide(false);
  dutchAnimation_ = MakeAnimation(kDutchAnimation, 260, 128, 3, this);
  dutchAnimation_->Hide(false);
  // Over everything else, so that the pointer over a figure is over its area.
  new ClickArea(kDutchArea, 265, 136, 10, 25, 78, this);
  new ClickArea(kEnglishArea, 293, 136, 10, 27, 78, this);
  // The label spans the full 640-pixel width at y 350 and stays empty until an area is entered.
  label_ = new VTextControl(kAllocateId, 0, 350, 3, 640, 50, nullptr, GetPictureFont(kLabelFont), kAlignCenter, 0,
                            false, 0, this);
  label_->SetTextColor(VRGBColor(225, 168, 88));
  // Resets the activity time only when the application's main window is a MainWindow.
  if (VApplication* app = GetApplication()) {
    if (auto* window = dynamic_cast<MainWindow*>(app->GetMainWindow())) window->ResetActivityTime();
  }
}

// Only the selection animation is removed here.
void LanguagePanel::Leave() { DeleteSelection(); }

void LanguagePanel::HideSelection() {
  // Hides without deleting, so DeleteSelection can still find it later.
  if (selectionAnimation_ != nullptr && selectionAnimation_->IsVisible()) selectionAnimation_->Hide(true);
}

void LanguagePanel::DeleteSelection() {
  if (selectionAnimation_ == nullptr) return;
  // The member is cleared before removal so it never points to a removed object.
  AnimatedPicture* old = selectionAnimation_;
  selectionAnimation_ = nullptr;
  RemoveChildObject(old, true);
}

void LanguagePanel::PointerEntered(int32_t area) {
  // Any area other than the Dutch one is treated as English; HandleEvent passes only the two area
  // ids.
  AnimatedPicture* animation = area == kDutchArea ? dutchAnimation_ : englishAnimation_;
  HideSelection();
  if (animation != nullptr) {
    animation->SetVisible(true, true);
    animation->Start();
  }
  if (label_ != nullptr) label_->SetTextChars(area == kDutchArea ? kDutchName : kEnglishName, true);
  GetSoundManager().TriggerSound(kSoundOver);
}

void LanguagePanel::PointerLeft(int32_t area) {
  AnimatedPicture* animation = area == kDutchArea ? dutchAnimation_ : englishAnimation_;
  HideSelection();
  if (animation != nullptr) {
    animation->Stop();
    animation->Hide(true);
  }
  // An empty string clears the label.
  if (label_ != nullptr) label_->SetTextChars("", true);
}

// Runs even while busy_, because clicks are not checked against it: a second click deletes the
// running selection animation and starts the other one.
void LanguagePanel::Chosen(int32_t area) {
  const bool dutch = area == kDutchArea;
  AnimatedPicture* animation = dutch ? dutchAnimation_ : englishAnimation_;
  const Choice& choice = dutch ? kDutchChoice : kEnglishChoice;
  GetSoundManager().TriggerSound(kSoundChosen);
  if (animation != nullptr) {
    animation->Stop();
    DeleteSelection();
    // Deleted first, so at most one selection animation exists.
    selectionAnimation_ = MakeAnimation(choice.selection, choice.left, choice.top, 8, this);
    selectionAnimation_->Start();
    animation->Hide(true);
    busy_ = true;
  }
  choice_ = dutch ? kDutch : kEnglish;
}

bool LanguagePanel::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  // True only for the two click areas; events from other controls go on to VPanel.
  const bool area = value1 == static_cast<uint32_t>(kDutchArea) || value1 == static_cast<uint32_t>(kEnglishArea);
  const auto id = static_cast<int32_t>(value1);
  switch (code) {
    case kMessageTick:
      // Ticks pass to VPanel until done_ is set.
      if (!done_) break;
      // Asked once: the owner replaces (and deletes) this panel meanwhile.
      done_ = false;
      SendUpward(MainWindow::kOwnerShowPanel8194, static_cast<uint32_t>(GetId()), 0);
      return true;
    case kPointerEntered:
      if (!area) break;
      if (!busy_) PointerEntered(id);
      return true;
    case kPointerLeft:
      if (!area) break;
      if (!busy_) PointerLeft(id);
      return true;
    case kClicked:
      if (!area) break;
      Chosen(id);
      return true;
    // Any AnimatedPicture's finish ends the wait while busy_; which one sent it is not checked.
    case AnimatedPicture::kMessageFinished:
      if (!busy_) break;
      done_ = true;
      busy_ = false;
      return true;
    default:
      break;
  }
  return VPanel::HandleEvent(code, value1, value2);
}

