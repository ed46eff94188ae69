/*
 * Builds and drives a strip of child controls laid out in four modes: module selector, turning
 * picture, bar, tool buttons, caption and status texts with shadows, link text and link button.
 * Each mode has a linked list of LayoutEntry records holding target x, motion kind, brightness
 * level and fade delay. Every control appends one entry to each list, so the four lists hold the
 * controls in the same order and can be walked in step. SetLayoutMode either applies a mode at
 * once or builds a SignalTimer network of slides, frame sines, clamps and level ramps; when that
 * timer reports its end, FinishSwitch applies the layout exactly and reports the reached mode to
 * the owner. The caption, status and link setters resize their texts and rewrite the entries that
 * depend on those widths. HandleEvent turns button, selector and link events into sounds, captions
 * and upward reports.
 */
#include "title/shell/MainInterfaceScreen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/PointerState.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/VPicture.h"
#include "engine/script/ScriptLexer.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"
#include "title/shell/HoverLinkControl.h"
#include "title/shell/LayoutEntry.h"
#include "title/shell/ModuleButtonDef.h"
#include "title/shell/ModuleSelector.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/ShellPictures.h"

const std::array<int32_t, MainInterfaceScreen::kControlCount> MainInterfaceScreen::kLayoutOrder = {
    14381, 14380, 14379, 14392, 14393, 14391, 14395, 14386, 14387, 14382, 14383, 14389, 14390, 14388, 14384, 14385};

namespace {

// Base of the language text media. A table value n loads medium 18000 + n; for example, kTextsB[0]
// = 32 loads 18032.
constexpr uint16_t kFirstLanguageText = 18000;
// Index into the picture font table, passed to GetPictureFont through Font().
constexpr int32_t kCaptionFont = 8;
constexpr int32_t kLinkFont = 4;
const VRGBColor kStatusColor(157, 143, 134);
const VRGBColor kCaptionColor(230, 230, 230);
const VRGBColor kBlack(0, 0, 0);
const VRGBColor kWhite(255, 255, 255);
// Link colour outside modes 2 and 3. Those modes use kWhite, and kLinkHover takes over while the
// pointer is on the link button.
const VRGBColor kLinkBlue(54, 120, 205);
const VRGBColor kLinkHover(160, 206, 249);

// The pictures of the link target button: normal, under the pointer and
// disabled of the first set (index 0..2) and of the second (3..5).
constexpr std::array<uint16_t, 6> kLinkButtonPictures = {201, 203, 204, 250, 252, 253};

// Tests the numeric range 14391 to 14395 inclusive, so any id in that range counts as a tool
// button.
bool IsToolButton(int32_t id) { return id >= 14391 && id <= 14395; }

// In these modes the link is drawn white and the status line takes the caption colour.
bool IsModuleScreenMode(int32_t mode) { return mode == 2 || mode == 3; }

// Region r of the selector (1..4): its caption index, hover and click sounds.
struct RegionRow {
  // Indexed by region - 1, so region 2 gives hover sound 26 and click sound 15. Index 0 never
  // occurs here, and play() skips index 0.
  int32_t hoverSound;
  int32_t clickSound;
};
constexpr std::array<RegionRow, 4> kRegionRows = {{{25, 14}, {26, 15}, {24, 13}, {27, 16}}};

// Sounds of the plain buttons by control id. An id missing from the table gets the empty
// ControlSounds.
struct ButtonRow {
  int32_t id;
  int32_t hoverSound;
  int32_t clickSound;
};
constexpr std::array<ButtonRow, 7> kButtonRows = {{{14389, 22, 11},
                                                   {14390, 23, 12},
                                                   {14391, 17, 6},
                                                   {14392, 18, 7},
                                                   {14393, 19, 8},
                                                   {14394, 20, 9},
                                                   {14395, 21, 10}}};

// Caption texts by control id: table A (true) or B and the index.
struct CaptionRow {
  int32_t id;
  bool tableA;
  int32_t index;
};
// Searched linearly by GetCaptionTextFor. An id that is absent here and is not 15018 or the
// selector gets an empty text.
constexpr std::array<CaptionRow, 22> kCaptionRows = {{
    {12299, false, 9}, {14389, false, 0}, {14390, false, 1}, {14391, true, 8},   {14392, true, 6},
    {14393, true, 10}, {14394, true, 11}, {14395, true, 7},  {14455, false, 2},  {14456, false, 3},
    {14870, false, 12}, {14893, false, 13}, {14897, false, 14}, {14957, false, 8}, {14960, false, 10},
    {14990, false, 11}, {14995, false, 15}, {14996, false, 17}, {14997, false, 16}, {15012, false, 4},
    {15014, false, 7},  {15015, false, 5},
}};
// Checked after the table, giving table B index 6.
constexpr CaptionRow kCaptionRow15018 = {15018, false, 6};

// The language texts of the caption tables: medium 18000 + n for index i.
constexpr std::array<int32_t, 16> kTextsA = {14, 15, 16, 17, -1, 19, 20, 21, 22, -1, 24, 25, 26, 27, -1, 14};
constexpr std::array<int32_t, 18> kTextsB = {32, 33, 46, 47, 45, 43, 42, 44, 48, 37, 38, 36, 31, 34, 35, 39, 40, 41};

VFont* Font(int32_t index) { return GetPictureFont(index); }

// Pixel width of the text plus 4 pixels of slack. A text with no characters measures 4.
int32_t TextWidth(VTextControl& control, const VString& text) {
  const char* chars = text.GetChars();
  return (chars != nullptr ? control.MeasureChars(chars, text.GetLength()) : 0) + 4;
}

// A null character pointer is replaced by an empty literal, so SetTextChars always receives a
// valid string.
void SetText(VTextControl& control, const VString& text) {
  control.SetTextChars(text.GetChars() != nullptr ? text.GetChars() : "", true);
}

}  // namespace

MainInterfaceScreen::MainInterfaceScreen(int32_t id, uint16_t pictureId, int32_t left, int32_t top, int32_t layer,
                                         int32_t width, int32_t height, VGraphicObject* owner)
    : VControl(kApplicationKind, id, left, top, layer, width, height, owner), top_(top) {
  // A picture id of 0 means the strip has no background control.
  noBackground_ = pictureId == 0;
  if (!noBackground_) background_ = new VPictureControl(kAllocateId, pictureId, 0, 0, 0, 0, 0, this);
  SetTransparent(true);
  // Stays hidden until SetLayoutMode first moves to a mode other than -1.
  SetVisible(false, false);
  SoundManager& sounds = GetSoundManager();
  // Each sound in the inclusive range is acquired once here and released once in the destructor,
  // so the two loops must keep the same bounds.
  for (int32_t s = kFirstSound; s <= kLastSound; ++s) sounds.AcquireSound(s);
  BuildControls();
  SetLayoutMode(-1, 0);
}

