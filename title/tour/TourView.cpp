/*
 * Runs the tour screen: a TourNavigator panorama, a centre indicator, a cover that fades over the
 * view, a sliding new-item animation and an optional detail-photo pop-up, coordinated by a state
 * machine in HandleEvent. Navigator messages, ticks, the host's mode-switch reports, cover fades
 * and dissolve endings each move state_ on. A walk between bubbles turns the camera to a start
 * view, hides the interface, dissolves through step pictures into the end bubble, then shows the
 * interface again. As a task the view also plays footsteps when the yaw has turned far enough and
 * random sounds on a random schedule, using streams EnterBubble loads per bubble.
 */
#include "title/tour/TourView.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/app/MessagePointer.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/PointerState.h"
#include "engine/controls/VAnimatingPictureControl.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VTransition.h"
#include "engine/core/VString.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/AudioStream.h"
#include "engine/sound/MediaAudioStream.h"
#include "engine/sound/SoundManager.h"
#include "platform/Clock.h"
#include "platform/Rand.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/PictureTransitions.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"
#include "title/tour/BubbleRecord.h"
#include "title/tour/BubbleTransition.h"
#include "title/tour/HotspotRecord.h"
#include "title/tour/TourCenterIndicator.h"
#include "title/tour/TourCover.h"
#include "title/tour/TourNavigator.h"
#include "title/controls/PictureFrameControl.h"
#include "title/tour/TourViewHost.h"

namespace {
// While hidden the new-item animation rests at kAnimationLeft; the ramp built in the constructor
// moves its x to kAnimationShownLeft over kFadeDuration, and back when the timer runs in reverse.
constexpr int32_t kAnimationLeft = 650;
constexpr int32_t kAnimationShownLeft = 541;
constexpr int32_t kAnimationTop = 16;
constexpr uint32_t kSlideInterval = 40;
constexpr int32_t kNavigatorTaskId = 8;
constexpr uint16_t kIndicatorPictureId = 198;
constexpr int32_t kCoverDefaultDuration = 1000;
// Interface layout modes requested of the main interface screen.
constexpr int32_t kModeTransition = 0;
constexpr int32_t kModeTour = 2;
constexpr int32_t kModePopup = 3;
// The viewer's one-shot mode that renders the next frame through its frame buffer.
constexpr uint16_t kFrameModeBufferedOnce = 3;

// Step timing subtracts two of these unsigned ticks and casts the result to int32_t, so a wrap of
// the tick count still gives the right small difference.
uint32_t Tick() { return platform::TickCount(); }
}  // namespace

TourView::TourView(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                   VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent),
      VTask(0, true, false, false, GetTaskManager()),
      stepStartTick_(Tick()) {
  SetTransparent(true);

  // The animation control is sized to the picture's full bounds; this function's own reference is
  // released once the frame count has been read.
  auto* picture = new VPicture(kNewItemPictureId);
  const VRect& bounds = picture->GetFullBounds();
  newItemAnimation_ = new VAnimatingPictureControl(kAnimationId, picture, kAnimationLeft, kAnimationTop, 3,
                                                   bounds.GetWidth(), bounds.GetHeight(), this);
  newItemAnimation_->SetVisible(false, false);
  const int32_t frames = picture->GetFrameCount();
  picture->Release();
  // One run of the animation should take about as long as the slide. For example, 7 frames over a
  // duration of 1000 give rate 7 and a period of 1000 / 7 = 142, so a run lasts 994. When frames *
  // 1000 is below kFadeDuration the rate truncates to 0 and the period is set to 0.
  if (frames > 0) {
    // One run lasts about the slide's time.
    const int32_t rate = frames * 1000 / kFadeDuration;
    newItemAnimation_->SetStepPeriod(rate > 0 ? static_cast<uint32_t>(1000 / rate) : 0);
  }

  // Signal chain: each timer tick drives the ramp, and the ramp's value goes to a sink that
  // positions the animation. ActivateHotspot and HandleEvent pick the direction, +1 to slide in
  // and -1 to slide out.
  slideTimer_ = new SignalTimer(kSlideTimerId, kSlideInterval, this);
  auto* ramp = new SignalLinearRamp(0, kAnimationLeft, kAnimationShownLeft, kFadeDuration, 0);
  slideTimer_->Subscribe(ramp, 0);
  ramp->Subscribe(new SignalPositionSink(newItemAnimation_), 0);

  // The navigator covers exactly the view's rectangle, so navigator coordinates and view
  // coordinates match.
  navigator_ = new TourNavigator(kAllocateId, kNavigatorTaskId, left, top, layer, width, height, this);
  navigator_->SetMaxSpeed(32.0f);
  navigator_->SetAcceleration(8.0f);
  navigator_->SetDeceleration(8.0f);
  navigator_->SetFocalLength(400.0f);

  indicator_ = new TourCenterIndicator(kIndicatorId, kIndicatorPictureId, 308, 228, 1, 24, 24, this);
  // The cover sits above the navigator (layer 4) and fades in over 1, so the tour starts hidden
  // until HideCover fades it away.
  cover_ = new TourCover(kCoverId, kCoverDefaultDuration, 0, 0, 4, width, height, this);
  cover_->FadeIn(1);
  // Acquired once here and released in the destructor; the hotspot-entered branch of HandleEvent
  // triggers it.
  GetSoundManager().AcquireSound(kHotspotSound);
}

