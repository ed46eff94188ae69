// Sound and pictures of a system stream in step, measured from the output:
// a black movie with one white picture and a loud click at the same time
// stamp plays through the demultiplexer, the real mixer and the ring device
// on SDL's disk driver. That driver writes each buffer it takes to a file
// and then waits one buffer time, so the file is the output as it is
// played: a sample is heard when the driver writes its buffer, plus its
// place in the buffer. A watcher thread notes when the file grows; the click
// found in the file is placed on that timeline and compared with the moment
// the white picture was shown. Nothing of the engine's own reckoning of the
// output's latency enters the measure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/mpeg/MpegTestSupport.h"
#include "engine/mpeg/StreamClock.h"
#include "engine/mpeg/VISO11172StreamScheduler.h"
#include "engine/mpeg/VMPVScheduler.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/AudioDevice.h"
#include "engine/sound/AudioMixer.h"
#include "engine/sound_output/SDLAudioDevices.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kOutputRate = 22050;  // 16-bit mono: two bytes a frame

struct Flash {
  Clock::time_point shown{};
  bool seen = false;
};

void NoteShown(void* context, const VMPVScheduler::DisplayEntry& entry) {
  auto* flash = static_cast<Flash*>(context);
  const VMPVPicture& p = *entry.picture;
  if (!flash->seen && p.Y()[(p.height / 2) * p.GetLumaWidth() + p.width / 2] > 200) {
    flash->seen = true;
    flash->shown = Clock::now();
  }
}

// One growth of the capture file: its new size and when it happened, to
// within `doubt` either side (the watcher looks every quarter millisecond,
// unless its thread was held up).
struct Growth {
  int64_t bytes = 0;
  Clock::time_point at{};
  Clock::duration doubt{};
};

