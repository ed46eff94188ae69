// Sound output that cannot open: SDL's audio stays started for the next try
// of the same ring or queue (stopping it would wait for SDL's device-watch
// thread each time) and stops with the ring or queue; that no device opens
// is said once, and that one opened after that once too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/devices/Audio.h"
#include "support/TempDir.h"

namespace {

using platform::AudioOpenResult;
using platform::AudioOutputFormat;

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    savedDriver_ = driver != nullptr ? driver : "";
    // SDL's disk driver writes to a file; one in a folder that does not exist
    // makes every open fail after the audio started.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-ostrevan-folder/sound.raw", 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  void TearDown() override {
    unsetenv("SDL_DISKAUDIOFILE");
    if (savedDriver_.empty()) {
      unsetenv("SDL_AUDIODRIVER");
    } else {
      setenv("SDL_AUDIODRIVER", savedDriver_.c_str(), 1);
    }
  }
  std::string savedDriver_;
};

TEST_F(AudioOutputTest, AFailedOpenKeepsTheAudioStartedUntilTheEnd) {
  const AudioOutputFormat format;
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "ring" : "queue");
    {
      platform::AudioRing ring;
      platform::AudioQueue queue;
      const auto open = [&] { return kind == 0 ? ring.Open(format, 4096) : queue.Open(format); };
      EXPECT_EQ(open(), AudioOpenResult::kFailed);
      EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // kept for the next try
      EXPECT_EQ(open(), AudioOpenResult::kFailed);
      EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
      if (kind == 0) {
        ring.Close();
      } else {
        queue.Close();
      }
      EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // a close of nothing open changes nothing
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // stopped with its ring or queue
  }
}

// Lines of `text` that hold `said`.
int CountLines(const std::string& text, const std::string& said) {
  int n = 0;
  for (size_t at = text.find(said); at != std::string::npos; at = text.find(said, at + said.size())) ++n;
  return n;
}

// Every failed open after the first that was said is a silent one, until an
// open succeeds, which is said; a device lost after that is said again. The
// ring and the queue keep one account: either's retries are silent.
TEST_F(AudioOutputTest, NoDeviceIsSaidOnceAndADeviceThatComesOnceToo) {
  const testsupport::TempDir folder("audio_out_");
  ASSERT_FALSE(folder.Path().empty());
  const std::string missing = "/nonexistent-ostrevan-folder/sound.raw";
  const AudioOutputFormat format;
  platform::AudioRing ring;
  platform::AudioQueue queue;
  const auto openWith = [&](const std::string& file, bool useRing) {
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const AudioOpenResult result = useRing ? ring.Open(format, 4096) : queue.Open(format);
    ring.Close();
    queue.Close();
    return result;
  };
  // Whatever an earlier test left: a device opened last.
  ASSERT_EQ(openWith(folder.Path("sound.raw"), true), AudioOpenResult::kOk);
  testing::internal::CaptureStderr();
  EXPECT_EQ(openWith(missing, true), AudioOpenResult::kFailed);
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(first, "no sound device"), 1) << first;
  testing::internal::CaptureStderr();
  for (const bool useRing : {true, false, true}) EXPECT_EQ(openWith(missing, useRing), AudioOpenResult::kFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(openWith(folder.Path("sound.raw"), false), AudioOpenResult::kOk);
  EXPECT_EQ(openWith(folder.Path("sound.raw"), true), AudioOpenResult::kOk);
  EXPECT_EQ(openWith(missing, false), AudioOpenResult::kFailed);
  EXPECT_EQ(openWith(missing, true), AudioOpenResult::kFailed);
  const std::string after = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(after, "a sound device opened (disk)"), 1) << after;
  EXPECT_EQ(CountLines(after, "no sound device"), 1) << after;
  EXPECT_LT(after.find("a sound device opened"), after.find("no sound device")) << after;
}

}  // namespace
