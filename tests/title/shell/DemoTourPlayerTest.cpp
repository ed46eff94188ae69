// The demo-tour recorder and player: the file's layout read back by Python's
// struct module, the timing of playback on a stepped clock, empty, cut,
// damaged and missing files (a damaged tour told in the run log and on
// standard error), the read-only playback, the chain of DemoTour files
// (names without regard to case) and the keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/VEvent.h"
#include "platform/Clock.h"
#include "platform/WindowMessage.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "title/shell/DemoTourPlayer.h"
#include "title/shell/TitleFiles.h"
#include "title/shell/TitleRunLog.h"

namespace {

using platform::kMsgLButtonDown;
using platform::kMsgLButtonUp;
using platform::kMsgMouseMove;
using platform::kMsgRButtonDown;

// A player whose replayed events are kept, and whose dialogs answer with a
// path set by the test (empty: cancelled).
class TestPlayer : public DemoTourPlayer {
 public:
  TestPlayer() : DemoTourPlayer(nullptr) {}
  struct Played {
    uint16_t kind;
    int32_t x;
    int32_t y;
    uint16_t buttons;
    uint32_t at;
  };
  std::vector<Played> played;
  std::string dialogAnswer;

 protected:
  void Replay(const VMouseEvent& event, uint16_t kind) override {
    played.push_back({kind, event.x, event.y, event.buttons, platform::TickCount()});
  }
  bool ChooseFileToSave(std::string& path) override {
    path = dialogAnswer;
    return !path.empty();
  }
  bool ChooseFileToOpen(std::string& path) override {
    path = dialogAnswer;
    return !path.empty();
  }
};

VMouseEvent Mouse(int32_t x, int32_t y, uint16_t buttons) { return VMouseEvent(VPoint(x, y), 0, buttons, 0); }

std::string Record(uint32_t time, uint16_t kind, int32_t x, int32_t y, uint16_t capture, uint16_t button) {
  std::string bytes(20, '\0');
  const auto put = [&bytes](size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(0, time, 4);
  put(4, kind, 2);
  put(6, static_cast<uint32_t>(x), 4);
  put(10, static_cast<uint32_t>(y), 4);
  put(14, capture, 2);
  put(16, button, 2);
  bytes[18] = '\r';
  bytes[19] = '\n';
  return bytes;
}

const std::string kEnd("\xFF\xFF\xFF\xFF", 4);

// What a player tells while one of these lives: the run log's lines and
// what it writes on standard error.
class Told {
 public:
  Told() {
    title_run_log::SetSink([this](const std::string& line) { lines_.push_back(line); });
    testing::internal::CaptureStderr();
  }
  ~Told() {
    if (!taken_) testing::internal::GetCapturedStderr();
    title_run_log::SetSink(nullptr);
  }
  Told(const Told&) = delete;
  Told& operator=(const Told&) = delete;
  // Standard error so far; call once.
  std::string Stderr() {
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }
  // The run log's lines that begin with `start`.
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> out;
    for (const std::string& line : lines_) {
      if (line.rfind(start, 0) == 0) out.push_back(line);
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
  bool taken_ = false;
};

class DemoTourPlayerTest : public testsupport::TempDirTest {
 protected:
  DemoTourPlayerTest() : TempDirTest("demo_tour_") {}
  void SetUp() override {
    TempDirTest::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previousFolder_ = here;
    // The chain names files relative to the current folder.
    ASSERT_EQ(chdir(Path("").c_str()), 0);
    clock_.SetTickCount(100000);
    previousClock_ = platform::SetClockSource(&clock_);
  }
  void TearDown() override {
    platform::SetClockSource(previousClock_);
    EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
  }

  // The names in the test's folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Steps the player every millisecond for `ms` milliseconds.
  void Run(TestPlayer& player, uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      if (player.IsActive()) player.Step(0);
      clock_.AdvanceMilliseconds(1);
    }
  }

  platform::FakeClock clock_;
  platform::ClockSource* previousClock_ = nullptr;
  std::string previousFolder_;
};

// A recording of moves and clicks, read back by Python's struct module:
// 20-byte records "<IHiiHH2s" (time, kind, x, y, capture flag, button code,
// CR LF), then the end marker 0xFFFFFFFF and nothing after it.
TEST_F(DemoTourPlayerTest, RecordingHasTheRecordLayout) {
  REQUIRE_TOOL(python, "python3");
  const std::string path = Path("tour.mse");
  {
    TestPlayer player;
    ASSERT_TRUE(player.StartRecording(path, VPoint(320, 240)));
    clock_.AdvanceMilliseconds(1500);
    player.OnInputEvent(Mouse(612, 230, 0), kMsgMouseMove);
    clock_.AdvanceMilliseconds(150);
    player.OnInputEvent(Mouse(612, 230, kButtonLeft), kMsgLButtonDown);
    clock_.AdvanceMilliseconds(80);
    player.OnInputEvent(Mouse(612, 231, 0), kMsgLButtonUp);
    clock_.AdvanceMilliseconds(10);
    player.OnInputEvent(Mouse(-5, 70000, kButtonRight | kButtonLeft), kMsgRButtonDown);
    // Only the middle button as the last buttons sets the capture flag; the
    // button code of the middle button is 1.
    player.OnInputEvent(Mouse(1, 2, kButtonMiddle), kMsgMouseMove);
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kRecording);
    player.StopRecording();
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
  }
  const std::string script = Path("read.py");
  testsupport::WriteBytes(script,
                          "import struct, sys\n"
                          "data = open(sys.argv[1], 'rb').read()\n"
                          "at = 0\n"
                          "while True:\n"
                          "    (time,) = struct.unpack_from('<I', data, at)\n"
                          "    if time == 0xFFFFFFFF:\n"
                          "        print('end', len(data) - at - 4)\n"
                          "        break\n"
                          "    t, kind, x, y, capture, button, eol = struct.unpack_from('<IHiiHH2s', data, at)\n"
                          "    assert struct.calcsize('<IHiiHH2s') == 20 and eol == b'\\r\\n'\n"
                          "    print(t - 100000, hex(kind), x, y, capture, button)\n"
                          "    at += 20\n");
  EXPECT_EQ(testsupport::Capture("'" + python + "' '" + script + "' '" + path + "'"),
            "0 0x200 320 240 0 0\n"
            "1500 0x200 612 230 0 0\n"
            "1650 0x201 612 230 0 1\n"
            "1730 0x202 612 231 0 0\n"
            "1740 0x204 -5 70000 0 4\n"
            "1740 0x200 1 2 1 1\n"
            "end 0\n");
}

// An empty recording is the end marker alone, and plays nothing: the first
// step finds the marker instead of reading past it.
TEST_F(DemoTourPlayerTest, AnEmptyRecordingIsTheMarkerAndPlaysNothing) {
  const std::string path = Path("empty.mse");
  TestPlayer player;
  ASSERT_TRUE(player.StartRecording(path));
  player.StopRecording();
  EXPECT_EQ(testsupport::ReadBytes(path), kEnd);
  ASSERT_TRUE(player.StartPlayback(path));
  EXPECT_TRUE(player.IsActive());
  Run(player, 50);
  EXPECT_TRUE(player.played.empty());
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
  EXPECT_FALSE(player.IsActive()) << "the task stops at the end";
}

// The first record plays at the first step whatever its time; the others
// keep their recorded spacing, one a step.
TEST_F(DemoTourPlayerTest, PlaybackKeepsTheRecordedSpacing) {
  const std::string path = Path("tour.mse");
  testsupport::WriteBytes(path, Record(5000, kMsgMouseMove, 10, 20, 0, 0) + Record(5300, kMsgLButtonDown, 10, 20, 0, 1) +
                                    Record(5300, kMsgLButtonUp, 11, 21, 0, 0) +
                                    Record(6000, kMsgRButtonDown, 30, 40, 0, 4) + kEnd);
  TestPlayer player;
  ASSERT_TRUE(player.StartPlayback(path));
  const uint32_t start = platform::TickCount();
  Run(player, 1001);
  ASSERT_EQ(player.played.size(), 4u);
  const std::vector<uint32_t> expected = {0, 300, 301, 1000};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(static_cast<double>(player.played[i].at - start), static_cast<double>(expected[i]), 1.0) << i;
  }
  EXPECT_EQ(player.played[1].kind, kMsgLButtonDown);
  EXPECT_EQ(player.played[1].buttons, kButtonLeft);
  EXPECT_EQ(player.played[2].x, 11);
  EXPECT_EQ(player.played[2].y, 21);
  EXPECT_EQ(player.played[3].buttons, kButtonRight);
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
  EXPECT_EQ(player.GetRecordCount(), 4u);
}

