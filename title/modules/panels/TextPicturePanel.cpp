/*
 * Runs the closing panel: a text column at the right, with a looping animation and looping music
 * at the left. The text's end, then the animation's end in kTextEnded, move the state on. Ticks
 * then blank the animation, play an interlude sound, start a second one-shot animation with the
 * second music, wait for that music, draw two last frames and quit the application. Three stream
 * slots hold the first music, second music and interlude, and one channel_ plays at a time. Keys
 * and releases either skip the text or quit.
 */
#include "title/modules/panels/TextPicturePanel.h"

#include <cstdio>

#include <new>

#include "engine/windows/VDisplay.h"
#include "engine/controls/ControlEvents.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/core/VTLink.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/AudioChannel.h"
#include "engine/sound/MediaAudioStream.h"
#include "platform/devices/VirtualKeyMap.h"
#include "title/controls/AnimatedPicture.h"
#include "title/controls/ResourceTextControl.h"
#include "title/shell/MuseumArchives.h"

namespace {
// The text column at the right.
constexpr int32_t kTextLeft = 355;
constexpr int32_t kTextTop = 0;
constexpr int32_t kTextLayer = 3;
constexpr int32_t kTextWidth = 270;
constexpr int32_t kTextHeight = 480;
// The animation at the left.
constexpr int32_t kAnimationLeft = 34;
constexpr int32_t kAnimationTop = 97;
constexpr int32_t kAnimationLayer = 2;
constexpr int32_t kAnimationWidth = 320;
constexpr int32_t kAnimationHeight = 240;
// Step times in ms for the first and the second animation.
constexpr uint32_t kFirstAnimationStepMs = 50;
constexpr uint32_t kSecondAnimationStepMs = 75;
// What the title passes to every play: offset, start key, value.
constexpr int32_t kPlayOffset = 0;
constexpr int32_t kPlayKey = 32767;
constexpr int32_t kPlayValue = 440;
// Escape is matched as a virtual key, or as a character when no virtual key is given.
constexpr uint32_t kEscape = 27;
}  // namespace

TextPicturePanel::~TextPicturePanel() {
  // A panel deleted without its take-down still lets go of its sounds.
  StopChannel();
  // The three stream slots.
  for (int32_t i = 0; i < 3; ++i) DropStream(i);
}

// Returns null and logs when the media has no reader or cannot be loaded whole; Play ignores null,
// so the panel goes on without that sound.
MediaAudioStream* TextPicturePanel::LoadSound(uint16_t mediaId, int32_t repeat) {
  auto* stream = new MediaAudioStream(mediaId);
  if (!stream->HasReader() || !stream->LoadWhole()) {
    stream->Release();
    std::fprintf(stderr, "ostrevan-haus: closing panel: sound %u cannot be played; going on without it\n",
                 static_cast<unsigned>(mediaId));
    return nullptr;
  }
  stream->SetLoopCount(repeat);
  return stream;
}

void TextPicturePanel::Play(MediaAudioStream* stream, uint32_t now) {
  if (stream == nullptr) return;
  VAudioChannel* channel = nullptr;
  // A failed play leaves channel_ and the timing as they were.
  if (!stream->PlayOnNewChannel(channel, kPlayOffset, kPlayKey, kPlayValue)) return;
  channel_ = channel;
  soundStart_ = now;
  // For example, 3000 ms played once gives 3000; a loop count of 0 or less, such as the first
  // music's -1, gives 0.
  soundLength_ = stream->GetLoopCount() > 0
                     ? static_cast<uint32_t>(stream->GetDurationMs()) * static_cast<uint32_t>(stream->GetLoopCount())
                     : 0;
}

void TextPicturePanel::StopChannel() {
  if (channel_ == nullptr) return;
  channel_->Stop();
  channel_->Release();
  channel_ = nullptr;
}

void TextPicturePanel::DropStream(int32_t index) {
  MediaAudioStream*& stream = streams_[static_cast<size_t>(index)];
  if (stream == nullptr) return;
  // A channel still holding it keeps it alive until the mixer lets go.
  stream->Release();
  stream = nullptr;
}

bool TextPicturePanel::SoundOver(uint32_t now) const {
  if (channel_ == nullptr || !channel_->IsPlaying()) return true;
  // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count. For
  // example, start 1000 and length 3000 end the sound once now passes 4000 plus the grace.
  return now - soundStart_ > soundLength_ + kSoundGraceMs;
}

void TextPicturePanel::Build() { StoreBounds(VRect(0, 0, panels::kScreenWidth, panels::kScreenHeight)); }

