/*
 * Runs a screen built round a ring of pictures, one per index entry, a list of the entries' titles
 * and a details panel listing which hotspots of the chosen entry's bubble have been visited.
 * state_ orders everything: SetState starts a step (1–4 open the screen, 5 is browsing, 6–12 open,
 * fill and scroll the details, 13–14 close them, 15–19 close the screen), and HandleEvent moves on
 * when that step's timer (kTimedSteps) or animation (Arrived) ends. Pointing at or choosing an
 * entry in the ring or the list keeps current_, the main panel's caption and the go buttons
 * together.
 */
#include "title/modules/carousel/CarouselScreen.h"

#include <algorithm>
#include <string>

#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/controls/VTextControl.h"
#include "engine/core/VEvent.h"
#include "engine/core/VTask.h"
#include "engine/script/ItemRef.h"
#include "engine/script/ScriptLexer.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/AnimatedPictureControl.h"
#include "title/controls/AppTaskListControl.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"
#include "title/shell/IndexEntry.h"
#include "title/shell/IndexEntryList.h"
#include "title/modules/carousel/PictureCarousel.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/ScreenRegistry.h"
#include "title/tour/BubbleRecord.h"

namespace {

// The lists' three fonts: items, heading rows, the companion in the bar.
constexpr int32_t kListFonts[3] = {5, 5, 6};
constexpr int32_t kTitleFont = 6;
constexpr int32_t kCountFont = 2;
constexpr int32_t kRowHeight = 17;
// The lists' companions inside the highlight bar are shifted by this much per
// pixel that the bar lies away from the list's middle.
constexpr double kHighlightScale = 1.3;
// The timers' tick; with kRampMs of 1000 each ramp spans 25 ticks.
constexpr uint32_t kTimerTick = 40;
constexpr uint32_t kRampMs = 1000;
const VRGBColor kDetailTextColor(39, 26, 15);

// The steps that end with a timer: the state, its timer and the next state.
struct TimedStep {
  int32_t state;
  int32_t timer;
  int32_t next;
};
// Opening and closing use the same timers run in opposite directions (RunTimer): 1 and 18 wait for
// the fade timer, 2 and 17 for the count timer, 3 and 16 for the slide timer; e.g. 17 ends when
// the count timer has run back down, leading to 18.
constexpr TimedStep kTimedSteps[] = {
    {1, CarouselScreen::kFadeTimerId, 2},   {2, CarouselScreen::kCountTimerId, 3},
    {3, CarouselScreen::kSlideTimerId, 4},  {16, CarouselScreen::kSlideTimerId, 17},
    {17, CarouselScreen::kCountTimerId, 18}, {18, CarouselScreen::kFadeTimerId, 19},
};

// The entry's title, empty without an entry or a title.
VString TitleOf(const IndexEntry* entry) {
  return entry != nullptr && entry->GetTitle() != nullptr ? *entry->GetTitle() : VString();
}

std::string ToString(const VString& text) {
  // Copies exactly GetLength() characters, so the text need not end with a terminator; a text with
  // no characters gives an empty string.
  return text.GetChars() != nullptr ? std::string(text.GetChars(), static_cast<size_t>(text.GetLength())) : "";
}

}  // namespace