MainInterfaceScreen::~MainInterfaceScreen() {
  // Frees the layout entries of all four lists before the sounds and pictures are let go.
  for (VLinkedList& list : lists_) list.DeleteAll();
  statusText_.reset();
  SoundManager& sounds = GetSoundManager();
  for (int32_t s = kFirstSound; s <= kLastSound; ++s) sounds.ReleaseSound(s);
  // Each link button picture loaded by BuildControls is released once and its slot nulled.
  for (VPicture*& picture : buttonPictures_) {
    if (picture != nullptr) picture->Release();
    picture = nullptr;
  }
  // The child controls (the switch timer among them) go with VControl.
}

// --- Lookups -----------------------------------------------------------------

VGraphicObject* MainInterfaceScreen::Control(int32_t id) {
  // Searches only the direct children, and the first child with the id wins. Returns null when
  // none matches.
  for (VGraphicObject* child = GetFirstChildObject(); child != nullptr; child = child->GetNextObject()) {
    if (child->GetId() == id) return child;
  }
  return nullptr;
}

VPictureControl* MainInterfaceScreen::PictureControl(int32_t id) {
  // Null both when the id is missing and when the child is not a picture control.
  return dynamic_cast<VPictureControl*>(Control(id));
}

ModuleSelector* MainInterfaceScreen::GetSelector() const {
  for (VGraphicObject* child = GetFirstChildObject(); child != nullptr; child = child->GetNextObject()) {
    if (child->GetId() == kSelectorId) return dynamic_cast<ModuleSelector*>(child);
  }
  return nullptr;
}

VLinkedList& MainInterfaceScreen::ListFor(int32_t mode) {
  // Any mode outside 0..3, including -1, falls back to list 0, so mode -1 is laid out like mode 0.
  return lists_[static_cast<size_t>(mode >= 0 && mode <= 3 ? mode : 0)];
}

const VLinkedList& MainInterfaceScreen::ListFor(int32_t mode) const {
  return lists_[static_cast<size_t>(mode >= 0 && mode <= 3 ? mode : 0)];
}

LayoutEntry* MainInterfaceScreen::Entry(int32_t mode, int32_t controlId) {
  // Linear search returning the first entry with the id, or null. The mutable result lets the
  // caption, status and link setters rewrite target x values.
  for (VListElement* e = ListFor(mode).GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* entry = static_cast<LayoutEntry*>(e);
    if (entry->controlId == controlId) return entry;
  }
  return nullptr;
}

const LayoutEntry* MainInterfaceScreen::GetLayoutEntry(int32_t mode, int32_t controlId) const {
  for (VListElement* e = ListFor(mode).GetFirst(); e != nullptr; e = e->GetNext()) {
    const auto* entry = static_cast<const LayoutEntry*>(e);
    if (entry->controlId == controlId) return entry;
  }
  return nullptr;
}

VString MainInterfaceScreen::GetTextA(int32_t index) const {
  // An out-of-range index gives an empty string instead of failing.
  return index >= 0 && index < static_cast<int32_t>(captionA_.size()) ? captionA_[static_cast<size_t>(index)]
                                                                      : VString();
}

VString MainInterfaceScreen::GetTextB(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(captionB_.size()) ? captionB_[static_cast<size_t>(index)]
                                                                      : VString();
}

int32_t MainInterfaceScreen::RegionUnderPointer() {
  ModuleSelector* selector = GetSelector();
  VPoint pointer;
  // Returns -1 when there is no selector, no pointer position, or the pointer is outside the
  // selector. Otherwise it returns the selector's own region number.
  if (selector == nullptr || !GetPointerInWindow(*this, pointer) || !selector->ContainsPoint(pointer)) return -1;
  return selector->RegionAt(pointer);
}

VString MainInterfaceScreen::GetCaptionTextFor(int32_t controlId) {
  // Only the regions 1 to 4 have texts; any other region (or none) has none.
  if (controlId == kSelectorId) {
    const int32_t region = RegionUnderPointer();
    return region >= 1 && region <= 4 ? GetTextA(region - 1) : VString();
  }
  // Table lookup first, then the lone 15018 row. For example, 14390 gives table B index 1, which
  // is the text loaded from medium 18033.
  for (const CaptionRow& row : kCaptionRows) {
    if (row.id == controlId) return row.tableA ? GetTextA(row.index) : GetTextB(row.index);
  }
  if (controlId == kCaptionRow15018.id) return GetTextB(kCaptionRow15018.index);
  return VString();
}

MainInterfaceScreen::ControlSounds MainInterfaceScreen::SoundsOf(int32_t controlId) {
  if (controlId == kSelectorId) {
    const int32_t region = RegionUnderPointer();
    // Outside regions 1 to 4 the selector has no sounds, so play() ignores both values.
    if (region < 1 || region > 4) return {};
    const auto& row = kRegionRows[static_cast<size_t>(region - 1)];
    return {row.hoverSound, row.clickSound};
  }
  for (const ButtonRow& row : kButtonRows) {
    if (row.id == controlId) return {row.hoverSound, row.clickSound};
  }
  return {};
}

int32_t MainInterfaceScreen::GetHoverSound(int32_t controlId) { return SoundsOf(controlId).hover; }

int32_t MainInterfaceScreen::GetClickSound(int32_t controlId) { return SoundsOf(controlId).click; }

// --- Building ------------------------------------------------------------------

void MainInterfaceScreen::AppendEntries(const std::array<LayoutEntry*, 4>& byMode) {
  // The lists are filled in the order 2, 3, 1, 0.
  for (int32_t mode : {2, 3, 1, 0}) lists_[static_cast<size_t>(mode)].Append(byMode[static_cast<size_t>(mode)]);
}

void MainInterfaceScreen::LoadCaptionTexts() {
  // Each slot is cleared before loading, so a reload never leaves an older text in a -1 slot.
  for (size_t i = 0; i < captionA_.size(); ++i) {
    captionA_[i] = VString();
    if (kTextsA[i] >= 0) LoadTextMedia(captionA_[i], static_cast<uint16_t>(kFirstLanguageText + kTextsA[i]), true);
  }
  for (size_t i = 0; i < captionB_.size(); ++i) {
    captionB_[i] = VString();
    LoadTextMedia(captionB_[i], static_cast<uint16_t>(kFirstLanguageText + kTextsB[i]), true);
  }
}