TourView::~TourView() {
  SoundManager& sounds = GetSoundManager();
  // Both loops are stopped before the streams that may feed them are released.
  sounds.StopLoopSound0();
  sounds.StopLoopSound1();
  ReleaseSoundStreams();
  ReleaseTransitionPictures();
  sounds.ReleaseSound(kHotspotSound);
  // A pop-up waiting for deletion is no longer a child; one still shown goes
  // with the other children.
}

// Releases each footstep and random stream and nulls its slot. Resetting randomCount_ makes
// GetStepWait ask for no random-sound passes until EnterBubble loads new ones.
void TourView::ReleaseSoundStreams() {
  for (VAudioStream*& stream : footsteps_) {
    if (stream != nullptr) stream->Release();
    stream = nullptr;
  }
  for (VAudioStream*& stream : randomSounds_) {
    if (stream != nullptr) stream->Release();
    stream = nullptr;
  }
  randomCount_ = 0;
}

void TourView::ReleaseTransitionPictures() {
  if (nextPicture_ != nullptr) nextPicture_->Release();
  if (currentPicture_ != nullptr) currentPicture_->Release();
  nextPicture_ = nullptr;
  currentPicture_ = nullptr;
}

// Returns a stream the caller holds one reference to, or null when the whole media item cannot be
// loaded.
VAudioStream* TourView::LoadSoundStream(uint16_t mediaId) {
  auto* stream = new MediaAudioStream(mediaId);
  if (!stream->LoadWhole()) {
    stream->Release();
    return nullptr;
  }
  return stream;
}

// ---- Calls of the main panel --------------------------------------------------

void TourView::EnterBubble(BubbleRecord* record) {
  // A pop-up belongs to the bubble being left, so it is dropped before the new bubble is shown.
  if (popup_ != nullptr) DropPopup();
  if (record != nullptr) record->GetItem().MarkItemVisited();
  // Nothing is hovered in a fresh bubble until the navigator reports an entered hotspot.
  overHotspot_ = 0;
  // The navigator takes ownership of the record. Without a navigator the record is deleted and
  // nulled, so the sound loading below is skipped.
  if (navigator_ != nullptr) {
    navigator_->SetBubble(record);
  } else {
    delete record;
    record = nullptr;
  }
  UpdateCenterIndicator();
  if (record != nullptr) {
    SoundManager& sounds = GetSoundManager();
    if (const uint16_t ambient = record->GetAmbientSound(); ambient != 0) {
      // Ambient media id = record's ambient value + kAmbientOffset. This function's reference is
      // released once the loop has been started.
      if (VAudioStream* stream = LoadSoundStream(static_cast<uint16_t>(ambient + kAmbientOffset))) {
        sounds.SetLoopSound0(stream);
        sounds.StartLoopSound0();
        stream->Release();
      }
    }
    // Streams of the previous bubble go before the new ones fill the slots.
    ReleaseSoundStreams();
    if (const uint16_t footsteps = record->GetFootstepsSound(); footsteps != 0) {
      // Loads kFootstepCount consecutive media ids; for example a footsteps value of 10 gives ids
      // 10 + kFootstepOffset up to 13 + kFootstepOffset. TurnSinceFootstep treats footsteps as off
      // unless every slot loaded.
      for (int32_t k = 0; k < kFootstepCount; ++k) {
        footsteps_[k] = LoadSoundStream(static_cast<uint16_t>(footsteps + kFootstepOffset + k));
      }
    }
    for (int32_t k = 0; k < kRandomSlots; ++k) {
      if (const uint16_t random = record->GetRandomSound(k); random != 0) {
        // randomCount_ counts the slots whose record value is non-zero; RandomDelay and the pick
        // in StepRandomSounds scale with it.
        randomSounds_[k] = LoadSoundStream(static_cast<uint16_t>(random + kRandomOffset));
        ++randomCount_;
      }
    }
  }
  SendOwnerMessage(kMessageBubbleEntered);
}

BubbleRecord* TourView::GetCurrentBubble() const {
  // The navigator holds a TourBubbleContent; the dynamic_cast gives null for one that is not a
  // BubbleRecord.
  return navigator_ != nullptr ? dynamic_cast<BubbleRecord*>(navigator_->GetCurrentBubble()) : nullptr;
}

