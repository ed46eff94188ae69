// The movie control in a real window under Xvfb: a second process opens a
// shown engine window with a movie control, shows the first picture, plays
// the movie to its end while the idle loop runs, and reports the owner
// messages and pixels; the clicks on the control come from xdotool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engine/windows/VWindow.h"
#include "engine/core/Clock.h"
#include "engine/core/VFileSpec.h"
#include "engine/core/VTask.h"
#include "engine/graphics/LookupTables.h"
#include "engine/graphics/PixelMap.h"
#include "engine/mpeg/MpegTestSupport.h"
#include "platform/Clock.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/XvfbSession.h"
#include "title/controls/AppMovieControl.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadBytes;

TEST(MovieControlXvfb, PlaysInAShownWindowAndAnswersClicks) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  if (mpegtest::Ffmpeg().empty()) return;  // marked by RequireTool
  const testsupport::TempDir dir("ostrevan-moviexvfb-");
  const std::string movie = dir.Path("m.mpg");
  // A 1.5 s, 96x64 MPEG-1 movie of plain blue frames with a sine sound track; the child's "first
  // blue" check looks for that blue.
  ASSERT_TRUE(mpegtest::RunFfmpeg("-f lavfi -i color=c=blue:size=96x64:rate=25 -f lavfi -i sine=sample_rate=44100 "
                                  "-t 1.5 -c:v mpeg1video -c:a mp2 -b:a 64k -f mpeg " + movie));
  testsupport::XvfbSession server(xvfb, "800x600x24");
  ASSERT_TRUE(server.Started()) << "Xvfb did not start";
  const std::string results = dir.Path("results");
  const std::string ready = dir.Path("ready");
  std::string self(4096, '\0');
  // readlink returns the byte count and writes no terminating null, so the 4096-byte buffer is cut
  // to that count to get the path of the running test binary.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size() - 1)));
  // The same binary runs again, limited to the ChildProcess suite, and the three OSTREVAN_
  // variables give it the movie, the results file and the ready file; without them the child test
  // skips itself.
  const pid_t child = testsupport::Spawn({self, "--gtest_filter=ChildProcessMovieControlXvfb.*"},
                                         {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                                          "OSTREVAN_MOVIE=" + movie, "OSTREVAN_MOVIE_RESULTS=" + results,
                                          "OSTREVAN_MOVIE_READY=" + ready});
  ASSERT_GT(child, 0);
  // Polls at most 500 times at 20 ms, about 10 s. The child writes the ready file only after the
  // first picture has been checked and Play was called.
  for (int i = 0; i < 500 && !FileExists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(FileExists(ready));
  // search --sync blocks until a window with this title exists, and %1 is its first match. The
  // pointer goes to 60,50 in that window, close to the pixel 60,40 that the child checks for blue.
  EXPECT_TRUE(testsupport::RunXdotool(xdotool, server.Display(),
                                      {"search", "--sync", "--name", "OstrevanMovie", "windowfocus", "mousemove",
                                       "--window", "%1", "60", "50"}));
  // The button release from this click sets the child's clicked flag, which lets its loop stop
  // once the movie is no longer active.
  EXPECT_TRUE(testsupport::RunXdotool(xdotool, server.Display(), {"click", "1"}));
  int status = 0;
  EXPECT_TRUE(testsupport::WaitFor(child, 60, &status));
  server.Stop();
  const std::string text = ReadBytes(results);
  // The child's results text is attached to every failure here, so a failed check shows what the
  // child saw.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("first blue\n"), std::string::npos) << text;
  // Each message line holds the code and value1; 12295 is the first argument the child passes to
  // AppMovieControl. Codes 37 and 38 must appear on consecutive lines in that order.
  EXPECT_NE(text.find("message 45 12295\n"), std::string::npos) << text;
  EXPECT_NE(text.find("message 37 12295\nmessage 38 12295\n"), std::string::npos) << text;
  EXPECT_NE(text.find("message 47 12295\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ended\n"), std::string::npos) << text;
  // 200,150 lies beyond the movie's area and keeps the black that was filled in before the control
  // was made.
  EXPECT_NE(text.find("outside black\n"), std::string::npos) << text;
}

