// ostrevan-tool archive build: exit codes, the log beside the archive, which
// outputs each end of a build puts in place, a build read back through
// "archive list" and "archive extract" gives exactly the entries and bytes
// the script asked for, and a source cut short is told as its decode tells it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/archive/BuilderTestSupport.h"
#include "support/RequireTool.h"
#include "tools/ArchiveCommands.h"
#include "tools/ToolCommands.h"
#include "support/BuildPaths.h"

namespace fs = std::filesystem;

namespace {

class ArchiveBuildToolTest : public BuilderFixture {
 protected:
  int Tool(const std::string& arguments) {
    int status = std::system(("'" + std::string(OSTREVAN_TOOL_BIN) + "' " + arguments + " >/dev/null 2>&1").c_str());
    return WEXITSTATUS(status);
  }
};

TEST_F(ArchiveBuildToolTest, DefaultLogPath) {
  struct Row {
    const char* archive;
    const char* log;
  } rows[] = {{"a/b.msf", "a/b.log"},   {"b", "b.log"},       {"x.y/b", "x.y/b.log"},
              {"a.b.msf", "a.b.log"},   {".msf", ".msf.log"}, {"a/.msf", "a/.msf.log"},
              {"a\\b.msf", "a\\b.log"}, {"a.b\\c", "a.log"},  {"a:b.c/d", "a:b.c/d.log"}};
  for (const Row& row : rows) EXPECT_EQ(DefaultBuildLogPath(row.archive), row.log);
}

TEST_F(ArchiveBuildToolTest, BuildsListsAndExtractsThroughTheExecutable) {
  WriteFile("media/a.txt", "alpha");
  WriteFile("media/NL/a.txt", "alfa");
  WriteFile("media/n.txt", "7 8");
  WriteFile("build.txt", "#option \"NL\" 3\n12 40 \"media/a.txt\"\n13 50 \"media/n.txt\" 2\n11 -20 \"x\"\n");
  std::string script = Path("build.txt");
  ASSERT_EQ(Tool("archive build '" + script + "' '" + Path("out/s.msf") + "'"), 1);  // no folder "out"
  fs::create_directory(Path("out"));
  ASSERT_EQ(Tool("archive build '" + script + "' '" + Path("out/s.msf") + "'"), 0);
  std::string log = ReadBytes(Path("out/s.log"));
  EXPECT_NE(log.find("Finished successfully.\r\n"), std::string::npos) << log;

  // The listing equals the independent reader's.
  std::string listing = Capture("'" + std::string(OSTREVAN_TOOL_BIN) + "' archive list '" + Path("out/s.msf") + "'");
  EXPECT_EQ(listing, Capture("python3 '" + Oracle() + "' list '" + Path("out/s.msf") + "'"));
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "0\t11\tTEXT\t137\t2\t");

  // Extracted media hold exactly the bytes asked for.
  ASSERT_EQ(Tool("archive extract '" + Path("out/s.msf") + "' '" + Path("ex") + "'"), 0);
  EXPECT_EQ(ReadBytes(Path("ex/Media0011.mf")).substr(22), std::string("x\0", 2));
  EXPECT_EQ(ReadBytes(Path("ex/Media0013.mf")).substr(22), std::string("\x07\x00\x08\x00", 4));
  std::string dump = Dump(Path("out/s.msf"));
  EXPECT_NE(dump.find("\tvariant\t0\tTEXT\ta\t6\t" + Hex(std::string("alpha\0", 6)) + "\n\tvariant\t3\tTEXT\ta\t5\t" +
                      Hex(std::string("alfa\0", 5)) + "\n"),
            std::string::npos)
      << dump;