bool TourView::ShowCover() {
  if (cover_ == nullptr) return false;
  // Any walk, slide or pop-up switch is finished at once, so nothing keeps moving under the cover.
  EndMotion();
  cover_->FadeIn(kFadeDuration);
  // The state is kCovered at once, while the fade is still running.
  state_ = kCovered;
  return true;
}

bool TourView::HideCover() {
  // Only a covered view can be uncovered. kUncovering waits for the cover's fade-ended message,
  // which calls Resume.
  if (state_ != kCovered) return false;
  if (cover_ != nullptr) cover_->FadeOut(kFadeDuration);
  if (indicator_ != nullptr) indicator_->FadeIn();
  state_ = kUncovering;
  return true;
}

bool TourView::Suspend() {
  // While dimming, coverDimmed_ records the fade's end. FinishDimming waits both for that and for
  // any mode switch the view itself requested.
  if (state_ == kCovered) return false;
  EndMotion();
  state_ = kDimming;
  coverDimmed_ = false;
  Pause();
  if (indicator_ != nullptr) indicator_->FadeOut();
  if (cover_ != nullptr) cover_->FadeTo(kDimLevel, kFadeDuration);
  return true;
}

void TourView::ResetCursor() {
  if (navigator_ != nullptr) navigator_->ResetCursor();
}

// ---- Internal operations --------------------------------------------------------

void TourView::Pause() {
  // Loop sounds are stopped only when a navigator exists; the pop-up, if shown, is disabled so
  // that IsPaused reports the pause.
  if (navigator_ != nullptr) {
    navigator_->Deactivate();
    GetSoundManager().StopLoopSound0();
    GetSoundManager().StopLoopSound1();
  }
  if (popup_ != nullptr) popup_->SetEnabled(false);
}

void TourView::Resume() {
  // A shown pop-up takes the input, so the navigator stays at rest under it. Loop sound 0 restarts
  // in both cases; loop sound 1 is left to StepRandomSounds.
  if (popup_ != nullptr) {
    popup_->SetEnabled(true);
  } else if (navigator_ != nullptr) {
    navigator_->Activate();
  }
  GetSoundManager().StartLoopSound0();
}

bool TourView::IsPaused() const {
  // With a pop-up shown, its enabled flag alone decides; otherwise the navigator's rest does.
  if (popup_ != nullptr) return !popup_->IsEnabled();
  if (navigator_ != nullptr) return navigator_->IsAtRest();
  return false;
}

void TourView::SetTourCaption(const VString& text, bool shown) {
  if (MainScreenServices* services = GetMainScreenServices()) services->SetCaption(text, shown, false);
}

void TourView::SetHotspotCaption(const HotspotRecord& hotspot) {
  // The caption's shown flag follows whether the hotspot's item has been visited.
  SetTourCaption(hotspot.GetText(), hotspot.GetInfoItem().IsItemVisited());
}

void TourView::FollowPointerOnReturn() {
  // Run after uncovering: rebuilds hover, indicator and caption for wherever the pointer now
  // stands.
  if (navigator_ == nullptr) return;
  // The strip lies in front of the view: a pointer on it, like one outside
  // the view, is on none of the view's hotspots.
  VPoint point;
  VRect view;
  navigator_->GetTotalBounds(view);
  // On the view means inside the navigator's bounds with no main-interface-screen control at that
  // point.
  const bool onView = GetPointerInWindow(*this, point) && view.ContainsPoint(point) &&
                      FindMainScreenControlAt(MainScreenServices::kMainInterfaceScreenId, point) == nullptr;
  navigator_->TakeUpHoverAtPointer(onView);
  const HotspotRecord* hotspot = CurrentHotspot();
  // overHotspot_ is rebuilt from the navigator's current hotspot, which TakeUpHoverAtPointer has
  // just set.
  overHotspot_ = hotspot != nullptr ? 1 : 0;
  UpdateCenterIndicator();
  if (hotspot != nullptr) {
    SetHotspotCaption(*hotspot);
  } else {
    SetTourCaption(VString(""), false);
  }
}

void TourView::UpdateCenterIndicator() {
  if (indicator_ == nullptr || navigator_ == nullptr) return;
  const VFPoint offset = navigator_->GetLookOffset();
  // The indicator points along the navigator's look offset and shows its hotspot form while
  // overHotspot_ is set.
  indicator_->ShowDirection(offset.x, offset.y, overHotspot_ != 0, true);
}

void TourView::SetWaitCursor(bool wait) {
  if (host_ != nullptr) host_->SetWaitCursor(wait);
}

void TourView::SwitchInterfaceMode(int32_t mode) {
  if (host_ == nullptr) return;
  // HandleEvent clears the flag on any mode-switched report, since the interface runs one switch
  // at a time.
  modeSwitchPending_ = true;
  host_->SwitchMode(mode, kModeSwitchDuration);
}

