// A recorded demo tour played back on the wall clock while other work keeps
// every processor busy: the title's loop then passes seldom and each frame
// comes late, and the tour must still go where it was recorded. The house
// tour (tours/house.mse, as the README plays it) walks through the hall,
// the staircase and the room overlay, then turns the view to the tour's own
// doors back through the hall (BU001) and the kitchen (BU002) into the
// garden (BU008) and opens the old photograph there (screen 12): each turn
// and each click must meet the view the recording met. The records due by a
// late pass all play in it, as recorded, rather than one a pass behind their
// times. One busy process a processor runs beside the title for the run
// (about four minutes); the path is read from the run log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "title/run/TitleRun.h"

namespace titlerun {
namespace {

// Processes that keep the processors busy for as long as the object lives:
// `perProcessor` of them for each processor, at the title's own priority.
class BusyProcessors {
 public:
  explicit BusyProcessors(unsigned perProcessor) {
    const unsigned count = perProcessor * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      const pid_t pid = testsupport::Spawn({"/bin/sh", "-c", "while :; do :; done"});
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyProcessors() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;
  size_t Count() const { return pids_.size(); }

 private:
  std::vector<pid_t> pids_;
};

// The records of tours/house.mse.
constexpr int kHouseTourRecords = 102;

TEST_F(TitleRunTest, TheHouseTourPlayedOnTheWallClockOfABusyMachineGoesWhereItWasRecorded) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  const std::string tour = testsupport::SourceDir() + "/tests/title/run/tours/house.mse";
  const BusyProcessors busy(1);
  ASSERT_GT(busy.Count(), 0u) << "no busy process could be started";
  const RunningTitle title(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(temp_.Path("audio.raw")),
                           {"--play-demo", tour});
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  const std::string log = title.Log();
  const auto step = [&](const std::string& what) { return "at \"" + what + "\":\n" + testsupport::ReadBytes(log); };
  ASSERT_TRUE(testsupport::WaitForText(log, "demo-play " + tour, 120)) << step("start") << title.Output();
  // The tour lasts about 200 s by its records' times, however busy the machine.
  ASSERT_TRUE(testsupport::WaitForText(log, "demo-play-end " + tour, 400)) << step("the tour's end");
  ASSERT_TRUE(testsupport::WaitForText(log, "panel 8193", 60)) << step("the closing panel");
  ASSERT_TRUE(title.Key("Escape"));
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(title.Child(), 60, &status)) << step("Escape");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
  ExpectCleanOutput(title.Output());

  // The path in its order; the first place the tour departs from is told.
  RunLogOrder order(testsupport::ReadBytes(log));
  for (const char* line : {"bubble-entered BU004", "item-shown VI003", "screen-shown 10", "bubble-entered BU001",
                           "bubble-entered BU002", "bubble-entered BU008", "screen-shown 12"}) {
    ASSERT_TRUE(order.Then(line));
  }
  EXPECT_TRUE(order.Then("demo-play-end " + tour + " " + std::to_string(kHouseTourRecords) + "\n"))
      << "every record played";
  EXPECT_TRUE(order.Then("panel 8193"));
}

}  // namespace
}  // namespace titlerun
