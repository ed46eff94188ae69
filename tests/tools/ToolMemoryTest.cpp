// movie frames and sound decode read their input as they decode it and
// write their output as it comes, to a device as to a file, and rar extract
// writes a member as it unpacks it: the peak resident memory of a run on an
// input ten times longer stays within 10 % of that on the short one (the
// tool's own start-up memory, which sanitizer builds make larger, is in
// both). The longer inputs are the short ones repeated, made at test time;
// the archives hold a member of zeros ten times as long, the PCM WAVE files
// 8 and 80 MB of silence (sparse files), the Microsoft ADPCM ones 10 and
// 100 seconds of a tone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sound/SoundDecoding.h"
#include "launchers/common/Rar20TestEncoder.h"
#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct ToolRun {
  bool exited = false;  // ended by itself with status 0
  long peakKb = 0;      // its largest resident set
};

// Runs the tool with the arguments under GNU time, which takes its peak
// resident set from the kernel's account of the ended child. (A child of the
// test itself would report the test's own peak: a process keeps the high
// mark of the memory it was forked with across exec.)
ToolRun RunTool(const std::string& time, const std::string& peakFile, const std::vector<std::string>& args) {
  std::vector<std::string> command{time, "-f", "%M", "-o", peakFile, OSTREVAN_TOOL_BIN};
  command.insert(command.end(), args.begin(), args.end());
  ToolRun run;
  int status = 0;
  const pid_t pid = testsupport::Spawn(command);
  if (pid <= 0 || !testsupport::WaitFor(pid, 120, &status)) return run;
  run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKb = std::atol(ReadBytes(peakFile).c_str());
  return run;
}

// The bytes repeated ten times; `endCode` is a trailing end code that only
// the last copy keeps.
std::string TenTimes(std::string bytes, const std::string& endCode) {
  const bool ends = !endCode.empty() && bytes.size() >= endCode.size() &&
                    bytes.compare(bytes.size() - endCode.size(), endCode.size(), endCode) == 0;
  if (ends) bytes.resize(bytes.size() - endCode.size());
  std::string all;
  for (int i = 0; i < 10; ++i) all += bytes;
  return ends ? all + endCode : all;
}

class ToolMemoryTest : public testsupport::TempDirTest {
 protected:
  ToolMemoryTest() : TempDirTest("toolmemory") {}
};