void TourView::EndMotion() {
  // Jumps whatever sequence is running to its end state and leaves the view in kNavigating.
  switch (state_) {
    case kTurningToStartAngle:
    case kHidingInterfaceForTransition:
    case kStepWaiting:
    case kStepFading:
    case kLastStepFading:
    case kShowingInterfaceAfterTransition:
      // EndWalk may still enter the walk's end bubble, so an interrupted walk still arrives.
      EndWalk();
      break;
    case kNewItemSlidingIn:
    case kNewItemPlaying:
    case kNewItemSlidingOut:
      EndSlide();
      break;
    case kPopupInterfaceSwitching:
      // The pop-up stays open if it exists; only the wait for the interface switch is abandoned.
      SetWaitCursor(false);
      state_ = popup_ != nullptr ? kPopupOpen : kNavigating;
      break;
    case kPopupClosing:
      // The pop-up is dropped now instead of waiting for its kOwnerHidden report.
      if (popup_ != nullptr) {
        SetTourCaption(VString(""), false);
        DropPopup();
      }
      SetWaitCursor(false);
      state_ = kNavigating;
      break;
    default:
      break;
  }
}

void TourView::EndWalk() {
  if (transition_) {
    // The step sounds are held from the arrival at the start view on.
    if (state_ != kTurningToStartAngle) {
      for (int32_t i = transition_->GetStepCount() - 1; i >= 0; --i) {
        if (const uint16_t sound = transition_->GetStepSound(i); sound != 0) GetSoundManager().ReleaseSound(sound);
      }
    }
    // walkArrived_ is set once PrepareNextPicture has entered the end bubble; before that, the end
    // bubble is entered here and given the walk's end view, provided it has a base media id.
    if (!walkArrived_ && navigator_ != nullptr) {
      auto record = std::make_unique<BubbleRecord>(transition_->GetEndBubble());
      if (record->GetBaseMediaId() != 0) {
        EnterBubble(record.release());
        navigator_->SetViewAngle(VFPoint{transition_->GetEndYaw(), transition_->GetEndPitch()});
      }
    }
  }
  if (auto* control = dynamic_cast<VControl*>(FindObject(kTransitionPictureId))) {
    // A dissolve still running on the picture stops before the picture goes.
    VTransition::ForgetObject(control);
    DeleteControlLater(control);
  }
  ReleaseTransitionPictures();
  transition_.reset();
  walkArrived_ = false;
  stepIndex_ = -1;
  // StartBubbleTransition turned look off for the turn.
  if (navigator_ != nullptr) navigator_->SetLookActive(true);
  state_ = kNavigating;
}

void TourView::EndSlide() {
  // The slide is undone: timer stopped, animation hidden and moved back to its resting x.
  if (slideTimer_ != nullptr) slideTimer_->Stop(false);
  if (newItemAnimation_ != nullptr) {
    newItemAnimation_->Stop();
    newItemAnimation_->SetVisible(false, true);
    newItemAnimation_->MoveTo(VPoint(kAnimationLeft, kAnimationTop), false, false, false);
  }
  // The person asked for something else before the item opened.
  pendingItem_.reset();
  state_ = kNavigating;
}

void TourView::FinishDimming() {
  state_ = kCovered;
  // No control keeps the mouse while the view is covered.
  SetCapturedObject(nullptr);
  SendOwnerMessage(kMessageDimmed);
}

HotspotRecord* TourView::CurrentHotspot() const {
  BubbleRecord* record = GetCurrentBubble();
  // The navigator gives the hotspot index under the pointer or last clicked, -1 for none; no
  // bubble means no hotspot.
  return record != nullptr ? record->GetHotspot(navigator_->GetCurrentHotspot()) : nullptr;
}

// The value sent with every owner message is this view's id.
void TourView::SendOwnerMessage(uint32_t code) { SendUpward(code, static_cast<uint32_t>(GetId()), 0); }

void TourView::SendOpenItem(std::unique_ptr<ItemRef> item) {
  // The view is the copy's one owner: it lives while the main panel handles
  // the message and is freed when the message returns.
  ScopedMessagePointer token(item.get());
  // The item travels as the token's value and stays valid only during this call.
  SendUpward(kMessageOpenItem, token.GetValue(), 0);
}

void TourView::DropPopup() {
  // popup_ is cleared before deletion is scheduled, so IsPaused and Resume stop seeing it.
  // Deletion is deferred because callers may run inside the pop-up's own handling.
  PictureFrameControl* popup = std::exchange(popup_, nullptr);
  DeleteControlLater(popup);
}

