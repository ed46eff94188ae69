// A demonstration of the panorama viewer (not part of the title): a
// 640 x 480 x 16 main window filled by a viewer that shows one picture (its
// width spanning the full turn) as a panorama. Dragging with the left button
// turns the view (the picture follows the pointer); each release logs the
// view as "view YAW PITCH". Keys: "d" dumps the presented frame (PPM);
// Escape or Alt+F4 quit.
//
//   ostrevan-panorama-demo --picture FILE [--log FILE] [--dump FILE.ppm] [--name NAME]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/windows/CursorResources.h"
#include "engine/windows/MainWindow.h"
#include "engine/windows/VApplication.h"
#include "engine/windows/VDisplay.h"
#include "engine/windows/VExceptionFilter.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/panorama/BubbleViewControl.h"
#include "engine/panorama/VPictureBubble.h"
#include "engine/windowed/WindowedProgram.h"
#include "platform/CommandLineOptions.h"
#include "tools/InputBound.h"
#include "tools/PanoramaCommands.h"
#include "tools/demo/DemoSupport.h"

namespace {

struct Options {
  std::string picture;
  std::string log;
  std::string dump;
  std::string name;
} gOptions;

// The picture's bytes, read at the start of the run, before the log is
// opened: an input of the run from then on, so the log never lands on it.
HeldInput gPicture;

using demo::Log;

void DumpFrame() { demo::DumpPresentedFrame(gOptions.dump); }

// The viewer with grab-and-drag turning: the point under the pointer stays
// under it (a pixel of drag turns the view by 1 / focal length radians).
class DragViewer : public BubbleViewControl {
 public:
  explicit DragViewer(VGraphicObject* parent)
      : BubbleViewControl(MainWindow::kFirstPanelId, 0, VFRect(0.0f, -kBubbleHalfPi, kBubbleTwoPi, kBubbleHalfPi), 0, 0,
                          0, 640, 480, parent) {
    SetRenderMode(1);  // every frame in quality
  }

  bool MouseDown(const VMouseEvent& e) override {
    if (!e.IsLeftButtonDown()) return BubbleViewControl::MouseDown(e);
    TakeMouseCapture();
    dragging_ = true;
    start_ = e.GetPoint();
    startYaw_ = GetYaw();
    startPitch_ = GetPitch();
    return true;
  }
  bool MouseMove(const VMouseEvent& e) override {
    if (!dragging_) return BubbleViewControl::MouseMove(e);
    const float f = GetFocalLength();
    SetView(startYaw_ - static_cast<float>(e.x - start_.x) / f, startPitch_ - static_cast<float>(e.y - start_.y) / f);
    Invalidate(nullptr);
    return true;
  }
  bool MouseUp(const VMouseEvent& e) override {
    if (!dragging_) return BubbleViewControl::MouseUp(e);
    MouseMove(e);
    dragging_ = false;
    char line[96];
    std::snprintf(line, sizeof line, "view %.9g %.9g", static_cast<double>(GetYaw()), static_cast<double>(GetPitch()));
    Log(line);
    return true;
  }
  bool KeyDown(const VKeyEvent& e) override {
    if (e.IsAltDown()) return false;
    if (e.character == 'd') DumpFrame();
    if (e.virtualKey == 0x1B) GetApplication()->Quit();
    return true;
  }

 private:
  bool dragging_ = false;
  VPoint start_;
  float startYaw_ = 0.0f;
  float startPitch_ = 0.0f;
};

class DemoApplication : public VApplication {
 public:
  bool StartApplication() override {
    RegisterCursorResources();
    SetupLookupTables();
    if (!SetupDisplay(DisplaySetup{})) {
      std::fputs("ostrevan-panorama-demo: error: cannot set up the display\n", stderr);
      return false;
    }
    std::string reason = gPicture.why;
    JpegDamageText damage;
    VPicture* picture = gPicture ? LoadPanoramaPicture(gOptions.picture, gPicture, reason, damage) : nullptr;
    if (picture == nullptr) {
      std::fprintf(stderr, "ostrevan-panorama-demo: cannot read panorama '%s': %s\n", gOptions.picture.c_str(),
                   reason.c_str());
      return false;
    }
    auto* viewer = new DragViewer(GetMainWindow());
    const float resolution = static_cast<float>(picture->GetWidth()) / kBubbleTwoPi;
    const float half = static_cast<float>(picture->GetHeight()) / resolution * 0.5f;
    new VPictureBubble(VBubble::kAutomaticId, picture,
                       VFRect(0.0f, kBubbleHalfPi - half, kBubbleTwoPi, kBubbleHalfPi + half), 0, viewer->GetRoot());
    picture->Release();
    Log("ready");
    return true;
  }
  void CreateMainWindow(const VRect& screen) override {
    auto* window = new MainWindow(4096, 4096, screen, true, true);
    VString title("Ostrevan Panorama");
    window->SetTitle(title);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM, SIGINT and SIGHUP are noted from here on: a wait for the log's
  // reader ends on them, and with the window open they close it.
  platform::NoteTerminationSignalsFromStart();
  // Every file the run reads or writes is noted from here on: the log never
  // lands on the picture, which is read first.
  const platform::RunFiles runFiles;
  constexpr const char* kUsage =
      "usage: ostrevan-panorama-demo --picture FILE [--log FILE] [--dump FILE.ppm] [--name NAME]\n";
  platform::CommandLine line;
  const int status = platform::ReadProgramOptions(
      "ostrevan-panorama-demo", kUsage, argc, argv,
      {platform::Valued("--picture"), platform::Valued("--log"), platform::Valued("--dump"), platform::Valued("--name")},
      line);
  if (status >= 0) return status;
  gOptions.picture = line.Value("--picture");
  gOptions.log = line.Value("--log");
  gOptions.dump = line.Value("--dump");
  gOptions.name = line.Value("--name");
  if (gOptions.picture.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  gPicture = ReadInput(gOptions.picture, input_bound::kPicture);
  demo::LogProgram() = "ostrevan-panorama-demo";  // the name its messages begin with, with a log or without
  if (!gOptions.log.empty() && !demo::OpenLog("ostrevan-panorama-demo", gOptions.log)) return 1;
  InstallWindowedProgramServices();
  VExceptionFilter filter;
  DemoApplication app;
  if (!gOptions.name.empty()) app.SetAppName(gOptions.name.c_str());
  return demo::EndRun(VApplication::Main(argc, argv));
}