  // An aborted build exits 1 and says why, on the error output and in the
  // named log.
  WriteFile("bad.txt", "5 0 \"missing.dat\"\r\n");
  {
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"archive", "build", Path("bad.txt"), Path("out/s.msf"), Path("bad.log")}, out, err), 1);
    EXPECT_EQ(err.str(), "ostrevan-tool: the build of '" + Path("out/s.msf") +
                             "' was aborted: File not found: \"missing.dat\" (see '" + Path("bad.log") + "')\n");
  }
  EXPECT_NE(ReadBytes(Path("bad.log")).find("Build aborted: File not found: \"missing.dat\"\r\n"), std::string::npos);
  // The archive built before is untouched, and no partial file is left beside it.
  EXPECT_EQ(Dump(Path("out/s.msf")), dump);
  // Nor does an aborted first build leave an archive, empty or partial.
  EXPECT_EQ(Tool("archive build '" + Path("bad.txt") + "' '" + Path("out/new.msf") + "'"), 1);
  EXPECT_FALSE(fs::exists(Path("out/new.msf")));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Path("out"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"new.log", "s.log", "s.msf"}));
  std::ostringstream out, err;
  EXPECT_EQ(RunTool({"archive", "build", script}, out, err), 2);
  EXPECT_EQ(RunTool({"archive", "build", script, script}, out, err), 1);
}

// The end of a build decides what is put in place: the log whenever it was
// written whole (it says why a build stopped), the archive only when the
// build finished, and neither when the script reads one of them. A log
// that cannot take every line costs the command its success, not the
// archive. An empty name for the log is a command line not understood.
// Each row runs in a folder of its own; "@" stands for it, "%"
// for it as the builder names a file the script reads ('\\' between names).
TEST_F(ArchiveBuildToolTest, TheBuildsEndDecidesWhichOutputsArePutInPlace) {
  struct Row {
    const char* name;
    std::vector<std::string> args;  // after "archive build"
    int status;
    const char* out;
    const char* err;
    std::vector<std::string> left;  // the folder's names afterwards
    bool usage = false;             // the usage follows `err`
  } rows[] = {
      {"built, with its log", {"@s.txt", "@a.msf", "@l.log"}, 0, "built '@a.msf' (log '@l.log')\n", "",
       {"a.msf", "a.txt", "bad.txt", "l.log", "s.txt"}},
      {"built, its log beside it", {"@s.txt", "@a.msf"}, 0, "built '@a.msf' (log '@a.log')\n", "",
       {"a.log", "a.msf", "a.txt", "bad.txt", "s.txt"}},
      {"built to a device, without a log", {"@s.txt", "/dev/null"}, 0, "built '/dev/null'\n", "",
       {"a.txt", "bad.txt", "s.txt"}},
      {"built, the log short of lines", {"@s.txt", "@a.msf", "/dev/full"}, 1, "built '@a.msf' (without its log)\n",
       "ostrevan-tool: cannot write the log '/dev/full': some of its lines were not written\n",
       {"a.msf", "a.txt", "bad.txt", "s.txt"}},
      {"stopped, its log kept", {"@bad.txt", "@a.msf", "@l.log"}, 1, "",
       "ostrevan-tool: the build of '@a.msf' was aborted: File not found: \"missing.txt\" (see '@l.log')\n",
       {"a.txt", "bad.txt", "l.log", "s.txt"}},
      {"stopped, the archive not taken, its log kept", {"@s.txt", "/dev/full", "@l.log"}, 1, "",
       "ostrevan-tool: the build of '/dev/full' was aborted: Couldn't write empty header. (see '@l.log')\n",
       {"a.txt", "bad.txt", "l.log", "s.txt"}},
      {"stopped, the log short of lines", {"@bad.txt", "@a.msf", "/dev/full"}, 1, "",
       "ostrevan-tool: cannot write the log '/dev/full': some of its lines were not written\n"
       "ostrevan-tool: the build of '@a.msf' was aborted\n",
       {"a.txt", "bad.txt", "s.txt"}},
      {"stopped, without a log", {"@bad.txt", "/dev/null"}, 1, "",
       "ostrevan-tool: the build of '/dev/null' was aborted (name a log file to see why)\n",
       {"a.txt", "bad.txt", "s.txt"}},
      {"the script reads the archive", {"@s.txt", "@a.txt"}, 1, "",
       "ostrevan-tool: the output '@a.txt' is the file '%a.txt' that the script reads; it would be destroyed, "
       "nothing was written\n",
       {"a.txt", "bad.txt", "s.txt"}},
      {"the script reads the log", {"@s.txt", "@a.msf", "@a.txt"}, 1, "",
       "ostrevan-tool: the output '@a.txt' is the file '%a.txt' that the script reads; it would be destroyed, "
       "nothing was written\n",
       {"a.txt", "bad.txt", "s.txt"}},
      {"an empty log name", {"@s.txt", "@a.msf", ""}, 2, "", "ostrevan-tool: archive build: the log's name is empty\n",
       {"a.txt", "bad.txt", "s.txt"}, true},
  };
  std::ostringstream usage, noErr;
  ASSERT_EQ(RunTool({"--help"}, usage, noErr), 0);
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string sub = "row" + std::to_string(++number) + "/", folder = Path(sub);
    std::string titled = folder;
    std::replace(titled.begin(), titled.end(), '/', '\\');
    const auto here = [&](const std::string& text) {
      std::string written;
      for (char c : text) written += c == '@' ? folder : c == '%' ? titled : std::string(1, c);
      return written;
    };
    WriteFile(sub + "a.txt", "x");
    WriteFile(sub + "s.txt", "300 0 \"a.txt\"\n");
    WriteFile(sub + "bad.txt", "300 0 \"missing.txt\"\n");
    std::vector<std::string> args = {"archive", "build"};
    for (const std::string& arg : row.args) args.push_back(here(arg));
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), row.status);
    EXPECT_EQ(out.str(), here(row.out));
    EXPECT_EQ(err.str(), here(row.err) + (row.usage ? usage.str() : std::string()));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, row.left);
    EXPECT_EQ(ReadBytes(folder + "a.txt"), "x");
    if (std::find(left.begin(), left.end(), "a.msf") != left.end()) {
      EXPECT_GT(ReadBytes(folder + "a.msf").size(), 8u);
    }
  }
}

