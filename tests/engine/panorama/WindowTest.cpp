// The viewer in a window under Xvfb: a picture shown as a panorama is turned
// by real drags of the pointer, and the window then shows exactly the frame
// the tool renders for the view the demo reports.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "PanoramaTestSupport.h"
#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/XvfbSession.h"

namespace {

using testsupport::ReadBytes;

// Rereads the whole file every 20 ms, up to seconds × 50 times. It counts occurrences of what,
// searching again from one past each hit so that overlapping ones count too. It returns true as
// soon as there are at least count occurrences.
bool WaitForText(const std::string& path, const std::string& what, int count, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    const std::string text = ReadBytes(path);
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    if (n >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Every pixel of both pictures reduced to 5-6-5: how many differ.
int DifferingPixels(const panotest::Rgb& a, const panotest::Rgb& b) {
  // −1 for pictures of different sizes, so a size mismatch can never pass as zero differing
  // pixels.
  if (a.pixels.size() != b.pixels.size()) return -1;
  int differing = 0;
  // Pixels are three bytes each. Reducing both to 5-6-5 makes differences below that precision
  // count as equal.
  for (size_t i = 0; i < a.pixels.size(); i += 3) {
    differing += panotest::Pack565(&a.pixels[i]) != panotest::Pack565(&b.pixels[i]);
  }
  return differing;
}

TEST(PanoramaWindow, DragsTurnTheViewAndTheWindowShowsTheRenderedFrame) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  REQUIRE_TOOL(convert, "convert");
  const testsupport::TempDir dir("ostrevan-panodemo-");
  // A synthetic 1024 × 512 panorama is written as a BMP for the demo and the tool to read.
  ASSERT_TRUE(panotest::DrawSyntheticPanorama(convert, dir.Path("pano.ppm"), dir.Path("pano.bmp"), 1024, 512));

  // The later screenshot of the window is checked to be 640 × 480.
  testsupport::XvfbSession server(xvfb, "640x480x24");
  ASSERT_TRUE(server.Started()) << "Xvfb did not start";
  const std::string display = server.Display();
  // Leak detection is switched off for the child process only.
  const std::vector<std::string> env = {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "OSTREVAN_WINDOWED=1",
                                        "ASAN_OPTIONS=detect_leaks=0"};
  const std::string log = dir.Path("demo.log");
  const std::string dump = dir.Path("presented.ppm");
  const pid_t demo = testsupport::Spawn({OSTREVAN_PANORAMA_DEMO_BIN, "--picture", dir.Path("pano.bmp"), "--log", log,
                                         "--dump", dump, "--name", "ostrevan-panodemo-" + std::to_string(getpid())},
                                        env);
  ASSERT_GT(demo, 0);
  const testsupport::KillOnExit killDemo{demo};
  const auto xdo = [&](std::vector<std::string> args) { return testsupport::RunXdotool(xdotool, display, args); };
  // No input is sent until the demo logs ready, with up to 30 s allowed.
  ASSERT_TRUE(WaitForText(log, "ready", 1, 30)) << ReadBytes(log);
  EXPECT_TRUE(xdo({"search", "--sync", "--name", "Ostrevan Panorama", "windowfocus", "--sync"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Two drags: left and up, then right and down a little.
  struct Drag {
    int x0, y0, x1, y1;
  };
  // The first drag moves 150 left and 80 up, the second 60 right and 40 down: a net 90 left and 40
  // up. Each drag is made in five moves, 50 ms apart.
  for (const Drag d : {Drag{400, 300, 250, 220}, Drag{200, 200, 260, 240}}) {
    EXPECT_TRUE(xdo({"search", "--name", "Ostrevan Panorama", "mousemove", "--window", "%1", std::to_string(d.x0),
                     std::to_string(d.y0)}));
    EXPECT_TRUE(xdo({"mousedown", "1"}));
    for (int step = 1; step <= 5; ++step) {
      const int x = d.x0 + (d.x1 - d.x0) * step / 5;
      const int y = d.y0 + (d.y1 - d.y0) * step / 5;
      EXPECT_TRUE(xdo({"search", "--name", "Ostrevan Panorama", "mousemove", "--window", "%1", std::to_string(x),
                       std::to_string(y)}));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(xdo({"mouseup", "1"}));
  }
  // Two view lines, one per drag, must appear before the frame is dumped.
  ASSERT_TRUE(WaitForText(log, "view ", 2, 20)) << ReadBytes(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(xdo({"key", "d"}));
  ASSERT_TRUE(WaitForText(log, "dumped 640x480", 1, 20)) << ReadBytes(log);

  // The view after the drags: (150 - 60) pixels left and (80 - 40) up of
  // turning at a focal length of 320.
  const std::string text = ReadBytes(log);
  // Reads the last view line: the word, then yaw and pitch as text.
  std::istringstream last(text.substr(text.rfind("view ")));
  std::string word, yaw, pitch;
  last >> word >> yaw >> pitch;
  // 90 pixels at a focal length of 320 gives a yaw of 0.28125; 40 pixels gives a pitch of 0.125.
  EXPECT_NEAR(std::stod(yaw), 90.0 / 320.0, 1e-4) << text;
  EXPECT_NEAR(std::stod(pitch), 40.0 / 320.0, 1e-4) << text;

  const std::string shot = dir.Path("screen.ppm");
  // The shell finds the window id and fails if it is empty. It then captures only that window, at
  // 8 bits per channel, with a 20 s timeout.
  const std::string cmd = "wid=$(DISPLAY=" + display + " " + xdotool +
                          " search --name 'Ostrevan Panorama' | head -1) && [ -n \"$wid\" ] && DISPLAY=" + display +
                          " timeout 20 " + import + " -window \"$wid\" -depth 8 ppm:" + shot;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string rendered = dir.Path("rendered.ppm");
  // The yaw and pitch strings are passed on unchanged, so the tool renders exactly the view the
  // demo reported.
  const std::string tool = "'" + std::string(OSTREVAN_TOOL_BIN) + "' panorama render '" + dir.Path("pano.bmp") + "' '" +
                           rendered + "' --yaw " + yaw + " --pitch " + pitch;
  ASSERT_EQ(std::system(tool.c_str()), 0) << tool;

  const panotest::Rgb screen = panotest::ReadPpm(shot);
  const panotest::Rgb presented = panotest::ReadPpm(dump);
  const panotest::Rgb expected = panotest::ReadPpm(rendered);
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  // Both the frame the demo wrote and the screenshot of the window must equal the tool's render
  // once reduced to 5-6-5.
  EXPECT_EQ(DifferingPixels(presented, expected), 0);
  EXPECT_EQ(DifferingPixels(screen, expected), 0);

  // A frame asked for that cannot be written (a folder now stands in its
  // place) fails the run, which otherwise went well.
  ASSERT_TRUE(std::filesystem::remove(dump));
  // With a directory where the dump file was, the next dump cannot be written. The demo logs
  // dump-failed and, after Escape, exits with status 1.
  ASSERT_TRUE(std::filesystem::create_directory(dump));
  EXPECT_TRUE(xdo({"key", "d"}));
  ASSERT_TRUE(WaitForText(log, "dump-failed", 1, 20)) << ReadBytes(log);
  EXPECT_TRUE(xdo({"key", "Escape"}));
  int status = 0;
  EXPECT_TRUE(testsupport::WaitFor(demo, 20, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadBytes(log);
}

}  // namespace