// On the clock of the title's test runs (platform::SteppedClock, moved one
// step per pass of the loop) each record plays at the first pass at or past
// its time, one a pass: a record due within the same step as the one before
// plays a step later. The same tour meets the same passes in every run.
TEST_F(DemoTourPlayerTest, PlaybackOnASteppedClockPlaysEachRecordAtItsPass) {
  const std::string path = Path("tour.mse");
  testsupport::WriteBytes(path, Record(5000, kMsgMouseMove, 10, 20, 0, 0) + Record(5300, kMsgLButtonDown, 10, 20, 0, 1) +
                                    Record(5303, kMsgLButtonUp, 10, 20, 0, 0) +
                                    Record(5310, kMsgMouseMove, 30, 40, 0, 0) +
                                    Record(6001, kMsgMouseMove, 50, 60, 0, 0) + kEnd);
  platform::SteppedClock stepped(20);
  const platform::ScopedClockSource scope(&stepped);
  TestPlayer player;
  ASSERT_TRUE(player.StartPlayback(path));
  const uint32_t start = platform::TickCount();
  for (int pass = 0; pass < 100 && player.IsActive(); ++pass) {
    player.Step(0);
    platform::TakeWaitAsClockStep();
  }
  std::vector<uint32_t> at;
  for (const TestPlayer::Played& p : player.played) at.push_back(p.at - start);
  EXPECT_EQ(at, (std::vector<uint32_t>{0, 300, 320, 340, 1020}));
  EXPECT_EQ(player.GetRecordCount(), 5u);
}