// A picture or a sound the build stores from a file cut inside its data (or
// a picture whose data a marker stops, or that ends without its end-of-image
// marker) is
// told as `image decode` and `sound decode` tell it (their damage, the
// medium's id and what it holds), after the archive is in place, with exit
// code 3; the log keeps its own text. Each damaged picture is told, the
// frames of one merged sequence too. The medium holds the samples the
// decode writes.
TEST_F(ArchiveBuildToolTest, SourcesCutShortAreToldAsTheirDecodesTellThem) {
  const std::string ffmpeg = testsupport::RequireTool("ffmpeg");
  const std::string sox = testsupport::RequireTool("sox");
  if (ffmpeg.empty() || sox.empty() || testsupport::RequireTool("cjpeg").empty() ||
      testsupport::RequireTool("convert").empty()) {
    return;
  }
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && convert -seed 3 -size 96x64 plasma:fractal p.ppm && " +
                         "cjpeg -quality 85 -outfile whole.jpg p.ppm && " + sox +
                         " -n -r 22050 -b 16 -c 1 tone.wav synth 1 sine 500 && " + ffmpeg +
                         " -nostdin -loglevel error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 "
                         "-c:a adpcm_ms -y adpcm.wav")
                            .c_str()),
            0);
  const std::string jpeg = ReadBytes(Path("whole.jpg")), tone = ReadBytes(Path("tone.wav")),
                    adpcm = ReadBytes(Path("adpcm.wav"));
  WriteFile("half.jpg", jpeg.substr(0, jpeg.size() / 2));
  // Its first 60 % and an end-of-image marker: the data stop, damaged, not cut.
  WriteFile("stop.jpg", jpeg.substr(0, jpeg.size() * 6 / 10) + "\xFF\xD9");
  // Bytes that belong to no block between the data and the end-of-image
  // marker: every row decodes, the bytes are damage all the same.
  WriteFile("extra.jpg", jpeg.substr(0, jpeg.size() - 2) + std::string(37, '\x55') + "\xFF\xD9");
  // Every row whole, the end-of-image marker missing; and a sequence of two
  // frames merged into one medium, both damaged.
  WriteFile("noend.jpg", jpeg.substr(0, jpeg.size() - 2));
  WriteFile("seq1.jpg", jpeg.substr(0, jpeg.size() - 2) + std::string(37, '\x55') + "\xFF\xD9");
  WriteFile("seq2.jpg", jpeg.substr(0, jpeg.size() - 2));
  WriteFile("cut.wav", tone.substr(0, 3001));
  WriteFile("cutadpcm.wav", adpcm.substr(0, adpcm.size() / 2 + 7));
  WriteFile("s.txt",
            "200 10 \"half.jpg\"\n201 10 \"stop.jpg\" 2\n202 10 \"extra.jpg\"\n203 10 \"noend.jpg\"\n"
            "204 10 \"seq1.jpg\" 3\n300 60 \"cut.wav\"\n301 60 \"cutadpcm.wav\"\n");
  const std::string archive = Path("a.msf");
  const struct {
    const char* group;
    const char* file;
    int id;
    const char* out;
    const char* told;  // how the decode begins its line, before the rest
  } rows[] = {{"image", "half.jpg", 200, "o.ppm", "image '@'"},
              {"image", "stop.jpg", 201, "o201.ppm", "image '@'"},
              {"image", "extra.jpg", 202, "o202.ppm", "image '@'"},
              {"image", "noend.jpg", 203, "o203.ppm", "image '@'"},
              {"image", "seq1.jpg", 204, "o204a.ppm", "image '@'"},
              {"image", "seq2.jpg", 204, "o204b.ppm", "image '@'"},
              {"sound", "cut.wav", 300, "o300.wav", "@"},
              {"sound", "cutadpcm.wav", 301, "o301.wav", "@"}};
  std::string expected;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    std::ostringstream out, err;
    ASSERT_EQ(RunTool({row.group, "decode", Path(row.file), Path(row.out)}, out, err), 3) << err.str();
    std::string told = row.told;
    told.replace(told.find('@'), 1, Path(row.file));
    std::string line = err.str();
    ASSERT_EQ(line.rfind("ostrevan-tool: " + told + ": ", 0), 0u) << line;
    line.erase(0, ("ostrevan-tool: " + told + ": ").size());
    const std::string held = "'" + Path(row.out) + "' holds ";
    ASSERT_NE(line.find(held), std::string::npos) << line;
    line.replace(line.find(held), held.size(),
                 "medium " + std::to_string(row.id) + " of '" + archive + "' holds ");
    expected += "ostrevan-tool: '" + Path(row.file) + "': " + line;
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunTool({"archive", "build", Path("s.txt"), archive}, out, err), 3);
  EXPECT_EQ(out.str(), "built '" + archive + "' (log '" + Path("a.log") + "')\n");
  EXPECT_EQ(err.str(), expected);
  EXPECT_NE(ReadBytes(Path("a.log")).find("Finished successfully.\r\n"), std::string::npos);
  // A sound medium holds the decode's samples, behind its 14-byte header.
  std::ostringstream exOut, exErr;
  ASSERT_EQ(RunTool({"archive", "extract", archive, Path("ex")}, exOut, exErr), 0) << exErr.str();
  for (const auto& row : rows) {
    if (std::string(row.group) != "sound") continue;
    const std::string medium = ReadBytes(Path("ex/Media0" + std::to_string(row.id) + ".mf"));
    ASSERT_GT(medium.size(), 36u) << row.file;
    EXPECT_EQ(medium.substr(36), ReadBytes(Path(row.out)).substr(44)) << row.file;
  }
}