void TourView::ActivateHotspot(const HotspotRecord& hotspot) {
  const ItemRef& item = hotspot.GetInfoItem();
  // A transition-category item starts a walk, a detail photo opens a pop-up, and any other item
  // opens in the main panel.
  if (item.GetCategory() == kTransitionCategory) {
    StartBubbleTransition(item);
    return;
  }
  if (item.GetCategory() == kDetailPhotoCategory) {
    SetWaitCursor(true);
    // The state moves to kPopupInterfaceSwitching even when no pop-up was made; the mode-switched
    // report still ends that state.
    popup_ = host_ != nullptr ? host_->MakeDetailPhotoPopup(item, this) : nullptr;
    if (popup_ != nullptr) popup_->Show();
    if (host_ != nullptr) {
      host_->ShowSavedCaption();
      host_->SetStatusText(VString(""), false);
      host_->SetStatusText(VString(""), true);
    }
    SwitchInterfaceMode(kModePopup);
    state_ = kPopupInterfaceSwitching;
    return;
  }
  // The view owns a copy of the item, so it outlives the hotspot record.
  auto copy = std::make_unique<ItemRef>(item);
  // A visited item opens at once. An unvisited one first plays the new-item slide; the
  // kNewItemSlidingOut branch sends it when the slide back ends.
  if (copy->IsItemVisited()) {
    SendOpenItem(std::move(copy));
  } else if (newItemAnimation_ != nullptr) {
    pendingItem_ = std::move(copy);
    state_ = kNewItemSlidingIn;
    // The navigator rests during the slide, so look and hotspots stay still.
    if (navigator_ != nullptr) navigator_->Deactivate();
    if (slideTimer_ != nullptr) {
      slideTimer_->SetDirection(1);
      slideTimer_->Start(kFadeDuration);
    }
    newItemAnimation_->SetVisible(true, false);
  }
}

void TourView::StartBubbleTransition(const ItemRef& item) {
  auto transition = std::make_unique<BubbleTransition>(item);
  // A walk that cannot be played (no script, or no end bubble to arrive in)
  // leaves the user where they are.
  if (!transition->CanStart()) return;
  transition_ = std::move(transition);
  if (indicator_ != nullptr) indicator_->FadeOut();
  GetSoundManager().StopLoopSound0();
  GetSoundManager().StopLoopSound1();
  if (navigator_ != nullptr) {
    SetTourCaption(VString(""), false);
    // The camera turns at the navigator's speed. With look off the pointer cannot steer the turn,
    // and kTurningToStartAngle polls HasArrived on each tick.
    navigator_->TurnTo(VFPoint{transition_->GetStartYaw(), transition_->GetStartPitch()});
    navigator_->SetLookActive(false);
  }
  state_ = kTurningToStartAngle;
}

// Copies the navigator's frame buffer into a new PixelMap inside a new VPicture that the caller
// owns. Returns null without a frame buffer or when the copy got no storage.
VPicture* TourView::SnapshotView() const {
  if (navigator_ == nullptr) return nullptr;
  PixelMap* frame = navigator_->GetFrameBuffer();
  if (frame == nullptr) return nullptr;
  auto* copy = new PixelMap(*frame, nullptr);
  if (!copy->HasStorage()) {
    delete copy;
    return nullptr;
  }
  return new VPicture(copy);
}

void TourView::PrepareNextPicture() {
  const int32_t count = transition_->GetStepCount();
  if (nextPicture_ != nullptr) nextPicture_->Release();
  nextPicture_ = nullptr;
  // The pictures follow stepIndex_: with 3 steps, -1 prepares frame 0, 0 frame 1, 1 frame 2, and 2
  // takes this branch's snapshot of the end view. The kStepWaiting branch marks that fourth
  // dissolve as the last.
  if (stepIndex_ < count - 1) {
    // A picture that cannot be read dissolves to black.
    nextPicture_ = transition_->GetFramePicture(stepIndex_ + 1);
  } else {
    auto record = std::make_unique<BubbleRecord>(transition_->GetEndBubble());
    // An end bubble that does not load is not entered: the user stays in
    // the bubble they can still see.
    if (record->GetBaseMediaId() != 0 && navigator_ != nullptr) {
      EnterBubble(record.release());
      navigator_->SetViewAngle(VFPoint{transition_->GetEndYaw(), transition_->GetEndPitch()});
    }
    // Set even when the end bubble did not load, so EndWalk does not try to enter it again.
    walkArrived_ = true;
    if (navigator_ != nullptr) {
      // The map is marked changed and one buffered frame is drawn at once, so the frame buffer
      // shows the new bubble before SnapshotView copies it.
      navigator_->MarkMapChanged();
      navigator_->SetFrameMode(kFrameModeBufferedOnce);
      navigator_->Redraw(nullptr, nullptr);
    }
    nextPicture_ = SnapshotView();
  }
  state_ = kStepWaiting;
}

// ---- Events ---------------------------------------------------------------------

bool TourView::KeyDown(const VKeyEvent& event) { return VControl::KeyDown(event); }

