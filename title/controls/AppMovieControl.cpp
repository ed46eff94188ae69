// Opening, playing and drawing a movie in a control.
#include "title/controls/AppMovieControl.h"

#include "engine/windows/VDisplay.h"
#include "engine/windows/VWindow.h"
#include "engine/archive/ArchiveServices.h"
#include "engine/archive/MediaArchive.h"
#include "engine/core/Cursor.h"
#include "engine/core/CursorIds.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VBigEndianFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/mpeg/MPEGExceptions.h"
#include "engine/mpeg/MovieContainer.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/mpeg/VISO11172StreamScheduler.h"
#include "engine/mpeg/VMPVScheduler.h"

namespace {

// Steps of ShowFirstFrame before it gives up on a movie that shows nothing.
constexpr int kFirstFrameSteps = 10000;

// The "MPG " medium of the id, from the archive that serves it; null when
// there is none.
std::unique_ptr<VFile> OpenMovieMedium(uint16_t mediaId) {
  // A media id of 0 gives no medium; otherwise the archive that serves the id is asked first, and
  // the current archive only when no archive claims it.
  if (mediaId == 0) return nullptr;
  MediaArchive* archive = GetArchiveForMedia(mediaId);
  if (archive == nullptr) archive = GetCurrentArchive();
  if (archive == nullptr) return nullptr;
  auto file = std::make_unique<VBigEndianFile>();
  uint32_t type = MakeTypeCode("MPG ");
  // The medium is opened as type "MPG " into a big-endian file; when the open fails the file is
  // dropped, so the control is built with no movie.
  if (!archive->OpenMedia(mediaId, *file, type)) return nullptr;
  return file;
}

std::unique_ptr<VFile> OpenMovieFile(const VFileSpec& spec) {
  auto file = std::make_unique<VBigEndianFile>(spec, kUnknownFileType, kUnknownFileType);
  // A file that does not open gives null, which the main constructor takes as a control without a
  // movie.
  if (!file->Open(1)) return nullptr;
  return file;
}

}  // namespace

// Both public constructors only open their source and hand the file to the main constructor; their
// second flag is ignored.
AppMovieControl::AppMovieControl(int32_t id, int32_t taskId, uint16_t mediaId, int32_t left, int32_t top,
                                 bool directDrawing, bool /*unused*/, int32_t layer, int32_t width, int32_t height,
                                 VColorTable* colorTable, VGraphicObject* parent)
    : AppMovieControl(id, taskId, OpenMovieMedium(mediaId), left, top, directDrawing, layer, width, height,
                      colorTable, parent) {}

AppMovieControl::AppMovieControl(int32_t id, int32_t taskId, const VFileSpec& spec, int32_t left, int32_t top,
                                 bool directDrawing, bool /*unused*/, int32_t layer, int32_t width, int32_t height,
                                 VColorTable* colorTable, VGraphicObject* parent)
    : AppMovieControl(id, taskId, OpenMovieFile(spec), left, top, directDrawing, layer, width, height, colorTable,
                      parent) {}

// sized_ is true only when both width and height are at least 1; otherwise OpenContainer resizes
// the control to the movie's frame.
AppMovieControl::AppMovieControl(int32_t id, int32_t taskId, std::unique_ptr<VFile> file, int32_t left, int32_t top,
                                 bool directDrawing, int32_t layer, int32_t width, int32_t height,
                                 VColorTable* colorTable, VGraphicObject* parent)
    : VMovieControl(id, left, top, layer, width, height, colorTable, parent),
      VTask(taskId, true, false, false, GetTaskManager()),
      directDrawing_(directDrawing),
      sized_(width >= 1 && height >= 1),
      colorTable_(colorTable) {
  // The clock is reset even when there is no file, so the clock calls in Play, Pause and the
  // destructor always work on a reset clock.
  clock_.Reset();
  if (!file) return;
  file_ = std::move(file);
  OpenContainer();
}

// A playing movie is stopped and its clock paused first. The scheduler is destroyed before the
// file, because the scheduler reads through file_.get() and must not outlive it.
AppMovieControl::~AppMovieControl() {
  if (IsPlaying()) {
    SetActive(false);
    scheduler_->SetPlaying(false);
    clock_.Pause();
  }
  scheduler_.reset();
  file_.reset();
  if (framePicture_) framePicture_->Release();
  clock_.Stop();
}

