// ostrevan-tool and the files it is given: no command writes over one of its
// inputs, however the output is named (the same name, another spelling, a
// link, a hard link); outputs appear whole or not at all; an endless input
// (a link to /dev/zero) is refused after a bounded read; `movie frames`
// fails for a movie that gives no picture and checks its folder before it
// writes the sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/ByteStrings.h"
#include "support/ScopedEnv.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "tools/ArchiveCommands.h"
#include "tools/OutputFile.h"
#include "tools/ToolCommands.h"

namespace {

using testsupport::RampBmp;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A 16-bit mono WAVE file of 2000 samples.
std::string Wave() {
  std::string data;
  for (int i = 0; i < 2000; ++i) bytefields::AppendLE16(data, static_cast<uint32_t>((i * 97) & 0xFFFF));
  return testsupport::PcmWaveHeader(1, 22050, static_cast<uint32_t>(data.size())) + data;
}

// The current folder for a scope, the previous one put back afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

class ToolFileSafetyTest : public testsupport::TempDirTest {
 protected:
  ToolFileSafetyTest() : TempDirTest("toolsafety") {}

  int Run(const std::vector<std::string>& args, std::string* errText = nullptr) {
    std::ostringstream out, err;
    const int code = RunTool(args, out, err);
    if (errText != nullptr) *errText = err.str();
    return code;
  }

  // Names left in the folder that a command made for itself and did not
  // clean up.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      if (e.path().filename().string().find(".part-") != std::string::npos) names.push_back(e.path().string());
    }
    return names;
  }
};