void MainInterfaceScreen::BuildControls() {
  // New controls are made with this screen as the current parent; the previous parent is restored
  // at the end of the method.
  VGraphicObject* previousParent = SetCurrentParent(this);
  // Emptied first so a rebuild does not append a second set of entries behind the old ones.
  for (VLinkedList& list : lists_) list.DeleteAll();
  // Converts a window y into a strip-local y. With top_ = 380, window y 390 becomes 10.
  const auto local = [this](int32_t windowY) { return windowY - top_; };
  const auto entry = [](int32_t id, double x, double y, int32_t motion, int32_t level, double delay) {
    return new LayoutEntry(id, x, y, motion, level, delay);
  };
  // Makes one entry per mode for control c, using its current top as y. Array index m holds mode
  // m's x, motion, level and delay. Since every control appends to all four lists, the lists stay
  // aligned entry by entry.
  const auto fourEntries = [&](VGraphicObject& c, std::array<double, 4> x, std::array<int32_t, 4> motion,
                               std::array<int32_t, 4> level, std::array<double, 4> delay) {
    const double y = c.GetBounds().top;
    std::array<LayoutEntry*, 4> byMode{};
    for (size_t m = 0; m < 4; ++m) byMode[m] = entry(c.GetId(), x[m], y, motion[m], level[m], delay[m]);
    AppendEntries(byMode);
  };

  // The selector and its four module buttons; it takes the size of its strips.
  auto* selector = new ModuleSelector(kSelectorId, nullptr, 20, local(390), 3, 0, 0, this);
  struct ModuleButton {
    int32_t region;
    uint16_t strip, mask, regions;
  };
  for (const ModuleButton& b : {ModuleButton{4, 300, 304, 308}, ModuleButton{1, 301, 305, 309},
                                ModuleButton{2, 303, 307, 311}, ModuleButton{3, 302, 306, 310}}) {
    auto* record = new ModuleButtonDef(b.region, b.strip, 0, b.mask, b.regions, b.region);
    // Only a record the selector refuses is deleted here.
    if (!selector->AddButton(record)) delete record;
  }
  // The width is read after the buttons are added, because the selector takes its size from their
  // strips.
  const double w81 = selector->GetWidth();
  const double r81 = selector->GetBounds().left + selector->GetWidth();
  // Off-screen to the left in modes 0, 2 and 3 and at x 20 in mode 1. With width 100 the selector
  // sits at -102. r81 above is its right edge, used to place texts after it in mode 1.
  fourEntries(*selector, {-(w81 + 2), 20, -(w81 + 2), -(w81 + 2)}, {0, 0, 0, 0}, {-1, -1, -1, -1}, {0, 0, 0, 0});

  // Has motion 1 in every mode. ApplyLayout hides it, and BuildSwitchNetwork shows it and steps
  // its frames while the selector is hidden.
  auto* turning = new VPictureControl(kSwitchPictureId, uint16_t{299}, 20, local(390), 4, 0, 0, this);
  const double w80 = turning->GetWidth();
  fourEntries(*turning, {-(w80 + 2), 20, -(w80 + 2), -(w80 + 2)}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});

  // One layer below the buttons that stand on it: on their layer the tool
  // buttons and the status button, made after it, would lie behind it (a
  // later control of one layer goes further back), hidden by it and
  // without their clicks, which the bar would take.
  auto* bar = new VPictureControl(kBarId, uint16_t{200}, 20, local(427), 2, 0, 0, this);
  const double own79 = bar->GetBounds().left;
  // The bar keeps its own left in every mode and is never slid. Its level is 0 in mode 0 and 63
  // otherwise, and SetBarPlacement sets its width.
  fourEntries(*bar, {own79, own79, own79, own79}, {0, 0, 0, 0}, {0, 63, 63, 63}, {0, 0, 0, 0});

  struct ToolButton {
    int32_t id;
    uint16_t first;
    int32_t x;
    std::array<int32_t, 4> level;
    std::array<double, 4> delay;
  };
  // Each button uses four consecutive pictures starting at first. Level 63 only in mode 1; the
  // delays stagger the level ramps (in mode 0: carousel 0, info 200, rooms 400, leave 600).
  for (const ToolButton& t : {ToolButton{kInfoButtonId, 223, 538, {0, 63, 0, 0}, {200, 0, 200, 200}},
                              ToolButton{kRoomsButtonId, 228, 576, {0, 63, 0, 0}, {400, 200, 400, 400}},
                              ToolButton{kCarouselButtonId, 218, 513, {0, 63, 0, 0}, {0, 600, 0, 0}},
                              ToolButton{kLeaveButtonId, 233, 600, {0, 63, 0, 0}, {600, 0, 600, 600}}}) {
    auto* button = new VPictureButton(t.id, t.first, static_cast<uint16_t>(t.first + 1),
                                      static_cast<uint16_t>(t.first + 2), static_cast<uint16_t>(t.first + 3),
                                      VPoint(t.x, local(438)), 3, 0, 0, this);
    const double own = button->GetBounds().left;
    fourEntries(*button, {own, own, own, own}, {0, 0, 0, 0}, t.level, t.delay);
  }

  // Loaded before any caption or status text can be looked up.
  LoadCaptionTexts();

  const auto textControl = [&](int32_t id, int32_t x, int32_t y, int32_t layer, const VRGBColor& color) {
    // All four caption and status texts are 320 by 40, transparent, in the caption font.
    auto* text = new VTextControl(id, x, local(y), layer, 320, 40, nullptr, Font(kCaptionFont), 1, 0, false, 32767,
                                  this);
    text->SetTransparent(true);
    text->SetTextColor(color);
    return text;
  };
  auto* status = textControl(kStatusId, 96, 449, 4, kStatusColor);
  // In mode 1 the status starts 5 pixels past the selector's right edge. The shadow below sits one
  // pixel right and down, on the layer beneath.
  fourEntries(*status, {-320, r81 + 5, -320, -320}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});
  auto* statusShadow = textControl(kStatusShadowId, 97, 450, 3, kBlack);
  fourEntries(*statusShadow, {-319, r81 + 6, -319, -319}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});
  auto* caption = textControl(kCaptionId, 96, 408, 4, kCaptionColor);
  // Taken from the caption as built, before SetCaption changes its width, and used to place the
  // status button in mode 1.
  const double r82 = caption->GetBounds().left + caption->GetWidth();
  // Off to the left in mode 0, after the selector in mode 1, and at x 20 in modes 2 and 3.
  fourEntries(*caption, {-359, r81 + 5, 20, 20}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});
  auto* captionShadow = textControl(kCaptionShadowId, 97, 409, 3, kBlack);
  fourEntries(*captionShadow, {-358, r81 + 6, 21, 21}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});

  for (size_t i = 0; i < buttonPictures_.size(); ++i) {
    // An earlier picture in the slot is released before the slot is reloaded.
    if (buttonPictures_[i] != nullptr) buttonPictures_[i]->Release();
    buttonPictures_[i] = LoadShellPicture(kLinkButtonPictures[i]);
  }
  // State slots 0 and 1 share the set's first picture; slots 2 and 3 take its second and third.
  VPicture* firstSet[4] = {buttonPictures_[0], buttonPictures_[0], buttonPictures_[1], buttonPictures_[2]};
  const int32_t frames[4] = {0, 0, 0, 0};
  // Matches firstSet, which SetPictureSet compares against before swapping sets.
  secondSet_ = false;
  auto* linkButton = new VPictureButton(kLinkButtonId, firstSet, frames, VPoint(320, local(438)), 5, 0, 0, this);
  const double w89 = linkButton->GetWidth();
  // Parked at x 640 in modes 0, 2 and 3 and placed left of 300 in mode 1. Its level is 63 in modes
  // 1 and 3. Mode 3 has motion 0, but a switch from 1 to 3 still slides it.
  fourEntries(*linkButton, {640, 300 - w89, 640, 640}, {2, 2, 2, 0}, {0, 63, 0, 63}, {0, 0, 0, 0});

  auto* statusButton = new VPictureButton(kStatusButtonId, 207, 0, 209, 210, VPoint(350, local(438)), 3, 0, 0, this);
  const double w90 = statusButton->GetWidth();
  // Hidden off the left edge except in mode 1, where it follows the caption's end.
  fourEntries(*statusButton, {-w90, r82 + 5, -w90, -w90}, {1, 1, 1, 1}, {0, 63, 0, 0}, {0, 0, 0, 0});

  auto* box = new VPictureControl(kCaptionBoxId, uint16_t{240}, 96, local(408), 5, 0, 0, this);
  fourEntries(*box, {-9, 96, 96, 96}, {1, 1, 1, 1}, {-1, -1, -1, -1}, {0, 0, 0, 0});

  // Its shadow below is one pixel right and down, on layer 4 beneath the link's layer 5.
  auto* link = new HoverLinkControl(kLinkId, 300, local(450), 5, 280, 40, nullptr, Font(kLinkFont), nullptr, 1, 0,
                                    false, 32767, this);
  link->SetTransparent(true);
  fourEntries(*link, {640, 70, 343, 343}, {2, 2, 2, 2}, {-1, -1, -1, -1}, {0, 0, 0, 0});
  auto* linkShadow = new VTextControl(kLinkShadowId, 301, local(451), 4, 280, 40, nullptr, Font(kLinkFont), 1, 0,
                                      false, 32767, this);
  linkShadow->SetTransparent(true);
  linkShadow->SetTextColor(kBlack);
  fourEntries(*linkShadow, {641, 71, 344, 344}, {2, 2, 2, 2}, {-1, -1, -1, -1}, {0, 0, 0, 0});

  // Colours only; the link has no text yet, so no relayout is asked for.
  SetLinkColors(IsModuleScreenMode(mode_), false, false);
  SetCurrentParent(previousParent);
}

