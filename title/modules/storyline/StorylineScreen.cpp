/*
 * Runs a full-screen storyline module with two views: a timeline of three bands that travel
 * through dates, and a storyline panel that steps through the events of one storyline and opens
 * each event in an item viewer. Construction builds the backgrounds and one view. Show starts the
 * background fade. From then on, each end of one of the screen's own timers reaches HandleEvent,
 * which calls RunStateMachine to take one step of fly-ins, panel slides and date animations until
 * a view is up. Hide, the status button and opening a band card each set nextState_ and start a
 * date animation; the end of that animation drives the machine through the reverse steps. While a
 * view is up, the task's Step callback moves currentDate_ at a rate from TravelRate, and
 * SetCurrentDate pushes each date to the bands or the panel and redraws their areas.
 */
#include "title/modules/storyline/StorylineScreen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/VString.h"
#include "engine/graphics/PixelMapAttributes.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/SoundManager.h"
#include "platform/Clock.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalTimer.h"
#include "title/modules/storyline/BandEventCard.h"
#include "title/modules/storyline/EventRecord.h"
#include "title/modules/storyline/EventTexts.h"
#include "title/modules/storyline/PanelEventCard.h"
#include "title/modules/storyline/ScrollArrow.h"
#include "title/modules/storyline/StorylineCatalog.h"
#include "title/modules/storyline/StorylineDates.h"
#include "title/modules/storyline/StorylinePanel.h"
#include "title/modules/storyline/TimelineBand.h"
#include "title/shell/ItemViewer.h"
#include "title/shell/MainInterfaceScreen.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/ScreenRegistry.h"
#include "title/shell/TitleRunLog.h"
#include "title/shell/ShellPictures.h"

