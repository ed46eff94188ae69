// The dialog kit on a real X server (Xvfb) driven by xdotool: what the
// screen shows equals the reviewed pictures, radio buttons, Enter, Escape
// and a message box answer real input, picture buttons show their three
// states and post their command, the tooltip comes after half a second and
// flips at the screen's edges, and the readme's edit scrolls (bar, keys, wheel).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launchers/common/ColorEdit.h"
#include "launchers/common/HoverButton.h"
#include "launchers/common/KitApp.h"
#include "launchers/common/Dialog.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/MessageBox.h"
#include "launchers/common/LauncherDialogs.h"
#include "launchers/common/KitTestSupport.h"
#include "platform/Clock.h"
#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/XvfbSession.h"

namespace kit_xvfb {
namespace {


// The running test binary's own path, so the parent can start itself again as the child process.
// readlink writes no terminating zero, so the string is cut to the byte count it returns.
std::string Self() {
  std::string self(4096, '\0');
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size() - 1)));
  return self;
}

// The parent's side: one X server, the child process running a scenario,
// and the lines the child writes.
class XvfbScenario {
 public:
  // Starts the X server and makes a temp folder. Only when the server came up does it spawn this
  // binary again, filtered to the single child test. The child gets the display, the x11 video
  // driver, the scenario name and the results file's path through its environment. Leak detection
  // is turned off in the child.
  XvfbScenario(const std::string& xvfb, const std::string& xdotool, const std::string& screen,
               const std::string& scenario)
      : server_(xvfb, screen), xdotool_(xdotool), dir_("ostrevan-kitx-") {
    // Without a server child_ stays -1, so Started() reports false and the destructor has nothing
    // to reap.
    if (!server_.Started()) return;
    child_ = testsupport::Spawn({Self(), "--gtest_filter=ChildProcessKitXvfb.Scenario"},
                                {"DISPLAY=" + server_.Display(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                                 "OSTREVAN_KIT_SCENARIO=" + scenario, "OSTREVAN_KIT_RESULTS=" + dir_.Path("results")});
  }
  // Gives a child that is still running 5 s to finish, then kills and reaps it, so no child
  // outlives a failed test. Wait() sets child_ to -1 after a normal end, so this is skipped then.
  ~XvfbScenario() {
    if (child_ > 0) {
      int status = 0;
      if (!testsupport::WaitFor(child_, 5, &status)) {
        kill(child_, SIGKILL);
        testsupport::WaitFor(child_, 5, &status);
      }
    }
  }
  bool Started() const { return server_.Started() && child_ > 0; }
  const std::string& Display() const { return server_.Display(); }
  std::string Results() const { return testsupport::ReadBytes(dir_.Path("results")); }

  // Waits for a line that starts with the prefix and was not taken by an
  // earlier wait; the rest of the line, or "" when it does not come.
  std::string WaitLine(const std::string& prefix, int seconds = 15) {
    // WaitLine polls until this deadline, rereading the file every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // The whole results file is read again on each pass; the child flushes after every line, so
      // new lines show up here without delay.
      std::istringstream in(Results());
      std::string line;
      for (size_t index = 0; std::getline(in, line); ++index) {
        // used_ holds the indices of lines already returned. Asking for the same prefix twice
        // therefore yields successive lines, e.g. "command " gives "1001 " and then "1002 ".
        if (used_.count(index) != 0 || line.rfind(prefix, 0) != 0) continue;
        used_.insert(index);
        // A space is appended so that a line equal to the prefix, such as "messagebox shown",
        // still returns " ". Only a timeout returns "", which is what the tests' empty() checks
        // rely on.
        return line.substr(prefix.size()) + " ";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
  }

  bool Xdo(std::vector<std::string> args) { return testsupport::RunXdotool(xdotool_, Display(), std::move(args)); }
  bool MoveTo(int x, int y) { return Xdo({"mousemove", std::to_string(x), std::to_string(y)}); }
  bool Key(const std::string& key) { return Xdo({"key", key}); }

  // The screen's pixels as PPM (ImageMagick's import of the root window).
  std::string Screenshot(const std::string& name) {
    const std::string path = dir_.Path(name + ".ppm");
    // ImageMagick's import writes the whole root window into the temp folder, which is removed
    // with the scenario.
    testsupport::Capture("DISPLAY=" + Display() + " import -window root '" + path + "' 2>/dev/null");
    // With OSTREVAN_KIT_DUMP set, each screenshot is also saved as a PNG in that folder for a
    // person to look at.
    if (const char* dump = std::getenv("OSTREVAN_KIT_DUMP")) {
      testsupport::Capture("convert '" + path + "' '" + std::string(dump) + "/xvfb_" + name + ".png'");
    }
    return path;
  }
  // The colour of a screen pixel (0x00RRGGBB) in a screenshot.
  static uint32_t PixelAt(const std::string& ppm, int x, int y) {
    // Crops one pixel and prints it in ImageMagick's text format. Its last line carries the colour
    // as "#RRGGBB".
    const std::string text =
        testsupport::Capture("convert '" + ppm + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                             " -depth 8 txt:- 2>/dev/null | tail -1");
    const size_t hash = text.find('#');
    // 0xFFFFFFFF has a nonzero top byte, so a failed read can never equal any 0x00RRGGBB colour
    // the tests expect.
    if (hash == std::string::npos) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::strtoul(text.substr(hash + 1, 6).c_str(), nullptr, 16));
  }
  // Differing pixels between a part of a screenshot and a reviewed picture.
  static std::string CompareCrop(const std::string& ppm, int x, int y, int w, int h, const std::string& golden) {
    // +repage drops the crop's offset so compare sees an image at the origin. compare -metric AE
    // prints the count of differing pixels on stderr, which 2>&1 captures; "0" means the crop
    // matches the picture exactly.
    return testsupport::Capture("convert '" + ppm + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                std::to_string(x) + "+" + std::to_string(y) + " +repage ppm:- | compare -metric AE '" +
                                golden + "' - null: 2>&1");
  }

  // Waits up to 20 s for the child's exit code. It returns -1 on timeout or on an exit that was
  // not normal, such as a crash.
  int Wait() {
    int status = 0;
    if (!testsupport::WaitFor(child_, 20, &status)) return -1;
    // Only a reaped child is forgotten; after a timeout child_ is kept, so the destructor still
    // kills it.
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  testsupport::XvfbSession server_;
  std::string xdotool_;
  testsupport::TempDir dir_;
  pid_t child_ = -1;
  // Indices of result lines already handed out by WaitLine.
  std::set<size_t> used_;
};

// The integers in a whitespace-separated text, stopping at the first token that is not one. For
// example, the rest of "state 1003 1 5120" is " 5120 ", which gives {5120}.
std::vector<int> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  int v = 0;
  while (in >> v) out.push_back(v);
  return out;
}

// Each REQUIRE_TOOL defines a variable named by its first argument. The tests pass xvfb and
// xdotool to XvfbScenario, and import and compare are needed by Screenshot, PixelAt and
// CompareCrop.
#define REQUIRE_XVFB_TOOLS()                \
  REQUIRE_TOOL(xvfb, "Xvfb");               \
  REQUIRE_TOOL(xdotool, "xdotool");         \
  REQUIRE_TOOL(importTool, "import");       \
  REQUIRE_TOOL(compareTool, "compare")

TEST(KitXvfb, SetupDialogRadioEnterEscapeAndMessageBox) {
  REQUIRE_XVFB_TOOLS();
  XvfbScenario s(xvfb, xdotool, "800x600x24", "setup");
  ASSERT_TRUE(s.Started());
  // shown: window left, top, client origin x, y
  const std::vector<int> at = Numbers(s.WaitLine("shown setup"));
  // The four numbers are window left and top and the client origin's x and y inside the window.
  ASSERT_EQ(at.size(), 4u);
  // Gives the dialog time to paint before the screen is captured.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::string shot = s.Screenshot("setup");
  // The client area as the reviewed drawing shows it.
  EXPECT_EQ(XvfbScenario::CompareCrop(shot, at[0], at[1], 435, 344,
                                      testsupport::SourceDir() + "/tests/data/kit/setup_type.png"),
            "0");

  // Custom setup: a click on its radio button (114 + 6, 112 + 5 units).
  const int clientX = at[0] + at[2];
  // Screen position of the client area: the window's top-left plus the client origin the child
  // reported.
  const int clientY = at[1] + at[3];
  ASSERT_TRUE(s.MoveTo(clientX + 180, clientY + 190));
  ASSERT_TRUE(s.Xdo({"click", "1"}));
  // The click reaches the child's OnCommand as 1001. That handler makes 1002 the default button,
  // so the Return below posts 1002.
  EXPECT_EQ(s.WaitLine("command "), "1001 ");
  // Focuses the dialog by its exact title, so the key events go to it and not to the root window.
  ASSERT_TRUE(s.Xdo({"search", "--name", "^Pellam Setup$", "windowfocus", "--sync"}));
  ASSERT_TRUE(s.Key("Return"));
  EXPECT_EQ(s.WaitLine("command "), "1002 ");
  // 1002 ends the dialog with IsDlgButtonChecked(1000) ? 0 : 2. The click moved the check away
  // from 1000, so the result is 2.
  EXPECT_EQ(s.WaitLine("result "), "2 ");  // custom setup

  // A second run of the dialog: Escape cancels it.
  ASSERT_FALSE(s.WaitLine("shown setup").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(s.Xdo({"search", "--name", "^Pellam Setup$", "windowfocus", "--sync"}));
  ASSERT_TRUE(s.Key("Escape"));
  // Escape reaches the child's OnCommand as command 2, which it logs and passes to
  // kit::CDialog::OnCommand; the run's result is then expected to be 2.
  EXPECT_EQ(s.WaitLine("command "), "2 ");
  EXPECT_EQ(s.WaitLine("result "), "2 ");

  // The error box: shown with its caption, closed with Enter.
  ASSERT_FALSE(s.WaitLine("messagebox shown").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  s.Screenshot("messagebox");
  // The box is found by the caption the child passes to kit::MessageBox.
  ASSERT_TRUE(s.Xdo({"search", "--name", "^F E H L E R$", "windowfocus", "--sync"}));
  ASSERT_TRUE(s.Key("Return"));
  // The child logs MessageBox's return value after the box closes; Enter is expected to give 1.
  EXPECT_EQ(s.WaitLine("messagebox closed "), "1 ");
  EXPECT_EQ(s.Wait(), 0) << s.Results();
}

TEST(KitXvfb, HoverButtonsAndTooltips) {
  REQUIRE_XVFB_TOOLS();
  // A screen 40 pixels lower than the menu: its bottom buttons are near the edge.
  XvfbScenario s(xvfb, xdotool, "640x440x24", "menu");
  ASSERT_TRUE(s.Started());
  // For the menu the announcement carries only the window's left and top.
  const std::vector<int> at = Numbers(s.WaitLine("shown menu"));
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], 0);
  // -20 is half of the 40 pixels by which the menu is taller than the screen. Every screen y below
  // adds this offset.
  EXPECT_EQ(at[1], -20);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Home page button 1003 at 0,147 (185 x 42): normal, hover, pressed.
  const int homeX = 61;  // off the pictures' stripes
  // Button top 147 plus 20 pixels into the button, shifted by the menu's top of -20, gives screen
  // y 147.
  const int homeY = -20 + 147 + 20;
  // The normal-state pixel is the colour kittest assigns to picture 136, the first of the three
  // pictures OnInitDialog gives this button. 135 and 134 are checked for hover and pressed.
  EXPECT_EQ(XvfbScenario::PixelAt(s.Screenshot("normal"), homeX, homeY), kittest::PlaceholderColor(136));
  ASSERT_TRUE(s.MoveTo(homeX, homeY));
  // After the consumed prefix only the tick at which the button turned to state 1 remains.
  const std::vector<int> hover = Numbers(s.WaitLine("state 1003 1"));
  ASSERT_EQ(hover.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(XvfbScenario::PixelAt(s.Screenshot("hover"), homeX, homeY), kittest::PlaceholderColor(135));
  // tip: id, visible, left, top, width, height, tick
  const std::vector<int> tip = Numbers(s.WaitLine("tip 1003 1"));
  // WaitLine consumed the id and the visible flag, so five numbers remain: left, top, width,
  // height and tick.
  ASSERT_EQ(tip.size(), 5u);
  // Near no edge, the tip's top-left sits 12 pixels right of and 24 pixels below the pointer.
  EXPECT_EQ(tip[0], homeX + 12);
  EXPECT_EQ(tip[1], homeY + 24);
  EXPECT_GE(tip[4] - hover[0], 450);  // about half a second after the pointer came
  EXPECT_LE(tip[4] - hover[0], 3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string withTip = s.Screenshot("tooltip");
  // A pixel just inside the tip's bottom-left corner shows its fill.
  EXPECT_EQ(XvfbScenario::PixelAt(withTip, tip[0] + 1, tip[1] + tip[3] - 2), 0xF5F8A4u);  // pale yellow
  EXPECT_EQ(XvfbScenario::PixelAt(withTip, tip[0], tip[1]), 0x000000u);                      // its border
  ASSERT_TRUE(s.Xdo({"mousedown", "1"}));
  // Pressing the button moves it to state 2, logged by the child's 10 ms poll.
  EXPECT_FALSE(s.WaitLine("state 1003 2").empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(XvfbScenario::PixelAt(s.Screenshot("pressed"), homeX, homeY), kittest::PlaceholderColor(134));
  ASSERT_TRUE(s.Xdo({"mouseup", "1"}));
  EXPECT_EQ(s.WaitLine("command "), "1003 ");
  EXPECT_FALSE(s.WaitLine("tip 1003 0").empty());  // hidden on release

  // Quit button 1002 at 455,388 near the right and bottom edges: the tip flips both ways.
  ASSERT_TRUE(s.MoveTo(630, 400));
  EXPECT_FALSE(s.WaitLine("state 1003 0").empty());  // the home button noticed the pointer left
  const std::vector<int> flipped = Numbers(s.WaitLine("tip 1002 1"));
  ASSERT_EQ(flipped.size(), 5u);
  // Flipped left, the tip's left plus its width lands exactly on the pointer's x.
  EXPECT_EQ(flipped[0] + flipped[2], 630);  // its right edge at the pointer
  EXPECT_EQ(flipped[1] + flipped[3], 400);  // its bottom edge at the pointer
  // Leaving the button resets its state and hides the tip, so the return below starts from normal
  // again.
  ASSERT_TRUE(s.MoveTo(300, 100));
  EXPECT_FALSE(s.WaitLine("state 1002 0").empty());
  EXPECT_FALSE(s.WaitLine("tip 1002 0").empty());
  ASSERT_TRUE(s.MoveTo(630, 400));
  // A click on quit posts 1002, which the child's handler answers with EndDialog(0).
  ASSERT_TRUE(s.Xdo({"click", "1"}));
  EXPECT_EQ(s.WaitLine("command "), "1002 ");
  EXPECT_EQ(s.Wait(), 0) << s.Results();
}

TEST(KitXvfb, ReadmeEditScrollsLongText) {
  REQUIRE_XVFB_TOOLS();
  XvfbScenario s(xvfb, xdotool, "800x600x24", "readme");
  ASSERT_TRUE(s.Started());
  // shown: left, top, down-arrow x, y, thumb x, y, last top line
  const std::vector<int> at = Numbers(s.WaitLine("shown readme"));
  // Seven numbers: window left and top, the down arrow's centre, a point inside the thumb, and the
  // largest first visible line.
  ASSERT_EQ(at.size(), 7u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // 640 by 480 from the window's top-left is compared with the reviewed picture of the text's
  // first page.
  EXPECT_EQ(XvfbScenario::CompareCrop(s.Screenshot("readme"), at[0], at[1], 640, 480,
                                      testsupport::SourceDir() + "/tests/data/kit/readme_top.png"),
            "0");
  ASSERT_TRUE(s.MoveTo(at[2], at[3]));
  ASSERT_TRUE(s.Xdo({"click", "1"}));
  // One click on the down arrow moves the first visible line from 0 to 1.
  EXPECT_EQ(s.WaitLine("top "), "1 ");
  // The thumb dragged to the bottom of its track.
  ASSERT_TRUE(s.MoveTo(at[4], at[5]));
  ASSERT_TRUE(s.Xdo({"mousedown", "1"}));
  // The drag passes a middle point and then goes 400 pixels down, beyond the track, so it should
  // end at the largest first visible line the child reported.
  ASSERT_TRUE(s.MoveTo(at[4], at[5] + 150));
  ASSERT_TRUE(s.MoveTo(at[4], at[5] + 400));
  ASSERT_TRUE(s.Xdo({"mouseup", "1"}));
  std::string last;
  // The drag may log several "top" lines. The loop waits 3 s for the first and 1 s for each next
  // one, keeping the last.
  for (std::string line = s.WaitLine("top ", 3); !line.empty(); line = s.WaitLine("top ", 1)) last = line;
  EXPECT_EQ(last, std::to_string(at[6]) + " ");
  ASSERT_TRUE(s.Xdo({"search", "--name", "^Readme$", "windowfocus", "--sync"}));
  // Home brings the first visible line back to 0.
  ASSERT_TRUE(s.Key("Home"));
  EXPECT_EQ(s.WaitLine("top "), "0 ");
  ASSERT_TRUE(s.MoveTo(at[2] - 200, at[3] - 100));  // over the text: the X server sends the wheel there
  ASSERT_TRUE(s.Xdo({"click", "5"}));                // the wheel turned a notch towards the user
  // One wheel notch down moves the first visible line by 3, from 0 to 3.
  EXPECT_EQ(s.WaitLine("top "), "3 ");
  ASSERT_TRUE(s.Key("Escape"));
  EXPECT_EQ(s.WaitLine("result "), "2 ");
  EXPECT_EQ(s.Wait(), 0) << s.Results();
}

// ---- The child side ----

std::ofstream* gOut = nullptr;
void Log(const std::string& line) {
  *gOut << line << "\n";
  gOut->flush();
}

class SetupDialog : public kit::CDialog {
 public:
  SetupDialog() : kit::CDialog(kit::SetupTypeDialogTemplate()) {}
  bool OnInitDialog() override {
    // The dialog opens with radio 1000 checked, so Enter without a click ends it with 0.
    CheckDlgButton(1000, 1);
    return true;
  }
  void Announce() {
    // The client origin is relative to the top-level window. The parent adds it to the window's
    // left and top to get screen coordinates.
    const platform::Point o = ClientOriginInTopLevel();
    Log("shown setup " + std::to_string(GetRect().left) + " " + std::to_string(GetRect().top) + " " +
        std::to_string(o.x) + " " + std::to_string(o.y));
  }
  bool OnCommand(int32_t id, uint16_t notification, kit::Handle control) override {
    Log("command " + std::to_string(id));
    // A click on either radio button makes 1002 the default, so a later Enter posts 1002.
    if (id == 1000 || id == 1001) SetDefId(1002);
    if (id == 1002) {
      EndDialog(IsDlgButtonChecked(1000) ? 0 : 2);
      return true;
    }
    return kit::CDialog::OnCommand(id, notification, control);
  }
  void OnTimer(int32_t id) override {
    // Timer 7 is set by the child after Create. It is killed at once, so each run announces itself
    // exactly one time.
    if (id == 7) {
      KillTimer(7);
      Announce();
    }
  }
};

class MenuDialog : public kit::CDialog {
 public:
  MenuDialog() : kit::CDialog(kit::AutorunMenuTemplate()) {}
  bool OnInitDialog() override {
    // Button id, then the pictures for normal, hover and pressed, matching the colours the parent
    // checks.
    home_.CreateFromResources(this, 1003, 136, 135, 134, 155);
    home_.SetToolTipText("Besuchen Sie uns im Internet");
    quit_.CreateFromResources(this, 1002, 133, 132, 131, 155);
    quit_.SetToolTipText("Beenden des Startvorganges");
    // Timer 9 fires every 10 ms. It logs the first announcement and then any change of the
    // buttons' states and tooltips.
    SetTimer(9, 10);
    return true;
  }
  void OnTimer(int32_t id) override {
    if (id != 9) return;
    if (!announced_) {
      announced_ = true;
      Log("shown menu " + std::to_string(GetRect().left) + " " + std::to_string(GetRect().top));
    }
    Watch(home_, homeState_, homeTip_);
    Watch(quit_, quitState_, quitTip_);
  }
  void Watch(kit::CHoverButton& b, int32_t& state, bool& tip) {
    // Each button's last logged state and tooltip visibility are kept, so only changes are logged.
    // Every line carries TickCount, and the parent measures the tooltip delay from those ticks.
    if (b.GetState() != state) {
      state = b.GetState();
      Log("state " + std::to_string(b.GetId()) + " " + std::to_string(state) + " " +
          std::to_string(platform::TickCount()));
    }
    const bool visible = b.GetToolTip().IsVisible();
    if (visible != tip) {
      tip = visible;
      const platform::Rect r = b.GetToolTip().GetRect();
      // The tooltip's rect is logged as left, top, width and height, followed by the tick.
      Log("tip " + std::to_string(b.GetId()) + " " + std::to_string(visible) + " " + std::to_string(r.left) + " " +
          std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) + " " +
          std::to_string(platform::TickCount()));
    }
  }
  bool OnCommand(int32_t id, uint16_t notification, kit::Handle control) override {
    Log("command " + std::to_string(id));
    if (id == 1002) {
      EndDialog(0);
      return true;
    }
    return kit::CDialog::OnCommand(id, notification, control);
  }

 private:
  kit::CHoverButton home_;
  kit::CHoverButton quit_;
  bool announced_ = false;
  int32_t homeState_ = 0;
  int32_t quitState_ = 0;
  bool homeTip_ = false;
  bool quitTip_ = false;
};

class ReadmeDialog : public kit::CDialog {
 public:
  ReadmeDialog() : kit::CDialog(MakeTemplate()) {}
  static kit::DialogTemplate MakeTemplate() {
    kit::DialogTemplate t = kit::ReadmeDialogTemplate();
    // The caption is set to "Readme" so the parent's xdotool search for ^Readme$ finds this
    // window.
    t.caption = "Readme";
    return t;
  }
  bool OnInitDialog() override {
    // Edit control 1012 is taken over by CColorEdit, which draws the text and the scroll bar the
    // parent clicks.
    edit_.SubclassDlgItem(1012, this);
    edit_.SetFontAndColors("Arial", 12, 700, 0x000000, 0xF5F1F0);
    edit_.SetText(kittest::ReadmeText());
    SetTimer(9, 10);
    return true;
  }
  void OnTimer(int32_t id) override {
    if (id != 9) return;
    if (!announced_) {
      announced_ = true;
      const platform::Rect down = edit_.DownArrow();
      const platform::Rect thumb = edit_.Thumb();
      const platform::Point d = edit_.ClientToScreen(platform::Point{(down.left + down.right) / 2, (down.top + down.bottom) / 2});
      // The thumb point is its horizontal centre, 3 pixels below its top, so the parent's
      // mousedown lands inside the thumb.
      const platform::Point t =
          edit_.ClientToScreen(platform::Point{(thumb.left + thumb.right) / 2, thumb.top + 3});
      // The last number is line count minus visible lines, the largest first visible line the
      // parent expects after the drag.
      Log("shown readme " + std::to_string(GetRect().left) + " " + std::to_string(GetRect().top) + " " +
          std::to_string(d.x) + " " + std::to_string(d.y) + " " + std::to_string(t.x) + " " + std::to_string(t.y) + " " +
          std::to_string(edit_.GetLineCount() - edit_.VisibleLineCount()));
    }
    // Every change of the first visible line is logged once, as "top" plus the new line.
    if (edit_.GetFirstVisibleLine() != top_) {
      top_ = edit_.GetFirstVisibleLine();
      Log("top " + std::to_string(top_));
    }
  }

 private:
  kit::CColorEdit edit_;
  bool announced_ = false;
  int32_t top_ = 0;
};

// Runs only as the child spawned by XvfbScenario. Without both environment variables it skips, so
// a normal test run passes over it.
TEST(ChildProcessKitXvfb, Scenario) {
  const char* scenario = std::getenv("OSTREVAN_KIT_SCENARIO");
  const char* results = std::getenv("OSTREVAN_KIT_RESULTS");
  if (scenario == nullptr || results == nullptr) GTEST_SKIP() << "runs as a child of KitXvfb";
  // Opening the results file truncates it; Log then appends one flushed line per event.
  std::ofstream out(results);
  gOut = &out;
  ASSERT_TRUE(kit::InitializeKit());
  kittest::RegisterLauncherPlaceholders();
  const std::string which = scenario;
  if (which == "setup") {
    kittest::RegisterSetupPlaceholders();
    // The setup dialog runs twice: the first time answered with a click and Enter, the second with
    // Escape.
    for (int run = 0; run < 2; ++run) {
      SetupDialog dialog;
      ASSERT_TRUE(dialog.Create());
      // Timer 7 is set after Create and before DoModal; its first tick logs the "shown setup"
      // line.
      dialog.SetTimer(7, 50);
      Log("result " + std::to_string(dialog.DoModal()));
    }
    Log("messagebox shown");
    const int32_t answer = kit::MessageBox(nullptr, "Setup\\Setup.jpg konnte nicht ge\xF6" "ffnet werden !?",
                                           "F E H L E R", platform::MessageBoxIcon::kError);
    Log("messagebox closed " + std::to_string(answer));
  } else if (which == "menu") {
    MenuDialog menu;
    Log("result " + std::to_string(menu.DoModal()));
  } else if (which == "readme") {
    ReadmeDialog readme;
    Log("result " + std::to_string(readme.DoModal()));
  }
  // Resources are cleared before the kit shuts down, in that order.
  kit::CResources::Clear();
  kit::ShutdownKit();
}

}  // namespace
}  // namespace kit_xvfb