// Even when the file is dropped here, OpenStream returns at once, FitToMovie finds no scheduler,
// and the rate meter is still made.
void AppMovieControl::OpenContainer() {
  SkipMovieAtoms(*file_);
  const MovieStreamKind kind = LocateMovieStream(*file_);
  // A transport stream, or a system stream behind other bytes, is no movie
  // this control plays: it stays empty.
  if (kind != MovieStreamKind::kSystemStream && kind != MovieStreamKind::kVideoStream) file_.reset();
  OpenStream();
  if (!sized_) FitToMovie();
  rateMeter_ = std::make_unique<VRateMeter>();
}

// A stream that begins with a pack start code gets a system-stream scheduler; anything else is
// read as a bare video stream through a bitstream with a 32768-byte buffer. The task is always
// left inactive, so only Play starts stepping.
void AppMovieControl::OpenStream() {
  if (!file_) return;
  const uint32_t code = PeekMovieCode(*file_);
  try {
    if (code == kPackStartCode) {
      // An existing scheduler is kept. Rewind resets it before calling here, so after a rewind a
      // new one is built from byte 0.
      if (!scheduler_) scheduler_ = std::make_unique<VISO11172StreamScheduler>(0, file_.get(), 0.7f, 0.3f);
      scheduler_->SetClock(&clock_);
      scheduler_->Start();
    } else if (!scheduler_) {
      auto video = std::make_unique<VMPVScheduler>(0, new VBitstream(file_.get(), 32768, true), 0.7f, 0.3f, true);
      video->SetClock(&clock_);
      video->Start();
      scheduler_ = std::move(video);
    }
  } catch (const VBitstreamEmptyException&) {
    // No sequence header: the control stays without a movie.
    scheduler_.reset();
  } catch (const VMPEGException&) {
    scheduler_.reset();
  }
  if (scheduler_) scheduler_->SetClock(&clock_);
  SetActive(false);
}

// Without a scheduler only the clock resumes, but the play message is still sent.
void AppMovieControl::Play() {
  if (IsPlaying()) return;
  if (scheduler_) {
    SetActive(true);
    scheduler_->SetPlaying(true);
  }
  clock_.Resume();
  SendControlEvent(*this, kMessagePlay);
}

// The clock is paused only when there is a scheduler; the paused message is sent either way.
void AppMovieControl::Pause() {
  if (!IsPlaying()) return;
  SetActive(false);
  if (scheduler_) {
    scheduler_->SetPlaying(false);
    clock_.Pause();
  }
  SendControlEvent(*this, kMessagePaused);
}

// The show-first-frame setting is read before the scheduler is dropped. Pause sends a message
// whose handler may destroy the control, hence the watch. Then the stream is rebuilt from the
// file's start, and both the show-first-frame and no-drop settings are put back on the new
// scheduler.
void AppMovieControl::Rewind() {
  const bool show = scheduler_ ? scheduler_->GetShowFirstFrame() : false;
  const ControlLife::Watch watch = life_.MakeWatch();
  Pause();
  if (!watch.Alive()) return;
  clock_.Stop();
  scheduler_.reset();
  if (file_) file_->Seek(0, true);
  OpenStream();
  ShowFirstFrame(show);
  if (scheduler_) scheduler_->SetNoDrop(noDrop_);
}

bool AppMovieControl::IsPlaying() { return scheduler_ && scheduler_->IsPlaying(); }

void AppMovieControl::SetVolume(int32_t volume) {
  if (scheduler_) scheduler_->SetVolume(volume);
}

void AppMovieControl::Restart() {
  const ControlLife::Watch watch = life_.MakeWatch();
  Rewind();
  // Play runs only if the control survived the messages sent by Rewind.
  if (watch.Alive()) Play();
}

// The picture is made at most once and only for a non-empty frame. Its depth is that of the
// window's drawing pixel map, or 32 without one. For example, a 320x240 frame in a 16-bit window
// gets a 320x240, 16-bit picture.
void AppMovieControl::CreateFramePicture() {
  if (framePicture_ || !scheduler_) return;
  VRect frame;
  scheduler_->GetFrameBounds(frame);
  if (frame.IsEmpty()) return;
  int32_t depth = 0;
  if (auto* window = dynamic_cast<VWindow*>(GetWindow()))
    if (PixelMap* map = window->GetDrawPixelMap()) depth = map->GetDepth();
  framePicture_ = new VPicture(VRect(0, 0, frame.GetWidth(), frame.GetHeight()), depth ? depth : 32, colorTable_);
}