namespace {

// Hours of travel per millisecond: the three bands, then the panel.
constexpr double kSpeeds[4] = {1.0, 1.0, 1.0, 3.0};
// Index into kSpeeds for the panel, giving the storyline view a rate of 3.0; it is also the
// speedIndex_ set by the storyline-view constructor and by case 56.
constexpr int32_t kPanelSpeed = 3;
// Top of every fade ramp below; HideTimelineView and HideStorylineView set their groups to it
// before a timer runs backward from it.
constexpr int32_t kFullLevel = 63;
// Picture font table entry used for the three date readouts.
constexpr int32_t kReadoutFont = 4;
const VRGBColor kReadoutColour(173, 214, 132);
// What each band redraws when the date changes, and the panel.
const VRect kBandRects[3] = {VRect(43, 21, 397, 136), VRect(238, 137, 592, 253), VRect(207, 272, 563, 389)};
// Region redrawn on each date change while the panel shows, in the screen's own coordinates;
// RedrawRect adds the screen's global position.
const VRect kPanelRect(507, 83, 624, 393);
// Redrawn whenever a whole view appears or goes.
const VRect kWholeScreen(0, 0, 640, 480);
// The background ramps end here: the strip delayed 700 ms and ramped for 450 ms finishes at 1150
// ms.
constexpr uint32_t kBackgroundRun = 1150;
// The storyline pictures and the backdrop wait 950 ms and then ramp for 800 ms, ending at 1750 ms.
constexpr uint32_t kFlyInRun = 1750;
// Every panel slide and fade ends at 1000 ms.
constexpr uint32_t kPanelRun = 1000;
// Length of the blocking scroll in ScrollDateTo, in TickCount units.
constexpr uint32_t kScrollRun = 800;
// Where the item viewer centres its item and puts its side bar.
constexpr VPoint kViewerCentre{242, 189};
constexpr VPoint kViewerSideBar{461, 179};

// True when neither date is before the other under DateIsBefore; TravelStep uses it for its
// end-sound test.
bool SameHour(const VTime& a, const VTime& b) { return !DateIsBefore(a, b) && !DateIsBefore(b, a); }

// A control is made even if the picture failed to load, so callers get null only when the
// allocation fails.
VPictureControl* MakePicture(uint16_t id, int32_t x, int32_t y, int32_t layer, int32_t width, int32_t height,
                             VGraphicObject* parent) {
  VPicture* picture = LoadShellPicture(id);
  auto* control =
      new (std::nothrow) VPictureControl(VControl::kAllocateId, picture, x, y, layer, width, height, parent);
  // The loader's reference is dropped once the control has been constructed with the picture.
  if (picture != nullptr) picture->Release();
  return control;
}

// Changes only the level in the control's pixel attributes; a null control, or one that reports no
// attributes, is left as it is.
void SetLevel(VPictureControl* control, int32_t level) {
  if (control == nullptr) return;
  PixelMapAttributes attributes;
  if (!control->GetPixelAttributes(attributes)) return;
  attributes.SetLevel(level);
  control->SetPixelAttributes(attributes, false);
}

// The ramp's output becomes the control's level through a sink on input 0; nothing is attached for
// a null control, but the caller still subscribes the ramp to its timer.
void FeedLevel(SignalSource* source, VPictureControl* control) {
  if (control != nullptr) source->Subscribe(new SignalLevelSink(control), 0);
}

// BuildStorylineView feeds the bar on input 1 and the sideways-sliding parts on input 0.
void FeedPosition(SignalSource* source, VGraphicObject* control, int32_t input) {
  if (control != nullptr) source->Subscribe(new SignalPositionSink(control), input);
}

void SetText(VTextControl* control, const VString& text) { EventTexts::SetTextIfChanged(control, text, true); }

// Copies by the stored length rather than up to a terminator; a VString without characters gives
// an empty string.
std::string Chars(const VString& text) {
  return text.GetChars() != nullptr ? std::string(text.GetChars(), static_cast<size_t>(text.GetLength())) : "";
}

// Looks only among the current panel's children; missing services, no panel, or a found object of
// another type all give null.
MainInterfaceScreen* FindMainInterfaceScreen() {
  MainScreenServices* services = GetMainScreenServices();
  VGraphicObject* panel = services != nullptr ? services->GetCurrentPanel() : nullptr;
  if (panel == nullptr) return nullptr;
  return dynamic_cast<MainInterfaceScreen*>(panel->FindById(MainInterfaceScreen::kId, false));
}

// Does nothing when the main screen services are unavailable.
void SetCaption(const std::string& text, bool visited) {
  if (MainScreenServices* services = GetMainScreenServices())
    services->SetCaption(VString(text.c_str()), visited, false);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------

StorylineScreen::StorylineScreen(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                                 VGraphicObject* parent, int32_t nextState, int32_t speedIndex)
    : PictureFrameControl(id, 0, left, top, layer, width, height, parent),
      VTask(id, false, false, false, GetTaskManager()),
      speedIndex_(speedIndex),
      nextState_(nextState),
      layer_(layer) {
  SoundManager& sounds = GetSoundManager();
  // Each sound acquired here is released in the destructor, so the two lists must stay the same.
  for (const int32_t sound : {kEndSound, kTickSound, kNextSound, kPreviousSound}) sounds.AcquireSound(sound);
  // The catalogue must exist before BuildTimelineView or BuildStorylineView hands it to the bands
  // and the panel.
  BuildStorylines();
}

// Timeline constructor: nextState_ 1 makes the first background-timer end run the 0 -> 1 step, and
// speedIndex_ -1 keeps travel off until a band is hovered.
StorylineScreen::StorylineScreen(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                                 VGraphicObject* parent)
    : StorylineScreen(id, left, top, layer, width, height, parent, 1, -1) {
  BuildTimelineView();
}

// Storyline constructor: nextState_ 4 sends the first step straight to the panel slide, and
// kPanelSpeed selects the panel's rate.
StorylineScreen::StorylineScreen(int32_t id, const ItemRef& item, int32_t left, int32_t top, int32_t layer,
                                 int32_t width, int32_t height, VGraphicObject* parent)
    : StorylineScreen(id, left, top, layer, width, height, parent, 4, kPanelSpeed) {
  BuildStorylineView(item);
}

StorylineScreen::~StorylineScreen() {
  // Stops the task before the sounds and children go.
  Stop();
  SoundManager& sounds = GetSoundManager();
  for (const int32_t sound : {kEndSound, kTickSound, kNextSound, kPreviousSound}) sounds.ReleaseSound(sound);
  // The bands and the panel look their storylines up here: they go first.
  while (VGraphicObject* child = GetFirstChildObject()) delete child;
}

void StorylineScreen::BuildStorylines() {
  // Hidden until Show makes it visible and starts the background timer.
  SetVisible(false, false);
  // With this reset, the first tick sounds once a travel target is more than kTickHours from zero.
  lastSoundHours_ = 0;
  storylines_.reset(new StorylineCatalog());
  // Three strips stacked top to bottom at 0, 138 and 273; heights 138 + 135 + 207 fill the
  // 480-pixel screen.
  backgrounds_[0] = MakePicture(14000, 0, 0, layer_, 640, 138, this);
  backgrounds_[1] = MakePicture(14002, 0, 138, layer_, 640, 135, this);
  backgrounds_[2] = MakePicture(14004, 0, 273, layer_, 640, 207, this);
  backgroundTimer_ = new (std::nothrow) SignalTimer(kAllocateId, kTimerInterval, this);
  if (backgroundTimer_ != nullptr) {
    // The middle strip fades in first, the bottom one at 350 ms and the top one at 700 ms; each
    // ramp runs 450 ms, so the last ends at kBackgroundRun.
    const double delays[3] = {700, 0, 350};
    for (int32_t i = 0; i < 3; ++i) {
      auto* ramp = new SignalLinearRamp(0, 0, kFullLevel, 450, delays[i]);
      FeedLevel(ramp, backgrounds_[i]);
      backgroundTimer_->Subscribe(ramp, 0);
    }
  }
  // All strips start at level 0 so nothing shows before the ramp; the reversed run in the closing
  // steps ends back at 0.
  for (VPictureControl* background : backgrounds_) SetLevel(background, 0);
}

void StorylineScreen::BuildTimelineView() {
  // Timeline parts are layered from layer_: backdrop +1, fly-ins +3, bands +5 to +7, readouts +9
  // to +11, storyline pictures +12.
  backdrop_ = MakePicture(14030, 221, 17, layer_ + 1, 360, 281, this);
  // The three fly-in pictures start at the left or right edge and are slid into place by the
  // fly-in timer.
  flyIn_[0] = MakePicture(14101, 0, 25, layer_ + 3, 345, 285, this);
  flyIn_[1] = MakePicture(14101, 640, 238, layer_ + 3, 345, 285, this);
  flyIn_[2] = MakePicture(14101, 0, 276, layer_ + 3, 345, 285, this);
  const int32_t tops[3] = {0, 138, 273};
  const int32_t heights[3] = {138, 135, 207};
  for (int32_t i = 0; i < 3; ++i) {
    // A band's index here is also the value HandleEvent stores in speedIndex_ on hover and the
    // value ActiveBand uses.
    bands_[i] = new (std::nothrow) TimelineBand(kBandIds[i], i, VTime(0, 6, 0), storylines_.get(), 0, tops[i],
                                                layer_ + 5 + i, 640, heights[i], this);
  }
  VPictureFont* font = GetPictureFont(kReadoutFont);
  // Year, month name and day readouts in that order; SetCurrentDate fills them only in state 3.
  const VPoint at[3] = {{400, 110}, {479, 110}, {448, 110}};
  const int32_t widths[3] = {48, 100, 26};
  const int32_t alignments[3] = {4, 1, 4};
  for (int32_t i = 0; i < 3; ++i) {
    readout_[i] = new (std::nothrow) VTextControl(kReadoutIds[i], at[i].x, at[i].y, layer_ + 9 + i, widths[i], 20,
                                                  nullptr, font, alignments[i], 1, false, 32767, this);
    if (readout_[i] == nullptr) continue;
    readout_[i]->SetTransparent(true);
    readout_[i]->SetTextColor(kReadoutColour);
    // Hidden until ShowTimelineView.
    readout_[i]->SetVisible(false, false);
  }
  const VPoint pictureAt[3] = {{402, 30}, {188, 199}, {156, 278}};
  // The opening pictures come from the catalogue entries at these indexes, and a missing entry
  // gives picture id 0; UpdateStorylinePictures replaces them before each fly-in.
  const int32_t storylineOf[3] = {0, 3, 6};  // ST001, ST004, ST007
  for (int32_t i = 0; i < 3; ++i) {
    const StorylineRecord* storyline = storylines_->Get(storylineOf[i]);
    storylinePictures_[i] = MakePicture(storyline != nullptr ? storyline->GetPictureId() : 0, pictureAt[i].x,
                                        pictureAt[i].y, layer_ + 12, 51, 51, this);
  }

  flyInTimer_ = new (std::nothrow) SignalTimer(kAllocateId, kTimerInterval, this);
  if (flyInTimer_ != nullptr) {
    // Each row is start, overshoot and rest x: the slide reaches the overshoot at 600 ms and rests
    // by 750 ms; the second picture comes in from the right, 640 -> 140 -> 240.
    const double ramps[3][3] = {{0, 156, 56}, {640, 140, 240}, {0, 310, 210}};
    for (int32_t i = 0; i < 3; ++i) {
      auto* slide = new SignalTwoPhaseRamp(0, ramps[i][0], ramps[i][1], ramps[i][2], 600, 750, 0);
      FeedPosition(slide, flyIn_[i], 0);
      flyInTimer_->Subscribe(slide, 0);
    }
    // One fade feeds all three fly-ins, rising over the first 600 ms.
    auto* fade = new SignalEaseOut(0, 0, kFullLevel, 600, 0);
    for (VPictureControl* picture : flyIn_) FeedLevel(fade, picture);
    flyInTimer_->Subscribe(fade, 0);
    // Starts at 950 ms, after the slides settle at 750 ms.
    auto* pictures = new SignalLinearRamp(0, 0, kFullLevel, 800, 950);
    for (VPictureControl* picture : storylinePictures_) FeedLevel(pictures, picture);
    flyInTimer_->Subscribe(pictures, 0);
    auto* backdrop = new SignalLinearRamp(0, 0, kFullLevel, 800, 950);
    FeedLevel(backdrop, backdrop_);
    flyInTimer_->Subscribe(backdrop, 0);
  }
  // Needs the bands built above, because the date range comes from their records.
  InitDates();
  // No date animation has run yet; AnimateDate deletes whatever timer is in this slot before
  // making a new one.
  bandDateTimer_ = nullptr;
  // The status-button path and case 56 check this to know whether the timeline view exists.
  timelineViewBuilt_ = true;
}

void StorylineScreen::BuildStorylineView(const ItemRef& item) {
  // The panel shares the catalogue with the bands and stays hidden until ShowStorylineView.
  panel_ = new (std::nothrow) StorylinePanel(kPanelId, item, storylines_.get(), 440, 0, layer_ + 8, 200, 480, this);
  if (panel_ != nullptr) panel_->SetVisible(false, false);
  // The bar, the panel picture and both buttons start outside the screen, above it or beyond x
  // 640, and the panel timer brings them in.
  bar_ = MakePicture(14106, 609, -300, layer_ + 4, 12, 300, this);
  panelPicture_ = MakePicture(14032, 650, 96, layer_ + 2, 171, 131, this);
  nextButton_ = new (std::nothrow)
      VPictureButton(kNextButtonId, 14040, 14041, 14042, 14043, VPoint(656, 104), layer_ + 13, 35, 17, this);
  previousButton_ = new (std::nothrow)
      VPictureButton(kPreviousButtonId, 14045, 14046, 14047, 14048, VPoint(656, 122), layer_ + 14, 35, 18, this);

  panelTimer_ = new (std::nothrow) SignalTimer(kAllocateId, kTimerInterval, this);
  if (panelTimer_ != nullptr) {
    // The bar moves on input 1 from -300 to 125 by 700 ms, then settles at 88 by 1000 ms.
    auto* bar = new SignalTwoPhaseRamp(0, -300, 125, 88, 700, 1000, 0);
    FeedPosition(bar, bar_, 1);
    panelTimer_->Subscribe(bar, 0);
    // The picture and the buttons follow x paths 650 -> 400 -> 455 and 656 -> 406 -> 461, so the
    // buttons stay 6 pixels right of the picture.
    auto* picture = new SignalTwoPhaseRamp(0, 650, 400, 455, 700, 1000, 0);
    FeedPosition(picture, panelPicture_, 0);
    panelTimer_->Subscribe(picture, 0);
    // One ramp moves both buttons, so they keep their vertical spacing.
    auto* buttons = new SignalTwoPhaseRamp(0, 656, 406, 461, 700, 1000, 0);
    FeedPosition(buttons, nextButton_, 0);
    FeedPosition(buttons, previousButton_, 0);
    panelTimer_->Subscribe(buttons, 0);
    // Each part that exists gets its own fade over the full 1000 ms; the reversed run fades them
    // out.
    for (VPictureControl* control : {bar_, panelPicture_, static_cast<VPictureControl*>(nextButton_),
                                     static_cast<VPictureControl*>(previousButton_)}) {
      if (control == nullptr) continue;
      auto* fade = new SignalLinearRamp(0, 0, kFullLevel, 1000, 0);
      FeedLevel(fade, control);
      panelTimer_->Subscribe(fade, 0);
    }
  }
  // The decorations start at level 0 with both buttons disabled; ShowStorylineView enables the
  // buttons.
  SetGroupLevel(4, 0);
  panelDateTimer_ = nullptr;
  storylineViewBuilt_ = true;
}

// Sets the timeline's date range from the bands that hold events.
void StorylineScreen::InitDates() {
  // The range starts out inverted, so the first band with events replaces both ends.
  earliestDate_ = VTime(1999, 1, 1, 12);
  latestDate_ = VTime(1799, 1, 1, 12);
  const TimelineBand* earliestBand = nullptr;
  for (TimelineBand* band : bands_) {
    const TimelineRecord* record = band != nullptr ? band->GetTimelineRecord() : nullptr;
    // A band with no record or no first event adds nothing to the range.
    if (record == nullptr || record->GetFirstEvent() == nullptr) continue;
    if (band->GetFirstDate().IsBefore(earliestDate_)) {
      earliestDate_ = band->GetFirstDate();
      earliestBand = band;
    }
    if (band->GetLastDate().IsAfter(latestDate_)) latestDate_ = band->GetLastDate();
  }
  // With no band events, bands_[0]'s span is used and the range keeps its starting values.
  if (earliestBand == nullptr) earliestBand = bands_[0];
  const int32_t span = earliestBand != nullptr ? earliestBand->GetSpan() : 0;
  // The opening date lies one span before the earliest event on the DateToDayNumber scale; the
  // timeline animates from it when opening and back to it when closing.
  openingDate_ = DayNumberToDate(DateToDayNumber(earliestDate_) - span);
  // Travel starts from a fixed date, not from the range.
  currentDate_ = VTime(1942, 6, 1, 12);
}

// ---- Showing and hiding -----------------------------------------------------------

int32_t StorylineScreen::GetKind() const {
  // States 1 to 3 are the timeline steps and 4 to 6 the storyline steps; 0 and the closing states
  // 7 to 9 give -1.
  if (state_ >= 1 && state_ <= 3) return kModuleKind;
  if (state_ >= 4 && state_ <= 6) return kStorylineKind;
  return -1;
}

void StorylineScreen::Show() {
  // The background timer's end reaches RunStateMachine with state_ 0 and the nextState_ set by the
  // constructor.
  SetVisible(true, false);
  RunTimer(backgroundTimer_, true, kBackgroundRun);
}

void StorylineScreen::Hide() {
  // Travel and the caption stop first, so nothing moves while the screen closes.
  speedIndex_ = -1;
  SetTravelActive(false);
  SetCaption("", false);
  // Every later step now heads for 7. If a timer is running, its end takes the matching case 17,
  // 27, 47 or 57.
  nextState_ = 7;
  // A settled view has no timer running, so one is started here: the bands animate back to the
  // opening date, and that end runs case 27.
  if (state_ == 3) {
    UpdateStorylinePictures(currentDate_);
    state_ = 2;
    AnimateDate(bandDateTimer_, currentDate_, openingDate_);
  } else if (state_ == 6) {
    CloseViewer();
    state_ = 5;
    AnimateToPanelDate(false);
  }
}

void StorylineScreen::RunTimer(SignalTimer* timer, bool forward, uint32_t run) {
  if (timer == nullptr) {
    // A timer that could not be made: its animation is left out and the
    // screen goes on at once.
    RunStateMachine();
    return;
  }
  // Direction -1 plays the same ramps backward, which is how each view is taken down.
  timer->SetDirection(forward ? 1 : -1);
  timer->Start(run);
}

// ---- The state machine ----------------------------------------------------------

void StorylineScreen::RunStateMachine() {
  // No change pending: a view that is up stays up.
  if (nextState_ < 0) return;
  // The case key is from * 10 + to, so 0 -> 1 is 1 and 5 -> 6 is 56; a pair with no case changes
  // only state_.
  const int32_t from = state_;
  state_ = nextState_;
  switch (from * 10 + state_) {
    case 1:  // 0 -> 1
      // Timeline opening: the storyline pictures are chosen for the current date before the fly-in
      // starts.
      nextState_ = 2;
      UpdateStorylinePictures(currentDate_);
      RunTimer(flyInTimer_, true, kFlyInRun);
      break;
    case 4:  // 0 -> 4
    // Case 14 follows case 21 when the timeline closes to open a storyline.
    case 14:
      nextState_ = 5;
      RunTimer(panelTimer_, true, kPanelRun);
      break;
    case 7:  // 0 -> 7
      // Final step: state 8 makes the next HandleEvent call send kOwnerHidden.
      nextState_ = -1;
      UpdateCaption(true, true, nullptr, false);
      state_ = 8;
      speedIndex_ = -1;
      break;
    case 12: {
      // Fly-in done: the bands appear and the date runs from the opening date to ViewDate; that
      // timer's end runs case 23.
      nextState_ = 3;
      UpdateCaption(true, true, nullptr, false);
      ShowTimelineView();
      AnimateDate(bandDateTimer_, openingDate_, ViewDate());
      break;
    }
    case 17:
    case 47:
      // Back to 0 with nextState_ still 7, so the reversed background's end runs case 7.
      state_ = 0;
      RunTimer(backgroundTimer_, false, kBackgroundRun);
      break;
    case 21:
      // Timeline closing for a storyline: after the fly-in reverses, case 14 slides the panel in.
      nextState_ = 4;
      HideTimelineView();
      RunTimer(flyInTimer_, false, kFlyInRun);
      break;
    case 23:
      // Timeline is up; no step is pending until Hide, the status button or a card opening sets
      // one.
      nextState_ = -1;
      SetCurrentDate(currentDate_);
      SetGroupLevel(3, 0);
      SetEventTextsVisible(true);
      SetTravelActive(true);
      // The owner hears kOwnerShown only when the screen opened in this view; a later switch into
      // it sends nothing.
      if (!storylineViewBuilt_) SendControlEvent(*this, kOwnerShown, static_cast<uint32_t>(GetId()));
      break;
    case 27:
      // Set straight to 1 so that the reversed fly-in's end runs case 17.
      state_ = 1;
      HideTimelineView();
      RunTimer(flyInTimer_, false, kFlyInRun);
      break;
    case 41:
      // Storyline-to-timeline switch: the pictures follow the selected event's date, which is also
      // where case 12 lands the bands.
      nextState_ = 2;
      UpdateStorylinePictures(ViewDate());
      RunTimer(flyInTimer_, true, kFlyInRun);
      break;
    case 45:
      // Panel slide done: the panel appears and its date runs from the storyline's start to the
      // selected event; that end runs case 56.
      nextState_ = 6;
      UpdateCaption(true, false, nullptr, false);
      ShowStorylineView();
      AnimateToPanelDate(true);
      break;
    case 54:
      // Status-button path: the panel slides out, then case 41 flies the timeline in.
      nextState_ = 1;
      HideStorylineView();
      RunTimer(panelTimer_, false, kPanelRun);
      break;
    case 56:
      nextState_ = -1;
      SetTravelActive(true);
      speedIndex_ = kPanelSpeed;
      // Runs driven from outside learn that the storyline view is up, and at
      // which event (its step buttons take clicks from now on).
      if (panel_ != nullptr && panel_->GetSelectedEvent() != nullptr) {
        title_run_log::WriteItem("storyline-shown", panel_->GetSelectedEvent()->GetKey());
      }
      if (!timelineViewBuilt_) SendControlEvent(*this, kOwnerShown, static_cast<uint32_t>(GetId()));
      break;
    case 57:
      // Like case 27 for the panel: set to 4 so the reversed panel's end runs case 47.
      state_ = 4;
      HideStorylineView();
      RunTimer(panelTimer_, false, kPanelRun);
      break;
    default:
      break;
  }
}

// Used by cases 12 and 41, so returning from a storyline lands the timeline at the event that was
// selected.
VTime StorylineScreen::ViewDate() const {
  if (!storylineViewBuilt_) return currentDate_;
  const EventRecord* selected = panel_ != nullptr ? panel_->GetSelectedEvent() : nullptr;
  // Without a selected event the views open at the current date.
  return selected != nullptr && selected->GetDate().GetYear() > 1 ? selected->GetDate() : currentDate_;
}

void StorylineScreen::ShowTimelineView() {
  // The fly-ins drop to level 0 as the bands take over.
  SetGroupLevel(1, 0);
  for (TimelineBand* band : bands_) {
    if (band != nullptr) band->SetVisible(true, false);
  }
  for (VTextControl* text : readout_) {
    if (text != nullptr) text->SetVisible(true, false);
  }
  RedrawRect(kWholeScreen);
}

void StorylineScreen::HideTimelineView() {
  // The fly-ins, the backdrop and the storyline pictures go to full level so the reversed fly-in
  // fades them from there.
  SetGroupLevel(0, kFullLevel);
  for (TimelineBand* band : bands_) {
    if (band != nullptr) band->SetVisible(false, false);
  }
  for (VTextControl* text : readout_) {
    if (text != nullptr) text->SetVisible(false, false);
  }
  RedrawRect(kWholeScreen);
}

void StorylineScreen::ShowStorylineView() {
  SetGroupLevel(5, 0);
  if (panel_ != nullptr) {
    // ReportEnds may send events that delete this screen; the watch tells whether to go on.
    const ControlLife::Watch watch = life_.MakeWatch();
    panel_->ReportEnds();
    if (!watch.Alive()) return;
    panel_->SetVisible(true, false);
  }
  RedrawRect(kWholeScreen);
}

void StorylineScreen::HideStorylineView() {
  // The viewer is closed before the panel hides, so no viewer stays open over a hidden panel.
  CloseViewer();
  if (panel_ != nullptr) panel_->SetVisible(false, false);
  SetGroupLevel(4, kFullLevel);
  RedrawRect(kWholeScreen);
}

// Groups: 0 is all timeline pictures, 1 the fly-ins, 2 the backdrop, 3 the storyline pictures, 4
// the panel decorations with both buttons disabled, 5 the bar with both buttons enabled; any other
// number does nothing.
void StorylineScreen::SetGroupLevel(int32_t group, int32_t level) {
  switch (group) {
    case 0:
      for (VPictureControl* picture : flyIn_) SetLevel(picture, level);
      SetLevel(backdrop_, level);
      for (VPictureControl* picture : storylinePictures_) SetLevel(picture, level);
      break;
    case 1:
      for (VPictureControl* picture : flyIn_) SetLevel(picture, level);
      break;
    case 2:
      SetLevel(backdrop_, level);
      break;
    case 3:
      for (VPictureControl* picture : storylinePictures_) SetLevel(picture, level);
      break;
    case 4:
      SetLevel(bar_, level);
      for (VPictureButton* button : {nextButton_, previousButton_}) {
        if (button != nullptr) button->SetEnabled(false);
      }
      SetLevel(panelPicture_, level);
      SetLevel(nextButton_, level);
      SetLevel(previousButton_, level);
      break;
    case 5:
      SetLevel(bar_, level);
      for (VPictureButton* button : {nextButton_, previousButton_}) {
        if (button != nullptr) button->SetEnabled(true);
      }
      break;
    default:
      break;
  }
}

void StorylineScreen::SetEventTextsVisible(bool visible) {
  for (TimelineBand* band : bands_) {
    if (band != nullptr) band->SetTextsVisible(visible);
  }
  if (panel_ != nullptr) panel_->SetTextsVisible(visible);
}

// Acts only in the settled states 3 and 6; in every other state nothing changes.
void StorylineScreen::SetTravelActive(bool active) {
  if (state_ == 3) {
    for (TimelineBand* band : bands_) {
      if (band != nullptr) band->SetActive(active);
    }
  } else if (state_ == 6 && panel_ != nullptr) {
    panel_->SetActive(active);
  }
}

// Collects both arrows of each band in state 3, or the panel's two in state 6, then sets or clears
// scrolling on each non-null one; other states touch none.
void StorylineScreen::SetArrowsCanScroll(bool canScroll) {
  std::vector<ScrollArrow*> arrows;
  if (state_ == 3) {
    for (TimelineBand* band : bands_) {
      if (band == nullptr) continue;
      arrows.push_back(band->GetArrow(true));
      arrows.push_back(band->GetArrow(false));
    }
  } else if (state_ == 6 && panel_ != nullptr) {
    arrows.push_back(panel_->GetArrow(true));
    arrows.push_back(panel_->GetArrow(false));
  }
  for (ScrollArrow* arrow : arrows) {
    if (arrow == nullptr) continue;
    if (canScroll) {
      arrow->SetCanScroll();
    } else {
      arrow->ClearCanScroll();
    }
  }
}

// The rect is moved by the screen's global top-left and drawn from the window's root, so whatever
// lies over that area is drawn as well; nothing is drawn while the screen is not shown.
void StorylineScreen::RedrawRect(const VRect& rect) {
  if (!IsShown()) return;
  VRect global;
  GetGlobalBounds(global);
  VRect area = rect;
  area.Offset(global.left, global.top);
  VGraphicWindow* window = GetWindow();
  VGraphicObject* root = window != nullptr ? window->GetRootObject() : nullptr;
  if (root != nullptr) root->Draw(nullptr, &area, false, true);
}

// ---- Dates -------------------------------------------------------------------------

int32_t StorylineScreen::GetDateDayNumber() { return DateToDayNumber(currentDate_); }

// Turns a number on DateToDayNumber's scale back into a date and applies it through
// SetCurrentDate.
void StorylineScreen::SetDateDayNumber(int32_t hours) { SetCurrentDate(DayNumberToDate(hours)); }

// The readouts change only in state 3, the bands in states 2 and 3, and the panel in states 5 and
// 6; in any other state only currentDate_ changes.
void StorylineScreen::SetCurrentDate(const VTime& date) {
  currentDate_ = date;
  if (state_ == 3) {
    SetText(readout_[0], FormatYear(date));
    SetText(readout_[1], FormatMonthName(date));
    SetText(readout_[2], FormatDay(date));
  }
  if (state_ == 2 || state_ == 3) {
    for (int32_t i = 0; i < 3; ++i) {
      if (bands_[i] == nullptr) continue;
      // The second argument is false only in state 2, while the bands' date is being animated; the
      // third is true while a later step is pending.
      bands_[i]->SetDate(date, state_ != 2, nextState_ > 0);
      RedrawRect(kBandRects[i]);
    }
  } else if ((state_ == 5 || state_ == 6) && panel_ != nullptr) {
    panel_->SetDate(date);
    RedrawRect(kPanelRect);
  }
}

void StorylineScreen::AnimateDate(SignalTimer*& slot, const VTime& from, const VTime& to) {
  // One date animation at a time: the one running stops without reporting,
  // so that the state machine takes one step per animation.
  if (slot != nullptr) {
    // The slot is emptied before the stop and delete, so it never holds a deleted timer.
    SignalTimer* old = slot;
    slot = nullptr;
    old->Stop(false);
    delete old;
  }
  auto* timer = new (std::nothrow) SignalTimer(kAllocateId, kTimerInterval, this);
  // Without a timer, the step the animation was to lead to runs at once.
  if (timer == nullptr) {
    RunStateMachine();
    return;
  }
  // Doubles on the DateToDayNumber scale, so the ramps can interpolate between them.
  const double a = DateToDayNumber(from);
  const double b = DateToDayNumber(to);
  SignalFunction* ramp = nullptr;
  if (a < b) {
    // Past the target by 1800 hours, then back.
    ramp = new SignalTwoPhaseRamp(0, a, b + kOvershootHours, b, kDateFirstPhase, kDateRun, 0);
  } else {
    // Read with the timer counting down: from a down to b, easing out.
    ramp = new SignalEaseOut(0, b, a, kDateRun, 0);
  }
  ramp->Subscribe(new SignalDateSink(this), 0);
  timer->Subscribe(ramp, 0);
  slot = timer;
  // Counting down over an ease-out built from b to a goes from a to b. When a equals b, the value
  // stays put for the whole kDateRun.
  timer->SetDirection(a < b ? 1 : -1);
  timer->Start(kDateRun);
}

// toEvent false runs from the current date back to one span before the storyline's first date;
// toEvent true runs from that start to the selected event. A start or event date of year 1 or
// below is not used.
void StorylineScreen::AnimateToPanelDate(bool toEvent) {
  if (panel_ != nullptr && panel_->GetStorylineRecord() != nullptr) {
    const VTime start = DayNumberToDate(DateToDayNumber(panel_->GetFirstDate()) - panel_->GetSpan());
    const EventRecord* selected = panel_->GetSelectedEvent();
    if (start.GetYear() > 1) {
      if (!toEvent) {
        AnimateDate(panelDateTimer_, currentDate_, start);
        return;
      }
      if (selected != nullptr && selected->GetDate().GetYear() > 1) {
        AnimateDate(panelDateTimer_, start, selected->GetDate());
        return;
      }
    }
  }
  // Nothing to run to (an empty storyline): the date stays, and the views
  // change after the same time.
  AnimateDate(panelDateTimer_, currentDate_, currentDate_);
}

// Blocking scroll: for kScrollRun it moves the date linearly toward target, sleeping 10 ms between
// frames, then sets target exactly. For a distance of 800 at t = 400 the date is h0 + 400; the
// integer division rounds toward zero.
void StorylineScreen::ScrollDateTo(const VTime& target, bool withSound) {
  const int64_t h0 = DateToDayNumber(currentDate_);
  const int64_t distance = static_cast<int64_t>(DateToDayNumber(target)) - h0;
  const uint32_t start = platform::TickCount();
  // SetCurrentDate redraws, which may delete the screen; the watch ends the loop then.
  const ControlLife::Watch watch = life_.MakeWatch();
  for (;;) {
    const uint32_t t = platform::TickCount() - start;
    if (t > kScrollRun) break;
    int64_t hours = h0 + distance * static_cast<int64_t>(t) / static_cast<int64_t>(kScrollRun);
    if ((distance >= 0 && hours > h0 + distance) || (distance < 0 && hours < h0 + distance)) hours = h0 + distance;
    SetCurrentDate(DayNumberToDate(static_cast<int32_t>(hours)));
    if (!watch.Alive()) return;
    platform::SleepMilliseconds(10);
  }
  SetCurrentDate(target);
  // The end sound plays only in the storyline view, only when asked for, and only when the target
  // is the storyline's first or last date.
  if (state_ == 6 && withSound && panel_ != nullptr && panel_->GetStorylineRecord() != nullptr &&
      (target.Equals(panel_->GetFirstDate()) || target.Equals(panel_->GetLastDate()))) {
    GetSoundManager().TriggerSound(kEndSound);
  }
}

// Each band's picture becomes that of the storyline of the band's event nearest to date; a missing
// record, event, storyline or picture leaves that band's picture as it was.
void StorylineScreen::UpdateStorylinePictures(const VTime& date) {
  for (int32_t i = 0; i < 3; ++i) {
    if (bands_[i] == nullptr || storylinePictures_[i] == nullptr || bands_[i]->GetTimelineRecord() == nullptr) continue;
    const EventRecord* nearest = bands_[i]->GetTimelineRecord()->FindNearestEvent(date);
    if (nearest == nullptr) continue;
    const StorylineRecord* storyline = storylines_->Find(nearest->GetStorylineRef());
    if (storyline == nullptr) continue;
    VPicture* picture = LoadShellPicture(storyline->GetPictureId());
    if (picture == nullptr) continue;
    storylinePictures_[i]->SetPicture(picture, false);
    // The load's reference is dropped once the control has been given the picture.
    picture->Release();
  }
}

// ---- Captions ----------------------------------------------------------------------

void StorylineScreen::SetStatus() {
  // The status code is the screen's kind, so it follows state_ and is -1 outside the two views.
  if (MainInterfaceScreen* screen = FindMainInterfaceScreen()) screen->SetStatusCode(GetKind());
}

// The caption is the active band's title. With withCard it adds " / storyline / event text" for
// cardEvent, or just " / " when there is no event; visited comes from the event key only in the
// first case.
void StorylineScreen::UpdateCaption(bool setStatus, bool setCaption, const EventRecord* cardEvent, bool withCard) {
  if (setStatus) SetStatus();
  if (!setCaption) return;
  std::string text;
  const TimelineBand* band = ActiveBand();
  if (band != nullptr && band->GetTimelineRecord() != nullptr) text = Chars(band->GetTimelineRecord()->GetTitle());
  bool visited = false;
  if (withCard && cardEvent != nullptr) {
    const StorylineRecord* storyline = storylines_->Find(cardEvent->GetStorylineRef());
    text += " / " + (storyline != nullptr ? Chars(storyline->GetTitle()) : std::string());
    text += " / " + Chars(cardEvent->GetText());
    visited = cardEvent->GetEventKey().IsItemVisited();
  } else if (withCard) {
    text += " / ";
  }
  SetCaption(text, visited);
}

// Joins the timeline title found among the bands, the storyline title and the event text with " /
// "; a missing title leaves an empty part.
void StorylineScreen::UpdateEventCaption(bool setStatus, bool setCaption, const EventRecord* event) {
  if (setStatus) SetStatus();
  if (!setCaption || event == nullptr) return;
  const TimelineRecord* timeline = FindTimelineByRef(event->GetTimelineRef());
  const StorylineRecord* storyline = storylines_->Find(event->GetStorylineRef());
  const std::string text = (timeline != nullptr ? Chars(timeline->GetTitle()) : std::string()) + " / " +
                           (storyline != nullptr ? Chars(storyline->GetTitle()) : std::string()) + " / " +
                           Chars(event->GetText());
  SetCaption(text, event->GetEventKey().IsItemVisited());
}

// Searches the three bands' records by key; null when no band holds it.
const TimelineRecord* StorylineScreen::FindTimelineByRef(const ItemRef& timeline) const {
  for (TimelineBand* band : bands_) {
    if (band != nullptr && band->GetTimelineRecord() != nullptr && band->GetTimelineRecord()->GetKey() == timeline) {
      return band->GetTimelineRecord();
    }
  }
  return nullptr;
}

// speedIndex_ doubles as the band index: 0 to 2 name a band, while 3 (kPanelSpeed) and -1 give
// null.
TimelineBand* StorylineScreen::ActiveBand() const {
  return speedIndex_ >= 0 && speedIndex_ < 3 ? bands_[speedIndex_] : nullptr;
}

// The series that travel is measured against: the active band's timeline in state 3, the panel's
// storyline in state 6, otherwise none.
const EventSeries* StorylineScreen::ActiveSeries() const {
  if (state_ == 3) {
    const TimelineBand* band = ActiveBand();
    return band != nullptr ? band->GetTimelineRecord() : nullptr;
  }
  if (state_ == 6 && panel_ != nullptr) return panel_->GetStorylineRecord();
  return nullptr;
}

// ---- Views and items ---------------------------------------------------------------

void StorylineScreen::OpenStorylineView(const ItemRef& item) {
  // Builds the storyline view the first time; later calls reload the panel at item.
  if (!storylineViewBuilt_) {
    BuildStorylineView(item);
  } else if (panel_ != nullptr) {
    panel_->LoadStorylineAt(item);
  }
  SetTravelActive(false);
  UpdateStorylinePictures(currentDate_);
  // Forced to 2 with nextState_ 1, so the date animation's end runs case 21 and the timeline
  // closes toward the panel.
  state_ = 2;
  nextState_ = 1;
  AnimateDate(bandDateTimer_, currentDate_, openingDate_);
}

void StorylineScreen::CloseViewer() {
  if (viewer_ == nullptr) return;
  ItemViewer* viewer = viewer_;
  viewer_ = nullptr;
  // Its hiding stops the item and redraws what lies under the viewer and
  // its backdrop: a viewer taken out of the tree draws nothing more, and its
  // last picture would stay on the screen until the next redraw of the
  // whole screen. Its report of the hiding stays here.
  viewer->Hide();
  // The viewer's own back button may be what asks: it goes on the next
  // idle pass, out of the tree at once.
  DeleteControlLater(viewer);
}

void StorylineScreen::OpenEventItem(bool withSound) {
  CloseViewer();
  // An empty storyline has no selected event: there is nothing to open.
  EventRecord* event = panel_ != nullptr ? panel_->GetSelectedEvent() : nullptr;
  if (event == nullptr) return;
  // A copy of the key is kept for the viewer, taken before the scroll runs.
  const ItemRef info = event->GetEventKey();
  const ControlLife::Watch watch = life_.MakeWatch();
  ScrollDateTo(event->GetDate(), withSound);
  if (!watch.Alive()) return;
  // Layered 100 above the screen, so it covers every part built above.
  viewer_ = new (std::nothrow) ItemViewer(kViewerId, 0, 0, 0, layer_ + 100, 450, 400, this);
  if (viewer_ == nullptr) return;
  viewer_->ShowItem(new ItemRef(info), kViewerCentre, kViewerSideBar);
  viewer_->Show();
  if (!watch.Alive()) return;
  UpdateEventCaption(false, true, event);
}

EventRecord* StorylineScreen::FindBandCardEvent(int32_t cardId, bool& found) const {
  // Card ids of different bands may meet: the band under the pointer is
  // asked first.
  found = false;
  const TimelineBand* active = ActiveBand();
  BandEventCard* card = active != nullptr ? active->FindCard(cardId) : nullptr;
  for (int32_t i = 0; i < 3 && card == nullptr; ++i) {
    if (bands_[i] != nullptr) card = bands_[i]->FindCard(cardId);
  }
  if (card == nullptr) return nullptr;
  // A card dated year 0 or below counts as not found; found with a null event happens when the
  // card has a date but no event.
  found = card->GetDate().GetYear() > 0;
  return found ? card->GetEvent() : nullptr;
}

// ---- Events -------------------------------------------------------------------------

bool StorylineScreen::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  // A travel step that hit an end set travelStopped_; the task is stopped on the next event that
  // arrives.
  if (travelStopped_) {
    Stop();
    travelStopped_ = false;
  }
  // After the final close, the first event that reaches the screen sends kOwnerHidden once; state
  // 9 then falls through to normal handling.
  if (state_ == 8) {
    state_ = 9;
    SendControlEvent(*this, kOwnerHidden, static_cast<uint32_t>(GetId()));
    return true;
  }
  const auto id = static_cast<int32_t>(value1);
  switch (code) {
    case kEventButtonClicked:
      // The status button in the storyline view switches to the timeline, building it on first
      // use. Timeline number 1 picks band 0, and numbers outside 1 to 3 leave no band.
      if (id == kStatusButtonId && state_ == 6) {
        if (!timelineViewBuilt_) BuildTimelineView();
        CloseViewer();
        SetEventTextsVisible(false);
        SetTravelActive(false);
        const EventRecord* selected = panel_ != nullptr ? panel_->GetSelectedEvent() : nullptr;
        if (selected != nullptr) {
          const int32_t band = selected->GetTimelineRef().GetNumber() - 1;
          speedIndex_ = band >= 0 && band < 3 ? band : -1;
        }
        // Forced 5 -> 4, so the end of the panel's run back to its start runs case 54.
        state_ = 5;
        nextState_ = 4;
        AnimateToPanelDate(false);
        return true;
      }
      // Next and previous select the neighbouring event and open it, scrolling the date there with
      // sound.
      if ((id == kNextButtonId || id == kPreviousButtonId) && state_ == 6 && panel_ != nullptr) {
        if (id == kNextButtonId) {
          panel_->SelectNext();
        } else {
          panel_->SelectPrevious();
        }
        OpenEventItem(true);
        return true;
      }
      break;
    case kEventButtonEntered:
      // Only plays sounds; returning false leaves the event unhandled here.
      if (id == kNextButtonId) GetSoundManager().TriggerSound(kNextSound);
      if (id == kPreviousButtonId) GetSoundManager().TriggerSound(kPreviousSound);
      return false;
    case SignalTimer::kMessageTimerEnded: {
      // Only the screen's own timers move it on (the item viewer's pass by).
      const SignalTimer* timers[5] = {backgroundTimer_, flyInTimer_, bandDateTimer_, panelTimer_, panelDateTimer_};
      bool own = false;
      // value1 carries the ending timer's id; a timer of the item viewer matches none of these.
      for (const SignalTimer* timer : timers) own = own || (timer != nullptr && timer->GetId() == id);
      if (!own) break;
      // Read before the step: an own timer end counts as handled in every state except 3.
      const bool taken = state_ != 3;
      RunStateMachine();
      return taken;
    }
    case kOwnerShown:
    case kOwnerHidden:
      // The item viewer's reports stay here: the main panel waits for the
      // screen's own.
      if (id == kViewerId) return true;
      break;
    case TimelineBand::kOwnerHovered:
      if (state_ == 3) {
        // Hovering a band makes its index the speed slot and the active band, and shows its title.
        speedIndex_ = id;
        UpdateCaption(false, true, nullptr, false);
      }
      return true;
    case BandEventCard::kOwnerOpenEvent: {
      // Cards open only from the timeline: the event's item is marked visited, the storyline view
      // opens at it, and the caption shows the card.
      if (state_ != 3) break;
      bool found = false;
      EventRecord* event = FindBandCardEvent(id, found);
      if (!found) break;
      if (event != nullptr) {
        const ItemRef key = event->GetKey();
        if (key.IsItemRefValid()) key.MarkItemVisited();
        const ControlLife::Watch watch = life_.MakeWatch();
        OpenStorylineView(key);
        if (!watch.Alive()) return true;
        UpdateCaption(false, true, event, true);
      }
      return true;
    }
    case PanelEventCard::kOwnerSelectEvent: {
      // A panel card selects its event, lets the panel report its ends (which may delete the
      // screen), then opens the item and sets its caption.
      if (state_ != 6 || panel_ == nullptr) break;
      PanelEventCard* card = panel_->FindCard(id);
      EventRecord* event = card != nullptr ? card->GetEvent() : nullptr;
      if (event == nullptr || card->GetDate().GetYear() <= 0) break;
      const ControlLife::Watch watch = life_.MakeWatch();
      panel_->SelectEvent(event);
      panel_->ReportEnds();
      if (!watch.Alive()) return true;
      OpenEventItem(true);
      if (!watch.Alive()) return true;
      UpdateEventCaption(false, true, event);
      return true;
    }
    case ScrollArrow::kOwnerEntered: {
      // Outside the settled views, entering an arrow is swallowed.
      if (state_ != 3 && state_ != 6) return true;
      int32_t band = -1;
      // Arrow ids come in pairs per band; the first of each pair and the panel's upper arrow mean
      // forward travel.
      switch (id) {
        case 14441:
        case 14442:
          band = 0;
          break;
        case 14445:
        case 14446:
          band = 1;
          break;
        case 14449:
        case 14450:
          band = 2;
          break;
        default:
          break;
      }
      travelForward_ = id == 14441 || id == 14445 || id == 14449 || id == StorylinePanel::kUpperArrowId;
      if (band >= 0) {
        const ControlLife::Watch watch = life_.MakeWatch();
        // Re-entering HandleEvent as a hover makes the arrow's band active before travel starts.
        HandleEvent(TimelineBand::kOwnerHovered, static_cast<uint32_t>(band), 0);
        if (!watch.Alive()) return true;
      }
      // Arrows are allowed to scroll again after an end stopped them.
      SetActive(true);
      SetArrowsCanScroll(true);
      return true;
    }
    case ScrollArrow::kOwnerLeft:
      Stop();
      // With lastTick_ at 0, the next travel step counts as 20 ms instead of the whole time since
      // the last one.
      lastTick_ = 0;
      return true;
    case BandEventCard::kOwnerRestOnCard:
      if (state_ == 3) {
        bool found = false;
        EventRecord* event = FindBandCardEvent(id, found);
        if (found || event != nullptr) UpdateCaption(false, true, event, true);
      }
      return true;
    case BandEventCard::kOwnerLeaveCard:
      if (state_ == 3) UpdateCaption(false, true, nullptr, false);
      return true;
    case StorylinePanel::kOwnerAtLast:
      // Enabled only when value1 is 0.
      if (nextButton_ != nullptr) nextButton_->SetEnabled(value1 == 0);
      return true;
    case StorylinePanel::kOwnerAtFirst:
      if (previousButton_ != nullptr) previousButton_->SetEnabled(value1 == 0);
      return true;
    default:
      break;
  }
  return PictureFrameControl::HandleEvent(code, value1, value2);
}

// ---- Travel --------------------------------------------------------------------------

double StorylineScreen::TravelRateFor(double base, int32_t hours, std::optional<int32_t> previous,
                                      std::optional<int32_t> next, bool forward) {
  const double h = hours;
  const double prev = previous ? *previous : h;
  const double following = next ? *next : h;
  const double gap = following - prev;
  // pos is the distance from the event behind: from previous going forward, from next going back.
  // With one neighbour missing, gap is the distance to the other and pos is half of it, the hump's
  // peak; with neither, gap is 0 and base is kept.
  const double pos = (!previous || !next) ? gap / 2 : (forward ? h - prev : following - h);
  const double d = base * 2000;
  if (d < gap && 0.2 * d < pos && pos < gap - 0.2 * d) {
    // 6.283 is about 2π, so the cosine goes through one full period across the inner stretch.
    return base + ((gap - 0.4 * d) / 1200 - base) * (1 - std::cos(6.283 * (pos - 0.2 * d) / (gap - 0.4 * d)));
  }
  return base;
}

double StorylineScreen::TravelRate() const {
  // Slots 0 to 3 index kSpeeds; anything else gives rate 0.
  if (speedIndex_ < 0 || speedIndex_ > 3) return 0;
  const double base = kSpeeds[speedIndex_];
  std::optional<int32_t> previous, next;
  if (const EventSeries* series = ActiveSeries()) {
    // The neighbours are the last event before the current date and the first event from it, so an
    // event on the current date counts as next.
    if (const EventRecord* e = series->FindLastEventBefore(currentDate_)) previous = DateToDayNumber(e->GetDate());
    if (const EventRecord* e = series->FindFirstEventFrom(currentDate_)) next = DateToDayNumber(e->GetDate());
  }
  return TravelRateFor(base, DateToDayNumber(currentDate_), previous, next, travelForward_);
}

bool StorylineScreen::Step(uint32_t) {
  // Travel runs only while no end has stopped it and a speed slot is set.
  if (!travelStopped_ && speedIndex_ >= 0) TravelStep();
  return true;
}

void StorylineScreen::TravelStep() {
  const uint32_t now = GetTaskTickCount();
  // The first step after a start, or after an arrow is left, counts as 20 ms.
  if (lastTick_ == 0) lastTick_ = now - 20;
  const uint32_t dt = now - lastTick_;
  lastTick_ = now;
  // Truncated toward zero: at rate 1 a 20 ms pass moves 20, and a rate under 0.05 moves nothing in
  // such a pass.
  const auto step = static_cast<int64_t>(static_cast<double>(dt) * TravelRate());
  const int64_t h = DateToDayNumber(currentDate_);
  int64_t target = travelForward_ ? h + step : h - step;
  // Clamped to half the int32 range, so the cast below stays in range.
  target = std::clamp<int64_t>(target, INT32_MIN / 2, INT32_MAX / 2);
  VTime next = DayNumberToDate(static_cast<int32_t>(target));

  // With no active series, both bounds are this default date.
  VTime lower(1, 0, 0), upper(1, 0, 0);
  if (state_ == 3 && ActiveBand() != nullptr) {
    lower = ActiveBand()->GetFirstDate();
    upper = ActiveBand()->GetLastDate();
  } else if (state_ == 6 && panel_ != nullptr) {
    lower = panel_->GetFirstDate();
    upper = panel_->GetLastDate();
  }
  // Passing an end stops travel and the arrows; the date snaps to that end unless it is already
  // there, in which case the step ends here.
  if (!travelForward_ && DateIsBefore(next, lower)) {
    SetArrowsCanScroll(false);
    travelStopped_ = true;
    if (!DateIsBefore(lower, currentDate_)) return;
    next = lower;
  } else if (travelForward_ && DateIsBefore(upper, next)) {
    SetArrowsCanScroll(false);
    travelStopped_ = true;
    if (!DateIsBefore(currentDate_, upper)) return;
    next = upper;
  }
  // The end sound plays when a step lands on the first or last date, not when the date was already
  // there.
  if (!SameHour(next, currentDate_) && (SameHour(next, upper) || SameHour(next, lower))) {
    GetSoundManager().TriggerSound(kEndSound);
  }
  // A tick sounds once the target has moved more than kTickHours from where the last tick played;
  // the target here is the value before snapping to an end.
  if (std::llabs(target - lastSoundHours_) > kTickHours) {
    GetSoundManager().TriggerSound(kTickSound);
    lastSoundHours_ = static_cast<int32_t>(target);
  }
  SetCurrentDate(next);
}

// ---- Registration ----------------------------------------------------------------------

void RegisterStorylineScreen() {
  ScreenMaker maker;
  maker.make = [](const ScreenRequest& request) -> PictureFrameControl* {
    // A request carrying an event-category item opens the storyline view at that item; any other
    // request opens the timeline view.
    if (request.item != nullptr && request.item->GetCategory() == kEventCategory) {
      return new StorylineScreen(request.id, *request.item, request.left, request.top, request.layer, request.width,
                                 request.height, request.owner);
    }
    return new StorylineScreen(request.id, request.left, request.top, request.layer, request.width, request.height,
                               request.owner);
  };
  ScreenRegistry::Register(StorylineScreen::kModuleKind, std::move(maker));
}