CarouselScreen::CarouselScreen(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                               VGraphicObject* parent)
    : PictureFrameControl(id, 0, left, top, layer, width, height, parent),
      entries_(std::make_unique<IndexEntryList>(IndexEntryList::kIndexMediaId)) {
  // The ring is given the entry list the screen owns, the same list the titles and the details are
  // read from.
  carousel_ = new PictureCarousel(kCarouselId, 0, 0, 1, entries_.get(), this);

  // titles_ is filled in position order, so row i of the title list, item i of the ring and
  // position i of entries_ name the same entry; the handlers pass one index between them on that
  // basis.
  for (int32_t i = 0; i < entries_->GetCount(); ++i) titles_.push_back(TitleOf(entries_->FindByPosition(i)));
  VPoint origin;
  GetGlobalOrigin(origin, true);
  // Placement A: just beyond the screen's right edge, in window coordinates.
  titleList_ = new AppTaskListControl(kTitleListId, titles_.data(), static_cast<int32_t>(titles_.size()),
                                      kHighlightScale, origin.x + width, kListTop, 2, 210, 370, kRowHeight, this);
  titleList_->SetItemFont(GetPictureFont(kListFonts[0]));
  titleList_->SetHeadingFont(GetPictureFont(kListFonts[1]));
  titleList_->SetCompanionFont(GetPictureFont(kListFonts[2]));
  titleList_->SetOption();
  titleList_->SetVisible(false, false);

  // Both go buttons carry kGoButtonId, so a click on either is handled alike; they differ only in
  // their pictures, and PlaceGoButtons shows at most one.
  goButton1_ = new VPictureButton(kGoButtonId, uint16_t{10010}, uint16_t{10010}, uint16_t{10012}, uint16_t{0},
                                  VPoint(0, 0), 9, 0, 0, this);
  goButton2_ = new VPictureButton(kGoButtonId, uint16_t{10014}, uint16_t{10014}, uint16_t{10016}, uint16_t{0},
                                  VPoint(0, 0), 9, 0, 0, this);
  goButton1_->SetVisible(false, false);
  goButton2_->SetVisible(false, false);

  // The opening's medallion and the details' unrolling paper: rows of frames
  // 3050 + i and 3100 + i.
  openingAnimation_ = new AnimatedPictureControl(kOpeningAnimationId, 21, uint16_t{3050}, 170, 175, 3, 99, 114, this);
  detailAnimation_ = new AnimatedPictureControl(kDetailAnimationId, 26, uint16_t{3100}, 92, 173, 4, 225, 143, this);
  openingAnimation_->SetVisible(false, false);
  detailAnimation_->SetVisible(false, false);

  detailPanel_ = new VPictureControl(kDetailPanelId, uint16_t{3150}, 44, 164, 6, 332, 181, this);
  detailPanel_->SetVisible(false, false);
  // The two texts stand at the screen's top left, over the ring's backdrop.
  entryTitle_ = new VTextControl(kEntryTitleId, 21, 26, 8, 300, 16, nullptr, GetPictureFont(kTitleFont), 0, 0,
                                 false, 32767, this);
  visitCount_ = new VTextControl(kVisitCountId, 21, 42, 8, 300, 16, nullptr, GetPictureFont(kCountFont), 0, 0,
                                 false, 32767, this);
  for (VTextControl* text : {entryTitle_, visitCount_}) {
    text->SetTextColor(kDetailTextColor);
    text->SetTransparent(true);
    text->SetVisible(false, false);
  }

  // The details list starts with no rows; BuildVisitedList fills it. Selection is switched off and
  // the control is disabled, so it only displays.
  detailList_ = new AppTaskListControl(kDetailListId, nullptr, 0, kHighlightScale, 90, 235, 8, 250, 70, kRowHeight,
                                       this);
  detailList_->SetItemFont(GetPictureFont(kListFonts[0]));
  detailList_->SetHeadingFont(GetPictureFont(kListFonts[1]));
  detailList_->SetCompanionFont(GetPictureFont(kListFonts[2]));
  detailList_->SetColor(VRGBColor(59, 46, 39));
  detailList_->SetHighlightColor(10, 102, 153);
  detailList_->SetSelectionEnabled(false);
  detailList_->SetEnabled(false);
  detailList_->SetVisible(false, false);

  scrollUp_ = new VPictureButton(kScrollUpId, uint16_t{3040}, uint16_t{3042}, uint16_t{3042}, uint16_t{0},
                                 VPoint(70, 220), 9, 0, 0, this);
  scrollDown_ = new VPictureButton(kScrollDownId, uint16_t{3043}, uint16_t{3045}, uint16_t{3045}, uint16_t{0},
                                   VPoint(70, 310), 9, 0, 0, this);
  scrollUp_->SetVisible(false, false);
  scrollDown_->SetVisible(false, false);

  SoundManager& sounds = GetSoundManager();
  // The same four sounds are released in the destructor.
  for (int32_t s : {kSoundGo, kSoundGoEntered, kSoundOpenDetails, kSoundCloseDetails}) sounds.AcquireSound(s);

  // The ring fades in (level 0 to 63) and its places appear (0 to 20), each
  // within a second: one whole range a second.
  fadeTimer_ = new SignalTimer(kFadeTimerId, kTimerTick, this);
  auto* fade = new SignalSpeedRamp(0, 0, 1, 63, 0);
  fade->Subscribe(new SignalLevelSink(carousel_), 0);
  fadeTimer_->Subscribe(fade, 0);
  countTimer_ = new SignalTimer(kCountTimerId, kTimerTick, this);
  auto* count = new SignalSpeedRamp(0, 0, 1, 20, 0);
  // Run backwards (state 17), the count ramp takes the places away again.
  count->Subscribe(new SignalCarouselSink(carousel_), 0);
  countTimer_->Subscribe(count, 0);
}