// A run-length Photoshop file with 49 bytes of its merged image zeroed: the
// build of its whole image, its alpha channel kept or not, fails as `image
// decode` and `panorama render` of it fail.
TEST_F(ArchiveBuildToolTest, ADamagedPhotoshopFileFailsAsItsDecodesFail) {
  if (testsupport::RequireTool("convert").empty()) return;
  ASSERT_EQ(std::system(("convert -seed 3 -size 160x120 plasma:fractal -depth 8 -compress RLE '" + Path("z.psd") + "'")
                            .c_str()),
            0);
  std::string zeroed = ReadBytes(Path("z.psd"));
  zeroed.replace(zeroed.size() * 5 / 6, 49, std::string(49, '\0'));
  WriteFile("zeroed.psd", zeroed);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"image", "decode", Path("zeroed.psd"), Path("o.ppm")},
           {"panorama", "render", Path("zeroed.psd"), Path("o.ppm")}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), 1) << err.str();
    EXPECT_NE(err.str().find("zeroed.psd': damaged data\n"), std::string::npos) << err.str();
  }
  for (const char* line : {"200 10 \"zeroed.psd\" 0 -1\n", "200 10 \"zeroed.psd\" 16 -1\n"}) {
    SCOPED_TRACE(line);
    WriteFile("s.txt", line);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"archive", "build", Path("s.txt"), Path("a.msf")}, out, err), 1);
    EXPECT_EQ(err.str(), "ostrevan-tool: the build of '" + Path("a.msf") +
                             "' was aborted: Couldn't read image file \"" + Path("zeroed.psd") + "\" (see '" + Path("a.log") + "')\n");
    EXPECT_FALSE(fs::exists(Path("a.msf")));
  }
}