// --- Levels, pictures, colours -----------------------------------------------------

void MainInterfaceScreen::SetLevel(VGraphicObject* control, int32_t level) {
  auto* pictureControl = dynamic_cast<VPictureControl*>(control);
  // Only picture controls carry a level; any other control is left untouched.
  if (pictureControl == nullptr) return;
  const auto setOn = [level](VPicture* picture) {
    PixelMapAttributes attributes;
    if (picture == nullptr || !picture->GetPixelAttributes(attributes)) return;
    attributes.SetLevel(level);
    picture->SetPixelAttributes(attributes);
  };
  // A button shows another picture in each state: each of them takes the level.
  if (auto* button = dynamic_cast<VGenericPictureButton*>(control)) {
    for (int32_t i = 0; i < button->GetStateCount(); ++i) {
      VPicture* picture = nullptr;
      int32_t frame = 0;
      button->GetStatePicture(i, picture, frame);
      setOn(picture);
      // Each picture handed back is released once it has its level.
      if (picture != nullptr) picture->Release();
    }
  }
  PixelMapAttributes attributes;
  if (pictureControl->GetPixelAttributes(attributes)) {
    attributes.SetLevel(level);
    pictureControl->SetPixelAttributes(attributes, false);
  }
  // Repaints so the new level shows without waiting for another change.
  control->Invalidate();
}

void MainInterfaceScreen::SetPictureSet(bool second, int32_t level) {
  auto* button = dynamic_cast<VGenericPictureButton*>(Control(kLinkButtonId));
  if (button == nullptr) return;
  // The state pictures are swapped only when the set changes, but the level is applied on every
  // call. With second true the states get pictures 3, 3, 4 and 5.
  if (second != secondSet_) {
    const size_t base = second ? 3 : 0;
    VPicture* pictures[4] = {buttonPictures_[base], buttonPictures_[base], buttonPictures_[base + 1],
                             buttonPictures_[base + 2]};
    const int32_t frames[4] = {0, 0, 0, 0};
    button->SetStatePictures(4, pictures, frames, false);
    secondSet_ = second;
  }
  SetLevel(button, level);
}

void MainInterfaceScreen::SetLinkColors(bool white, bool hover, bool relayout) {
  auto* link = dynamic_cast<VHyperTextControl*>(Control(kLinkId));
  if (link == nullptr) return;
  // Hover wins over the mode colour. The second link colour is always white.
  link->SetLinkColor(hover ? kLinkHover : (white ? kWhite : kLinkBlue));
  link->SetSecondLinkColor(kWhite);
  // A relayout is needed for a colour change to show on text that is already laid out.
  if (relayout) {
    link->MarkLayoutDirty();
    link->UpdateLayout();
    link->Redraw();
  }
}