CarouselScreen::~CarouselScreen() {
  SoundManager& sounds = GetSoundManager();
  for (int32_t s : {kSoundGo, kSoundGoEntered, kSoundOpenDetails, kSoundCloseDetails}) sounds.ReleaseSound(s);
}

// A message's value2 names its sender as a message pointer token; it counts as coming from
// `control` only when it resolves to the very event handler that control uses. A null sender or a
// control that is not a VControl never matches.
bool CarouselScreen::IsFrom(uint32_t token, VGraphicObject* control) const {
  auto* vcontrol = dynamic_cast<VControl*>(control);
  const auto* sender = MessagePointerAs<VEventHandler>(token);
  return vcontrol != nullptr && sender != nullptr && vcontrol->GetEventHandler() == sender;
}

void CarouselScreen::Show() {
  SetVisible(true, true);
  for (VGraphicObject* c : std::initializer_list<VGraphicObject*>{openingAnimation_, detailAnimation_, detailPanel_,
                                                                  entryTitle_, visitCount_, detailList_, scrollUp_,
                                                                  scrollDown_}) {
    c->SetVisible(false, false);
  }
  // Resetting to 0 makes SetState(1) always run, whatever step the screen was left in.
  state_ = 0;
  SetState(1);
}

void CarouselScreen::Hide() {
  // Ignored once the screen's closing has begun (15 and later) or while the hidden report is still
  // pending.
  if (state_ >= 15 || closing_) return;
  entryTitle_->SetVisible(false, true);
  visitCount_->SetVisible(false, true);
  detailList_->SetVisible(false, true);
  scrollUp_->SetVisible(false, true);
  scrollDown_->SetVisible(false, true);
  carousel_->StopAtItem(-1);
  carousel_->SelectItem(-1, false, false);
  PlaceGoButtons(-1, false);
  titleList_->HoverItem(-1, false, true);
  titleList_->SetDimUnselected(false);
  // 13 plays the closing sound and hides the details, passing straight on to 14; 15 then hides the
  // paper and reverses the medallion, so the closing starts from 15 whichever state the screen was
  // in.
  SetState(13);
  SetState(15);
}

void CarouselScreen::RunTimer(SignalTimer* timer, bool forwards) {
  // Direction 1 runs the ramp up for the opening, -1 back down for the closing, over the same 1000
  // ms.
  timer->SetDirection(forwards ? 1 : -1);
  timer->Start(kRampMs);
}

void CarouselScreen::SlideTitleList(bool in) {
  // Any earlier slide timer is dropped first, so only one slide drives the list at a time.
  delete slideTimer_;
  VPoint origin;
  GetGlobalOrigin(origin, true);
  // outside is the screen's right edge in window coordinates, the same place the constructor parks
  // the list.
  const double outside = origin.x + GetWidth();
  const double from = in ? outside : kListShownX;
  const double to = in ? kListShownX : outside;
  // Past the place by 4 % of the way at 85 % of the time, then settling.
  const double over = to + static_cast<int32_t>(0.04 * (to - from));
  slideTimer_ = new SignalTimer(kSlideTimerId, kTimerTick, this);
  auto* ramp = new SignalTwoPhaseRamp(0, from, over, to, 0.85 * kSlideMs, kSlideMs, 0);
  auto* sink = new SignalPositionSink(titleList_);
  sink->SetInput(1, kListTop);
  ramp->Subscribe(sink, 0);
  slideTimer_->Subscribe(ramp, 0);
  // The list is put at the start before it is shown, so it does not flash where the last slide
  // left it.
  titleList_->MoveTo(VPoint(static_cast<int32_t>(from), kListTop), false, false, false);
  titleList_->SetVisible(true, true);
  slideTimer_->Start(kSlideMs);
}

