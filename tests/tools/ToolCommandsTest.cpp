// ostrevan-tool's command line as a whole: help, unknown options named in the
// message, an option given twice refused by every command, and no exception
// ever leaving the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/RequireTool.h"
#include "support/TempDir.h"
#include "tools/ToolCommands.h"

namespace tool_commands {
namespace {

// The outcome of one in-process run of RunTool: the exit code and all text written to the output
// and error streams, so each test can check all three without starting a subprocess.
struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool's command-line entry point inside the test process with string streams in place of
// the real output streams, then copies out their text; args holds the words after the program
// name.
Result RunLine(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunTool(args, out, err);
  return {code, out.str(), err.str()};
}

// Help wins wherever it stands, even in lines that would otherwise be refused, such as {"-h",
// "archive"} with no subcommand or "archive build s a --help" naming no real files: each must
// print the full usage on stdout and exit 0.
TEST(ToolCommandLine, HelpPrintsTheUsageAndSucceeds) {
  // In {"text", "measure", "t.txt", "--font", "-h", "--help"} the "-h" is taken as the font's
  // value, so it is the later "--help" that must still be found and honoured.
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-h"}, {"help"}, {"-h", "archive"}, {"archive", "--help"}, {"text", "-h"},
      {"image", "decode", "-h"}, {"archive", "build", "s", "a", "--help"},
      {"image", "decode", "a.jpg", "o.ppm", "--depth", "16", "-h"},
      {"text", "measure", "t.txt", "--font", "-h", "--help"}, {"sound", "decode", "-h", "--help"}};
  for (const auto& line : lines) {
    const Result r = RunLine(line);
    EXPECT_EQ(r.code, 0) << line.back();
    // rfind from position 0 matches only at the start, so this checks that stdout begins with the
    // usage; the next line checks that a later part of the same usage text is there too.
    EXPECT_EQ(r.out.rfind("usage: ostrevan-tool archive build", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("image decode FILE OUT"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

// Every command line refused with the usage (exit 2) says first what is
// wrong with it.
TEST(ToolCommandLine, BadCommandLinesSayWhatIsWrong) {
  // args are the words of one refused line; says is text expected somewhere in stderr, ahead of
  // the usage.
  struct Row {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"image", "decode", "a.bmp", "b.ppm", "--fast"}, "unknown option '--fast'"},
      {{"image", "decode", "a.bmp", "b.ppm", "-x"}, "unknown option '-x'"},
      {{"image", "decode", "a.bmp", "b.ppm", "--depth"}, "option '--depth' needs a value"},
      {{"image", "decode", "a.bmp", "b.ppm", "--depth", "12"}, "bad depth '12'"},
      // Help after what is not understood is not reached.
      {{"image", "decode", "a.bmp", "b.ppm", "--fast", "--help"}, "unknown option '--fast'"},
      {{"image", "decode", "a.bmp"}, "expected FILE and OUT, got 1 name\n"},
      {{"image", "decode", "a.bmp", "b.ppm", "c.ppm"}, "image decode: unexpected argument 'c.ppm'"},
      {{"image", "resize"}, "unknown command 'resize'"},
      {{"archive", "list", "--all", "a.msf"}, "unknown option '--all'"},
      {{"archive", "extract", "a.msf", "out", "--force"}, "unknown option '--force'"},
      {{"archive"}, "archive: expected 'build SCRIPT ARCHIVE [LOG]', 'list ARCHIVE' or 'extract ARCHIVE DIR'\n"},
      {{"archive", "pack", "a.msf"}, "archive: unknown command 'pack'"},
      {{"archive", "list"}, "archive list: expected ARCHIVE, got 0 names\n"},
      {{"archive", "list", "a.msf", "b.msf"}, "archive list: unexpected argument 'b.msf'"},
      {{"archive", "extract", "a.msf"}, "archive extract: expected ARCHIVE and DIR, got 1 name\n"},
      {{"archive", "extract", "a.msf", "out", "more"}, "archive extract: unexpected argument 'more'"},
      {{"archive", "build", "s.json"}, "archive build: expected SCRIPT and ARCHIVE [and LOG], got 1 name\n"},
      {{"archive", "build", "s.json", "a.msf", "a.log", "x"}, "archive build: unexpected argument 'x'"},
      {{"text", "render", "a.html", "b.ppm", "--width", "0"}, "bad width '0'"},
      {{"text", "render", "a.html", "b.ppm", "--height", "abc"}, "bad height 'abc'"},
      {{"text", "render", "a.html", "b.ppm", "--font", "Arial"}, "bad font 'Arial'"},
      {{"text", "render", "a.html", "b.ppm", "--width"}, "option '--width' needs a value"},
      {{"text", "render", "a.html", "b.ppm", "--depth", "8"}, "unknown option '--depth'"},
      {{"text", "render", "a.html", "b.ppm", "c.ppm"}, "unexpected argument 'c.ppm'"},
      {{"text", "render", "a.html"}, "expected MARKUP and OUT.ppm, got 1 name"},
      {{"text", "draw", "a.html", "b.ppm"}, "unknown command 'draw'"},
      {{"text"}, "expected 'render MARKUP OUT.ppm'"},
      {{"text", "measure", "--wrap", "50"}, "text measure: expected TEXTS, got 0 names\n"},
      {{"rar", "extract", "a.rar"}, "expected ARCHIVE, MEMBER and OUT, got 1 name"},
      {{"rar", "extract", "a.rar", "m", "o", "p"}, "rar extract: unexpected argument 'p'"},
      {{"rar", "list", "a.rar"}, "unknown command 'list'"},
      {{"rar"}, "expected 'extract ARCHIVE MEMBER OUT'"},
      {{"rar", "extract", "a.rar", "m", "o", "--force"}, "rar extract: unknown option '--force'"},
      {{"sound", "decode", "a.wav", "b.wav", "--fast"}, "sound decode: unknown option '--fast'"},
      {{"sound", "decode", "a.wav"}, "sound decode: expected FILE and OUT.wav, got 1 name\n"},
      {{"sound", "decode", "a.wav", "b.wav", "c.wav"}, "sound decode: unexpected argument 'c.wav'"},
      {{"sound"}, "sound: expected 'decode FILE OUT.wav'\n"},
      {{"sound", "play", "a.wav"}, "sound: unknown command 'play'"},
      {{"movie", "frames", "a.m1v", "--depth"}, "movie frames: option '--depth' needs a value"},
      {{"movie", "frames"}, "movie frames: expected FILE and DIR, got 0 names\n"},
      {{"movie", "frames", "a.m1v", "--depth", "16"}, "movie frames: expected FILE and DIR, got 1 name\n"},
      {{"movie"}, "movie: expected 'frames FILE DIR'\n"},
      {{"movie", "play", "a.m1v"}, "movie: unknown command 'play'"},
      {{"panorama", "render", "a.bmp", "b.ppm", "--yaw"}, "panorama render: option '--yaw' needs a value"},
      {{"panorama", "render", "a.bmp", "b.ppm", "c.ppm"}, "panorama render: unexpected argument 'c.ppm'"},
      {{"panorama", "render", "a.bmp"}, "panorama render: expected PICTURE and OUT.ppm, got 1 name\n"},
      {{"panorama"}, "panorama: expected 'render PICTURE OUT.ppm'\n"},
      {{"panorama", "foo"}, "panorama: unknown command 'foo'"},
  };
  // For every refused line: exit 2, the message and then the usage on stderr, and nothing on
  // stdout.
  for (const Row& row : rows) {
    const Result r = RunLine(row.args);
    EXPECT_EQ(r.code, 2) << row.says;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: "), std::string::npos) << r.err;
    // Requiring the message's index below the usage's index proves the reason is printed first. If
    // either text were missing, find would give npos and the checks above would already report it.
    EXPECT_LT(r.err.find(row.says), r.err.find("usage: ")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Gives each test its own temporary folder; Path names files inside it, and dir_ is passed where a
// command expects a folder.
class ToolHelpWords : public testsupport::TempDirTest {
 protected:
  ToolHelpWords() : TempDirTest("ostrevan_tool_help_") {}
};

// "--help" and "-h" in the place of an option's value are that value, as
// the command's reader takes every value: the command goes on with it and
// fails as that value makes it fail, never with the usage and 0.
TEST_F(ToolHelpWords, InThePlaceOfAValueAreThatValue) {
  // texts.txt exists so the measure rows get past reading their texts; a.jpg and a.m1v are never
  // written, so a row whose help word is accepted as a value fails later on the missing file. For
  // example, "--alpha -h" ends with "cannot read" and exit 1, "--font -h" is a bad font without a
  // size (exit 2), and "--font -h,11" looks up a face named "-h" (exit 1).
  testsupport::WriteBytes(Path("texts.txt"), "Hello\n");
  const std::string jpeg = Path("a.jpg"), out = Path("o.ppm"), movie = Path("a.m1v");
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string says;
  } rows[] = {
      {{"image", "decode", jpeg, out, "--depth", "-h"}, 2, "ostrevan-tool: bad depth '-h'"},
      {{"image", "decode", jpeg, out, "--alpha", "-h"}, 1, "ostrevan-tool: cannot read '" + jpeg + "'"},
      {{"movie", "frames", movie, dir_, "--audio", "--help"}, 1, "ostrevan-tool: cannot open " + movie},
      {{"text", "measure", Path("texts.txt"), "--font", "-h"}, 2, "ostrevan-tool: text measure: bad font '-h'"},
      {{"text", "measure", Path("texts.txt"), "--font", "-h,11"}, 1, "ostrevan-tool: no font '-h' of size 11"},
  };
  // SCOPED_TRACE labels every failure below with the row's message.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.says);
    const Result r = RunLine(row.args);
    EXPECT_EQ(r.code, row.code);
    // stderr must begin with the message, and stdout must hold no usage: help was never triggered.
    EXPECT_EQ(r.err.rfind(row.says, 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("usage: "), std::string::npos) << r.out;
  }
}

class ToolOptionGivenTwice : public testsupport::TempDirTest {
 protected:
  ToolOptionGivenTwice() : TempDirTest("ostrevan_tool_twice_") {}
};

// An option given a second time would replace the first or say nothing new:
// every command refuses it as a command line not understood, before it reads
// or writes anything, whatever the two values. Each line would be carried out
// given once.
TEST_F(ToolOptionGivenTwice, IsRefusedWithTheUsage) {
  // convert and ffmpeg are the commands used below to make real inputs, so each "once" line can
  // succeed.
  REQUIRE_TOOL(convert, "convert");
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  // Makes a 64x32 true-colour BMP3 picture for the panorama rows and a 16x16 JPEG for the image
  // decode row; && stops at the first failing conversion so the assert sees it.
  ASSERT_EQ(std::system((convert + " -size 64x32 gradient:red-blue -type truecolor 'BMP3:" + Path("pic.bmp") + "' && " +
                         convert + " -size 16x16 gradient:red-blue '" + Path("pic.jpg") + "'")
                            .c_str()),
            0);
  // Encodes two 32x32 test frames as a raw MPEG-1 video stream for the movie row; -nostdin keeps
  // ffmpeg from reading the test's input, -y overwrites an existing file.
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=32x32:rate=25 -frames:v 2 "
                                  "-c:v mpeg1video -f mpeg1video '" + Path("clip.m1v") + "'")
                            .c_str()),
            0);
  testsupport::WriteBytes(Path("page.html"), "Hello <b>world</b>");
  testsupport::WriteBytes(Path("texts.txt"), "Hello\n");
  const std::string pic = Path("pic.bmp"), out = Path("out.ppm");
  // The line with the option once, the option again, what is said.
  struct Row {
    // once is a complete line that succeeds; again repeats one of its options and is appended at
    // the end; says is the message the doubled line must give.
    std::vector<std::string> once;
    std::vector<std::string> again;
    const char* says;
  } rows[] = {
      {{"movie", "frames", Path("clip.m1v"), dir_, "--depth", "16"}, {"--depth", "32"},
       "movie frames: option '--depth' given twice"},
      {{"panorama", "render", pic, out, "--depth", "16"}, {"--depth", "32"},
       "panorama render: option '--depth' given twice"},
      {{"panorama", "render", pic, out, "--size", "64x48"}, {"--size", "32x32"},
       "panorama render: option '--size' given twice"},
      {{"panorama", "render", pic, out, "--yaw", "1"}, {"--yaw", "2"}, "panorama render: option '--yaw' given twice"},
      {{"panorama", "render", pic, out, "--pitch", "0.1"}, {"--pitch", "0.2"},
       "panorama render: option '--pitch' given twice"},
      {{"panorama", "render", pic, out, "--fast"}, {"--fast"}, "panorama render: option '--fast' given twice"},
      {{"text", "render", Path("page.html"), out, "--width", "100"}, {"--width", "200"},
       "text render: option '--width' given twice"},
      {{"text", "render", Path("page.html"), out, "--height", "50"}, {"--height", "60"},
       "text render: option '--height' given twice"},
      {{"text", "measure", Path("texts.txt"), "--font", "DejaVu Serif,11", "--wrap", "50"}, {"--wrap", "60"},
       "text measure: option '--wrap' given twice"},
      {{"image", "decode", Path("pic.jpg"), out, "--libjpeg"}, {"--libjpeg"}, "image decode: option '--libjpeg' given twice"},
  };
  // The first frame file the movie row is expected to write into dir_; checked like out to prove
  // the doubled line wrote nothing.
  const std::string frame = Path("frame-00001.ppm");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.says);
    std::ostringstream onceOutput, onceErr;
    // Running the line once first proves it is valid, so a refusal of the doubled line can only
    // come from the repetition.
    EXPECT_EQ(RunTool(row.once, onceOutput, onceErr), 0) << onceErr.str();
    // Both outputs are removed after the successful run so that the existence checks below see
    // only what the doubled run wrote.
    std::remove(out.c_str());
    std::remove(frame.c_str());
    std::vector<std::string> twice = row.once;
    twice.insert(twice.end(), row.again.begin(), row.again.end());
    std::ostringstream output, err;
    EXPECT_EQ(RunTool(twice, output, err), 2);
    // stderr must begin exactly with prefix, message, newline, then the usage, e.g.
    // "ostrevan-tool: text render: option '--width' given twice\nusage: ". Flag options such as
    // --fast and --libjpeg count as given twice just like valued ones.
    EXPECT_EQ(err.str().rfind("ostrevan-tool: " + std::string(row.says) + "\nusage: ", 0), 0u) << err.str();
    EXPECT_EQ(output.str(), "");
    // Whichever file the row's command would write, neither may exist: the refusal comes before
    // any output.
    EXPECT_FALSE(testsupport::FileExists(out));
    EXPECT_FALSE(testsupport::FileExists(frame));
  }
}

// Each row's command throws: std::bad_alloc becomes "out of memory", any other std::exception such
// as length_error has its what() text appended, and a non-standard throw (an int here) gets the
// message with no detail; each gives exit 1.
TEST(ToolCommandLine, EveryExceptionBecomesAMessageAndExitOne) {
  struct Row {
    // command stands for a tool command; says is the whole stderr text expected, compared exactly.
    std::function<int()> command;
    const char* says;
  } rows[] = {
      {[]() -> int { throw std::bad_alloc(); }, "ostrevan-tool: out of memory\n"},
      {[]() -> int { throw std::length_error("vector too long"); },
       "ostrevan-tool: unexpected error: vector too long\n"},
      {[]() -> int { throw 42; }, "ostrevan-tool: unexpected error\n"},
  };
  for (const Row& row : rows) {
    std::ostringstream err;
    EXPECT_EQ(RunCatchingEverything(row.command, err), 1);
    EXPECT_EQ(err.str(), row.says);
  }
  std::ostringstream err;
  // A command that returns normally has its code passed through unchanged (2 here) and nothing is
  // written to stderr.
  EXPECT_EQ(RunCatchingEverything([] { return 2; }, err), 2);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace tool_commands