void MainInterfaceScreen::SetBarPlacement(bool full) {
  VGraphicObject* bar = Control(kBarId);
  if (bar == nullptr) return;
  // Full in mode 1, as called from ApplyLayout, and collapsed otherwise. 427 - top_ is the same
  // local y the bar was built at.
  bar->MoveTo(VPoint(full ? kFullBarLeft : kCollapsedBarLeft, 427 - top_), false, false, false);
  bar->SetWidth(full ? kFullBarWidth : kCollapsedBarWidth);
}

// Sends a synthetic move at the current pointer position, so a control that just changed enabled
// state or level updates its hover state without the pointer moving.
void MainInterfaceScreen::MoveAtPointer(VGraphicObject* control) {
  VPoint pointer;
  if (control == nullptr || !GetPointerInWindow(*this, pointer)) return;
  const VMouseEvent event(pointer, 0, 0, 0);
  control->MouseMove(event);
}

void MainInterfaceScreen::Report(uint32_t code, uint32_t value) {
  // The sender value lives for the scope of this call, which covers SendUpward.
  ScopedMessagePointer sender(GetEventHandler());
  SendUpward(code, value, sender.GetValue());
}

// --- Mode switches -----------------------------------------------------------------

void MainInterfaceScreen::ApplyLayout(int32_t mode) {
  // A switch at once ends as an animated one does.
  ModuleSelector* selector = GetSelector();
  // Modes 1 and 3 enable the selector, status button, link and link button.
  const bool linked = mode == 1 || mode == 3;
  for (VListElement* e = ListFor(mode).GetFirst(); e != nullptr; e = e->GetNext()) {
    const auto* entry = static_cast<const LayoutEntry*>(e);
    VGraphicObject* c = Control(entry->controlId);
    if (c == nullptr) continue;
    const int32_t id = entry->controlId;
    // Every switch ends exactly on the mode's layout, whatever the rounding
    // of the curves on the way; the selector is put in place while hidden.
    if (entry->motion != 0 || id == kSelectorId) {
      c->MoveTo(VPoint(static_cast<int32_t>(entry->x), c->GetBounds().top), false, false, false);
    }
    // A level of -1 leaves the control's level as it is.
    if (entry->level != -1) SetLevel(c, entry->level);
    if (id == kSelectorId && selector != nullptr) {
      selector->SetEnabled(linked);
      selector->SetVisible(true, false);
    } else if (id == kStatusButtonId || id == kLinkId) {
      c->SetEnabled(linked);
    } else if (id == kLinkButtonId) {
      c->SetEnabled(linked);
      // The level follows linked here, whatever the entry says; SetPictureSet below sets it again
      // with the same value.
      SetLevel(c, linked ? 63 : 0);
      MoveAtPointer(c);
    } else if (id == kBarId) {
      SetBarPlacement(mode == 1);
    } else if (id == kSwitchPictureId) {
      // The turning picture only shows during a switch; the selector is shown in its place above.
      c->SetVisible(false, false);
    } else if (IsToolButton(id)) {
      // Tool buttons are usable and visible only in mode 1.
      c->SetEnabled(mode == 1);
      SetLevel(c, mode == 1 ? 63 : 0);
    }
  }
  // The second picture set is used only in mode 3.
  SetPictureSet(mode == 3, linked ? 63 : 0);
  SetLinkColors(IsModuleScreenMode(mode), false, true);
}

void MainInterfaceScreen::RetireTimer() {
  // Nothing to retire when there is no timer, so repeated calls are harmless.
  if (timer_ == nullptr) return;
  SignalTimer* timer = timer_;
  // Cleared before the timer is stopped and deleted.
  timer_ = nullptr;
  timer->Stop(false);
  // Deleting the timer deletes the value network that hangs from it. While
  // the timer is reporting its end (a switch asked for from the owner's
  // answer to 92) it is deleted after the idle pass.
  if (finishing_) {
    DeleteControlLater(timer);
  } else {
    delete timer;
  }
}