void CarouselScreen::SetState(int32_t state) {
  // A request for the state already held is ignored, so no step starts twice in a row; Show and
  // Choose work round this.
  if (state == state_) return;
  const int32_t previous = state_;
  state_ = state;
  switch (state) {
    case 1:
      RunTimer(fadeTimer_, true);
      break;
    case 2:
      RunTimer(countTimer_, true);
      break;
    case 3:
      SlideTitleList(true);
      break;
    case 4:
      openingAnimation_->SetVisible(true, true);
      openingAnimation_->PlayForward();
      break;
    case 5:
      detailAnimation_->SetVisible(false, true);
      carousel_->SetRingActive(true);
      ShowDetails(false);
      break;
    case 6:
      // The details open once the ring stands still (141 while it turns).
      if (!carousel_->IsStoppingAtSlot()) SetState(7);
      break;
    case 7:
      GetSoundManager().TriggerSound(kSoundOpenDetails);
      detailAnimation_->SetVisible(true, true);
      detailAnimation_->PlayForward();
      break;
    case 8:
      detailPanel_->SetVisible(true, true);
      // The panel shows at once and state 9 fills it within the same call.
      SetState(9);
      break;
    case 9:
      // Coming back from scrolling (11, 12) keeps the rows and the scroll position as they are;
      // any other way in rebuilds the visited list and shows the texts.
      if (previous != 11 && previous != 12) {
        BuildVisitedList();
        ShowDetails(true);
      }
      break;
    case 10:
      BuildVisitedList();
      break;
    case 11:
    case 12:
      break;
    case 13:
      GetSoundManager().TriggerSound(kSoundCloseDetails);
      ShowDetails(false);
      // The details close in one go: 13 hands over to 14 at once, which reverses the paper; its
      // arrival returns to browsing (5).
      SetState(14);
      break;
    case 14:
      detailPanel_->SetVisible(false, true);
      detailAnimation_->SetVisible(true, true);
      detailAnimation_->PlayBackward();
      break;
    case 15:
      detailAnimation_->SetVisible(false, true);
      openingAnimation_->SetVisible(true, true);
      openingAnimation_->PlayBackward();
      break;
    case 16:
      openingAnimation_->SetVisible(false, true);
      SlideTitleList(false);
      break;
    case 17:
      RunTimer(countTimer_, false);
      break;
    case 18:
      RunTimer(fadeTimer_, false);
      break;
    case 19:
      carousel_->SetVisible(false, true);
      // closing_ makes the next tick finish the closing; the idle pass is requested at the current
      // tick count so that tick comes without waiting.
      closing_ = true;
      RequestIdlePassBy(GetTaskTickCount());
      break;
    default:
      break;
  }
}

// The end of an animation in `state`.
void CarouselScreen::Arrived(int32_t state) {
  // Arrivals for a state the screen has already left are dropped.
  if (state != state_) return;
  switch (state) {
    case 4:
      SetState(5);
      // The owner learns the screen is shown only after the medallion has finished and browsing
      // (5) has begun.
      SendUpward(kOwnerShown, static_cast<uint32_t>(GetId()), 0);
      break;
    case 6:
      // At 6 the paper's arrival replays the choice of current_; Choose, seeing state 6, moves on
      // to 7.
      HandleEvent(kOwnerChoose, static_cast<uint32_t>(current_), 0);
      break;
    case 7:
      SetState(8);
      break;
    case 10:
      SetState(9);
      break;
    case 14:
      // Closing the details ends in browsing again.
      SetState(5);
      break;
    case 15:
      SetState(16);
      break;
    default:
      break;
  }
}