TEST_F(ToolMemoryTest, PeakMemoryDoesNotGrowWithTheInput) {
  const std::string ffmpeg = testsupport::RequireTool("ffmpeg");
  if (ffmpeg.empty()) return;
  const std::string time = testsupport::RequireTool("time");
  if (time.empty()) return;
  // A second of intra-coded noisy pictures with loud sound (0.6 MB: most of
  // it payload, which a reader that keeps the streams would hold), and ten
  // seconds of Layer II sound at its highest rate.
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i "
                                  "\"testsrc2=size=160x120:rate=25,noise=alls=40:allf=t\" -f lavfi -i "
                                  "sine=sample_rate=44100 -t 1 -c:v mpeg1video -g 1 -q:v 1 -ac 2 -c:a mp2 -b:a 384k -f mpeg " +
                         Path("short.mpg") + " && " + ffmpeg +
                         " -nostdin -loglevel error -y -f lavfi -i sine=sample_rate=44100 -ac 2 -t 20 -c:a mp2 "
                         "-b:a 384k " + Path("short.mp2"))
                            .c_str()),
            0);
  WriteBytes(Path("long.mpg"), TenTimes(ReadBytes(Path("short.mpg")), std::string("\x00\x00\x01\xB9", 4)));
  WriteBytes(Path("long.mp2"), TenTimes(ReadBytes(Path("short.mp2")), ""));
  for (const auto& [name, size] :
       {std::pair{"short.rar", uint32_t{16} << 20}, std::pair{"long.rar", uint32_t{160} << 20}}) {
    const std::vector<uint8_t> archive = rartest::ArchiveOfZeros("zeros.bin", size);
    WriteBytes(Path(name), std::string(archive.begin(), archive.end()));
  }
  for (const auto& [name, size] :
       {std::pair{"short-pcm.wav", uint32_t{8} << 20}, std::pair{"long-pcm.wav", uint32_t{80} << 20}}) {
    const std::vector<uint8_t> header =
        MakePCMWaveHeader(VAudioEncodingFormat(44100, 16, true, kAudioEncodingSigned), size);
    WriteBytes(Path(name), std::string(header.begin(), header.end()));
    ASSERT_EQ(::truncate(Path(name).c_str(), off_t{44} + size), 0);
  }
  for (const auto& [name, seconds] : {std::pair{"short-adpcm.wav", "10"}, std::pair{"long-adpcm.wav", "100"}}) {
    ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i sine=sample_rate=44100 -t " + seconds +
                           " -c:a adpcm_ms " + Path(name))
                              .c_str()),
              0);
  }

  struct Case {
    const char* name;
    std::vector<std::string> shortArgs, longArgs;
    // A file each run writes, ten times as long for the long input ("" for a
    // device, which keeps nothing).
    std::string shortOutput, longOutput;
  };
  ASSERT_EQ(std::system(("mkdir '" + Path("short") + "' '" + Path("long") + "'").c_str()), 0);
  const Case cases[] = {
      {"movie frames",
       {"movie", "frames", Path("short.mpg"), Path("short"), "--audio", Path("short.wav")},
       {"movie", "frames", Path("long.mpg"), Path("long"), "--audio", Path("long.wav")},
       Path("short.wav"),
       Path("long.wav")},
      {"sound decode",
       {"sound", "decode", Path("short.mp2"), Path("short-mp2.wav")},
       {"sound", "decode", Path("long.mp2"), Path("long-mp2.wav")},
       Path("short-mp2.wav"),
       Path("long-mp2.wav")},
      // A device cannot be written at its start again: the header goes out
      // first and the samples behind it as they come, never kept.
      {"sound decode to a device",
       {"sound", "decode", Path("short.mp2"), "/dev/null"},
       {"sound", "decode", Path("long.mp2"), "/dev/null"},
       "",
       ""},
      // A WAVE file is read where the samples are as they are decoded, to a
      // device (a first decode counts the samples for the header in front)
      // as to a file.
      {"sound decode of a PCM WAVE to a device",
       {"sound", "decode", Path("short-pcm.wav"), "/dev/null"},
       {"sound", "decode", Path("long-pcm.wav"), "/dev/null"},
       "",
       ""},
      {"sound decode of an ADPCM WAVE",
       {"sound", "decode", Path("short-adpcm.wav"), Path("short-adpcm-out.wav")},
       {"sound", "decode", Path("long-adpcm.wav"), Path("long-adpcm-out.wav")},
       Path("short-adpcm-out.wav"),
       Path("long-adpcm-out.wav")},
      {"rar extract to a device",
       {"rar", "extract", Path("short.rar"), "zeros.bin", "/dev/null"},
       {"rar", "extract", Path("long.rar"), "zeros.bin", "/dev/null"},
       "",
       ""},
  };
  for (const Case& c : cases) {
    // The least of three runs each: the start-up's resident memory (mapped
    // program pages) moves by a few hundred KB from run to run with the
    // machine's load, which is as much as the margin.
    ToolRun shortRun, longRun;
    for (int i = 0; i < 3; ++i) {
      const ToolRun s = RunTool(time, Path("peak"), c.shortArgs), l = RunTool(time, Path("peak"), c.longArgs);
      ASSERT_TRUE(s.exited && l.exited) << c.name;
      if (i == 0 || s.peakKb < shortRun.peakKb) shortRun = s;
      if (i == 0 || l.peakKb < longRun.peakKb) longRun = l;
    }
    std::printf("%s: peak %ld KB for the short input, %ld KB for the long one\n", c.name, shortRun.peakKb,
                longRun.peakKb);
    // The whole input was decoded, not a part of it.
    if (!c.longOutput.empty()) {
      const double outputs = double(ReadBytes(c.longOutput).size()) / double(ReadBytes(c.shortOutput).size());
      EXPECT_NEAR(outputs, 10.0, 0.1) << c.name;
    }
    EXPECT_LE(double(longRun.peakKb), 1.1 * double(shortRun.peakKb))
        << c.name;
  }
  // And the pictures: ten times as many.
  EXPECT_TRUE(testsupport::FileExists(Path("long/frame-00250.ppm")));
  EXPECT_FALSE(testsupport::FileExists(Path("long/frame-00251.ppm")));
}

}  // namespace