// Files that end early: the records that are whole play, and the playback
// ends where the next one is cut, without reading past the end or looping.
// A tour without its end marker, or that ends within a record or within the
// marker, is cut: told as damaged after the records played (the run log's
// "demo-damaged" line before its end line, one line on standard error). The
// marker ends a whole tour, whatever follows it.
TEST_F(DemoTourPlayerTest, ShortFilesEndThePlayback) {
  const std::string one = Record(100, kMsgMouseMove, 1, 2, 0, 0);
  const std::string two = Record(150, kMsgLButtonDown, 3, 4, 0, 1);
  std::string five;
  for (uint32_t i = 0; i < 5; ++i) five += Record(100 + i, kMsgMouseMove, static_cast<int32_t>(i), 0, 0, 0);
  struct Case {
    const char* what;
    std::string bytes;
    size_t plays;
    bool damaged;
  } cases[] = {
      {"nothing at all", "", 0, true},
      {"part of the marker", "\xFF\xFF", 0, true},
      {"three bytes", "\xFF\xFF\xFF", 0, true},
      {"part of a record", one.substr(0, 7), 0, true},
      {"a record without the marker", one, 1, true},
      {"a record and part of another", one + two.substr(0, 19), 1, true},
      {"two records and part of the marker", one + two + "\xFF", 2, true},
      {"five records with the last 7 bytes gone", (five + kEnd).substr(0, 5 * 20 + 4 - 7), 4, true},
      {"the marker alone", kEnd, 0, false},
      {"a record and the marker", one + kEnd, 1, false},
      {"five records, the marker and bytes after it", five + kEnd + "tail", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("short.mse");
    testsupport::WriteBytes(path, c.bytes);
    TestPlayer player;
    Told told;
    ASSERT_TRUE(player.StartPlayback(path));
    Run(player, 200);
    const std::string err = told.Stderr();
    EXPECT_EQ(player.played.size(), c.plays);
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
    EXPECT_FALSE(player.IsActive());
    EXPECT_EQ(testsupport::ReadBytes(path), c.bytes);
    EXPECT_EQ(player.PlaybackDamaged(), c.damaged);
    const std::string records = std::to_string(c.plays);
    EXPECT_EQ(told.Lines("demo-damaged "),
              c.damaged ? std::vector<std::string>{"demo-damaged " + path + " " + records} : std::vector<std::string>{});
    EXPECT_EQ(told.Lines("demo-play-end "), std::vector<std::string>{"demo-play-end " + path + " " + records});
    if (c.damaged) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(err.rfind("ostrevan-haus: the demo tour '" + path + "' is damaged: ", 0), 0u) << err;
      EXPECT_NE(err.find(" (" + records + " records played)\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

// A demo-tour file is outside input. The points it replays are held to the
// 640 x 480 screen (a point far outside once overflowed the controls'
// arithmetic), and a record the recorder would not write (another kind,
// capture flag or button code, no CR LF) ends the playback as a cut one does.
TEST_F(DemoTourPlayerTest, PlaybackHoldsPointsToTheScreenAndStopsAtADamagedRecord) {
  {
    const std::string path = Path("far.mse");
    testsupport::WriteBytes(path, Record(1, kMsgMouseMove, INT32_MIN, INT32_MIN, 0, 0) +
                                      Record(2, kMsgLButtonDown, INT32_MAX, 5, 0, 1) +
                                      Record(3, kMsgLButtonUp, 640, 480, 0, 0) + Record(4, kMsgMouseMove, 639, 0, 0, 0) +
                                      Record(5, kMsgRButtonDown, -1, 479, 0, 4) + kEnd);
    TestPlayer player;
    ASSERT_TRUE(player.StartPlayback(path));
    Run(player, 20);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const TestPlayer::Played& p : player.played) points.emplace_back(p.x, p.y);
    const std::vector<std::pair<int32_t, int32_t>> held = {{0, 0}, {639, 5}, {639, 479}, {639, 0}, {0, 479}};
    EXPECT_EQ(points, held);
  }
  const std::string good = Record(100, kMsgMouseMove, 1, 2, 0, 0);
  const auto damaged = [](size_t at, const std::string& bytes) {
    std::string record = Record(150, kMsgLButtonDown, 3, 4, 0, 1);
    return record.replace(at, bytes.size(), bytes);
  };
  const struct {
    const char* what;
    std::string record;
  } cases[] = {
      {"a kind that is no mouse message", damaged(4, std::string("\x03\x02", 2))},
      {"the middle button's message", damaged(4, std::string("\x07\x02", 2))},
      {"kind 0", damaged(4, std::string("\0\0", 2))},
      {"a capture flag of 2", damaged(14, std::string("\x02\0", 2))},
      {"button code 2", damaged(16, std::string("\x02\0", 2))},
      {"button code 0xFFFF", damaged(16, std::string("\xFF\xFF", 2))},
      {"LF CR", damaged(18, "\n\r")},
      {"no line end", damaged(18, "ab")},
  };
  for (const auto& c : cases) {
    const std::string path = Path("damaged.mse");
    testsupport::WriteBytes(path, good + c.record + good + kEnd);
    TestPlayer player;
    Told told;
    ASSERT_TRUE(player.StartPlayback(path)) << c.what;
    Run(player, 200);
    const std::string err = told.Stderr();
    EXPECT_EQ(player.played.size(), 1u) << c.what;
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle) << c.what;
    EXPECT_FALSE(player.IsActive()) << c.what;
    // Told as damaged after the one record played.
    EXPECT_TRUE(player.PlaybackDamaged()) << c.what;
    EXPECT_EQ(told.Lines("demo-damaged "), std::vector<std::string>{"demo-damaged " + path + " 1"}) << c.what;
    EXPECT_EQ(err, "ostrevan-haus: the demo tour '" + path + "' is damaged: a record is not one a recording holds "
                   "(1 records played)\n")
        << c.what;
  }
}

// Playback reads only: a missing file is refused and not made, and a file
// that is played keeps its bytes and its time of change.
TEST_F(DemoTourPlayerTest, PlaybackNeverWritesOrCreates) {
  TestPlayer player;
  EXPECT_FALSE(player.StartPlayback(Path("missing.mse")));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
  EXPECT_FALSE(player.IsActive());
  EXPECT_FALSE(testsupport::FileExists(Path("missing.mse")));

  const std::string path = Path("kept.mse");
  const std::string bytes = Record(1, kMsgMouseMove, 5, 6, 0, 0) + kEnd + "old tail";
  testsupport::WriteBytes(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(player.StartPlayback(path));
  Run(player, 20);
  EXPECT_EQ(player.played.size(), 1u) << "the old bytes after the marker do not play";
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(testsupport::ReadBytes(path), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode & 0777, 0444u);
}

// A recording is written beside its name and put in place when it ends: an
// older, longer tour stays whole while the new one is recorded and leaves
// no byte behind it; a link stays and names the new recording; nothing is
// left beside it.
TEST_F(DemoTourPlayerTest, RecordingReplacesAnOlderFileWhole) {
  const std::string path = Path("tour.mse");
  const std::string old = Record(1, kMsgMouseMove, 1, 1, 0, 0) + Record(2, kMsgMouseMove, 2, 2, 0, 0) +
                          Record(3, kMsgMouseMove, 3, 3, 0, 0) + kEnd;
  testsupport::WriteBytes(path, old);
  ASSERT_EQ(symlink(path.c_str(), Path("link.mse").c_str()), 0);
  for (const std::string& name : {path, Path("link.mse")}) {
    SCOPED_TRACE(name);
    testsupport::WriteBytes(path, old);
    TestPlayer player;
    ASSERT_TRUE(player.StartRecording(name));
    player.OnInputEvent(Mouse(7, 8, 0), kMsgMouseMove);
    EXPECT_EQ(testsupport::ReadBytes(path), old);
    player.StopRecording();
    const std::string now = testsupport::ReadBytes(path);
    ASSERT_EQ(now.size(), 24u);
    EXPECT_EQ(now.substr(20, 4), kEnd);
    struct stat info {};
    ASSERT_EQ(lstat(Path("link.mse").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.mse", "tour.mse"}));
    ASSERT_TRUE(player.StartPlayback(path));
    Run(player, 20);
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0].x, 7);
  }
}

// A recording killed with SIGKILL leaves its unfinished file beside the
// name; the next recording of that name removes it, and the older tour
// stays whole until then.
TEST_F(DemoTourPlayerTest, TheNextRecordingRemovesWhatAKilledOneLeft) {
  const std::string path = Path("tour.mse");
  testsupport::WriteBytes(path, Record(1, kMsgMouseMove, 1, 1, 0, 0) + kEnd);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TestPlayer player;
    if (!player.StartRecording(path)) _exit(1);
    player.OnInputEvent(Mouse(7, 8, 0), kMsgMouseMove);
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(Names().size(), 2u) << "the killed recording left nothing";
  EXPECT_EQ(testsupport::ReadBytes(path).size(), 24u);
  TestPlayer player;
  ASSERT_TRUE(player.StartRecording(path));
  player.StopRecording();
  EXPECT_EQ(Names(), std::vector<std::string>{"tour.mse"});
  EXPECT_EQ(testsupport::ReadBytes(path), kEnd);
}

// A recording never replaces one of the files it is told to keep (the
// title's own files, as TitleFiles decides), however its name reaches them
// (another spelling, the letters' case, a link) and however it is started
// (by name, or by the keys and the save dialog). The kept file keeps every
// byte.
TEST_F(DemoTourPlayerTest, NeverRecordsOverAKeptFile) {
  ASSERT_EQ(mkdir(Path("Media").c_str(), 0755), 0);
  const std::string archive = Path("Media/QV_GUI.msf");
  const std::string bytes = std::string("\x05\x00\x00\x00\x00\x00\x00\x00", 8) + "an archive";
  testsupport::WriteBytes(archive, bytes);
  ASSERT_EQ(symlink(archive.c_str(), Path("link.mse").c_str()), 0);
  const TitleFile kept{Path("Media"), "QV_GUI.msf", "the program's archive"};
  for (const bool byKeys : {false, true}) {
    for (const std::string& name :
         {archive, Path("Media/./QV_GUI.msf"), Path("media/qv_gui.MSF"), Path("link.mse")}) {
      SCOPED_TRACE(name + (byKeys ? " by the keys" : ""));
      TestPlayer player;
      player.SetKeptFiles([&kept](const std::string& path) { return ReachesTitleFile(path, kept); });
      if (byKeys) {
        player.dialogAnswer = name;
        player.KeyDown(VKeyEvent(0, DemoTourPlayer::kKeyArm));
        EXPECT_TRUE(player.KeyDown(VKeyEvent(0, DemoTourPlayer::kKeyRecord)));
      } else {
        EXPECT_FALSE(player.StartRecording(name));
      }
      EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
      player.OnInputEvent(Mouse(7, 8, 0), kMsgMouseMove);
      player.StopRecording();
      EXPECT_EQ(testsupport::ReadBytes(archive), bytes);
    }
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Media", "link.mse"}));
  std::vector<std::string> media;
  for (const auto& e : std::filesystem::directory_iterator(Path("Media"))) media.push_back(e.path().filename());
  EXPECT_EQ(media, std::vector<std::string>{"QV_GUI.msf"});
}

// A recording into a pipe is written record by record as it comes, and
// ends whole with its marker: nothing is written at an offset a pipe does
// not have.
TEST_F(DemoTourPlayerTest, ARecordingIntoAPipeIsWrittenInSequence) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TestPlayer player;
  ASSERT_TRUE(player.StartRecording(Path("pipe")));
  player.OnInputEvent(Mouse(7, 8, 0), kMsgMouseMove);
  std::string got(64, '\0');
  ASSERT_EQ(read(reader, got.data(), got.size()), 20) << "the record is in the pipe as it comes";
  player.OnInputEvent(Mouse(9, 10, 1), kMsgLButtonDown);
  player.StopRecording();
  EXPECT_FALSE(player.RecordingFailed());
  ASSERT_EQ(read(reader, got.data() + 20, got.size() - 20), 24);
  got.resize(44);
  EXPECT_EQ(got.substr(4, 16), Record(0, kMsgMouseMove, 7, 8, 0, 0).substr(4));
  EXPECT_EQ(got.substr(24, 16), Record(0, kMsgLButtonDown, 9, 10, 0, 1).substr(4));
  EXPECT_EQ(got.substr(40), kEnd);
  close(reader);
}

// A recording that the program's end cuts short (the player deleted while
// it records, without F12) is ended as F12 ends it: its records, the end
// marker, and nothing of an older, longer tour of that name after them, so
// that it plays back as recorded. Only closed, it would be lost (it is
// written beside its name until it ends) or, written in place, left without
// its marker and followed by the older tour's records.
TEST_F(DemoTourPlayerTest, ARecordingEndsWithThePlayer) {
  const std::string older = Record(1, kMsgMouseMove, 1, 1, 0, 0) + Record(2, kMsgMouseMove, 2, 2, 0, 0) +
                            Record(3, kMsgMouseMove, 3, 3, 0, 0) + kEnd;
  for (const bool withOlder : {false, true}) {
    SCOPED_TRACE(withOlder ? "over an older tour" : "a new file");
    const std::string path = Path(withOlder ? "older.mse" : "cut.mse");
    if (withOlder) testsupport::WriteBytes(path, older);
    {
      TestPlayer player;
      ASSERT_TRUE(player.StartRecording(path));
      player.OnInputEvent(Mouse(7, 8, 0), kMsgMouseMove);
    }
    const std::string bytes = testsupport::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(20), kEnd);
    TestPlayer player;
    ASSERT_TRUE(player.StartPlayback(path));
    Run(player, 20);
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0].x, 7);
  }
}

// What follows the end of a played file, by its name, without regard to
// case: DemoTour1.mse starts over with ./DemoTour1.mse, DemoTour2.mse goes on
// with DemoTour3.mse, anything else ends the chain. The next input event
// starts the next file and still reaches the window.
TEST_F(DemoTourPlayerTest, TheChainFollowsTheNames) {
  struct Case {
    const char* played;
    DemoTourPlayer::State state;
    const char* next;
  } cases[] = {
      {"DemoTour1.mse", DemoTourPlayer::kFirstTourNext, "DemoTour1.mse"},
      {"sub/DEMOTOUR1.MSE", DemoTourPlayer::kFirstTourNext, "DemoTour1.mse"},
      {"DemoTour2.mse", DemoTourPlayer::kNamedTourNext, "DemoTour3.mse"},
      {"sub/demotour2.MSE", DemoTourPlayer::kNamedTourNext, "DemoTour3.mse"},
      {"DemoTour3.mse", DemoTourPlayer::kIdle, ""},
      {"tour.mse", DemoTourPlayer::kIdle, ""},
  };
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  for (const Case& c : cases) {
    testsupport::WriteBytes(Path(c.played), Record(1, kMsgMouseMove, 1, 1, 0, 0) + kEnd);
    TestPlayer player;
    ASSERT_TRUE(player.StartPlayback(c.played)) << c.played;
    Run(player, 5);
    EXPECT_EQ(player.GetState(), c.state) << c.played;
    EXPECT_EQ(player.GetNextFileName(), c.next) << c.played;
    ASSERT_EQ(unlink(Path(c.played).c_str()), 0);
  }

  // The next files, on disk under other cases.
  testsupport::WriteBytes(Path("demotour3.MSE"), Record(1, kMsgMouseMove, 3, 3, 0, 0) + kEnd);
  testsupport::WriteBytes(Path("DEMOTOUR1.mse"), Record(1, kMsgMouseMove, 1, 1, 0, 0) + kEnd);
  testsupport::WriteBytes(Path("DemoTour2.mse"), Record(1, kMsgMouseMove, 2, 2, 0, 0) + kEnd);
  TestPlayer player;
  ASSERT_TRUE(player.StartPlayback("DemoTour2.mse"));
  Run(player, 5);
  ASSERT_EQ(player.GetState(), DemoTourPlayer::kNamedTourNext);
  EXPECT_FALSE(player.OnInputEvent(Mouse(0, 0, 0), kMsgMouseMove)) << "the event that starts it is not swallowed";
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kPlaying);
  Run(player, 5);
  ASSERT_EQ(player.played.size(), 2u);
  EXPECT_EQ(player.played[1].x, 3) << "DemoTour3.mse played";
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);

  // A name the user gives is taken as written; the chain's own names are
  // found as the title finds its files.
  EXPECT_FALSE(player.StartPlayback("./DemoTour1.mse"));
  ASSERT_TRUE(player.StartPlayback("./DEMOTOUR1.mse"));
  Run(player, 5);
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kFirstTourNext);
  player.OnInputEvent(Mouse(0, 0, 0), kMsgMouseMove);
  Run(player, 5);
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kFirstTourNext) << "DemoTour1.mse starts over";
  EXPECT_EQ(player.played.size(), 4u);
  // F12 waiting for the first tour does nothing but is taken.
  EXPECT_TRUE(player.KeyDown(VKeyEvent(0, DemoTourPlayer::kKeyArm)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kFirstTourNext);
}

