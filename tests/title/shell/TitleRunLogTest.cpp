// The run log's line asked for at the next frame: written when a frame
// reaches the screen, once; the lines of late frames in a watched script, and
// the sum of their lateness over each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "title/shell/TitleRunLog.h"

namespace {

class TitleRunLogTest : public testing::Test {
 protected:
  void SetUp() override {
    title_run_log::SetSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override { title_run_log::SetSink(nullptr); }

  std::vector<std::string> lines;
};

TEST_F(TitleRunLogTest, ALineForTheNextFrameWaitsForItAndComesOnce) {
  title_run_log::SetProgramStart(platform::Microseconds());
  title_run_log::WriteAtNextFrame("opening-movie-first-frame-ms");
  EXPECT_TRUE(lines.empty()) << "no frame yet";
  title_run_log::NoteFrame(1000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("opening-movie-first-frame-ms ", 0), 0u) << lines[0];
  const double ms = std::stod(lines[0].substr(lines[0].find(' ') + 1));
  EXPECT_GE(ms, 0.0);
  EXPECT_LT(ms, 10000.0);
  title_run_log::NoteFrame(1040);
  EXPECT_EQ(lines.size(), 1u) << "written once";
}

// While a script is watched, a frame more than kLateFrameMs after it was due
// gets a line naming how late it came and the step the script was at; a long
// gap between two frames on time (the picture did not change) gets none, nor
// does anything outside a watch.
TEST_F(TitleRunLogTest, LateFramesOfAWatchedScriptNameTheirStep) {
  title_run_log::NoteFrame(100, 500);  // no watch
  title_run_log::BeginFrameWatch(1000);
  title_run_log::NoteWatchStep("HideModule");
  title_run_log::NoteFrame(1010, title_run_log::kLateFrameMs);  // late, but within the budget
  title_run_log::NoteFrame(1210, 0);                            // long gap, on time
  title_run_log::NoteWatchStep("LayoutModeTour");
  title_run_log::NoteFrame(1300, 80);
  title_run_log::NoteFrame(1310, 2);
  const title_run_log::FrameWatch watch = title_run_log::EndFrameWatch(1400);
  title_run_log::NoteFrame(2000, 300);  // the watch has ended
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("late-frame 80 LayoutModeTour busy-ms ", 0), 0u) << lines[0];
  EXPECT_EQ(watch.frames, 4u);
  EXPECT_EQ(watch.longestGapMs, 200u);
  EXPECT_EQ(watch.latestMs, 80u);
  EXPECT_EQ(watch.durationMs, 400u);
}

// The frames' lateness is summed from the step a watched script last began:
// every frame's, within the budget too (many frames a little late add up to
// a wait the machine made longer); nothing before the watch or its step,
// and 0 once the watch has ended.
TEST_F(TitleRunLogTest, TheLatenessOfAStepsFramesIsSummed) {
  title_run_log::NoteFrame(100, 500);  // no watch
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 0u);
  title_run_log::BeginFrameWatch(1000);
  title_run_log::NoteFrame(1005, 7);  // before the first step
  title_run_log::NoteWatchStep("HideModule");
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 0u) << "a step starts from 0";
  title_run_log::NoteFrame(1010, 20);
  title_run_log::NoteFrame(1050, 0);
  title_run_log::NoteFrame(3050, 1990);  // the machine kept the title from running
  title_run_log::NoteFrame(3060, title_run_log::kLateFrameMs);
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 20u + 1990u + title_run_log::kLateFrameMs);
  title_run_log::NoteWatchStep("LayoutModeTour");
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 0u) << "the next step starts from 0";
  title_run_log::NoteFrame(3100, 3);
  title_run_log::NoteFrame(3110, 4);
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 7u);
  title_run_log::EndFrameWatch(3200);
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 0u) << "no watch";
  title_run_log::NoteFrame(3300, 100);
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 0u) << "no watch";
}

// Every frame noted counts, watched or not, with its lateness: a change
// that spans frames takes the tally at its start and its end.
TEST_F(TitleRunLogTest, FramesAndTheirLatenessAreTalliedWithOrWithoutAWatch) {
  const title_run_log::FrameTally before = title_run_log::FramesSoFar();
  title_run_log::NoteFrame(100, 0);
  title_run_log::NoteFrame(120, 30);
  title_run_log::BeginFrameWatch(200);
  title_run_log::NoteWatchStep("ShowPendingModule");
  title_run_log::NoteFrame(210, 5);
  EXPECT_EQ(title_run_log::StepLateTotalMs(), 5u) << "the step's own part of the tally";
  title_run_log::EndFrameWatch(300);
  const title_run_log::FrameTally after = title_run_log::FramesSoFar();
  EXPECT_EQ(after.frames - before.frames, 3u);
  EXPECT_EQ(after.lateMs - before.lateMs, 35u);
}

}  // namespace