bool TourView::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  // The main interface runs one switch at a time: any report ends the one
  // the view asked for.
  const bool ownModeSwitch = code == kMessageModeSwitched && modeSwitchPending_;
  if (code == kMessageModeSwitched) modeSwitchPending_ = false;
  // Branches that return true consume the event; those that break pass it on to
  // VControl::HandleEvent.
  switch (state_) {
    case kNavigating:
      if (code == TourNavigator::kMessageHotspotEntered) {
        overHotspot_ = 1;
        UpdateCenterIndicator();
        GetSoundManager().TriggerSound(kHotspotSound);
        if (const HotspotRecord* hotspot = CurrentHotspot()) SetHotspotCaption(*hotspot);
        return true;
      }
      if (code == TourNavigator::kMessageHotspotLeft) {
        overHotspot_ = 0;
        UpdateCenterIndicator();
        SetTourCaption(VString(""), false);
        // Leaving breaks instead of returning, so VControl also sees the message.
        break;
      }
      if (code == TourNavigator::kMessageHotspotClicked) {
        if (const HotspotRecord* hotspot = CurrentHotspot()) ActivateHotspot(*hotspot);
        return true;
      }
      if (code == TourNavigator::kMessageLookMoved) UpdateCenterIndicator();
      break;

    case kHidingInterfaceForTransition:
      if (code != kMessageModeSwitched) break;
      SetWaitCursor(true);
      if (currentPicture_ != nullptr) currentPicture_->Release();
      // The view as it stands becomes a full-size picture control at layer 1000 over the
      // navigator; every dissolve of the walk runs on that control.
      currentPicture_ = SnapshotView();
      {
        // If no snapshot could be made, the control takes the view's own size.
        const int32_t width = currentPicture_ != nullptr ? currentPicture_->GetFullBounds().GetWidth() : GetWidth();
        const int32_t height =
            currentPicture_ != nullptr ? currentPicture_->GetFullBounds().GetHeight() : GetHeight();
        new VPictureControl(kTransitionPictureId, currentPicture_, 0, 0, 1000, width, height, this);
      }
      // Starting at -1 makes PrepareNextPicture load step frame 0 and sets kStepWaiting; the step
      // clock starts now.
      stepIndex_ = -1;
      PrepareNextPicture();
      stepStartTick_ = Tick();
      return true;

    case kShowingInterfaceAfterTransition:
      if (code != kMessageModeSwitched) break;
      SetWaitCursor(true);
      // The walk is over: the navigator, at rest since the turn ended, wakes and the owner is
      // told.
      if (navigator_ != nullptr) navigator_->Activate();
      state_ = kNavigating;
      SendOwnerMessage(kMessageTransitionDone);
      return true;

    case kTurningToStartAngle:
      // Each tick checks whether the camera has reached the walk's start view.
      if (code != kMessageTick || navigator_ == nullptr || !transition_ || !navigator_->HasArrived()) break;
      navigator_->SetLookActive(true);
      navigator_->Deactivate();
      // Step sounds are held from here on; kLastStepFading or EndWalk releases them.
      for (int32_t i = transition_->GetStepCount() - 1; i >= 0; --i) {
        if (const uint16_t sound = transition_->GetStepSound(i); sound != 0) GetSoundManager().AcquireSound(sound);
      }
      SwitchInterfaceMode(kModeTransition);
      state_ = kHidingInterfaceForTransition;
      return true;

    case kStepWaiting:
      if (code != kMessageTick || !transition_) break;
      // The int32_t cast keeps the elapsed time right across a tick wrap; the dissolve waits until
      // the step's wait has passed.
      if (static_cast<int32_t>(Tick() - stepStartTick_) < transition_->GetStepWait(stepIndex_)) break;
      if (auto* target = dynamic_cast<VPictureControl*>(FindObject(kTransitionPictureId))) {
        new PictureTransition(kTransitionTaskId, target, nextPicture_, true, transition_->GetStepFade(stepIndex_),
                              {}, 0, true);
      }
      if (const uint16_t sound = transition_->GetStepSound(stepIndex_); sound != 0) {
        GetSoundManager().TriggerSound(sound);
      }
      // The step with index GetStepCount() - 1 dissolves to the end view, so its ending leads to
      // kLastStepFading.
      state_ = stepIndex_ == transition_->GetStepCount() - 1 ? kLastStepFading : kStepFading;
      break;

    case kStepFading:
      if (code != kEventTransitionEnded || !transition_) break;
      if (auto* target = dynamic_cast<VPictureControl*>(FindObject(kTransitionPictureId))) {
        // The finished dissolve's target becomes the current picture, the clock restarts and the
        // next step is prepared, which returns the state to kStepWaiting.
        target->SetPicture(nextPicture_, true);
        if (currentPicture_ != nullptr) currentPicture_->Release();
        currentPicture_ = std::exchange(nextPicture_, nullptr);
        stepStartTick_ = Tick();
        ++stepIndex_;
        PrepareNextPicture();
      }
      break;

    case kLastStepFading:
      if (code != kEventTransitionEnded || !transition_) break;
      // The walk is cleared here, with the state then waiting for the tour layout to be shown.
      ReleaseTransitionPictures();
      for (int32_t i = transition_->GetStepCount() - 1; i >= 0; --i) {
        if (const uint16_t sound = transition_->GetStepSound(i); sound != 0) GetSoundManager().ReleaseSound(sound);
      }
      // The picture control's transition is reporting from inside it.
      if (auto* control = dynamic_cast<VControl*>(FindObject(kTransitionPictureId))) DeleteControlLater(control);
      transition_.reset();
      walkArrived_ = false;
      stepIndex_ = -1;
      if (indicator_ != nullptr) indicator_->FadeIn();
      SwitchInterfaceMode(kModeTour);
      state_ = kShowingInterfaceAfterTransition;
      break;

    case kNewItemSlidingIn:
      // The slide-in timer has ended: the animation plays from its first frame.
      if (code == SignalTimer::kMessageTimerEnded && value1 == kSlideTimerId && newItemAnimation_ != nullptr) {
        newItemAnimation_->Rewind();
        newItemAnimation_->Start();
        state_ = kNewItemPlaying;
      }
      break;

    case kNewItemPlaying:
      if (code == kEventAnimationStopped && static_cast<int32_t>(value1) == kAnimationId) {
        if (newItemAnimation_ != nullptr) {
          state_ = kNewItemSlidingOut;
          if (slideTimer_ != nullptr) {
            // The animation's stop reverses the slide.
            slideTimer_->SetDirection(-1);
            slideTimer_->Start(kFadeDuration);
          }
        }
        return true;
      }
      break;

    case kNewItemSlidingOut:
      if (code == SignalTimer::kMessageTimerEnded && value1 == kSlideTimerId) {
        // The state is set before the item is sent, so the main panel's handling finds the view
        // navigating.
        state_ = kNavigating;
        if (newItemAnimation_ != nullptr) newItemAnimation_->SetVisible(false, true);
        if (navigator_ != nullptr) navigator_->Activate();
        if (pendingItem_) SendOpenItem(std::move(pendingItem_));
      }
      break;

    case kPopupOpen:
      // Only the two close controls of kCloseControlIds close the pop-up, and not while it is
      // disabled by a pause.
      if (code == kMessageCloseControl &&
          (static_cast<int32_t>(value1) == kCloseControlIds[0] || static_cast<int32_t>(value1) == kCloseControlIds[1]) &&
          !IsPaused()) {
        SwitchInterfaceMode(kModeTour);
        if (popup_ != nullptr) popup_->Hide();
        state_ = kPopupClosing;
        return true;
      }
      break;

    case kPopupInterfaceSwitching:
      if (code != kMessageModeSwitched) break;
      SetWaitCursor(false);
      state_ = kPopupOpen;
      SendOwnerMessage(kMessagePopupReady);
      return true;

    case kPopupClosing:
      // The pop-up reports that it is hidden; only then is it dropped and the navigator resumed.
      if (code != PictureFrameControl::kOwnerHidden) break;
      state_ = kNavigating;
      if (popup_ != nullptr) {
        SetTourCaption(VString(""), false);
        // The pop-up is reporting from inside its own handling.
        DropPopup();
      }
      Resume();
      SetWaitCursor(false);
      return true;

    case kUncovering:
      if (code != TourCover::kMessageFadeEnded) break;
      Resume();
      state_ = popup_ == nullptr ? kNavigating : kPopupOpen;
      // An open detail photo names its own regions.
      if (popup_ == nullptr) FollowPointerOnReturn();
      SendOwnerMessage(kMessageUncovered);
      return true;

    case kDimming:
      // Dimming ends when both the fade and any own mode switch are done. Fade first: coverDimmed_
      // is set and the later own switch finishes. Switch first: the flag is already clear, so the
      // fade finishes.
      if (code == TourCover::kMessageFadeEnded) {
        coverDimmed_ = true;
        // A switch of the interface that the view asked for before it was
        // suspended still runs: the strip can take the next layout once
        // it has ended.
        if (!modeSwitchPending_) FinishDimming();
        return true;
      }
      if (ownModeSwitch) {
        if (coverDimmed_) FinishDimming();
        return true;
      }
      break;

    default:
      break;
  }
  return VControl::HandleEvent(code, value1, value2);
}