void MainInterfaceScreen::BuildSwitchNetwork(int32_t oldMode, int32_t newMode, int32_t duration) {
  RetireTimer();
  timer_ = new SignalTimer(kSwitchTimerId, kSwitchTick, this);
  const double d = duration;
  // With duration 1000 the rate is 0.00314, so each sine advances about pi over the switch.
  const double rate = 3.14 / d;

  // The largest moves: of the status button, and of the far-sliding group.
  int32_t dS = 0, d2 = 0;
  const LayoutEntry* lastOld = nullptr;
  const LayoutEntry* lastNew = nullptr;
  // First pass over both lists in step; each pair is the same control. Example: the link going
  // from 640 to 70 moves 570, which becomes d2 if no other motion-2 entry moves further.
  for (VListElement *o = ListFor(oldMode).GetFirst(), *n = ListFor(newMode).GetFirst(); o != nullptr && n != nullptr;
       o = o->GetNext(), n = n->GetNext()) {
    const auto* oe = static_cast<const LayoutEntry*>(o);
    const auto* ne = static_cast<const LayoutEntry*>(n);
    const int32_t move = std::abs(static_cast<int32_t>(ne->x) - static_cast<int32_t>(oe->x));
    if (ne->controlId == kStatusButtonId) dS = std::max(dS, move);
    if (ne->motion == 2) d2 = std::max(d2, move);
    lastOld = oe;
    lastNew = ne;
  }
  // The direction comes from the last pair, which is the link shadow's, the last control appended
  // in BuildControls. A rightward move negates both distances.
  if (lastOld != nullptr && lastNew != nullptr && lastNew->x > lastOld->x) {
    dS = -dS;
    d2 = -d2;
  }

  ModuleSelector* selector = GetSelector();
  for (VListElement *o = ListFor(oldMode).GetFirst(), *n = ListFor(newMode).GetFirst(); o != nullptr && n != nullptr;
       o = o->GetNext(), n = n->GetNext()) {
    const auto* oe = static_cast<const LayoutEntry*>(o);
    const auto* ne = static_cast<const LayoutEntry*>(n);
    const int32_t id = ne->controlId;
    VGraphicObject* c = Control(id);
    if (c == nullptr) continue;
    int32_t motion = ne->motion;
    const int32_t xn = static_cast<int32_t>(ne->x);
    // A level ramp is built only when both modes give a level. A -1 on either side means no fade.
    const int32_t dL = ne->level >= 0 && oe->level >= 0 ? ne->level - oe->level : 0;
    // The link button slides on this one switch even though its mode-3 entry has motion 0.
    if (id == kLinkButtonId && oldMode == 1 && newMode == 3) motion = 2;
    if (id == kLinkId) SetLinkColors(IsModuleScreenMode(newMode), false, true);

    SignalSine* slide = nullptr;
    if (motion == 2 || motion == 1) {
      // Motion-2 controls all travel half of d2. Captions and the caption box travel their own
      // distance. Other motion-1 controls travel the status button's distance, -dS / 2 each way.
      // Example: the link going from 640 to 70 gives h = 285, so the slide starts at 70 + 570 =
      // 640.
      int32_t h = d2 / 2;
      if (motion == 1) {
        h = id == kCaptionId || id == kCaptionShadowId || id == kCaptionBoxId
                ? (static_cast<int32_t>(oe->x) - xn) / 2
                : -dS / 2;
      }
      // From xn + 2h to xn along a half cosine over the duration.
      slide = new SignalSine(0, xn + h, 1.57, rate, h);
      slide->Subscribe(new SignalPositionSink(c), 0);
      timer_->Subscribe(slide, 0);
    }

    if (id == kSwitchPictureId) {
      auto* turning = dynamic_cast<VPictureControl*>(c);
      c->SetVisible(true, false);
      if (selector != nullptr) selector->SetVisible(false, false);
      if (turning != nullptr) {
        // The same sine form is used for frames: the sine starts and ends at the middle frame m
        // and reaches m ± m halfway. With 20 frames it goes from 10 to 0 or 20 and back to 10, the
        // sign following the direction of the move.
        const int32_t m = turning->GetFrameCount() / 2;
        auto* frames = new SignalSine(0, m, 0.0, rate, xn > oe->x ? -m : m);
        frames->Subscribe(new SignalFrameSink(turning), 0);
        timer_->Subscribe(frames, 0);
      }
      // The bar follows the turning selector: its left edge is the
      // selector's left + 85, held within the collapsed bar's left edge
      // and 185, its right edge stays.
      if (VGraphicObject* bar = Control(kBarId); bar != nullptr && slide != nullptr) {
        auto* clamp = new SignalClamp(c->GetBounds().left, -85, kCollapsedBarLeft, 185);
        slide->Subscribe(clamp, 0);
        clamp->Subscribe(new SignalPositionSink(bar), 0);
        clamp->Subscribe(new SignalWidthSink(bar), 0);
      }
    }

    if (dL != 0) {
      if (auto* picture = dynamic_cast<VPictureControl*>(c)) {
        // The ramp's rate is the switch's length in seconds: a one-second
        // switch fades each level over one second (from its delay on); a
        // shorter one fades more slowly and the finish sets the level.
        auto* ramp = new SignalSpeedRamp(0, dL > 0 ? 0 : 63, d / 1000.0, dL, ne->delay);
        ramp->Subscribe(new SignalLevelSink(picture), 0);
        timer_->Subscribe(ramp, 0);
      }
    }
    // Every control in the list is disabled while the switch runs; ApplyLayout re-enables by mode
    // when the switch finishes.
    c->SetEnabled(false);
  }
  timer_->Start(static_cast<uint32_t>(duration));
  // Blocks further SetLayoutMode calls until FinishSwitch clears it.
  switching_ = true;
  enabled_ = false;
}

bool MainInterfaceScreen::SetLayoutMode(int32_t mode, int32_t duration) {
  // Rejects a repeat of the current mode, a call during a switch, and modes outside -1..3. None of
  // these change anything.
  if (mode == mode_ || switching_ || mode < -1 || mode > 3) return false;
  // The strip becomes visible the first time it leaves mode -1.
  if (mode != -1 && mode_ == -1) SetVisible(true, false);
  if (mode == 2) {
    if (ModuleSelector* selector = GetSelector()) selector->Reset();
  }
  if (duration <= 0) {
    ApplyLayout(mode);
  } else {
    // Uses the old mode_, because mode_ is only updated below. FinishSwitch later applies the new
    // mode_.
    BuildSwitchNetwork(mode_, mode, duration);
  }
  if (auto* status = dynamic_cast<VTextControl*>(Control(kStatusId))) {
    status->SetTextColor(IsModuleScreenMode(mode) ? kCaptionColor : kStatusColor);
  }
  Invalidate();
  mode_ = mode;
  return true;
}

void MainInterfaceScreen::FinishSwitch() {
  // While set, RetireTimer defers deleting the timer, since this runs from the timer's end
  // message.
  finishing_ = true;
  ApplyLayout(mode_);
  Invalidate();
  // Done before the owner hears of it, so that it may switch again at once.
  switching_ = false;
  enabled_ = true;
  Report(kOwnerModeReached, static_cast<uint32_t>(mode_));
  // Cleared after the report, so a switch asked for during the owner's answer still deferred the
  // timer's deletion.
  finishing_ = false;
}

void MainInterfaceScreen::SetControlsEnabled(bool enabled, bool byMode) {
  // Does nothing when the requested state is already stored.
  if (enabled == enabled_) return;
  ModuleSelector* selector = GetSelector();
  // With byMode the controls follow mode 1 whatever value was asked for, but enabled_ still
  // records the requested value.
  const bool v = byMode ? mode_ == 1 : enabled;
  for (VListElement* e = ListFor(mode_).GetFirst(); e != nullptr; e = e->GetNext()) {
    const int32_t id = static_cast<const LayoutEntry*>(e)->controlId;
    VGraphicObject* c = Control(id);
    if (c == nullptr) continue;
    if (id == kSelectorId && selector != nullptr) {
      selector->SetEnabled(v);
    } else if (id == kLinkButtonId || IsToolButton(id)) {
      c->SetEnabled(v);
      // The way back into the tour stays visible in mode 3 too.
      const bool shown = mode_ == 1 || (id == kLinkButtonId && mode_ == 3);
      SetLevel(c, shown ? 63 : 0);
      MoveAtPointer(c);
    } else if (id == kLinkId) {
      c->SetEnabled(v);
      SetLinkColors(IsModuleScreenMode(mode_), false, true);
    }
  }
  enabled_ = enabled;
}

// --- Caption, status, link ---------------------------------------------------