void CarouselScreen::SetCurrentItem(int32_t entry) {
  // Pointing at the same entry again does nothing, so the caption is not set again.
  if (entry == current_) return;
  current_ = entry;
  MainScreenServices* services = GetMainScreenServices();
  // current_ changes even without the main panel's services; only the caption is skipped.
  if (services == nullptr) return;
  const IndexEntry* e = entries_->FindByPosition(entry);
  if (e == nullptr) {
    services->SetCaption(VString(""), false, false);
    return;
  }
  // The caption's second argument is whether the entry's bubble (category BU) has been visited; an
  // entry with no valid bubble counts as not visited.
  const ItemRef bubble(FindCategoryCode("BU"), e->GetBubbleNumber());
  services->SetCaption(TitleOf(e), bubble.IsItemRefValid() && bubble.IsItemVisited(), false);
}

void CarouselScreen::BuildVisitedList() {
  detailRows_.clear();
  bubble_.reset();
  visitedCount_ = 0;
  hotspotCount_ = 0;
  bubbleVisited_ = false;
  firstDetailRow_ = 0;
  // Every count was reset above, so an entry with no valid bubble leaves an empty list and 0 of 0.
  const IndexEntry* e = entries_->FindByPosition(current_);
  const ItemRef bubble(FindCategoryCode("BU"), e != nullptr ? e->GetBubbleNumber() : -1);
  if (bubble.IsItemRefValid()) {
    bubble_ = std::make_unique<BubbleRecord>(bubble);
    bubbleVisited_ = bubble.IsItemVisited();
    hotspotCount_ = bubble_->GetHotspotCount();
    for (int32_t i = 0; i < hotspotCount_; ++i) {
      const HotspotRecord* hotspot = bubble_->GetHotspot(i);
      const ItemRef& info = hotspot->GetInfoItem();
      // Only hotspots whose info item is valid and visited give a row, while hotspotCount_ counts
      // all of them: 7 hotspots with 3 visited info items give 3 rows and the count 3 of 7.
      if (info.IsItemRefValid() && info.IsItemVisited()) detailRows_.push_back(hotspot->GetText());
    }
  }
  visitedCount_ = static_cast<int32_t>(detailRows_.size());
  // The list shows at most kDetailRows rows, starting from the first.
  detailList_->SetItems(detailRows_.data(), visitedCount_, std::min(kDetailRows, visitedCount_), 0);
}

void CarouselScreen::ShowDetails(bool show) {
  const IndexEntry* e = entries_->FindByPosition(current_);
  // The texts are refreshed on hiding too, so they already match current_ the next time they show.
  entryTitle_->SetTextChars(e != nullptr && e->GetTitle() != nullptr ? e->GetTitle()->GetChars() : "", false);
  VString of;
  VString hotspots;
  LoadTextMedia(of, kOfText, false);
  LoadTextMedia(hotspots, kHotspotsText, false);
  // With 3 of 7 visited the line is "3", the of text, "7", a space and the hotspots text; any
  // spacing round the of text comes from the loaded text itself.
  const std::string count =
      std::to_string(visitedCount_) + ToString(of) + std::to_string(hotspotCount_) + " " + ToString(hotspots);
  visitCount_->SetTextChars(count.c_str(), false);
  for (VGraphicObject* c : std::initializer_list<VGraphicObject*>{entryTitle_, visitCount_, detailPanel_, scrollUp_,
                                                                  scrollDown_, detailList_}) {
    c->SetVisible(show, true);
  }
}

void CarouselScreen::PlaceGoButtons(int32_t entry, bool show) {
  // Only visible buttons are touched, avoiding needless redraws.
  if (!show) {
    for (VPictureButton* b : {goButton1_, goButton2_}) {
      if (b->IsVisible()) b->SetVisible(false, true);
    }
    return;
  }
  // An entry outside the titles gets no button, and whichever is already shown stays.
  if (entry < 0 || entry >= static_cast<int32_t>(titles_.size())) return;
  VRect bar;
  titleList_->GetItemHighlightRect(entry, bar);
  const VRect& list = titleList_->GetBounds();
  // The highlight rectangle is relative to the list; shifting it by the list's bounds brings it
  // into the screen's coordinates.
  bar.Offset(list.left, list.top);
  // The button not used for this row is hidden first, so at most one shows: row 2 shows goButton2_
  // with its top 2 px above the bar's bottom, row 5 shows goButton1_ with its bottom at the bar's
  // top.
  VPictureButton* other = entry <= 3 ? goButton1_ : goButton2_;
  if (other->IsVisible()) other->SetVisible(false, true);
  // Below the chosen row's bar for the first rows, above it for the others;
  // the buttons' pictures point at the row.
  if (entry <= 3) {
    goButton2_->MoveTo(VPoint(bar.left + 152, bar.bottom - 2), false, false, false);
    goButton2_->SetVisible(true, true);
  } else {
    goButton1_->MoveTo(VPoint(bar.left + 151, bar.top - goButton1_->GetHeight()), false, false, false);
    goButton1_->SetVisible(true, true);
  }
}