// Notes the owner messages that reach the window.
class MessageLog : public VControl {
 public:
  // A control covering the whole 320x240 window, passed to the movie control as its last argument.
  // The owner messages checked by the test reach this control's HandleEvent.
  MessageLog(std::ofstream* out, VGraphicObject* parent) : VControl(0, 1, 0, 0, 0, 320, 240, parent), out_(out) {}
  // Logs only the five codes the parent looks for, flushing each line at once so it is on disk
  // even if the child fails or is killed. It returns false for every event.
  bool HandleEvent(uint32_t code, uint32_t value1, uint32_t) override {
    if (code == 37 || code == 38 || code == 45 || code == 46 || code == 47) {
      *out_ << "message " << code << " " << value1 << "\n";
      out_->flush();
    }
    return false;
  }

 private:
  std::ofstream* out_;
};

// The window side, started by the test above; skipped when run on its own.
TEST(ChildProcessMovieControlXvfb, PlaysTheMovie) {
  const char* movie = std::getenv("OSTREVAN_MOVIE");
  const char* results = std::getenv("OSTREVAN_MOVIE_RESULTS");
  const char* ready = std::getenv("OSTREVAN_MOVIE_READY");
  // Without all three variables this is a plain test run, not a child started by the test above.
  if (movie == nullptr || results == nullptr || ready == nullptr) GTEST_SKIP() << "runs as the window process";
  std::ofstream out(results);
  ASSERT_TRUE(platform::InitializeWindowSystem());
  InitClock();
  SetupLookupTables();
  // Made current so that tasks.Step below drives the control's idle work; the previous manager is
  // put back after the window is gone.
  VTaskManager tasks(0, true, false, nullptr);
  VTaskManager* previous = SetTaskManager(&tasks);
  {
    auto window = std::make_unique<VWindow>(7, 0, VRect(0, 0, 320, 240), false, 0, false, false);
    const VString title("OstrevanMovie");
    // The title passed here is the name xdotool searches for.
    ASSERT_TRUE(window->Create(0, VRect(0, 0, 320, 240), false, 0, &title, true));
    window->CreateOffscreenMaps(16, nullptr, 1);
    const VRGBColor black(0, 0, 0);
    // Black is filled before any control exists, so pixels outside the movie still read 0,0,0 at
    // the end.
    if (PixelMap* map = window->GetDrawPixelMap()) map->FillRect(nullptr, &black);
    window->SetVisible(true, true);
    auto* log = new MessageLog(&out, window.get());
    auto* control = new AppMovieControl(12295, 7, VFileSpec(movie), 20, 10, true, false, 2, 0, 0, nullptr, log);
    // Rewind puts the first picture into the map, so the blue check happens before Play.
    control->Rewind();
    PixelMap* map = window->GetDrawPixelMap();
    VRGBColor c;
    // Loose bounds, because the encoded blue is not read back exactly after decoding and
    // conversion to 16 bits.
    if (map && map->GetPixel(VPoint(60, 40), c) && c.blue > 150 && c.red < 80) out << "first blue\n";
    control->Play();
    // Writing ready only after Play means the parent's click arrives while the movie is playing.
    std::ofstream(ready) << "ready\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool clicked = false;
    // Runs until the 30 s deadline, or until the movie has stopped and a click has been seen; a
    // click alone does not end a movie that is still playing.
    while (std::chrono::steady_clock::now() < deadline && (control->IsActive() || !clicked)) {
      platform::WaitForMessage(5);
      platform::Message m;
      while (platform::PeekMessage(m, true)) {
        clicked = clicked || m.message == platform::kMsgLButtonUp;
        platform::DispatchMessage(m);
      }
      // The current tick drives playback and the control's other tasks; messages are drained first
      // so the click is counted within the same pass.
      tasks.Step(platform::TickCount());
      // A short movie is played again until the click came.
      if (!control->IsActive() && !clicked) control->Restart();
    }
    // "ended" depends only on IsActive at this point, so a loop that stopped at the deadline can
    // still report it.
    out << (control->IsActive() ? "still playing\n" : "ended\n");
    if (map && map->GetPixel(VPoint(200, 150), c) && c.red == 0 && c.green == 0 && c.blue == 0) out << "outside black\n";
    out.flush();
    // The window goes before the task manager is switched back and the lookup tables are shut
    // down.
    window.reset();
  }
  SetTaskManager(previous);
  ShutdownLookupTables();
}

}  // namespace
