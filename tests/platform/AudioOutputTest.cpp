// Sound output that cannot open: SDL's audio stays started for the next try
// of the same ring or queue (stopping it would wait for SDL's device-watch
// thread each time) and stops with the ring or queue; that no device opens
// is said once, and that one opened after that once too, the tries between
// them without the sound library's own lines. A capture writer
// takes every period a ring plays, SDL's disk driver none.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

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

// The tries after a failed open are quiet: what the sound library writes on
// standard error during one goes nowhere (alsa-lib's lines for a card that
// is not there, on a machine without one), while the program's own line
// that a device opened appears. SDL's disk driver writes lines of its own
// on every open that finds its file: shown on a plain open, never on a try
// made while a failure is said.
TEST_F(AudioOutputTest, TheTriesAfterAFailureShowNoneOfTheLibrarysLines) {
  const testsupport::TempDir folder("audio_quiet_");
  ASSERT_FALSE(folder.Path().empty());
  const std::string writable = folder.Path("sound.raw");
  const std::string missing = "/nonexistent-ostrevan-folder/sound.raw";
  const AudioOutputFormat format;
  for (const bool useRing : {true, false}) {
    SCOPED_TRACE(useRing ? "ring" : "queue");
    platform::AudioRing ring;
    platform::AudioQueue queue;
    const auto openWith = [&](const std::string& file) {
      setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
      const AudioOpenResult result = useRing ? ring.Open(format, 4096) : queue.Open(format);
      ring.Close();
      queue.Close();
      return result;
    };
    // Whatever an earlier test left: a device opened last.
    ASSERT_EQ(openWith(writable), AudioOpenResult::kOk);
    testing::internal::CaptureStderr();
    EXPECT_EQ(openWith(writable), AudioOpenResult::kOk);
    const std::string plain = testing::internal::GetCapturedStderr();
    EXPECT_NE(plain.find("disk i/o audio driver"), std::string::npos) << plain;
    testing::internal::CaptureStderr();
    EXPECT_EQ(openWith(missing), AudioOpenResult::kFailed);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountLines(failed, "no sound device"), 1) << failed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(openWith(missing), AudioOpenResult::kFailed);
    EXPECT_EQ(openWith(writable), AudioOpenResult::kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound: a sound device opened (disk); the sound plays\n");
  }
}

// A capture writer takes every period the ring plays, in the ring's format
// and of the size SDL's disk driver writes (512 frames): silence while the
// ring is stopped (0x80 for unsigned 8 bits), before Play and after Stop,
// the ring's bytes from its start while it plays. SDL_AUDIODRIVER names the
// disk driver, which writes nothing: its file (in a missing folder here)
// would fail the open.
TEST_F(AudioOutputTest, ACaptureWriterTakesEveryPeriodTheRingPlays) {
  for (const bool eightBits : {false, true}) {
    SCOPED_TRACE(eightBits ? "unsigned 8 bits" : "signed 16 bits");
    AudioOutputFormat format;
    if (eightBits) {
      format.bits = 8;
      format.isSigned = false;
    }
    const char silence = eightBits ? '\x80' : '\0';
    const size_t periodBytes = 512 * static_cast<size_t>(format.bits / 8);
    std::mutex mutex;
    std::condition_variable taken;
    std::vector<std::string> periods;
    platform::SetAudioCaptureWriter([&](const uint8_t* bytes, size_t count) {
      std::lock_guard<std::mutex> hold(mutex);
      periods.emplace_back(reinterpret_cast<const char*>(bytes), count);
      taken.notify_all();
    });
    // Waits until `count` periods were taken; the last of them.
    const auto waitFor = [&](size_t count) {
      std::unique_lock<std::mutex> hold(mutex);
      taken.wait_for(hold, std::chrono::seconds(20), [&] { return periods.size() >= count; });
      return periods.size() >= count ? periods[count - 1] : std::string();
    };
    std::string ring(4096, '\0');
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<char>(i % 251 + 1);
    {
      platform::AudioRing output;
      ASSERT_EQ(output.Open(format, static_cast<int32_t>(ring.size())), AudioOpenResult::kOk);
      EXPECT_EQ(waitFor(1), std::string(periodBytes, silence));
      output.Write(0, ring.data(), static_cast<int32_t>(ring.size()));
      output.Play();
      // The first period played is the ring's start.
      std::string played;
      for (size_t n = 2; played.empty() || played == std::string(periodBytes, silence); ++n) {
        played = waitFor(n);
        if (played.empty()) break;
      }
      EXPECT_EQ(played, ring.substr(0, periodBytes));
      output.Stop();
      size_t stoppedAt = 0;
      {
        std::lock_guard<std::mutex> hold(mutex);
        stoppedAt = periods.size();
      }
      EXPECT_EQ(waitFor(stoppedAt + 2), std::string(periodBytes, silence));
      output.Close();
    }
    platform::SetAudioCaptureWriter({});
  }
  struct stat info {};
  EXPECT_NE(stat("/nonexistent-ostrevan-folder", &info), 0);
}

}  // namespace
