/*
 * Shows a black screen for two ticks, then plays a movie and hands control to the owner. The tick
 * drives the states: kStarting and kFirstFrame each redraw and mark a frame, kStartMovie creates
 * and plays the movie, and kToMainPanel or kToClosingPanel call Finish. The movie's end, a release
 * on the black background, or a movie that cannot play leads to the main panel; Alt+F4 leads to
 * the closing panel. Finish sends the owner a message that replaces this panel, so nothing of the
 * panel may be touched after it.
 */
#include "title/modules/panels/CreditsPanel.h"

#include <cstdio>

#include <new>

#include "engine/windows/MainWindow.h"
#include "engine/windows/VDisplay.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/core/VTLink.h"
#include "platform/devices/VirtualKeyMap.h"
#include "title/controls/AppMovieControl.h"
#include "title/modules/panels/PanelSteps.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/TitleRunLog.h"

namespace {
// The movie control's place and size, its task interval and layer.
constexpr int32_t kMovieLeft = 128;
constexpr int32_t kMovieTop = 128;
constexpr int32_t kMovieWidth = 384;
constexpr int32_t kMovieHeight = 224;
constexpr int32_t kMovieTaskInterval = 7;
constexpr int32_t kMovieLayer = 2;
// Children cleared before the movie starts.
constexpr int32_t kFirstClearedChild = 12295;
constexpr int32_t kLastClearedChild = 12298;
}  // namespace

// The bounds cover the whole 640 x 480 screen.
void CreditsPanel::Build() { StoreBounds(VRect(0, 0, panels::kScreenWidth, panels::kScreenHeight)); }

void CreditsPanel::Enter() {
  SelectLanguageArchive();
  SetCursorById(cursor_id::kArrow);
  // Buffer swap stays on for the black frames; the kFirstFrame tick turns it off before the movie
  // starts.
  VDisplay::Get().SetBufferSwap(true);
  panels::MakeBlackBackground(this);
}

// Null before StartMovie and after Finish removes the movie, so StopMovie then does nothing.
AppMovieControl* CreditsPanel::GetMovie() { return dynamic_cast<AppMovieControl*>(FindObject(kMovieId)); }

void CreditsPanel::StopMovie() {
  if (AppMovieControl* movie = GetMovie()) movie->Pause();
}

void CreditsPanel::StartMovie() {
  // Removes ids 12295 to 12298 inclusive, four children, and redraws the panel without them before
  // the movie appears.
  for (int32_t id = kFirstClearedChild; id <= kLastClearedChild; ++id) RemoveChild(id, true);
  Redraw(nullptr, nullptr);
  // The movie's media is read under this archive selection, so it is made before the control is
  // created.
  SelectLanguageViArchive();
  auto* movie = new AppMovieControl(kMovieId, kMovieTaskInterval, kMovieMedia, kMovieLeft, kMovieTop, true, false,
                                    kMovieLayer, kMovieWidth, kMovieHeight, nullptr, this);
  if (title_run_log::HasSink()) {
    // The first-frame listener is installed only when the run log has a sink.
    movie->SetFirstFrameListener([] { title_run_log::WriteAtNextFrame("opening-movie-first-frame-ms"); });
  }
  // The state is set before Play, and the check below tests it again, so a state change made while
  // Play runs is not overwritten.
  state_ = kMovieRuns;
  movie->Play();
  // A movie that is missing or could not be opened never plays and never
  // reports an end: the main panel follows at once.
  if (state_ == kMovieRuns && !movie->IsPlaying()) {
    std::fprintf(stderr, "ostrevan-haus: the opening movie (%u) cannot be played; the main panel follows\n",
                 static_cast<unsigned>(kMovieMedia));
    state_ = kToMainPanel;
  }
}

void CreditsPanel::Finish(uint32_t ownerMessage) {
  state_ = kFinished;
  RemoveChild(kMovieId, true);
  Redraw(nullptr, nullptr);
  // The owner replaces (and deletes) this panel while taking the message.
  SendUpward(ownerMessage, static_cast<uint32_t>(GetId()), 0);
}

bool CreditsPanel::KeyDown(const VKeyEvent& event) {
  // Only Alt+F4 is taken here; every other key goes to VPanel.
  if (event.virtualKey != platform::kKeyF4 || !event.IsAltDown()) return VPanel::KeyDown(event);
  StopMovie();
  // The panel is not finished at once: the next tick calls Finish with the closing-panel message.
  state_ = kToClosingPanel;
  return true;
}

bool CreditsPanel::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  switch (code) {
    case kMessageTick:
      switch (state_) {
        // Two tick states each redraw and mark a frame, so two black frames go out with the swap
        // on before the movie.
        case kStarting:
          panels::RedrawAndMarkFrame(this);
          state_ = kFirstFrame;
          return false;
        case kFirstFrame:
          panels::RedrawAndMarkFrame(this);
          VDisplay::Get().SetBufferSwap(false);
          Redraw(nullptr, nullptr);
          SelectLanguageArchive();
          state_ = kStartMovie;
          return false;
        case kStartMovie:
          StartMovie();
          return false;
        case kToClosingPanel:
          Finish(MainWindow::kOwnerShowPanel8193);
          return true;  // this panel is gone: the tick goes no further
        case kToMainPanel:
          Finish(MainWindow::kOwnerShowPanel8192);
          return true;
        default:
          return false;
      }
    case kMovieEnded:
      // Only the movie's own end while it runs counts; anything else goes on to VPanel.
      if (value1 != static_cast<uint32_t>(kMovieId) || state_ != kMovieRuns) break;
      StopMovie();
      state_ = kToMainPanel;
      return true;
    case kEventReleased:
      // A release on the black background skips the rest of the movie.
      if (value1 != static_cast<uint32_t>(kBackgroundId) || state_ != kMovieRuns) break;
      StopMovie();
      state_ = kToMainPanel;
      return true;
    default:
      break;
  }
  return VPanel::HandleEvent(code, value1, value2);
}