void CarouselScreen::ScrollDetails() {
  const auto count = static_cast<int32_t>(detailRows_.size());
  // 11 scrolls up and 12 down by one row, never before the first row or past the point where the
  // last row is the bottom one; with 6 rows and a window of kDetailRows 4, the first shown row
  // stops at 2.
  if (state_ == 11 && firstDetailRow_ > 0) --firstDetailRow_;
  if (state_ == 12 && firstDetailRow_ + kDetailRows < count) ++firstDetailRow_;
  detailList_->SetItems(detailRows_.data(), count, std::min(kDetailRows, count), firstDetailRow_);
  detailList_->Invalidate();
  // The next step is due kScrollRepeatMs later; the tick handler repeats the scroll while the
  // arrow is still entered.
  scrollDeadline_ = GetTaskTickCount() + kScrollRepeatMs;
  RequestIdlePassBy(scrollDeadline_);
}

void CarouselScreen::Choose(int32_t row) {
  // Rows beyond the entries are ignored.
  if (row < 0 || row >= entries_->GetCount()) return;
  SetCurrentItem(row);
  // While the list is not dimming the other rows, a choice points the ring at the row unfrozen,
  // hides the go buttons and closes the details (13); while it is dimming, the ring is frozen, the
  // go button appears and the details open.
  if (!titleList_->IsDimmingUnselected()) {
    PlaceGoButtons(row, false);
    titleList_->HoverItem(row, false, false);
    carousel_->StopAtItem(row);
    carousel_->SelectItem(row, false, true);
    carousel_->SetFrozen(false);
    SetState(13);
  } else {
    // The ring turns to the row from its hovering (120); the details open
    // once it stands still.
    PlaceGoButtons(row, true);
    carousel_->SetFrozen(true);
    // From 6 the request goes straight to 7, since asking for 6 again would be ignored.
    SetState(state_ == 6 ? 7 : 6);
  }
}