// ---- Sounds ----------------------------------------------------------------------

int32_t TourView::RandomDelay(int r, int32_t count) {
  // r picks a base from 8000 to 25000 for r from 0 to 32767, scaled by 6 - count. With r = 16383
  // and count 2: 16383 * 17000 / 32767 + 8000 truncates to 16499, times 4 gives 65996. More sounds
  // mean shorter delays.
  return static_cast<int32_t>(r * 17000.0 / 32767.0 + 8000.0) * (6 - count);
}

bool TourView::Step(uint32_t) {
  // While paused, the first pass only clears the schedule. StepRandomSounds then sets a whole new
  // delay, without playing, once the view moves again.
  if (IsPaused()) {
    // At rest the random sounds wait: their schedule starts again, a whole
    // delay ahead, once the view moves.
    if (nextRandomTick_ != 0) {
      nextRandomTick_ = 0;
      return true;
    }
    StepFootsteps();
    return true;
  }
  StepFootsteps();
  StepRandomSounds();
  return true;
}

uint32_t TourView::GetStepWait(uint32_t now) {
  // 0 asks for a pass now. A pending footstep always does, even without random sounds.
  if (TurnSinceFootstep() > kFootstepTurn) return 0;
  if (randomCount_ == 0) return kNoStepWanted;
  // While paused, a single pass is wanted, and only to clear a schedule.
  if (IsPaused()) return nextRandomTick_ != 0 ? 0 : kNoStepWanted;
  if (nextRandomTick_ == 0) return 0;
  // Due once the tick count has passed it.
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(nextRandomTick_) + 1u - now);
  return d > 0 ? static_cast<uint32_t>(d) : 0;
}