void MainInterfaceScreen::SetCaption(const VString& text, bool showBox, bool keep) {
  auto* caption = dynamic_cast<VTextControl*>(Control(kCaptionId));
  auto* shadow = dynamic_cast<VTextControl*>(Control(kCaptionShadowId));
  if (caption == nullptr || shadow == nullptr) return;
  const VString copy(text);  // the text may be one of the strip's own
  // A caption that is not kept becomes the one to return to. A kept one is a passing caption, such
  // as a hover text.
  if (!keep) {
    savedCaption_ = copy;
    savedShowsBox_ = showBox;
  } else {
    transientCaption_ = copy;
  }
  const int32_t w = TextWidth(*caption, copy);
  // The lines break at the text's own width: a caption wider than the line
  // as built stays on one line instead of wrapping onto the strip below.
  for (VTextControl* c : {caption, shadow}) {
    c->SetLayoutWidth(w);
    SetText(*c, copy);
    c->SetWidth(w);
  }
  VGraphicObject* box = Control(kCaptionBoxId);
  const int32_t b = box != nullptr ? box->GetWidth() : 0;
  // Mode 0 hides the caption fully past the left edge, clear of the box. With w = 100 and a box
  // width of 20 the caption goes to -121 and its shadow to -120.
  if (LayoutEntry* e = Entry(0, kCaptionId)) e->x = -(w + b + 1);
  if (LayoutEntry* e = Entry(0, kCaptionShadowId)) e->x = -(w + b);
  // The box's place in modes 1 and 2 follows the caption's end; mode 3
  // keeps the place it was built with (a caption set in mode 3 moves the
  // box to its end at once, below).
  for (int32_t mode : {1, 2}) {
    LayoutEntry* boxEntry = Entry(mode, kCaptionBoxId);
    const LayoutEntry* captionEntry = Entry(mode, kCaptionId);
    if (boxEntry != nullptr && captionEntry != nullptr) boxEntry->x = static_cast<int32_t>(captionEntry->x) + w;
  }
  if (box != nullptr) {
    box->SetVisible(showBox, false);
    // In a shown mode the box moves to the caption's new end at once, instead of waiting for the
    // next layout.
    if (mode_ != 0 && mode_ != -1) {
      box->MoveTo(VPoint(caption->GetBounds().left + w, box->GetBounds().top), false, false, false);
    }
  }
  Invalidate();
}

void MainInterfaceScreen::ShowSavedCaption() {
  // A copy is taken because the argument would otherwise be the member that SetCaption assigns to.
  const VString saved(savedCaption_);
  SetCaption(saved, savedShowsBox_, false);
}

void MainInterfaceScreen::ShowCaptionByIndex(int32_t controlId) {
  const VString text = GetCaptionTextFor(controlId);
  // An empty text leaves the current caption in place.
  if (text.GetLength() > 0) SetCaption(text, false, true);
}

int32_t MainInterfaceScreen::GetCaptionWidth() const {
  for (VGraphicObject* child = GetFirstChildObject(); child != nullptr; child = child->GetNextObject()) {
    // 0 when there is no caption control.
    if (child->GetId() == kCaptionId) return child->GetWidth();
  }
  return 0;
}

void MainInterfaceScreen::SetStatusText(const VString& text, bool asCaption, bool keepOnStrip) {
  // The last status text is kept on the heap and released in the destructor.
  statusText_ = std::make_unique<VString>(text);
  const VString copy(*statusText_);
  if (asCaption) {
    SetCaption(copy, false, false);
  } else {
    SetStatusLine(copy, keepOnStrip);
  }
}

void MainInterfaceScreen::SetStatusLine(const VString& text, bool keepOnStrip) {
  auto* status = dynamic_cast<VTextControl*>(Control(kStatusId));
  auto* shadow = dynamic_cast<VTextControl*>(Control(kStatusShadowId));
  if (status == nullptr || shadow == nullptr) return;
  const VString copy(text);
  const int32_t w = TextWidth(*status, copy);
  for (VTextControl* c : {status, shadow}) {
    SetText(*c, copy);
    c->SetWidth(w);
  }
  // Shifts the status and its shadow right so the status starts at x 20 or later. A left edge of
  // -50 moves by 70.
  if (keepOnStrip && status->GetBounds().left < 20) {
    const int32_t dx = 20 - status->GetBounds().left;
    for (VTextControl* c : {status, shadow}) {
      c->MoveTo(VPoint(c->GetBounds().left + dx, c->GetBounds().top), false, false, false);
    }
  }
  VGraphicObject* turning = Control(kSwitchPictureId);
  for (int32_t mode : {2, 0}) {
    // In modes 2 and 0 only 3 pixels of the status stay on screen. With w = 104 the status goes to
    // -101, its shadow to -100, and the turning picture 5 pixels further left than the status,
    // less its width.
    if (LayoutEntry* e = Entry(mode, kStatusId)) e->x = 3 - w;
    if (LayoutEntry* e = Entry(mode, kStatusShadowId)) e->x = 4 - w;
    const LayoutEntry* statusEntry = Entry(mode, kStatusId);
    if (LayoutEntry* e = Entry(mode, kSwitchPictureId); e != nullptr && statusEntry != nullptr) {
      e->x = statusEntry->x - 5 - (turning != nullptr ? turning->GetWidth() : 0);
    }
  }
  if (LayoutEntry* e = Entry(1, kStatusButtonId)) {
    // In mode 1 the status button sits at the status text's end, overlapping it by 3 pixels.
    if (const LayoutEntry* statusEntry = Entry(1, kStatusId)) e->x = statusEntry->x + w - 3;
  }
  Invalidate();
}

void MainInterfaceScreen::SetStatusCode(int32_t code) {
  statusCode_ = code;
  // Codes 6 and 10 go to the caption line.
  const bool asCaption = code == 6 || code == 10;
  if (VGraphicObject* button = Control(kStatusButtonId)) {
    // Only these codes leave the button's visibility alone; every other code hides it.
    const bool keepsVisibility = code == 7 || code == 11 || code == 13 || code == 14;
    if (!keepsVisibility) button->SetVisible(false, false);
  }
  // -1 clears the text. Any other code is an index into table A, and an out-of-range index also
  // gives an empty text.
  SetStatusText(code == -1 ? VString() : GetTextA(code), asCaption, false);
}

int32_t MainInterfaceScreen::LinkMargin(int32_t width, int32_t margin) {
  // Full margin up to width 130, then a linear fall to 0 at width 200, and 0 beyond. Width 165
  // with margin 17 gives 17 - 595 / 70 = 17 - 8 = 9.
  if (width <= 130) return margin;
  if (width <= 200) return margin - ((width - 130) * margin) / 70;
  return 0;
}