void TextPicturePanel::Enter() {
  VDisplay::Get().SetBufferSwap(false);
  SelectExtraArchive();
  SetCursorById(cursor_id::kArrow);
  panels::MakeBlackBackground(this);
  // The first music loops (-1) and starts only at the end of Enter, after the animation has
  // started.
  streams_[0] = LoadSound(kFirstMusic, -1);
  new ResourceTextControl(kTextId, kTextMedia, kTextLeft, kTextTop, kTextLayer, kTextWidth, kTextHeight, this);
  // Created with no picture; its pictures come from the media loaded next.
  animation_ = new AnimatedPicture(kAllocateId, static_cast<uint16_t>(0), kAnimationLeft, kAnimationTop,
                                   kAnimationLayer, kAnimationWidth, kAnimationHeight, this);
  animation_->LoadPictures(kFirstAnimationMedia);
  animation_->SetFrameStepping(true);
  animation_->SetLoop(true);
  animation_->SetStepInterval(kFirstAnimationStepMs);
  animation_->Start();
  Play(streams_[0], GetTaskTickCount());
}

// Like the destructor; both calls null what they free, so running both is harmless.
void TextPicturePanel::Leave() {
  StopChannel();
  for (int32_t i = 0; i < 3; ++i) DropStream(i);
}

void TextPicturePanel::Skip() {
  // Works once, and only while the text runs; the text control's finished message then moves the
  // state on.
  if (skipRequested_ || state_ != kTextRuns) return;
  skipRequested_ = true;
  if (auto* text = dynamic_cast<ResourceTextControl*>(FindObject(kTextId))) text->RequestFinish();
}

void TextPicturePanel::EndApplication() { panels::QuitApplication(); }

// kQuit calls Quit on every tick, so the guard asks the application to end only once.
void TextPicturePanel::Quit() {
  if (quitAsked_) return;
  quitAsked_ = true;
  EndApplication();
}

void TextPicturePanel::Tick(uint32_t now) {
  switch (state_) {
    case kSecondPart: {
      if (animation_ != nullptr) {
        const VRGBColor black(0, 0, 0);
        // A black picture replaces the last frame of the first animation; the panel's own
        // reference is released right after.
        auto* blank = new VPicture(VRect(0, 0, kAnimationWidth, kAnimationHeight), black);
        animation_->SetPicture(blank, false);
        blank->Release();
      }
      StopChannel();
      DropStream(0);
      streams_[1] = LoadSound(kSecondMusic, 1);
      // The interlude is loaded under the GUI archive selection; the extra archive is selected
      // again for the second animation's pictures.
      SelectGuiArchive();
      streams_[2] = LoadSound(kInterludeSound, 1);
      SelectExtraArchive();
      Play(streams_[2], now);
      if (animation_ != nullptr) {
        animation_->LoadPictures(kSecondAnimationMedia);
        animation_->SetFrameStepping(true);
        animation_->SetLoop(false);
        animation_->SetStepInterval(kSecondAnimationStepMs);
      }
      NextState();
      break;
    }
    case kInterlude:
      // Waits for the interlude to end, then starts the second animation and the second music
      // together.
      if (!SoundOver(now)) break;
      StopChannel();
      if (animation_ != nullptr) animation_->Start();
      Play(streams_[1], now);
      NextState();
      break;
    case kSecondAnimation:
      // Without an animation no end of it will come.
      if (animation_ == nullptr) NextState();
      break;
    case kWaitForMusic:
      if (!SoundOver(now)) break;
      // One frame is drawn with the swap on here and one more at kLastFrame, which turns the swap
      // off before the kQuit tick.
      VDisplay::Get().SetBufferSwap(true);
      panels::RedrawAndMarkFrame(this);
      NextState();
      break;
    case kLastFrame:
      panels::RedrawAndMarkFrame(this);
      VDisplay::Get().SetBufferSwap(false);
      NextState();
      break;
    case kQuit:
      Quit();
      break;
    default:
      break;
  }
}

bool TextPicturePanel::KeyDown(const VKeyEvent& event) {
  // Every other key skips, and every key is consumed.
  const bool escape = event.virtualKey == kEscape || (event.virtualKey == 0 && event.character == kEscape);
  if (escape || (event.virtualKey == platform::kKeyF4 && event.IsAltDown())) {
    Quit();
  } else {
    Skip();
  }
  return true;
}

bool TextPicturePanel::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  switch (code) {
    case kMessageTick:
      // value1 carries the tick time; the tick is consumed and does not reach VPanel.
      Tick(value1);
      return true;
    case ResourceTextControl::kMessageFinished:
      if (value1 == static_cast<uint32_t>(kTextId) && state_ == kTextRuns) NextState();
      break;
    case AnimatedPicture::kMessageFinished:
      // Only this panel's own animation counts.
      if (animation_ == nullptr || value1 != static_cast<uint32_t>(animation_->GetId())) break;
      if (state_ == kTextEnded) {
        animation_->Stop();
        animation_->Hide(true);
        NextState();
      } else if (state_ == kSecondAnimation) {
        NextState();
      }
      break;
    case kEventReleased:
      // A release anywhere on the panel skips and is consumed.
      Skip();
      return true;
    default:
      break;
  }
  return VPanel::HandleEvent(code, value1, value2);
}