float TourView::TurnSinceFootstep() const {
  if (navigator_ == nullptr) return 0.0f;
  // Footsteps are off unless every footstep slot holds a stream.
  for (VAudioStream* stream : footsteps_) {
    if (stream == nullptr) return 0.0f;
  }
  const float a = navigator_->GetPosition()[0];
  float d = std::fabs(a - lastFootstepAngle_);
  // The yaw difference is wrapped to the shorter way round: yaw 6.2 after 0.1 gives 6.1, which
  // becomes |6.1 - 2pi| = 0.183.
  if (d > std::numbers::pi_v<float>) d = std::fabs(d - 2.0f * std::numbers::pi_v<float>);
  return d;
}

void TourView::StepFootsteps() {
  if (!(TurnSinceFootstep() > kFootstepTurn)) return;
  // The yaw is recorded first, so the next footstep needs another kFootstepTurn of turning.
  lastFootstepAngle_ = navigator_->GetPosition()[0];
  // The four steps sound in the order +2, +0, +3, +1.
  static constexpr int32_t kSlotOfPhase[kFootstepCount] = {2, 0, 3, 1};
  footsteps_[kSlotOfPhase[footstepPhase_]]->Play(0, 32767, 440);
  // footstepPhase_ cycles 0 to 3 through kSlotOfPhase.
  footstepPhase_ = (footstepPhase_ + 1) % kFootstepCount;
}

void TourView::StepRandomSounds() {
  const auto now = static_cast<int32_t>(GetTaskTickCount());
  // Runs only when the schedule is due and the bubble has random sounds.
  if (!(nextRandomTick_ < now) || randomCount_ == 0) return;
  platform::SeedRand(static_cast<uint32_t>(now));
  const int r = platform::Rand();
  const int32_t delay = RandomDelay(r, randomCount_);
  // An unscheduled (0) time only sets the first delay; nothing plays.
  if (nextRandomTick_ == 0) {
    nextRandomTick_ = now + delay;
    return;
  }
  nextRandomTick_ = now + delay;
  // Example with count 3 and Rand 20000: 20000 * 3 / 32767 gives 1, so pick is 2. Because
  // lastRandomSlot_ is 1, pick becomes 3. The loop below then counts down 2, 1, 0 over slots 0 to
  // 2 and plays slot 2.
  int32_t pick = static_cast<int32_t>(platform::Rand() * randomCount_ / 32767.0) + 1;
  if (pick == randomCount_) pick = 1;
  if (pick >= lastRandomSlot_) ++pick;
  bool playing = false;
  for (VAudioStream* stream : randomSounds_) {
    if (stream != nullptr && stream->GetPlayCount() >= 1) playing = true;
  }
  // Nothing new starts over a random sound still playing, and the last-slot memory is cleared.
  if (playing) {
    lastRandomSlot_ = -1;
    return;
  }
  int32_t slot = 0;
  for (; slot < kRandomSlots; ++slot) {
    VAudioStream* stream = randomSounds_[slot];
    if (stream == nullptr) continue;
    if (pick != 0) --pick;
    // The pick counts only loaded slots. A slot equal to the last one played is skipped unless the
    // bubble has just one random sound.
    if (pick == 0 && (slot != lastRandomSlot_ || randomCount_ == 1)) {
      GetSoundManager().SetLoopSound1(stream);
      GetSoundManager().StartLoopSound1();
      break;
    }
  }
  lastRandomSlot_ = slot;
}