// The keys: F12 arms, disarms and stops; armed, R records and P plays the
// file the dialog gives. F1 and F3 (0x70, 0x72) are not P and R: they reach
// the window as before. While a tour plays the window's input is swallowed.
TEST_F(DemoTourPlayerTest, KeysRecordAndPlay) {
  const auto key = [](uint32_t virtualKey) {
    VKeyEvent event(0, virtualKey);
    event.character = 0;
    return event;
  };
  const auto character = [](char c) { return VKeyEvent(static_cast<uint8_t>(c), 0); };
  TestPlayer player;
  EXPECT_FALSE(player.KeyDown(key(DemoTourPlayer::kKeyRecord))) << "not armed";
  EXPECT_FALSE(player.OnInputEvent(Mouse(1, 1, 0), kMsgMouseMove));
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyArm)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kArmed);
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyArm)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);

  // A cancelled dialog goes back to idle.
  player.KeyDown(key(DemoTourPlayer::kKeyArm));
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyRecord)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);

  // Outside the armed state the second codes (F1, F3) are left to others.
  EXPECT_FALSE(player.KeyDown(key(0x70))) << "F1, idle";
  EXPECT_FALSE(player.KeyDown(key(0x72))) << "F3, idle";
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);

  // Armed, each of the keys starts a recording: R, its character and 0x72.
  struct RecordKey {
    const char* name;
    VKeyEvent event;
  };
  const RecordKey recordKeys[] = {
      {"R", key(DemoTourPlayer::kKeyRecord)}, {"character r", character('r')}, {"0x72 (F3)", key(0x72)}};
  for (const RecordKey& k : recordKeys) {
    player.dialogAnswer = Path("keys.mse");
    player.KeyDown(key(DemoTourPlayer::kKeyArm));
    EXPECT_TRUE(player.KeyDown(k.event)) << k.name;
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kRecording) << k.name;
    EXPECT_FALSE(player.OnInputEvent(Mouse(4, 5, kButtonLeft), kMsgLButtonDown)) << "recorded, not swallowed";
    EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyArm)));
    EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle) << k.name;
    EXPECT_EQ(testsupport::ReadBytes(Path("keys.mse")), Record(100000, kMsgLButtonDown, 4, 5, 0, 1) + kEnd) << k.name;
  }

  // Armed, 0x70 (F1) starts a playback as P does.
  player.KeyDown(key(DemoTourPlayer::kKeyArm));
  EXPECT_TRUE(player.KeyDown(key(0x70)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kPlaying);
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyArm)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);

  player.KeyDown(key(DemoTourPlayer::kKeyArm));
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyPlay)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kPlaying);
  EXPECT_TRUE(player.OnInputEvent(Mouse(9, 9, 0), kMsgMouseMove)) << "swallowed while playing";
  EXPECT_FALSE(player.KeyDown(key(DemoTourPlayer::kKeyPlay)));
  EXPECT_TRUE(player.KeyDown(key(DemoTourPlayer::kKeyArm)));
  EXPECT_EQ(player.GetState(), DemoTourPlayer::kIdle);
  EXPECT_FALSE(player.IsActive());
  EXPECT_TRUE(player.played.empty()) << "stopped before its first step";
}

}  // namespace