bool CarouselScreen::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  const auto value = static_cast<int32_t>(value1);
  switch (code) {
    case kMessageTick:
      // Set by state 19, so this runs on the first tick after the closing ends; returning at once
      // means nothing touches the screen after the report.
      if (closing_) {
        closing_ = false;
        SetVisible(false, true);
        SendUpward(kOwnerHidden, static_cast<uint32_t>(GetId()), 0);  // may delete this screen
        return true;
      }
      // The signed difference keeps the test right when the tick count wraps: with a deadline of
      // 0xFFFFFFF0 and a tick of 0x10 the difference is 32, so the scroll is due. A deadline of 0
      // means no repeat is pending.
      if ((state_ == 11 || state_ == 12) && scrollDeadline_ != 0 &&
          static_cast<int32_t>(GetTaskTickCount() - scrollDeadline_) >= 0) {
        ScrollDetails();
      }
      return false;
    case kEventButtonClicked:
      if (value == kGoButtonId) {
        // The sound plays even when nothing is sent.
        GetSoundManager().TriggerSound(kSoundGo);
        const IndexEntry* e = entries_->FindByPosition(current_);
        // No place is current: there is nowhere to go.
        if (e != nullptr && e->GetBubbleNumber() > 0 && e->GetBubbleNumber() <= ItemRef::kMaxNumber) {
          SendUpward(kOwnerBubble, static_cast<uint32_t>(e->GetBubbleNumber()), 0);
        }
        return true;
      }
      break;
    case kEventButtonEntered:
      if (value == kScrollUpId || value == kScrollDownId) {
        // Entering a scroll arrow scrolls one row straight away; the ticks repeat it.
        SetState(value == kScrollUpId ? 11 : 12);
        ScrollDetails();
        return true;
      }
      if (value == kGoButtonId) {
        // Left untaken: the main panel shows the button's caption.
        GetSoundManager().TriggerSound(kSoundGoEntered);
        return false;
      }
      break;
    case kEventButtonLeft:
      if (value == kScrollUpId || value == kScrollDownId) {
        // Returning to 9 from 11 or 12 keeps the rows; clearing the deadline stops the repeats.
        SetState(9);
        scrollDeadline_ = 0;
        return true;
      }
      break;
    case SignalTimer::kMessageTimerEnded:
      // The ends of other timers go on to the base class.
      if (value != kFadeTimerId && value != kCountTimerId && value != kSlideTimerId) break;
      // Each step waits for its own timer: one left running by a step that
      // Hide cut short does not move the steps on.
      for (const TimedStep& step : kTimedSteps) {
        if (step.state == state_ && step.timer == value) {
          SetState(step.next);
          break;
        }
      }
      return true;
    case AppTaskListControl::kMessageHovered:
      // Hovers from the details list are taken and ignored; from any sender other than the two
      // lists the event is reported unhandled, without reaching the base class.
      if (!IsFrom(value2, titleList_)) return IsFrom(value2, detailList_);
      // Hovering the list moves the ring only while browsing or closing the details, and in 13 and
      // 14 it also makes the ring inactive. A row of -1 clears the selection without stopping the
      // ring.
      if (state_ == 5 || state_ == 13 || state_ == 14) {
        SetCurrentItem(value);
        if (value >= 0) carousel_->StopAtItem(value);
        carousel_->SelectItem(value, true, false);
        if (state_ == 13 || state_ == 14) carousel_->SetRingActive(false);
      }
      return true;
    case PictureCarousel::kMessageStopped:
      // The ring has come to rest: a pending opening of the details (6) goes on.
      if (state_ == 6) SetState(7);
      return true;
    case PictureCarousel::kMessageFrontPointed:
    case PictureCarousel::kMessageLeft:
      SetCurrentItem(value);
      // Ring items with no title row (index at or past titles_.size()) hover nothing.
      titleList_->HoverItem(value < static_cast<int32_t>(titles_.size()) ? value : -1, false, false);
      return true;
    case PictureCarousel::kMessageClicked:
      SetCurrentItem(value);
      // A frozen ring means an entry is chosen: the list dims the other rows and the details open
      // at once (7); an unfrozen one drops the choice and closes the details (13).
      if (carousel_->IsFrozen()) {
        titleList_->HoverItem(value, false, true);
        titleList_->SetDimUnselected(true);
        titleList_->Invalidate();
        PlaceGoButtons(value, true);
        SetState(7);
      } else {
        titleList_->SetDimUnselected(false);
        titleList_->SetHovering(false);
        titleList_->Invalidate();
        PlaceGoButtons(value, false);
        SetState(13);
      }
      return true;
    case kOwnerChoose:
      // Choices in the details list are swallowed, since it only displays rows.
      if (IsFrom(value2, detailList_)) return true;
      // Choosing works only while browsing or while the details open, show or close; during the
      // screen's opening or closing it is ignored.
      if ((state_ >= 5 && state_ <= 9) || state_ == 13 || state_ == 14) Choose(value);
      return true;
    case AnimatedPictureControl::kMessageArrived:
      if (IsFrom(value2, openingAnimation_)) {
        // Each animation's arrival counts only in the states that wait for it.
        if (state_ == 4 || state_ == 15) Arrived(state_);
        return true;
      }
      if (IsFrom(value2, detailAnimation_)) {
        if (state_ == 6 || state_ == 7 || state_ == 10 || state_ == 14) Arrived(state_);
        return true;
      }
      break;
    default:
      break;
  }
  return PictureFrameControl::HandleEvent(code, value1, value2);
}

void RegisterCarouselScreen() {
  ScreenMaker maker;
  // The factory builds the screen from the request's geometry, with the requesting owner as
  // parent.
  maker.make = [](const ScreenRequest& request) -> PictureFrameControl* {
    return new CarouselScreen(request.id, request.left, request.top, request.layer, request.width, request.height,
                              request.owner);
  };
  ScreenRegistry::Register(CarouselScreen::kScreenKind, std::move(maker));
}