void AppMovieControl::ShowFirstFrame(bool show) {
  if (!scheduler_) return;
  scheduler_->SetShowFirstFrame(show);
  if (!show) return;
  // At most 10000 steps are run, and the loop stops early once the scheduler reports that the
  // first frame has been shown.
  for (int i = 0; i < kFirstFrameSteps && scheduler_ && !scheduler_->HasShownFirstFrame(); ++i) {
    RunStep();
    // A movie that ends before showing a picture has none to show.
    if (!frameShown_) break;
  }
}

void AppMovieControl::SetNoDropSetting(bool noDrop) {
  noDrop_ = noDrop;
  if (scheduler_) scheduler_->SetNoDrop(noDrop);
}

void AppMovieControl::FitToMovie() {
  if (!scheduler_) return;
  VRect frame;
  scheduler_->GetFrameBounds(frame);
  // Empty frame bounds still leave the control at least 1 by 1.
  SetWidth(std::max(frame.GetWidth(), 1));
  SetHeight(std::max(frame.GetHeight(), 1));
}

// The frame picture is needed when direct drawing is off, the control is transparent, there is no
// map, the control is smaller than the frame, or the frame placed at the control's top-left leaves
// the map. Example: a 320x240 frame at (600,400) on an 800x600 map reaches x 920, beyond 800, so
// the picture is used.
bool AppMovieControl::NeedsFramePicture(PixelMap* map) {
  bool need;
  VRect frame;
  scheduler_->GetFrameBounds(frame);
  VRect bounds;
  GetGlobalBounds(bounds);
  if (!directDrawing_ || IsTransparent() || map == nullptr) {
    need = true;
  } else if (bounds.GetWidth() < frame.GetWidth() || bounds.GetHeight() < frame.GetHeight()) {
    need = true;
  } else {
    const VRect placed(bounds.left, bounds.top, bounds.left + frame.GetWidth(), bounds.top + frame.GetHeight());
    const VRect& mapBounds = map->GetBounds();
    need = !(placed.left >= mapBounds.left && placed.top >= mapBounds.top && placed.right <= mapBounds.right &&
             placed.bottom <= mapBounds.bottom);
  }
  // When the control first switches to the picture, the current frame is drawn into it so the
  // picture does not start out blank.
  if (need && !usingFramePicture_) {
    CreateFramePicture();
    if (framePicture_) {
      VRect pictureBounds(0, 0, frame.GetWidth(), frame.GetHeight());
      scheduler_->DrawFrame(framePicture_->GetPixelMap(), &pictureBounds);
    }
  }
  // DrawContent reads this to choose between drawing the frame directly and drawing the picture.
  usingFramePicture_ = need;
  return need;
}

bool AppMovieControl::Step(uint32_t /*pass*/) {
  // While the primary surface is inactive the clock stands still and no frame is run.
  if (VPrimarySurface* surface = GetPrimarySurface(); surface && !surface->IsActive()) {
    clock_.Pause();
    return true;
  }
  // The clock runs while the movie plays (a step that only shows the first
  // picture leaves it standing).
  if (IsPlaying()) clock_.Resume();
  if (!scheduler_) {
    frameShown_ = false;
    return true;
  }
  RunStep();
  // A step that shows no frame is taken as the end of the movie.
  if (!frameShown_) EndOfMovie();
  return true;
}

