// Runs of the pointer while another program has the input: a small window of
// another program (xmessage) in front of the tour takes the input; the
// pointer, moved over the tour and then onto that window, stays where it was
// put, and once the title has the input again the view is the one it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <thread>

#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "title/run/TitleRun.h"

namespace titlerun {
namespace {

// Where the other program's window stands on the screen (over the tour's
// top left corner, the title's window standing at the screen's origin) and
// a point on it.
constexpr Point kOtherWindowAt = {10, 10};
constexpr Point kOnTheOtherWindow = {30, 30};
// A point of the tour's view away from its middle: a move there turns the
// view while the title has the input.
constexpr Point kAwayFromTheMiddle = {500, 300};
// The view above the strip.
constexpr Area kViewArea = {0, 0, 640, 400};

// The pointer's place on the screen (xdotool getmouselocation), or {-1, -1}.
Point PointerOnTheScreen(const std::string& xdotool, const std::string& display) {
  const std::string cmd = "DISPLAY=" + display + " " + xdotool + " getmouselocation --shell";
  Point at{-1, -1};
  FILE* out = popen(cmd.c_str(), "r");
  if (out == nullptr) return at;
  char line[128];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::sscanf(line, "X=%d", &at.x);
    std::sscanf(line, "Y=%d", &at.y);
  }
  pclose(out);
  return at;
}

class PointerRunTest : public ScreenRunTest {
 protected:
  // Gives the input to the title's window (the last of its name, as the
  // title's own moves find it).
  bool FocusTheTitle() const {
    const std::string cmd = "wid=$(DISPLAY=" + title_->Display() + " " + xdotool_ +
                            " search --onlyvisible --name 'Das Ostrevan Haus' | tail -1) && [ -n \"$wid\" ] && DISPLAY=" +
                            title_->Display() + " " + xdotool_ + " windowfocus --sync \"$wid\"";
    return std::system(cmd.c_str()) == 0;
  }
  std::string xdotool_;
};

// The tour stands still; another program's window comes in front of it and
// takes the input (the title reports it inactive). The pointer goes over the
// tour's view and then onto the other window: it stays there, two seconds
// of the title's loop later. The other window goes and the title has the
// input again: its view is the one it had, nothing turned by the moves made
// meanwhile; the pointer moved after that looks round as before.
TEST_F(PointerRunTest, WhileAnotherWindowHasTheInputThePointerStaysWhereItIsPut) {
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(xmessage, "xmessage");
  xdotool_ = xdotool;
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_TRUE(title_->MoveTo(kViewCentre.x, kViewCentre.y));
  Shot before;
  ASSERT_TRUE(titlerun::TakeAtRest(*title_, "80-before", before)) << Step("the first view at rest");

  const pid_t other = testsupport::Spawn(
      {xmessage, "-geometry", "+" + std::to_string(kOtherWindowAt.x) + "+" + std::to_string(kOtherWindowAt.y),
       "-title", "PointerRunTest", "Another program"},
      {"DISPLAY=" + title_->Display()});
  ASSERT_GT(other, 0);
  testsupport::KillOnExit killOther{other};
  const int inactive = CountOf(title_->Log(), "active 0");
  ASSERT_TRUE(title_->Xdotool({"search", "--sync", "--name", "PointerRunTest", "windowfocus", "--sync", "%1"}));
  ASSERT_TRUE(WaitForCount(title_->Log(), "active 0", inactive + 1, 10)) << Step("the other window has the input");

  ASSERT_TRUE(title_->MoveTo(kAwayFromTheMiddle.x, kAwayFromTheMiddle.y));
  ASSERT_TRUE(title_->Xdotool({"mousemove", std::to_string(kOnTheOtherWindow.x), std::to_string(kOnTheOtherWindow.y)}));
  ASSERT_TRUE(WaitForAliveLines(title_->Log(), 2, 10)) << Step("the loop runs on");
  const Point at = PointerOnTheScreen(xdotool, title_->Display());
  EXPECT_EQ(at.x, kOnTheOtherWindow.x) << "the title took the pointer\n" << Step("on the other window");
  EXPECT_EQ(at.y, kOnTheOtherWindow.y) << "the title took the pointer";

  kill(other, SIGTERM);
  ASSERT_TRUE(testsupport::WaitFor(other, 10, nullptr));
  const int active = CountOf(title_->Log(), "active 1");
  ASSERT_TRUE(FocusTheTitle());
  ASSERT_TRUE(WaitForCount(title_->Log(), "active 1", active + 1, 10)) << Step("the title has the input again");
  Shot back;
  ASSERT_TRUE(titlerun::TakeAtRest(*title_, "81-back", back)) << Step("back in the title");
  EXPECT_LT(Difference(back, before, kViewArea), 640L * 400 * 3) << "the view turned after moves made elsewhere";

  // The first move back in the title puts the pointer on the middle; the
  // next one looks round.
  ASSERT_TRUE(title_->MoveTo(kAwayFromTheMiddle.x, kAwayFromTheMiddle.y));
  ASSERT_TRUE(title_->MoveTo(kAwayFromTheMiddle.x, kAwayFromTheMiddle.y));
  ASSERT_TRUE(title_->MoveTo(kViewCentre.x, kViewCentre.y));
  Shot turned;
  ASSERT_TRUE(titlerun::TakeAtRest(*title_, "82-turned", turned)) << Step("looked round");
  EXPECT_GT(Difference(turned, before, kViewArea), 640L * 400 * 3 * 4) << "mouse look works again";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
}  // namespace titlerun
