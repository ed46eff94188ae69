// ostrevan-tool reads each input once, through its bound, and decodes from
// what was read: a named pipe gives what the file gives (a command that
// opened it a second time would wait for ever: the program runs under a time
// limit, so such a wait fails here instead of hanging), an endless input is
// refused with a message and never taken for an empty one, and `sound decode`
// reads no more than its bound from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/BuildPaths.h"
#include "support/FifoGuard.h"
#include "support/RequireTool.h"
#include "support/ByteStrings.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "tools/SoundCommand.h"
#include <sstream>

// A namespace of its own: the test files of the suite are compiled together.
namespace tool_input_read_once {
namespace {

using testsupport::RampBmp;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// The header of a 16-bit stereo WAVE file whose data chunk claims `dataBytes`.
std::string WaveHeader(uint32_t dataBytes) { return testsupport::PcmWaveHeader(2, 44100, dataBytes); }

class ToolInputReadOnceTest : public testsupport::TempDirTest {
 protected:
  ToolInputReadOnceTest() : TempDirTest("toolonce") {}

  // Runs the tool in the folder with a time limit, `source` (when given)
  // written once into the named pipe `pipe` by a writer of its own; its exit
  // status, standard output and standard error.
  int RunProgram(const std::string& args, std::string* out, std::string* err, const std::string& source = "",
              const std::string& pipe = "") {
    std::string command = "cd '" + dir_ + "' && ";
    if (!source.empty()) command += "{ cat '" + source + "' > '" + pipe + "' & } ; w=$! ; ";
    command += "timeout 20 '" + std::string(OSTREVAN_TOOL_BIN) + "' " + args + " >'" + Path("stdout") + "' 2>'" +
               Path("stderr") + "'; s=$?; ";
    if (!source.empty()) command += "kill $w 2>/dev/null; ";
    command += "echo $s";
    const int status = std::atoi(testsupport::Capture(command).c_str());
    if (out != nullptr) *out = ReadBytes(Path("stdout"));
    if (err != nullptr) *err = ReadBytes(Path("stderr"));
    return status;
  }
};

// Each command given a named pipe in place of its input writes what it
// writes for the file: the input is read once, and decoded from those bytes.
TEST_F(ToolInputReadOnceTest, NamedPipesGiveWhatTheirFilesGive) {
  WriteBytes(Path("p.bmp"), RampBmp(5, 3));
  WriteBytes(Path("pano.bmp"), RampBmp(64, 32));
  WriteBytes(Path("t.html"), "<b>Das Ostrevan Haus</b> und sein Garten");
  WriteBytes(Path("texts.txt"), "Garten\nDas Ostrevan Haus\n");
  WriteBytes(Path("s.txt"), "300 0 \"a.bmp\"\r\n");
  WriteBytes(Path("a.bmp"), RampBmp(4, 4));
  std::filesystem::copy_file(testsupport::SourceDir() + "/tests/data/rar/test_v2.rar", Path("a.rar"));
  struct Row {
    const char* name;
    const char* input;  // the file, and its pipe "pipe-<input>" in the same folder
    std::string args;   // INPUT and OUT stand for the input's and the output's names
    bool output;        // whether OUT is written (else the standard output is compared)
  } rows[] = {
      {"image decode", "p.bmp", "image decode INPUT OUT", true},
      {"image decode at 16 bits", "p.bmp", "image decode INPUT OUT --depth 16", true},
      {"panorama render", "pano.bmp", "panorama render INPUT OUT --size 32x24", true},
      {"text render", "t.html", "text render INPUT OUT --width 60 --height 20", true},
      {"text measure", "texts.txt", "text measure INPUT --font 'DejaVu Serif,11'", false},
      {"archive build", "s.txt", "archive build INPUT OUT log.txt", true},
      {"rar extract", "a.rar", "rar extract INPUT pMM.bin OUT", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto argsFor = [&](const std::string& input, const std::string& output) {
      std::string args = row.args;
      args.replace(args.find("INPUT"), 5, "'" + input + "'");
      if (const size_t at = args.find("OUT"); at != std::string::npos) args.replace(at, 3, "'" + output + "'");
      return args;
    };
    std::string fileOut, fileErr;
    ASSERT_EQ(RunProgram(argsFor(row.input, "from-file"), &fileOut, &fileErr), 0) << fileErr;
    const std::string pipe = std::string("pipe-") + row.input;
    std::filesystem::remove(Path(pipe));
    ASSERT_EQ(mkfifo(Path(pipe).c_str(), 0600), 0);
    std::string pipeOut, pipeErr;
    EXPECT_EQ(RunProgram(argsFor(pipe, "from-pipe"), &pipeOut, &pipeErr, Path(row.input), Path(pipe)), 0) << pipeErr;
    if (row.output) {
      EXPECT_TRUE(ReadBytes(Path("from-pipe")) == ReadBytes(Path("from-file")));
      EXPECT_FALSE(ReadBytes(Path("from-file")).empty());
      std::filesystem::remove(Path("from-pipe"));
      std::filesystem::remove(Path("from-file"));
    } else {
      // The names differ: the measures do not.
      EXPECT_EQ(pipeOut, fileOut);
      EXPECT_FALSE(fileOut.empty());
    }
  }
}

// What never ends, or names a medium that never ends, is refused with a
// message: not read without end, not taken for an empty text or medium, and
// a named pipe where only a file serves is refused without waiting for it.
TEST_F(ToolInputReadOnceTest, EndlessInputsAreRefusedNotTakenAsEmpty) {
  ASSERT_EQ(symlink("/dev/zero", Path("zero.html").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.wav").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.txt").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.mpg").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.rar").c_str()), 0);
  WriteBytes(Path("a.bmp"), RampBmp(4, 4));
  WriteBytes(Path("zero-medium.txt"), "300 0 \"zero.wav\"\r\n");
  WriteBytes(Path("zero-text.txt"), "301 0 \"zero.txt\"\r\n");
  WriteBytes(Path("zero-second.txt"), "300 0 \"a.bmp\"\r\n301 0 \"zero.txt\"\r\n");
  testsupport::FifoGuard pipe(Path("pipe.txt"), 15000);
  ASSERT_TRUE(pipe.Made());
  WriteBytes(Path("pipe-medium.txt"), "300 0 \"pipe.txt\"\r\n");
  struct Row {
    const char* name;
    std::string args;
    const char* says;
    const char* output;
    bool pipe = false;  // a wait on the pipe would end after 15 s: this one ends well before
  } rows[] = {
      {"text render of /dev/zero", "text render zero.html o.ppm", "cannot read 'zero.html': it holds more than 16 MB", "o.ppm"},
      {"a sound line naming /dev/zero", "archive build zero-medium.txt z.msf",
       "zero.wav\" (not a regular file: a pipe or a device)", "z.msf"},
      {"a text line naming /dev/zero", "archive build zero-text.txt z.msf",
       "zero.txt\" (not a regular file: a pipe or a device)", "z.msf"},
      {"the second of two lines naming /dev/zero", "archive build zero-second.txt z.msf",
       "zero.txt\" (not a regular file: a pipe or a device)", "z.msf"},
      {"a line naming a named pipe", "archive build pipe-medium.txt z.msf",
       "pipe.txt\" (not a regular file: a pipe or a device)", "z.msf", true},
      // What does not begin with a RAR archive's mark is refused after its
      // first bytes, not read to the bound of 1 GB first.
      {"rar extract of /dev/zero", "rar extract zero.rar m z.bin", "zero.rar: m: not a RAR archive; nothing was written\n", "z.bin"},
      {"movie frames of /dev/zero", "movie frames zero.mpg .", "cannot open zero.mpg: not a regular file",
       "frame-00001.ppm"},
      {"movie frames of a named pipe", "movie frames pipe.txt .", "cannot open pipe.txt: not a regular file",
       "frame-00001.ppm", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram(row.args, nullptr, &err), 1) << err;
    if (row.pipe) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    EXPECT_FALSE(testsupport::FileExists(Path(row.output)));
  }
}

// Every command reads its input the one way: the name is taken as written
// (a name in another case than on disc is no such file), and an input that
// cannot be read gets the same line from each. A pipe that gives a few bytes
// of something else and then stays open is refused by `rar extract` after
// those bytes, without waiting for the pipe's end.
TEST_F(ToolInputReadOnceTest, EveryCommandReadsItsInputTheOneWay) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  std::filesystem::create_directory(Path("Media"));
  WriteBytes(Path("Media/P.BMP"), RampBmp(64, 32));
  WriteBytes(Path("Media/T.HTML"), "<b>Das Ostrevan Haus</b>");
  WriteBytes(Path("Media/TEXTS.TXT"), "Garten\n");
  WriteBytes(Path("Media/S.TXT"), "300 0 \"a.bmp\"\r\n");
  WriteBytes(Path("Media/a.bmp"), RampBmp(4, 4));
  std::filesystem::copy_file(testsupport::SourceDir() + "/tests/data/rar/test_v2.rar", Path("Media/A.RAR"));
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i sine=duration=0.1 '" +
                         Path("Media/S.WAV") + "'")
                            .c_str()),
            0);
  std::filesystem::create_directory(Path("folder"));
  struct Row {
    const char* name;
    std::string args;   // INPUT stands for the input's name
    const char* input;  // the input named as on disc
  } rows[] = {
      {"image decode", "image decode INPUT o.ppm", "Media/P.BMP"},
      {"panorama render", "panorama render INPUT o.ppm --size 32x24", "Media/P.BMP"},
      {"text render", "text render INPUT o.ppm --width 60 --height 20", "Media/T.HTML"},
      {"text measure", "text measure INPUT --font 'DejaVu Serif,11'", "Media/TEXTS.TXT"},
      {"archive build", "archive build INPUT o.msf o.log", "Media/S.TXT"},
      {"rar extract", "rar extract INPUT pMM.bin o.bin", "Media/A.RAR"},
      {"sound decode", "sound decode INPUT o.wav", "Media/S.WAV"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto with = [&](const std::string& input) {
      std::string args = row.args;
      return args.replace(args.find("INPUT"), 5, "'" + input + "'");
    };
    std::string err;
    EXPECT_EQ(RunProgram(with(row.input), nullptr, &err), 0) << err;
    std::string lower = row.input;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(RunProgram(with(lower), nullptr, &err), 1);
    EXPECT_EQ(err, "ostrevan-tool: cannot read '" + lower + "': no such file\n");
    EXPECT_EQ(RunProgram(with("missing.bmp"), nullptr, &err), 1);
    EXPECT_EQ(err, "ostrevan-tool: cannot read 'missing.bmp': no such file\n");
    EXPECT_EQ(RunProgram(with("folder"), nullptr, &err), 1);
    EXPECT_EQ(err, "ostrevan-tool: cannot read 'folder': it is a folder\n");
  }

  ASSERT_EQ(mkfifo(Path("held.rar").c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const std::string status = testsupport::Capture(
      "cd '" + dir_ + "' && { ( printf 'PK\\003\\004 no archive'; exec sleep 30 ) > held.rar & } ; w=$! ; timeout 20 '" +
      std::string(OSTREVAN_TOOL_BIN) + "' rar extract held.rar m o.bin 2>stderr; s=$?; kill $w; echo $s");
  EXPECT_EQ(std::atoi(status.c_str()), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(ReadBytes(Path("stderr")), "ostrevan-tool: held.rar: m: not a RAR archive; nothing was written\n");
}

// `sound decode` reads no more than its bound of any input: a file that
// holds more is refused by its size, and a pipe that goes on (a WAVE header
// and then zeros without end, Layer II frames without end) is refused once
// more than the bound came. Nothing is written. The bound is made small here
// (1 MB) so that the test reads little.
TEST_F(ToolInputReadOnceTest, SoundDecodeReadsNoMoreThanItsBound) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i sine=frequency=500:sample_rate=32000 "
                                  "-t 1 -c:a mp2 -b:a 64k -f mp2 '" + Path("s.mp2") + "'")
                            .c_str()),
            0);
  const std::string frames = ReadBytes(Path("s.mp2"));
  ASSERT_FALSE(frames.empty());
  constexpr int64_t kBound = int64_t{1} << 20;
  WriteBytes(Path("long.wav"), WaveHeader(3 << 20) + std::string(3 << 20, '\0'));
  // Writing into a pipe whose reader has gone fails (EPIPE) instead of
  // ending the test.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  struct Row {
    const char* name;
    std::string head;    // written once first
    std::string repeat;  // then again and again, or nothing (a file)
  } rows[] = {
      {"a WAVE file longer than the bound", "", ""},
      {"a WAVE header, then zeros without end", WaveHeader(0xFFFFFFF0u - 36), std::string(65536, '\0')},
      {"Layer II frames without end", frames, frames},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string input = Path("long.wav");
    std::atomic<bool> done{false};
    std::atomic<bool> finished{false};
    std::thread writer;
    if (!row.repeat.empty()) {
      input = Path("pipe");
      std::filesystem::remove(input);
      ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
      writer = std::thread([&] {
        const int fd = open(input.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
          finished = true;
          return;
        }
        bool first = true;
        int64_t written = 0;
        // Never more than ten times the bound: a reader without a bound
        // ends all the same, and fails the test.
        while (!done && written < 10 * kBound) {
          const std::string& block = first ? row.head : row.repeat;
          first = false;
          const ssize_t n = write(fd, block.data(), block.size());
          if (n <= 0) break;
          written += n;
        }
        close(fd);
        finished = true;
      });
    }
    std::ostringstream err;
    EXPECT_EQ(DecodeSoundWithin(input, Path("out.wav"), kBound, err), 1);
    done = true;
    if (writer.joinable()) {
      // A writer still waiting for a reader is let go.
      while (!finished) {
        const int fd = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      writer.join();
    }
    EXPECT_EQ(err.str(), "ostrevan-tool: cannot read '" + input + "': it holds more than 1 MB, more than any sound "
                                                     "this tool reads\n");
    EXPECT_FALSE(testsupport::FileExists(Path("out.wav")));
  }
  std::signal(SIGPIPE, previous);
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace tool_input_read_once