// Every command refuses an output that is its input, before it reads or
// writes anything: the input keeps every byte.
TEST_F(ToolFileSafetyTest, NoCommandWritesOverItsInput) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("pano.bmp"), RampBmp(64, 32));
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("t.html"), "<b>Das Ostrevan Haus</b> und sein Garten");
  WriteBytes(Path("s.txt"), "// an empty archive\r\n");
  std::filesystem::copy_file(testsupport::SourceDir() + "/tests/data/rar/rar2-unix-owner.rar", Path("a.rar"));
  std::filesystem::create_directory(Path("frames"));
  ASSERT_EQ(symlink(Path("a.wav").c_str(), Path("link.wav").c_str()), 0);
  ASSERT_EQ(link(Path("p.bmp").c_str(), Path("hard.ppm").c_str()), 0);
  std::filesystem::create_directory(Path("sub"));
  ASSERT_EQ(symlink(dir_.c_str(), Path("sub/up").c_str()), 0);
  const std::string dot = dir_ + "/./";
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } rows[] = {
      {"sound decode, same name", {"sound", "decode", Path("a.wav"), Path("a.wav")}, Path("a.wav")},
      {"sound decode, another spelling", {"sound", "decode", Path("a.wav"), dot + "a.wav"}, Path("a.wav")},
      {"sound decode, through a link", {"sound", "decode", Path("a.wav"), Path("link.wav")}, Path("a.wav")},
      {"image decode", {"image", "decode", Path("p.bmp"), dot + "p.bmp"}, Path("p.bmp")},
      {"image decode, hard link", {"image", "decode", Path("p.bmp"), Path("hard.ppm")}, Path("p.bmp")},
      {"image decode, the alpha file", {"image", "decode", Path("p.bmp"), Path("o.ppm"), "--alpha", Path("p.bmp")},
       Path("p.bmp")},
      {"image decode --libjpeg", {"image", "decode", Path("p.bmp"), Path("sub/up/p.bmp"), "--libjpeg"}, Path("p.bmp")},
      {"panorama render", {"panorama", "render", Path("pano.bmp"), dot + "pano.bmp"}, Path("pano.bmp")},
      {"text render", {"text", "render", Path("t.html"), Path("sub/up/t.html")}, Path("t.html")},
      {"rar extract", {"rar", "extract", Path("a.rar"), "foo", dot + "a.rar"}, Path("a.rar")},
      {"archive build, archive over the script", {"archive", "build", Path("s.txt"), dot + "s.txt"}, Path("s.txt")},
      {"archive build, log over the script", {"archive", "build", Path("s.txt"), Path("a.msf"), dot + "s.txt"},
       Path("s.txt")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string before = ReadBytes(row.input);
    ASSERT_FALSE(before.empty());
    std::string err;
    EXPECT_EQ(Run(row.args, &err), 1);
    EXPECT_NE(err.find("nothing was written"), std::string::npos) << err;
    EXPECT_EQ(ReadBytes(row.input), before);
    EXPECT_FALSE(testsupport::FileExists(Path("o.ppm")));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  // OUT and --alpha the same file: refused as well.
  std::string err;
  EXPECT_EQ(Run({"image", "decode", Path("p.bmp"), Path("o.ppm"), "--alpha", dot + "o.ppm"}, &err), 1);
  EXPECT_NE(err.find("are the same file"), std::string::npos) << err;
  // The same commands with outputs of their own still work, and leave
  // nothing of their own behind.
  EXPECT_EQ(Run({"sound", "decode", Path("a.wav"), Path("b.wav")}), 0);
  EXPECT_EQ(ReadBytes(Path("b.wav")).substr(0, 4), "RIFF");
  EXPECT_GT(ReadBytes(Path("b.wav")).size(), 4000u);
  EXPECT_EQ(Run({"image", "decode", Path("p.bmp"), Path("o.ppm")}), 0);
  EXPECT_EQ(ReadBytes(Path("o.ppm")).substr(0, 11), "P6\n4 3\n255\n");
  EXPECT_EQ(Run({"archive", "build", Path("s.txt"), Path("a.msf")}), 0);
  EXPECT_EQ(ReadBytes(Path("a.msf")).size(), 8u);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// No output is a file the command reads, nor two outputs one file, however
// the file is reached: a medium a build script names (also when the build
// would stop at an earlier line), the origin file a build writes beside its
// script (however the output names it), an archive's own extracted name (in
// any case of its letters, through a link), the sound file among the
// pictures' names, a link to another output not yet made, a picture the
// mark-up shows; nor is an origin file the script (as named, through a link,
// a hard link) or another origin file of the build, which stops the build;
// nor is an output named by an empty name (refused as an empty OUT is).
// Every file keeps its bytes and nothing is left behind.
TEST_F(ToolFileSafetyTest, NoOutputIsAFileTheCommandReadsOrAnotherOutput) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("f1.wav"), Wave());
  WriteBytes(Path("f2.wav"), Wave());
  WriteBytes(Path("m.mpg"), std::string(64, '\0'));
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n301 10 \"p.bmp\" 2 0 0 0 0 0 0\n");
  WriteBytes(Path("late.txt"), "300 0 \"missing.wav\"\n301 0 \"a.wav\"\n");
  WriteBytes(Path("seq.txt"), "-400 0 \"f1.wav\"\n");
  // Three frames merged, their corners written to pictures/spin001.txt (an
  // older one there).
  std::filesystem::create_directory(Path("pictures"));
  for (const char* frame : {"spin001.bmp", "spin002.bmp", "spin003.bmp"}) {
    WriteBytes(Path(std::string("pictures/") + frame), RampBmp(4, 3));
  }
  WriteBytes(Path("pictures/spin001.txt"), " 0, 0 \r\n");
  WriteBytes(Path("spin.txt"), "210 10 \"pictures/spin001.bmp\" 5 0 0 2 255 0 255\n");
  ASSERT_EQ(symlink(Path("pictures/spin001.txt").c_str(), Path("corners.txt").c_str()), 0);
  std::ostringstream out, err;
  ASSERT_EQ(BuildArchive(Path("s.txt"), Path("a.msf"), "", out, err), 0) << err.str();
  for (const char* folder : {"ex1", "ex2", "ex3", "frames"}) std::filesystem::create_directory(Path(folder));
  std::filesystem::copy_file(Path("a.msf"), Path("ex1/Media0300.mf"));
  std::filesystem::copy_file(Path("a.msf"), Path("ex2/media0301.MF"));
  ASSERT_EQ(symlink("../a.msf", Path("ex3/Media0300.mf").c_str()), 0);
  ASSERT_EQ(symlink(Path("x.ppm").c_str(), Path("al.pgm").c_str()), 0);  // x.ppm not made yet
  ASSERT_EQ(symlink(Path("frames/FRAME-00002.PPM").c_str(), Path("snd.wav").c_str()), 0);
  // A script whose merged sequence's origin file is the script itself,
  // named as it is, through a link and through a hard link.
  std::filesystem::create_directory(Path("t"));
  for (const char* frame : {"spin001.bmp", "spin002.bmp", "spin003.bmp"}) {
    WriteBytes(Path(std::string("t/") + frame), RampBmp(4, 3));
  }
  WriteBytes(Path("t/spin001.txt"), "210 10 \"spin001.bmp\" 5 0 0 2 255 0 255\n");
  ASSERT_EQ(symlink("spin001.txt", Path("t/link.txt").c_str()), 0);
  ASSERT_EQ(link(Path("t/spin001.txt").c_str(), Path("t/hard.txt").c_str()), 0);
  // Two merged sequences whose origin files are one file.
  for (const char* frame : {"spin001.BMP", "spin002.BMP", "spin003.BMP"}) {
    WriteBytes(Path(std::string("pictures/") + frame), RampBmp(5, 3));
  }
  WriteBytes(Path("two.txt"), "210 10 \"pictures/spin001.bmp\" 5 0 0 2 255 0 255\n"
                              "211 10 \"pictures/spin001.BMP\" 5 0 0 2 255 0 255\n");
  // Mark-up that shows a picture.
  WriteBytes(Path("house.bmp"), RampBmp(4, 3));
  WriteBytes(Path("f.html"), "<img src=\"" + Path("house.bmp") + "\"> Das Haus");
  ASSERT_EQ(symlink(Path("house.bmp").c_str(), Path("house-link.ppm").c_str()), 0);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> kept;  // files that keep their bytes
    const char* says;
  } rows[] = {
      {"archive build, the archive over a medium", {"archive", "build", Path("s.txt"), Path("p.bmp")},
       {Path("p.bmp")}, "nothing was written"},
      {"archive build, the log over a medium", {"archive", "build", Path("s.txt"), Path("b.msf"), Path("a.wav")},
       {Path("a.wav")}, "nothing was written"},
      {"archive build, the log over a medium after a line that fails",
       {"archive", "build", Path("late.txt"), Path("b.msf"), Path("a.wav")}, {Path("a.wav")}, "nothing was written"},
      {"archive build, the archive over a numbered sequence's file",
       {"archive", "build", Path("seq.txt"), Path("f2.wav")}, {Path("f2.wav")}, "nothing was written"},
      {"archive build, the archive over the origin file the build writes",
       {"archive", "build", Path("spin.txt"), Path("pictures/spin001.txt")}, {Path("pictures/spin001.txt")},
       "nothing was written"},
      {"archive build, the log over the origin file, spelt otherwise",
       {"archive", "build", Path("spin.txt"), Path("b.msf"), dir_ + "/./pictures/../pictures/spin001.txt"},
       {Path("pictures/spin001.txt")}, "nothing was written"},
      {"archive build, the archive over the origin file through a link",
       {"archive", "build", Path("spin.txt"), Path("corners.txt")}, {Path("pictures/spin001.txt")},
       "nothing was written"},
      {"archive extract, the archive's own name", {"archive", "extract", Path("ex1/Media0300.mf"), Path("ex1")},
       {Path("ex1/Media0300.mf")}, "nothing was written"},
      {"archive extract, in another case", {"archive", "extract", Path("ex2/media0301.MF"), Path("ex2")},
       {Path("ex2/media0301.MF")}, "nothing was written"},
      {"archive extract, through a link", {"archive", "extract", Path("a.msf"), Path("ex3")}, {Path("a.msf")},
       "nothing was written"},
      {"movie frames, the sound as a picture",
       {"movie", "frames", Path("m.mpg"), Path("frames"), "--audio", Path("frames/frame-00001.ppm")}, {},
       "nothing was written"},
      {"movie frames, the sound as a picture in another case and through a link",
       {"movie", "frames", Path("m.mpg"), Path("frames"), "--audio", Path("snd.wav")}, {}, "nothing was written"},
      {"image decode, the alpha file a link to the picture not yet made",
       {"image", "decode", Path("p.bmp"), Path("x.ppm"), "--alpha", Path("al.pgm")}, {Path("p.bmp")},
       "are the same file"},
      {"image decode, an empty alpha name (as an empty OUT)",
       {"image", "decode", Path("p.bmp"), Path("x.ppm"), "--alpha", ""}, {Path("p.bmp")}, "no output file named"},
      // The origin file a build writes is never the script, nor another
      // origin file of the build: the build stops, said, and fails.
      {"archive build, the origin file is the script under its own name",
       {"archive", "build", Path("t/spin001.txt"), Path("o.msf")}, {Path("t/spin001.txt")},
       "Couldn't write origin file"},
      {"archive build, the origin file is the script named through a link",
       {"archive", "build", Path("t/link.txt"), Path("o.msf")}, {Path("t/spin001.txt")}, "Couldn't write origin file"},
      {"archive build, the origin file is the script named through a hard link",
       {"archive", "build", Path("t/hard.txt"), Path("o.msf")}, {Path("t/spin001.txt")}, "Couldn't write origin file"},
      {"archive build, two sequences' origin files one file", {"archive", "build", Path("two.txt"), Path("o.msf")},
       {}, "Couldn't write origin file"},
      // Nor is an output a picture the mark-up shows (read while it is drawn).
      {"text render, the output a picture the mark-up shows", {"text", "render", Path("f.html"), Path("house.bmp")},
       {Path("house.bmp")}, "nothing was written"},
      {"text render, the output a link to a picture the mark-up shows",
       {"text", "render", Path("f.html"), Path("house-link.ppm")}, {Path("house.bmp")}, "nothing was written"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> before;
    for (const std::string& kept : row.kept) before.push_back(ReadBytes(kept));
    std::string text;
    EXPECT_EQ(Run(row.args, &text), 1);
    EXPECT_NE(text.find(row.says), std::string::npos) << text;
    for (size_t i = 0; i < row.kept.size(); ++i) EXPECT_EQ(ReadBytes(row.kept[i]), before[i]) << row.kept[i];
    for (const char* made : {"b.msf", "b.log", "x.ppm", "frames/frame-00001.ppm", "ex3/Media0301.mf"}) {
      EXPECT_FALSE(testsupport::FileExists(Path(made))) << made;
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  // A link in the folder to the archive stays a link to it.
  struct stat info {};
  ASSERT_EQ(lstat(Path("ex3/Media0300.mf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// An extracted medium is written beside its name and put in place: a file
// of that name is replaced, never written into, so another name of the old
// file (a hard link) keeps the old bytes.
TEST_F(ToolFileSafetyTest, ExtractedMediaReplaceOlderFilesWhole) {
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  std::ostringstream out, err;
  ASSERT_EQ(BuildArchive(Path("s.txt"), Path("a.msf"), "", out, err), 0) << err.str();
  std::filesystem::create_directory(Path("ex"));
  WriteBytes(Path("keep.bin"), "an older medium, longer than none");
  ASSERT_EQ(link(Path("keep.bin").c_str(), Path("ex/MEDIA0300.MF").c_str()), 0);
  EXPECT_EQ(Run({"archive", "extract", Path("a.msf"), Path("ex")}), 0);
  EXPECT_EQ(ReadBytes(Path("keep.bin")), "an older medium, longer than none");
  EXPECT_EQ(ReadBytes(Path("ex/MEDIA0300.MF")).size(), 22u + ReadBytes(Path("a.wav")).size());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The tool ended by a signal while an output is being written removes the
// output's temporary file and ends by that signal. The input is a pipe that
// gives a WAVE header and then nothing, held open: the tool waits in its
// read with the temporary made.
TEST_F(ToolFileSafetyTest, ASignalRemovesTheTemporaryOutput) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(mkfifo(Path("in.wav").c_str(), 0600), 0);
    const pid_t tool = testsupport::Spawn({OSTREVAN_TOOL_BIN, "sound", "decode", Path("in.wav"), Path("out.wav")});
    ASSERT_GT(tool, 0);
    // Opened without waiting, so that a tool that never reads fails here.
    int fifo = -1;
    for (int i = 0; i < 400 && fifo < 0; ++i) {
      fifo = open(Path("in.wav").c_str(), O_WRONLY | O_NONBLOCK);
      if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_GE(fifo, 0) << "the tool never opened its input";
    const std::string header = Wave().substr(0, 44);
    ASSERT_EQ(write(fifo, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    for (int i = 0; i < 200 && Leftovers().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(Leftovers().size(), 1u) << "no temporary output while the tool reads";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(tool, signal);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(tool, 30, &status));
    close(fifo);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(testsupport::FileExists(Path("out.wav")));
    std::filesystem::remove(Path("in.wav"));
  }
}

// An output given as a link replaces the file the link names; the link
// stays.
TEST_F(ToolFileSafetyTest, AnOutputThatIsALinkIsReplacedWhereItPoints) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("target.ppm"), "old");
  ASSERT_EQ(symlink(Path("target.ppm").c_str(), Path("out.ppm").c_str()), 0);
  EXPECT_EQ(Run({"image", "decode", Path("p.bmp"), Path("out.ppm")}), 0);
  struct stat info {};
  ASSERT_EQ(lstat(Path("out.ppm").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes(Path("target.ppm")).substr(0, 2), "P6");
}

// Every writer treats each kind of output alike (the one write helper
// decides): a private file stays private, a link to a file not yet made
// makes that file and stays a link, a full device fails with the output's
// name and a non-zero status, and a stale temporary of the output's name
// left by a writer that no longer runs is removed. The name is a Linux name,
// taken as written: a file whose name differs in case is another file, "\"
// and ":" are characters of the name (no folder, no drive), a folder of
// another case is not the folder named, and a name ending in "/" is a
// folder, never an output file.
TEST_F(ToolFileSafetyTest, EveryWriterTreatsEachKindOfOutputAlike) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("pano.bmp"), RampBmp(64, 32));
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("t.html"), "<b>Das Ostrevan Haus</b>");
  WriteBytes(Path("s.txt"), "// an empty archive\r\n");
  std::filesystem::copy_file(testsupport::SourceDir() + "/tests/data/rar/rar2-unix-owner.rar", Path("a.rar"));
  std::filesystem::create_directory(Path("Sub"));
  // Each writer's arguments before and after its output's name.
  const struct Writer {
    const char* name;
    std::vector<std::string> before, after;
    std::vector<std::string> args(const std::string& output) const {
      std::vector<std::string> all = before;
      all.push_back(output);
      all.insert(all.end(), after.begin(), after.end());
      return all;
    }
  } writers[] = {
      {"image decode", {"image", "decode", Path("p.bmp")}, {}},
      {"image decode at 16 bits", {"image", "decode", Path("p.bmp")}, {"--depth", "16"}},
      {"sound decode", {"sound", "decode", Path("a.wav")}, {}},
      {"text render", {"text", "render", Path("t.html")}, {"--width", "8", "--height", "4"}},
      {"panorama render", {"panorama", "render", Path("pano.bmp")}, {}},
      {"rar extract", {"rar", "extract", Path("a.rar"), "file.txt"}, {}},
      {"archive build", {"archive", "build", Path("s.txt")}, {Path("build.log")}},
      {"archive build, its log", {"archive", "build", Path("s.txt"), Path("log-of.msf")}, {}},
  };
  struct stat info {};
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    std::string err;
    // A name ending in "/" names a folder: a file of that name keeps its
    // bytes, nothing is made for a name not there, and a folder is no output.
    WriteBytes(Path("out"), "PRECIOUS");
    for (const std::string& name : {Path("out") + "/", Path("newdir") + "/", Path("Sub") + "/"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Run(writer.args(name), &err), 1);
      EXPECT_NE(err.find("'" + name + "'"), std::string::npos) << err;
      for (const char* made : {"newdir", "log-of.msf", "build.log"}) {
        EXPECT_FALSE(std::filesystem::exists(Path(made))) << made;
      }
    }
    EXPECT_EQ(ReadBytes(Path("out")), "PRECIOUS");
    EXPECT_TRUE(std::filesystem::is_empty(Path("Sub")));
    // A private file.
    WriteBytes(Path("out"), "old");
    ASSERT_EQ(chmod(Path("out").c_str(), 0600), 0);
    // A temporary no writer holds goes; a name of another form stays.
    WriteBytes(Path(".ostrevan.part-00000000000000aa"), "left by a killed writer");
    WriteBytes(Path(".out.part-999999-0"), "the user's");
    EXPECT_EQ(Run(writer.args(Path("out")), &err), 0) << err;
    ASSERT_EQ(stat(Path("out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(ReadBytes(Path("out")), "old");
    EXPECT_FALSE(testsupport::FileExists(Path(".ostrevan.part-00000000000000aa")));
    EXPECT_EQ(ReadBytes(Path(".out.part-999999-0")), "the user's");
    std::filesystem::remove(Path(".out.part-999999-0"));
    // A link to a file not yet made.
    std::filesystem::remove(Path("out"));
    ASSERT_EQ(symlink("future", Path("out").c_str()), 0);
    EXPECT_EQ(Run(writer.args(Path("out")), &err), 0) << err;
    ASSERT_EQ(lstat(Path("out").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_FALSE(ReadBytes(Path("future")).empty());
    // A full device.
    EXPECT_EQ(Run(writer.args("/dev/full"), &err), 1);
    EXPECT_NE(err.find("/dev/full"), std::string::npos) << err;
    // A name that differs in case from a file there: the file keeps its bytes.
    std::filesystem::remove(Path("out"));
    WriteBytes(Path("out"), "PRECIOUS");
    EXPECT_EQ(Run(writer.args(Path("OUT")), &err), 0) << err;
    EXPECT_EQ(ReadBytes(Path("out")), "PRECIOUS");
    EXPECT_FALSE(ReadBytes(Path("OUT")).empty());
    // "\" and ":" in a name given relative to the current folder.
    {
      const InFolder here(dir_);
      const testsupport::ScopedEnv drive("OSTREVAN_DRIVE_X", Path("drive-x"));
      for (const char* name : {"x:out", "a\\out"}) {
        EXPECT_EQ(Run(writer.args(name), &err), 0) << name << ": " << err;
        EXPECT_FALSE(ReadBytes(Path(name)).empty()) << name;
      }
    }
    EXPECT_FALSE(std::filesystem::exists(Path("drive-x")));
    EXPECT_FALSE(std::filesystem::exists(Path("a")));
    // A folder of another case.
    EXPECT_EQ(Run(writer.args(Path("sub/out")), &err), 1);
    EXPECT_NE(err.find("sub/out"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_empty(Path("Sub")));
    for (const char* name : {"out", "OUT", "x:out", "a\\out", "future", "log-of.msf", "build.log"}) {
      std::filesystem::remove(Path(name));
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// Written to /dev/stdout, every writer writes the shell's descriptor
// itself: '>>' keeps what the file held, and the shell's next writes land in
// the same file.
TEST_F(ToolFileSafetyTest, StandardOutputIsTheShellsOwnFile) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("t.html"), "<b>Das Ostrevan Haus</b>");
  const std::string tool = std::string("'") + OSTREVAN_TOOL_BIN + "' ";
  const struct {
    const char* name;
    std::string args;
  } writers[] = {
      {"image decode", "image decode '" + Path("p.bmp") + "' /dev/stdout"},
      {"sound decode", "sound decode '" + Path("a.wav") + "' /dev/stdout"},
      {"text render", "text render '" + Path("t.html") + "' /dev/stdout --width 8 --height 4"},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    WriteBytes(Path("all.log"), "EARLIER\n");
    const std::string command = "cd '" + dir_ + "' && (" + tool + writer.args + " && echo after) >> all.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string all = ReadBytes(Path("all.log"));
    EXPECT_EQ(all.substr(0, 8), "EARLIER\n");
    EXPECT_GT(all.size(), 20u);
    EXPECT_EQ(all.substr(all.size() - 6), "after\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// A report on standard output (a listing, measurements) is refused when
// the stream is a file the command reads, however the shell opened it: the
// file keeps every byte and the run fails, said.
TEST_F(ToolFileSafetyTest, AReportIsNeverWrittenIntoAFileTheCommandReads) {
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  std::ostringstream out, err;
  ASSERT_EQ(BuildArchive(Path("s.txt"), Path("a.msf"), "", out, err), 0) << err.str();
  WriteBytes(Path("t.txt"), "Das Ostrevan Haus\n");
  const std::string tool = std::string("'") + OSTREVAN_TOOL_BIN + "' ";
  const struct {
    const char* file;
    std::string command;
  } rows[] = {
      {"a.msf", tool + "archive list a.msf 1<> a.msf"},
      {"a.msf", tool + "archive list a.msf >> a.msf"},
      {"t.txt", tool + "text measure t.txt --font 'DejaVu Sans,12' >> t.txt"},
      {"t.txt", tool + "text measure t.txt --font 'DejaVu Sans,12' 1<> t.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const std::string before = ReadBytes(Path(row.file));
    const std::string command = "cd '" + dir_ + "' && " + row.command + " 2> said.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadBytes(Path(row.file)), before);
    EXPECT_NE(ReadBytes(Path("said.txt")).find("it is a file this run reads or writes"), std::string::npos)
        << ReadBytes(Path("said.txt"));
  }
}

// An output sent to standard output ('> file') holds the same bytes as one
// written to a named file: the command's report line ("built ...", "N
// frames") never lands among them.
TEST_F(ToolFileSafetyTest, AnOutputOnStandardOutputGetsNoReportLines) {
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=32x24:rate=25 -f lavfi -i "
                                  "sine=sample_rate=44100 -t 0.2 -ac 2 -c:v mpeg1video -c:a mp2 -b:a 128k -f mpeg '" +
                                  Path("m.mpg") + "'")
                            .c_str()),
            0);
  std::filesystem::create_directory(Path("frames"));
  const std::string tool = std::string("'") + OSTREVAN_TOOL_BIN + "' ";
  const struct {
    const char* name;
    std::string args;  // OUT stands where the output is named
  } writers[] = {
      {"archive build", "archive build s.txt OUT build.log"},
      {"movie frames, its sound", "movie frames m.mpg frames --audio OUT"},
      {"sound decode", "sound decode a.wav OUT"},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    std::string named = writer.args, streamed = writer.args;
    named.replace(named.find("OUT"), 3, "named.out");
    streamed.replace(streamed.find("OUT"), 3, "/dev/stdout");
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + tool + named + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + tool + streamed + " >streamed.out").c_str()), 0);
    const std::string expected = ReadBytes(Path("named.out"));
    EXPECT_GT(expected.size(), 40u);
    const std::string streamedBytes = ReadBytes(Path("streamed.out"));
    EXPECT_TRUE(streamedBytes == expected) << streamedBytes.size() << " bytes, " << expected.size() << " expected";
  }
  // An archive is written at offsets: a file opened for appending, a pipe, a
  // stream that holds bytes written before it or one opened ('1<>') onto
  // bytes after where it stands is refused before a byte is written, never
  // given a scrambled archive, the bytes before it lost or an old tail kept
  // behind it.
  const std::string build = tool + "archive build s.txt /dev/stdout build.log 2>err.txt";
  for (const std::string& shell : {build + " >> streamed.out", build + " | cat >> streamed.out",
                                   "{ echo EARLIER; " + build + "; } > streamed.out", build + " 1<> streamed.out"}) {
    SCOPED_TRACE(shell);
    WriteBytes(Path("streamed.out"), "EARLIER\n");
    const std::string command = "cd '" + dir_ + "' && " + shell + "; grep -q 'written at offsets' err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("streamed.out")), "EARLIER\n");
  }
}

// The names that come from the input (an archive's media, a movie's
// numbered frames) never write through a link in their place: nothing is
// written outside the folder the user named.
TEST_F(ToolFileSafetyTest, NamesFromTheInputNeverFollowALink) {
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n301 0 \"a.wav\"\n");
  std::ostringstream out, err;
  ASSERT_EQ(BuildArchive(Path("s.txt"), Path("a.msf"), "", out, err), 0) << err.str();
  std::filesystem::create_directory(Path("ex"));
  WriteBytes(Path("victim.txt"), "victim");
  ASSERT_EQ(symlink(Path("victim.txt").c_str(), Path("ex/Media0300.mf").c_str()), 0);
  ASSERT_EQ(symlink(Path("gone.txt").c_str(), Path("ex/MEDIA0301.MF").c_str()), 0);
  EXPECT_EQ(Run({"archive", "extract", Path("a.msf"), Path("ex")}), 0);
  EXPECT_EQ(ReadBytes(Path("victim.txt")), "victim");
  EXPECT_FALSE(testsupport::FileExists(Path("gone.txt")));
  struct stat info {};
  for (const char* name : {"ex/Media0300.mf", "ex/MEDIA0301.MF"}) {
    ASSERT_EQ(lstat(Path(name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
  }

  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=25 -t 0.2 "
                                  "-c:v mpeg1video -f mpeg '" + Path("m.mpg") + "'")
                            .c_str()),
            0);
  std::filesystem::create_directory(Path("frames"));
  ASSERT_EQ(symlink(Path("victim.txt").c_str(), Path("frames/frame-00002.ppm").c_str()), 0);
  EXPECT_EQ(Run({"movie", "frames", Path("m.mpg"), Path("frames")}), 0);
  EXPECT_EQ(ReadBytes(Path("victim.txt")), "victim");
  ASSERT_EQ(lstat(Path("frames/frame-00002.ppm").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A picture's alpha channel written to a full device fails with its name
// and the reason, as every other output does.
TEST_F(ToolFileSafetyTest, AnAlphaFileThatCannotBeWrittenFails) {
  REQUIRE_TOOL(convert, "convert");
  const std::string psd = Path("alpha.psd");
  const std::string make = "convert rose: \\( rose: -alpha set -channel A -fx 'i/w' +channel \\) '" + psd + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::string err;
  EXPECT_EQ(Run({"image", "decode", psd, Path("a.ppm"), "--alpha", "/dev/full"}, &err), 1);
  EXPECT_NE(err.find("'/dev/full'"), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << err;
}

// The helper itself: the output keeps its old bytes while the new ones are
// written, takes them only at Commit, and an output never committed leaves
// nothing behind.
TEST_F(ToolFileSafetyTest, OutputsAppearWholeOrNotAtAll) {
  WriteBytes(Path("out.txt"), "old");
  std::ostringstream err;
  {
    OutputFile output;
    ASSERT_TRUE(output.Begin(Path("out.txt"), err)) << err.str();
    EXPECT_FALSE(output.IsDirect());
    ASSERT_TRUE(platform::WriteAll(output.Descriptor(), "new and whole", 13));
    EXPECT_EQ(ReadBytes(Path("out.txt")), "old");
    ASSERT_TRUE(output.Commit(err)) << err.str();
  }
  EXPECT_EQ(ReadBytes(Path("out.txt")), "new and whole");
  {
    OutputFile output;
    ASSERT_TRUE(output.Begin(Path("out.txt"), err));
    ASSERT_TRUE(platform::WriteAll(output.Descriptor(), "half", 4));
  }  // not committed
  EXPECT_EQ(ReadBytes(Path("out.txt")), "new and whole");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // A device is written as it is: /dev/null is never replaced.
  OutputFile device;
  ASSERT_TRUE(device.Begin("/dev/null", err));
  EXPECT_TRUE(device.IsDirect());
  EXPECT_TRUE(device.Commit(err));
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Inputs that never end (a link to /dev/zero, whose size is 0) and inputs
// larger than any of their kind are refused after a bounded read; the
// program is run with a time limit so that a read without end fails here
// instead of hanging.
TEST_F(ToolFileSafetyTest, EndlessAndHugeInputsAreRefused) {
  for (const char* name : {"zero.jpg", "zero.bmp", "zero.txt", "zero.html"}) {
    ASSERT_EQ(symlink("/dev/zero", Path(name).c_str()), 0);
  }
  // A sparse file larger than any picture.
  WriteBytes(Path("huge.bmp"), RampBmp(4, 3));
  std::filesystem::resize_file(Path("huge.bmp"), std::uintmax_t{300} << 20);
  const std::string tool = OSTREVAN_TOOL_BIN;
  struct Row {
    const char* name;
    std::string args;
    const char* says;
  } rows[] = {
      {"image decode, engine reader", "image decode '" + Path("zero.jpg") + "' '" + Path("o.ppm") + "'", "256 MB"},
      {"image decode, BMP", "image decode '" + Path("zero.bmp") + "' '" + Path("o.ppm") + "'", "256 MB"},
      {"image decode --libjpeg", "image decode '" + Path("zero.jpg") + "' '" + Path("o.ppm") + "' --libjpeg", "256 MB"},
      {"image decode, huge file", "image decode '" + Path("huge.bmp") + "' '" + Path("o.ppm") + "'", "256 MB"},
      {"panorama render", "panorama render '" + Path("zero.jpg") + "' '" + Path("o.ppm") + "'", "256 MB"},
      {"text measure", "text measure '" + Path("zero.txt") + "' --font Arial,12", "16 MB"},
      {"archive build", "archive build '" + Path("zero.txt") + "' '" + Path("z.msf") + "'", "16 MB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string err =
        testsupport::Capture("timeout 60 '" + tool + "' " + row.args + " 2>&1 >/dev/null; echo \"status=$?\"");
    EXPECT_NE(err.find("status=1"), std::string::npos) << err;
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    EXPECT_FALSE(testsupport::FileExists(Path("o.ppm")));
    EXPECT_FALSE(testsupport::FileExists(Path("z.msf")));
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// `movie frames`: a movie cut after its first bytes gives no picture and
// fails; a folder that is missing fails before the sound is written; a
// sound file named as a folder is refused; a movie that one of the pictures
// would replace is refused before the first picture is written.
TEST_F(ToolFileSafetyTest, MovieFramesFailsForNothingAndChecksItsFolderFirst) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  const std::string movie = Path("m.mpg");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i "
                                  "sine=sample_rate=44100 -t 0.4 -c:v mpeg1video -c:a mp2 -b:a 128k -f mpeg " + movie)
                            .c_str()),
            0);
  std::filesystem::create_directory(Path("frames"));
  WriteBytes(Path("cut.mpg"), ReadBytes(movie).substr(0, 64));
  std::string err;
  EXPECT_EQ(Run({"movie", "frames", Path("cut.mpg"), Path("frames")}, &err), 1);
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(testsupport::FileExists(Path("frames/frame-00001.ppm")));
  EXPECT_EQ(Run({"movie", "frames", movie, Path("no-such-folder"), "--audio", Path("s.wav")}, &err), 1);
  EXPECT_NE(err.find("no-such-folder"), std::string::npos) << err;
  EXPECT_FALSE(testsupport::FileExists(Path("s.wav")));
  // A sound file named with a final "/" names a folder: refused, the file of
  // that name keeps its bytes and nothing is made for a name not there.
  WriteBytes(Path("song"), "PRECIOUS");
  for (const std::string& name : {Path("song") + "/", Path("newdir") + "/"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run({"movie", "frames", movie, Path("frames"), "--audio", name}, &err), 1);
    EXPECT_NE(err.find("'" + name + "'"), std::string::npos) << err;
  }
  EXPECT_EQ(ReadBytes(Path("song")), "PRECIOUS");
  EXPECT_FALSE(std::filesystem::exists(Path("newdir")));
  // The movie in the pictures' folder under a picture's name (as written
  // there, in another case of its letters, through a link to it): the
  // movie's pictures come before it, yet none is written.
  const std::string before = ReadBytes(movie);
  struct Placed {
    const char* folder;
    const char* name;
    bool link;           // a link to the movie, which is named; else a copy, named in the folder
    const char* output;  // the picture refused
  } placed[] = {
      {"in1", "frame-00003.ppm", false, "frame-00003.ppm"},
      {"in2", "FRAME-00002.PPM", false, "frame-00002.ppm"},
      {"in3", "frame-00002.ppm", true, "frame-00002.ppm"},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.name);
    const std::string folder = Path(p.folder), there = folder + "/" + p.name;
    std::filesystem::create_directory(folder);
    if (p.link) {
      ASSERT_EQ(symlink(movie.c_str(), there.c_str()), 0);
    } else {
      WriteBytes(there, before);
    }
    const std::string input = p.link ? movie : there;
    EXPECT_EQ(Run({"movie", "frames", input, folder}, &err), 1);
    EXPECT_EQ(err, "ostrevan-tool: the output '" + folder + "/" + p.output +
                       "' is a file this command reads or writes; it would be destroyed, nothing was written\n");
    EXPECT_EQ(ReadBytes(there), before);
    EXPECT_EQ(std::filesystem::is_symlink(there), p.link);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  }
  // The sound's file may not be the movie, nor a picture's file, also when
  // it is named as standard output sent there ('>' onto a picture's name,
  // '>>' onto the movie): the file reached decides, and no picture is
  // written.
  EXPECT_EQ(Run({"movie", "frames", movie, Path("frames"), "--audio", dir_ + "/./m.mpg"}, &err), 1);
  EXPECT_EQ(ReadBytes(movie), before);
  const std::string tool = "'" + OSTREVAN_TOOL_BIN + "' movie frames '" + movie + "' '" + Path("frames") +
                           "' --audio /dev/stdout 2>'" + Path("said.txt") + "'";
  for (const std::string& redirect : {" > '" + Path("frames/frame-00001.ppm") + "'", " >> '" + movie + "'"}) {
    SCOPED_TRACE(redirect);
    const int status = std::system((tool + redirect).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(ReadBytes(Path("said.txt")).find("nothing was written"), std::string::npos) << ReadBytes(Path("said.txt"));
    EXPECT_EQ(ReadBytes(movie), before);
    // Only the empty file the shell made for '>'.
    const bool shellMade = redirect[2] != '>';
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("frames")), std::filesystem::directory_iterator()),
              shellMade ? 1 : 0);
    if (shellMade) {
      EXPECT_EQ(ReadBytes(Path("frames/frame-00001.ppm")), "");
    }
    std::filesystem::remove(Path("frames/frame-00001.ppm"));
  }
  // The whole movie still gives its pictures and its sound.
  EXPECT_EQ(Run({"movie", "frames", movie, Path("frames"), "--audio", Path("s.wav")}, &err), 0) << err;
  EXPECT_EQ(ReadBytes(Path("s.wav")).substr(0, 4), "RIFF");
  EXPECT_TRUE(testsupport::FileExists(Path("frames/frame-00001.ppm")));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// An input named on the command line is opened as it is spelt: a file whose
// name differs in case, or whose "\" or ":" the title's lookup would read
// as a separator or a drive, is not the input named. The same for the
// folders named for outputs whose names come from the input, and for the
// folder of a build script: the folder is the one named (the names in it
// keep the engine's rule).
TEST_F(ToolFileSafetyTest, InputsAndFoldersAreTheNamesAsWritten) {
  WriteBytes(Path("p.bmp"), RampBmp(4, 3));
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("t.html"), "<b>Das Ostrevan Haus</b>");
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  WriteBytes(Path("m.mpg"), std::string(64, '\0'));
  std::filesystem::copy_file(testsupport::SourceDir() + "/tests/data/rar/rar2-unix-owner.rar", Path("a.rar"));
  std::ostringstream out, buildErr;
  ASSERT_EQ(BuildArchive(Path("s.txt"), Path("a.msf"), "", out, buildErr), 0) << buildErr.str();
  std::filesystem::create_directory(Path("frames"));
  std::filesystem::create_directory(Path("ex"));
  std::filesystem::create_directory(Path("drive-x"));
  WriteBytes(Path("drive-x/a.wav"), Wave());
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {"sound decode", {"sound", "decode", Path("A.WAV"), Path("o.wav")}, "A.WAV"},
      {"sound decode, a drive", {"sound", "decode", "x:a.wav", Path("o.wav")}, "x:a.wav"},
      {"image decode", {"image", "decode", Path("P.BMP"), Path("o.ppm")}, "P.BMP"},
      {"text render", {"text", "render", Path("T.HTML"), Path("o.ppm")}, "T.HTML"},
      {"rar extract", {"rar", "extract", Path("A.RAR"), "file.txt", Path("o.txt")}, "A.RAR"},
      {"archive build", {"archive", "build", Path("S.TXT"), Path("o.msf")}, "S.TXT"},
      {"archive list", {"archive", "list", Path("A.MSF")}, "A.MSF"},
      {"archive extract", {"archive", "extract", Path("A.MSF"), Path("ex")}, "A.MSF"},
      {"movie frames", {"movie", "frames", Path("M.MPG"), Path("frames")}, "M.MPG"},
      {"movie frames, the folder", {"movie", "frames", Path("m.mpg"), Path("FRAMES")}, "FRAMES"},
      {"text measure, the picture font's archive",
       {"text", "measure", Path("t.html"), "--picture-font", Path("A.MSF") + ",500"}, "A.MSF"},
  };
  const InFolder here(dir_);
  const testsupport::ScopedEnv drive("OSTREVAN_DRIVE_X", Path("drive-x"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string err;
    EXPECT_EQ(Run(row.args, &err), 1);
    EXPECT_NE(err.find(row.says), std::string::npos) << err;
    for (const char* made : {"o.wav", "o.ppm", "o.txt", "o.msf", "frames/frame-00001.ppm"}) {
      EXPECT_FALSE(testsupport::FileExists(Path(made))) << made;
    }
    EXPECT_TRUE(std::filesystem::is_empty(Path("ex")));
  }
  // Media extracted into a folder whose name differs in case from one there
  // make the folder named; "\" is a character of a folder's name.
  for (const char* folder : {"EX", "e\\x"}) {
    SCOPED_TRACE(folder);
    std::string err;
    EXPECT_EQ(Run({"archive", "extract", "a.msf", folder}, &err), 0) << err;
    EXPECT_TRUE(testsupport::FileExists(Path(std::string(folder) + "/Media0300.mf")));
  }
  EXPECT_TRUE(std::filesystem::is_empty(Path("ex")));
  EXPECT_FALSE(std::filesystem::exists(Path("e")));
  // An input named with "\" and ":" is read as the file of that name.
  WriteBytes(Path("c:\\in.wav"), Wave());
  std::string err;
  EXPECT_EQ(Run({"sound", "decode", "c:\\in.wav", "o.wav"}, &err), 0) << err;
  EXPECT_EQ(ReadBytes(Path("o.wav")).substr(0, 4), "RIFF");
  // A build script's folder is the one named up to its last '/': its media
  // are read there and the origin file of its merged sequence is written
  // there, never in the folder the title's lookup would make of the name
  // (which holds other pictures and a file of the user's by that name). The
  // archive is the one the same script builds in a folder of a plain name.
  const std::string seq = "41 10 \"s001.bmp\" 5 0 0 2 255 0 255\r\n";
  std::filesystem::create_directory(Path("plain"));
  for (int n = 1; n <= 3; ++n) WriteBytes(Path("plain/s00" + std::to_string(n) + ".bmp"), RampBmp(5, 3));
  WriteBytes(Path("plain/seq.txt"), seq);
  ASSERT_EQ(Run({"archive", "build", "plain/seq.txt", "plain.msf"}, &err), 0) << err;
  const std::string corners = ReadBytes(Path("plain/s001.txt"));
  ASSERT_FALSE(corners.empty());
  const struct {
    const char* script;
    const char* folder;     // the script's folder, as written
    const char* lookalike;  // the folder the title's lookup makes of the name
  } scripts[] = {
      {"q\\w/seq.txt", "q\\w", "q/w"},
      {"x:/seq.txt", "x:", "drive-x"},
      {"k\\seq.txt", ".", "k"},
  };
  for (const auto& row : scripts) {
    SCOPED_TRACE(row.script);
    const std::string folder = Path(row.folder) + "/", lookalike = Path(row.lookalike) + "/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(lookalike);
    for (int n = 1; n <= 3; ++n) {
      const std::string frame = "s00" + std::to_string(n) + ".bmp";
      std::filesystem::copy_file(Path("plain/" + frame), folder + frame,
                                 std::filesystem::copy_options::overwrite_existing);
      WriteBytes(lookalike + frame, RampBmp(9, 9));
    }
    std::filesystem::remove(folder + "s001.txt");
    WriteBytes(lookalike + "s001.txt", "the user's own");
    WriteBytes(Path(row.script), seq);
    EXPECT_EQ(Run({"archive", "build", row.script, "seq.msf"}, &err), 0) << err;
    EXPECT_EQ(ReadBytes(lookalike + "s001.txt"), "the user's own");
    EXPECT_EQ(ReadBytes(folder + "s001.txt"), corners);
    EXPECT_TRUE(ReadBytes(Path("seq.msf")) == ReadBytes(Path("plain.msf"))) << "another archive than the plain one";
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The build log's default name is made only beside an archive put in place
// in a folder: an archive sent to a device (here through a link in the
// folder) has no log unless one is named (no "null.log", no "/dev/null.log");
// a link in the default log's place is replaced, never followed out.
TEST_F(ToolFileSafetyTest, TheBuildLogsDefaultNameIsMadeOnlyBesideAFile) {
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  ASSERT_EQ(symlink("/dev/null", Path("null.msf").c_str()), 0);
  std::string err;
  EXPECT_EQ(Run({"archive", "build", Path("s.txt"), Path("null.msf")}, &err), 0) << err;
  EXPECT_FALSE(testsupport::FileExists(Path("null.log")));
  // A build that stops says how to learn why.
  WriteBytes(Path("bad.txt"), "300 0 \"missing.wav\"\n");
  EXPECT_EQ(Run({"archive", "build", Path("bad.txt"), Path("null.msf")}, &err), 1);
  EXPECT_NE(err.find("name a log file"), std::string::npos) << err;
  EXPECT_FALSE(testsupport::FileExists(Path("null.log")));
  // Beside a file: made, through no link.
  ASSERT_EQ(symlink(Path("elsewhere.log").c_str(), Path("b.log").c_str()), 0);
  EXPECT_EQ(Run({"archive", "build", Path("s.txt"), Path("b.msf")}, &err), 0) << err;
  struct stat info {};
  ASSERT_EQ(lstat(Path("b.log").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_FALSE(testsupport::FileExists(Path("elsewhere.log")));
  EXPECT_NE(ReadBytes(Path("b.log")).find("b.msf"), std::string::npos);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A closed standard stream, or a /dev/fd/N the shell did not pass, is no
// output: the command names the file, ends with status 1 and writes nothing
// else (no log line lands in the archive that took the closed descriptor's
// number, no alpha file in the picture). So is a pipe whose reader has gone
// and a file past the size limit (ulimit -f): the write fails, said, and no
// temporary stays, where SIGPIPE or SIGXFSZ would have ended the tool.
TEST_F(ToolFileSafetyTest, AClosedStreamOrADescriptorNotPassedIsRefused) {
  REQUIRE_TOOL(convert, "convert");
  WriteBytes(Path("a.wav"), Wave());
  WriteBytes(Path("s.txt"), "300 0 \"a.wav\"\n");
  const std::string make =
      "convert rose: \\( rose: -alpha set -channel A -fx 'i/w' +channel \\) '" + Path("alpha.psd") + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Outputs larger than 16 KB.
  WriteBytes(Path("big.bmp"), RampBmp(400, 300));
  WriteBytes(Path("big.wav"), testsupport::PcmWaveHeader(1, 22050, 65536) + std::string(65536, '\0'));
  WriteBytes(Path("big.txt"), "300 0 \"big.wav\"\n");
  const std::string tool = std::string("'") + OSTREVAN_TOOL_BIN + "' ";
  struct Row {
    const char* name;
    std::string command;  // run in the folder, its standard error in err.txt
    const char* named;    // the file the message names ("" when standard error is closed)
    std::vector<const char*> notMade;
  } rows[] = {
      {"archive build, the log on a closed standard output",
       tool + "archive build s.txt bad.msf /dev/stdout 2>err.txt >&-", "/dev/stdout", {"bad.msf"}},
      {"image decode, the alpha file on a closed standard output",
       tool + "image decode alpha.psd p.ppm --alpha /dev/stdout 2>err.txt >&-", "/dev/stdout", {"p.ppm"}},
      {"sound decode to /dev/fd/5, not passed", tool + "sound decode a.wav /dev/fd/5 5>&- 2>err.txt", "/dev/fd/5",
       {}},
      {"sound decode to a closed standard error", tool + "sound decode a.wav /dev/stderr 2>&-", "", {}},
      // The pipe's only reader closed before the tool starts (a named pipe
      // opened both ways, then for writing, then its reading end closed).
      {"image decode, the alpha file into a pipe whose reader has gone",
       "mkfifo gone && exec 4<>gone 5>gone 4>&- && " + tool +
           "image decode alpha.psd p.ppm --alpha /dev/stdout >&5 2>err.txt",
       "/dev/stdout", {"p.ppm"}},
      {"image decode past the file size limit",
       "bash -c \"ulimit -f 16; exec " + tool + "image decode big.bmp big.ppm\" 2>err.txt", "big.ppm", {"big.ppm"}},
      {"archive build past the file size limit",
       "bash -c \"ulimit -f 16; exec " + tool + "archive build big.txt big.msf\" 2>err.txt", "big.msf",
       {"big.msf"}},
  };
  const std::string wave = ReadBytes(Path("a.wav"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(Path("err.txt"));
    const std::string out = testsupport::Capture("cd '" + dir_ + "' && { " + row.command + "; echo \"status=$?\"; }");
    EXPECT_NE(out.find("status=1"), std::string::npos) << out << ReadBytes(Path("err.txt"));
    if (row.named[0] != '\0') {
      EXPECT_NE(ReadBytes(Path("err.txt")).find(std::string("'") + row.named + "'"), std::string::npos)
          << ReadBytes(Path("err.txt"));
    }
    for (const char* made : row.notMade) EXPECT_FALSE(testsupport::FileExists(Path(made))) << made;
    EXPECT_EQ(ReadBytes(Path("a.wav")), wave);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