// Watches the size of a file on its own thread.
class GrowthWatch {
 public:
  explicit GrowthWatch(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
  ~GrowthWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Read after Stop.
  const std::vector<Growth>& Growths() const { return growths_; }

 private:
  void Watch() {
    int64_t last = -1;
    Clock::time_point previous = Clock::now();
    while (!stop_) {
      struct stat info {};
      const Clock::time_point now = Clock::now();
      const int64_t size = stat(path_.c_str(), &info) == 0 ? int64_t{info.st_size} : -1;
      if (size != last) {
        growths_.push_back(Growth{size, previous + (now - previous) / 2, (now - previous) / 2});
        last = size;
      }
      previous = now;
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
  }

  std::string path_;
  std::atomic<bool> stop_{false};
  std::vector<Growth> growths_;
  std::thread thread_;
};

// One playing of the movie: how far the white picture was shown after the
// click was heard (negative: before), or why the run could not be measured.
struct Measure {
  bool measured = false;
  double offsetMs = 0.0;
  std::string trouble;
};

Measure PlayAndMeasure(const std::string& movie, const std::string& capture) {
  Measure result;
  setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  GrowthWatch watch(capture);
  auto* device = new VRingAudioDevice(VAudioFormat(kOutputRate, 16, false), true);
  auto* mixer = new VAudioMixer(device, 16);
  SetAudioOutputActive(true);
  Flash flash;
  {
    VFile file(VFileSpec(movie.c_str()), 0, 0);
    if (file.Open(1)) {
      StreamClock clock;
      VISO11172StreamScheduler scheduler(0, &file, 0.7f, 0.3f);
      scheduler.SetClock(&clock);
      scheduler.Start();
      for (size_t i = 0; i < scheduler.GetChildCount(); ++i)
        if (auto* video = dynamic_cast<VMPVScheduler*>(scheduler.GetChild(i)))
          video->SetShowObserver(&NoteShown, &flash);
      clock.Resume();
      scheduler.SetPlaying(true);
      const auto deadline = Clock::now() + std::chrono::seconds(8);
      while (Clock::now() < deadline && scheduler.Run(nullptr, nullptr))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  delete mixer;
  SetAudioOutputActive(false);
  delete device;
  watch.Stop();

  if (!flash.seen) {
    result.trouble = "the white picture was never shown";
    return result;
  }
  const std::string bytes = testsupport::ReadBytes(capture);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t click = 0;
  while (click < samples.size() && std::abs(int(samples[click])) < 12000) ++click;
  if (click == samples.size()) {
    result.trouble = "no click in the " + std::to_string(samples.size()) + " samples written";
    return result;
  }
  // The growths on either side of the click. The driver's file is buffered,
  // so it grows a few buffers at a time, each growth when the driver writes
  // the buffer starting at the new size; between two of them the driver
  // goes at its own steady pace.
  const int64_t clickByte = static_cast<int64_t>(click) * 2;
  const std::vector<Growth>& growths = watch.Growths();
  size_t k = 0;
  while (k + 1 < growths.size() && growths[k + 1].bytes <= clickByte) ++k;
  if (k + 1 >= growths.size() || growths[k].bytes > clickByte) {
    result.trouble = "the file did not grow around the click";
    return result;
  }
  const Growth& a = growths[k];
  const Growth& b = growths[k + 1];
  const double span = Ms(b.at - a.at).count();
  const double playing = double(b.bytes - a.bytes) / 2 * 1000.0 / kOutputRate;
  // The watcher or the driver held up around the click (a loaded machine):
  // this run does not tell when the click went out. The driver's wait is
  // whole milliseconds, so its pace is off real time by a little.
  if (Ms(a.doubt).count() > 2.0 || Ms(b.doubt).count() > 2.0 || std::abs(span - playing) > 8.0 + playing * 0.02) {
    char text[160];
    std::snprintf(text, sizeof text, "%.1f ms of writing took %.1f ms, watched to %.1f/%.1f ms", playing, span,
                  Ms(a.doubt).count(), Ms(b.doubt).count());
    result.trouble = text;
    return result;
  }
  const double share = double(clickByte - a.bytes) / double(b.bytes - a.bytes);
  const Clock::time_point heard = a.at + std::chrono::duration_cast<Clock::duration>((b.at - a.at) * share);
  result.measured = true;
  result.offsetMs = Ms(flash.shown - heard).count();
  return result;
}

class AudioVideoSyncTest : public testsupport::TempDirTest {
 protected:
  AudioVideoSyncTest() : TempDirTest("mpegsync") {}
  ~AudioVideoSyncTest() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// The bound is one picture time at 25 pictures a second. The heard position
// the engine can know moves by whole buffers of SDL's, as the driver takes
// them (512 frames, 23 ms here), so the picture may trail the click by up to
// that and the 2 ms steps of the playing loop; both fit within the 40 ms.
// Sound the engine had mixed but not yet handed over (a 46 ms block) and
// SDL's buffer left out of the clock show the picture some 60 ms early.
// Under load a single run can be held up, so the middle of three counts.
TEST_F(AudioVideoSyncTest, FlashAndClickLeaveTogether) {
  if (mpegtest::Ffmpeg().empty()) return;  // marked by RequireTool
  const std::string movie = Path("m.mpg");
  // Picture 25 (1 s) is white and made an intra picture, so that a loaded
  // machine does not skip it; the click starts at 1 s.
  ASSERT_TRUE(mpegtest::RunFfmpeg(
      "-f lavfi -i color=c=black:size=96x64:rate=25 -f lavfi -i "
      "\"aevalsrc=0.9*between(t\\,1\\,1.004):s=44100\" -t 1.4 "
      "-vf \"drawbox=x=0:y=0:w=96:h=64:color=white:t=fill:enable='eq(n,25)'\" "
      "-c:v mpeg1video -bf 2 -g 12 -force_key_frames \"expr:eq(n,25)\" -c:a mp2 -b:a 128k -f mpeg " + movie));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  // The driver's own pace: it waits one buffer time after each write.
  unsetenv("SDL_DISKAUDIODELAY");
  EnsureStandardSoundCodecs();
  InitClock();

  std::vector<double> offsets;
  std::string troubles;
  for (int run = 0; run < 6 && offsets.size() < 3; ++run) {
    const Measure m = PlayAndMeasure(movie, Path("out" + std::to_string(run) + ".raw"));
    if (m.measured) {
      std::printf("[ sync ] white picture shown %+.1f ms from the click\n", m.offsetMs);
      offsets.push_back(m.offsetMs);
    } else {
      troubles += "\n  " + m.trouble;
    }
  }
  ASSERT_EQ(offsets.size(), 3u) << "too few measured runs:" << troubles;
  std::sort(offsets.begin(), offsets.end());
  RecordProperty("offset_ms", std::to_string(offsets[1]));
  EXPECT_LT(std::abs(offsets[1]), 40.0) << "runs: " << offsets[0] << ", " << offsets[1] << ", " << offsets[2]
                                        << " ms";
}

}  // namespace