void MainInterfaceScreen::SetLinkText(const VString& text) {
  auto* link = dynamic_cast<HoverLinkControl*>(Control(kLinkId));
  auto* shadow = dynamic_cast<VTextControl*>(Control(kLinkShadowId));
  if (link == nullptr || shadow == nullptr) return;
  const VString plain(text);
  // The anchor's target is the link button's id, so activating the link reports that id through
  // kEventLinkActivated.
  const std::string markup = "<A HREF=" + std::to_string(kLinkButtonId) + ">" +
                             std::string(plain.GetChars() != nullptr ? plain.GetChars() : "",
                                         static_cast<size_t>(plain.GetLength())) +
                             "</A>";
  link->SetTextChars(markup.c_str(), false);
  SetText(*shadow, plain);
  const int32_t w = TextWidth(*shadow, plain);
  const int32_t w0 = link->GetWidth();
  link->SetWidth(w);
  shadow->SetWidth(w);
  VGraphicObject* button = Control(kLinkButtonId);
  const int32_t bw = button != nullptr ? button->GetWidth() : 0;
  const int32_t m17 = LinkMargin(w, 17);
  const int32_t m5 = LinkMargin(w, 5);
  // Modes 2 and 3 end the link 17 pixels before x 640; with w = 100 it starts at 523. Mode 1 ends
  // it m17 before 513. Mode 0 parks it beyond the right edge. The button always sits bw + m5 to
  // the link's left and the shadow 1 pixel to its right.
  for (int32_t mode = 0; mode < 4; ++mode) {
    LayoutEntry* e = Entry(mode, kLinkId);
    if (e == nullptr) continue;
    if (mode == 2 || mode == 3) {
      e->x = 640 - (w + 17);
    } else if (mode == 1) {
      e->x = 513 - (w + m17);
    } else {
      e->x = w + m5 + 640 + bw;
    }
    if (LayoutEntry* b = Entry(mode, kLinkButtonId)) b->x = e->x - bw - m5;
    if (LayoutEntry* s = Entry(mode, kLinkShadowId)) s->x = e->x + 1;
  }
  link->SetThirdLinkColor(kLinkHover);
  SetLinkColors(IsModuleScreenMode(mode_), false, true);
  // Controls are moved at once only in a shown mode and only when the width changed.
  if (mode_ != 0 && mode_ != -1 && w != w0) {
    // The three stand where the current mode puts them for the new width.
    for (int32_t id : {kLinkId, kLinkShadowId, kLinkButtonId}) {
      VGraphicObject* c = Control(id);
      const LayoutEntry* e = Entry(mode_, id);
      if (c != nullptr && e != nullptr) {
        c->MoveTo(VPoint(static_cast<int32_t>(e->x), c->GetBounds().top), false, false, false);
      }
    }
    Invalidate();
  }
}

// --- Events ------------------------------------------------------------------------

bool MainInterfaceScreen::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  SoundManager& sounds = GetSoundManager();
  // Sound index 0 stands for no sound and is skipped.
  const auto play = [&sounds](int32_t index) {
    if (index != 0) sounds.TriggerSound(index);
  };
  const auto id = static_cast<int32_t>(value1);
  auto* linkButton = dynamic_cast<VGenericPictureButton*>(Control(kLinkButtonId));
  // Base index of the current picture set in buttonPictures_.
  const size_t set = secondSet_ ? 3 : 0;
  switch (code) {
    case kEventButtonClicked:
      play(GetClickSound(id));
      // Relies on the ids from the link button to the leave button forming one numeric range.
      // Clicks on those ids are reported to the owner, and the link button's first state returns
      // to its normal picture.
      if (id >= kLinkButtonId && id <= kLeaveButtonId) {
        if (id == kLinkButtonId && linkButton != nullptr) linkButton->SetStatePicture(0, buttonPictures_[set], 0, true);
        Report(kOwnerButton, value1);
        return true;
      }
      break;
    case kEventButtonEntered:
      play(GetHoverSound(id));
      // The hover text is shown as a passing caption, leaving the saved caption to return to.
      SetCaption(GetCaptionTextFor(id), false, true);
      if (id == kLinkButtonId) SetLinkColors(IsModuleScreenMode(mode_), true, true);
      return true;
    case kEventButtonLeft:
      // The saved caption comes back only if the passing caption is still this control's text, so
      // leaving one control does not undo the caption another has just shown. An id of 0 or less
      // always restores.
      if (id > 0 && !GetCaptionTextFor(id).Equals(transientCaption_)) return true;
      ShowSavedCaption();
      if (id == kLinkButtonId) SetLinkColors(IsModuleScreenMode(mode_), false, true);
      return true;
    case kEventLinkActivated: {
      play(GetClickSound(kLinkButtonId));
      if (GetCapturedObject() != nullptr) SetCapturedObject(nullptr);
      if (linkButton != nullptr) linkButton->SetStatePicture(0, buttonPictures_[set], 0, true);
      const VString* target = MessagePointerAs<VString>(value1);
      const char* chars = target != nullptr ? target->GetChars() : nullptr;
      // The link target is parsed as a decimal number; a target that is not numeric reports 0.
      const long number = chars != nullptr ? std::strtol(chars, nullptr, 10) : 0;
      Report(kOwnerButton, static_cast<uint32_t>(number));
      return true;
    }
    case ModuleSelector::kEventClicked:
      // A click sound plays only for regions 1 to 4, but the click is reported for any value.
      if (id >= 1 && id <= 4) play(kRegionRows[static_cast<size_t>(id - 1)].clickSound);
      Report(kOwnerModuleButton, value1);
      return true;
    case HoverLinkControl::kEventOntoLink:
      play(GetHoverSound(kLinkButtonId));
      // Shows the set's second picture in state 0 while the pointer is on the link text.
      if (linkButton != nullptr) linkButton->SetStatePicture(0, buttonPictures_[set + 1], 0, true);
      ShowCaptionByIndex(kLinkButtonId);
      return true;
    case HoverLinkControl::kEventLeft:
      if (linkButton != nullptr) linkButton->SetStatePicture(0, buttonPictures_[set], 0, true);
      ShowSavedCaption();
      return true;
    case SignalTimer::kMessageTimerEnded:
      // Only the switch timer's end during a switch finishes it. The message still goes on to the
      // base handler.
      if (id == kSwitchTimerId && switching_) FinishSwitch();
      break;
    default:
      break;
  }
  return VControl::HandleEvent(code, value1, value2);
}

MainInterfaceScreen* MainInterfaceScreen::FindInCurrentPanel() {
  MainScreenServices* services = GetMainScreenServices();
  VGraphicObject* panel = services != nullptr ? services->GetCurrentPanel() : nullptr;
  if (panel == nullptr) return nullptr;
  // Null when there are no services, no current panel, or the found object is not a
  // MainInterfaceScreen.
  return dynamic_cast<MainInterfaceScreen*>(panel->FindById(kId, false));
}