// A log named as a stream (standard output into a pipe, a named pipe) is
// written as one, line after line: the reader gets the text a file of the
// same build gets, and the build ends as well as it went.
TEST_F(ArchiveBuildToolTest, ALogOnAStreamIsTheLogOfAFile) {
  WriteFile("a.txt", "x");
  WriteFile("n.txt", "7 8");
  WriteFile("s.txt", "300 0 \"a.txt\"\n301 50 \"n.txt\" 2\n");
  const std::string tool = "'" + std::string(OSTREVAN_TOOL_BIN) + "' archive build '" + Path("s.txt") + "' '" +
                           Path("a.msf") + "' ";
  ASSERT_EQ(Tool("archive build '" + Path("s.txt") + "' '" + Path("a.msf") + "' '" + Path("file.log") + "'"), 0);
  const std::string logged = ReadBytes(Path("file.log"));
  ASSERT_NE(logged.find("Finished successfully."), std::string::npos) << logged;
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string command;  // writes the log read from the stream to "read.log", the status to "status"
  } rows[] = {
      {"standard output into a pipe",
       "{ " + tool + "/dev/stdout 2>'" + Path("err") + "'; echo $? >'" + Path("status") + "'; } | cat >'" +
           Path("read.log") + "'"},
      {"a named pipe", "cat '" + Path("fifo") + "' >'" + Path("read.log") + "' & " + tool + "'" + Path("fifo") +
                           "' 2>'" + Path("err") + "'; echo $? >'" + Path("status") + "'; wait"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(std::system(row.command.c_str()), 0);
    EXPECT_EQ(ReadBytes(Path("status")), "0\n") << ReadBytes(Path("err"));
    EXPECT_EQ(ReadBytes(Path("read.log")), logged);
  }
}

// A script without media builds the header alone, which lists and extracts
// as an archive without entries.
TEST_F(ArchiveBuildToolTest, EmptyScriptBuildsAnEmptyArchive) {
  WriteFile("empty.txt", "");
  std::ostringstream out, err;
  ASSERT_EQ(RunTool({"archive", "build", Path("empty.txt"), Path("e.msf")}, out, err), 0) << err.str();
  EXPECT_EQ(ReadBytes(Path("e.msf")).size(), 8u);
  std::ostringstream listed, listErr;
  EXPECT_EQ(RunTool({"archive", "list", Path("e.msf")}, listed, listErr), 0) << listErr.str();
  EXPECT_EQ(listed.str(), "");
  EXPECT_EQ(listErr.str(), "");
}

}  // namespace