void AppMovieControl::RunStep() {
  // The flag is cleared first, so every early return below counts as nothing shown.
  frameShown_ = false;
  if (!scheduler_) return;
  auto* window = dynamic_cast<VWindow*>(GetWindow());
  PixelMap* map = window ? window->GetDrawPixelMap() : nullptr;
  if (window && map && !NeedsFramePicture(map)) {
    VRect frame;
    scheduler_->GetFrameBounds(frame);
    VRect bounds;
    GetGlobalBounds(bounds);
    const VRect target(bounds.left, bounds.top, bounds.left + frame.GetWidth(), bounds.top + frame.GetHeight());
    {
      // The lock is scoped so that the map is unlocked before the frame is copied to the window.
      PixelMapLock lock(map);
      frameShown_ = scheduler_->Run(map, &target);
    }
    // Only a changed frame is copied to the window and counted.
    if (scheduler_->TakeFrameChanged()) {
      window->CopyToWindow(*map, target, target);
      FrameDrawn();
    }
  } else if (window && map) {
    CreateFramePicture();
    if (framePicture_ && framePicture_->GetPixelMap()) {
      VRect frame;
      scheduler_->GetFrameBounds(frame);
      const VRect pictureBounds(0, 0, frame.GetWidth(), frame.GetHeight());
      frameShown_ = scheduler_->Run(framePicture_->GetPixelMap(), &pictureBounds);
      if (scheduler_->TakeFrameChanged()) {
        // On the picture path the control redraws itself, and DrawContent then draws the picture.
        Redraw(nullptr, nullptr);
        FrameDrawn();
      }
    }
  }
}

void AppMovieControl::FrameDrawn() {
  if (rateMeter_) rateMeter_->Sample();
  if (!firstFrameListener_) return;
  // The listener is moved out and cleared before it runs, so it fires once per setting, and any
  // listener it installs is kept.
  const std::function<void()> listener = std::move(firstFrameListener_);
  firstFrameListener_ = nullptr;
  listener();
}

void AppMovieControl::EndOfMovie() {
  // Stopping the scheduler first makes the Pause inside Restart return early, so a loop sends only
  // the looped message and no paused one.
  if (scheduler_) scheduler_->SetPlaying(false);
  SetActive(false);
  const ControlLife::Watch watch = life_.MakeWatch();
  if (loopMode_ == 1) {
    Restart();
    if (watch.Alive()) SendUpward(kMessageLooped, 0, 0);
  } else {
    clock_.Pause();
    SendControlEvent(*this, kMessagePaused);
  }
}

void AppMovieControl::DrawContent(DrawPort* port, const VRect& rect) {
  VMovieControl::DrawContent(port, rect);
  if (port == nullptr || !scheduler_) return;
  VRect bounds;
  GetGlobalBounds(bounds);
  VRect clip = bounds;
  // An empty rect means the whole control; a rect that misses the control draws nothing more than
  // the base did.
  if (!rect.IsEmpty() && !bounds.Intersect(rect, clip)) return;
  VRect frame;
  scheduler_->GetFrameBounds(frame);
  const VRect placed(bounds.left, bounds.top, bounds.left + frame.GetWidth(), bounds.top + frame.GetHeight());
  // This branch draws the scheduler's frame straight into the port's pixel map; when there is
  // none, nothing is drawn.
  if (!usingFramePicture_ && directDrawing_) {
    if (PixelMap* map = port->GetPixelMap()) {
      PixelMapLock lock(map);
      scheduler_->DrawFrame(map, &placed);
    }
  } else if (framePicture_ && !bounds.IsEmpty()) {
    // A frame larger than the control is cut to the control.
    framePicture_->Draw(port, placed, &clip);
  }
}

bool AppMovieControl::MouseDown(const VMouseEvent& event) {
  const ControlLife::Watch watch = life_.MakeWatch();
  // The pressed message goes out first; if its handler destroys the control, the base handler is
  // skipped.
  SendControlEvent(*this, kMessagePressed);
  if (!watch.Alive()) return true;
  if (VGraphicObject::MouseDown(event)) return true;
  // The release must come here too.
  TakeMouseCapture();
  return true;
}

bool AppMovieControl::MouseUp(const VMouseEvent& event) {
  const ControlLife::Watch watch = life_.MakeWatch();
  SendControlEvent(*this, kMessageReleased);
  if (!watch.Alive()) return true;
  return VGraphicObject::MouseUp(event);
}

// Keys are never handled here.
bool AppMovieControl::KeyDown(const VKeyEvent& /*event*/) { return false; }

bool AppMovieControl::UpdateCursor(const VMouseEvent& /*event*/) {
  // Cursor order: closed hand while pressed, open hand when draggable, pointing hand when enabled,
  // otherwise cursor id 0.
  if (IsPressedObject())
    SetCursorById(cursor_id::kClosedHand);
  else if (IsDraggable())
    SetCursorById(cursor_id::kOpenHand);
  else if (IsEnabled())
    SetCursorById(cursor_id::kPointingHand);
  else
    SetCursorById(0);
  return true;
}
