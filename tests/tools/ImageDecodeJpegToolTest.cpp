// "ostrevan-tool image decode" on JPEG files: through the registry's own
// decoder, and with --libjpeg through libjpeg, whose output equals djpeg's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "support/RequireTool.h"
#include "tools/ToolCommands.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ImageDecodeJpegTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ostrevan_jpegtool_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* tool : {"convert", "cjpeg", "djpeg"}) {
      if (testsupport::RequireTool(tool).empty()) return;
    }
    ASSERT_EQ(std::system(("convert -size 37x21 gradient:red-blue '" + dir_ + "/in.ppm'").c_str()), 0);
    ASSERT_EQ(std::system(("cjpeg -sample 2x2 -outfile '" + dir_ + "/in.jpg' '" + dir_ + "/in.ppm'").c_str()), 0);
    previous_ = platform::SetMessageBoxCapture(
        [this](const std::string&, const std::string& text, platform::MessageBoxIcon) {
          boxes_ += text;
          return platform::kMessageBoxOk;
        });
  }
  void TearDown() override {
    platform::SetMessageBoxCapture(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string boxes_;
  platform::MessageBoxCapture previous_;
};

TEST_F(ImageDecodeJpegTool, LibjpegOutputEqualsDjpeg) {
  std::ostringstream out, err;
  ASSERT_EQ(RunTool({"image", "decode", dir_ + "/in.jpg", dir_ + "/lib.ppm", "--libjpeg"}, out, err), 0) << err.str();
  ASSERT_EQ(std::system(("djpeg -ppm -outfile '" + dir_ + "/ref.ppm' '" + dir_ + "/in.jpg'").c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ + "/lib.ppm"), ReadFile(dir_ + "/ref.ppm"));
}

TEST_F(ImageDecodeJpegTool, OwnDecoderThroughTheRegistry) {
  std::ostringstream out, err;
  ASSERT_EQ(RunTool({"image", "decode", dir_ + "/in.jpg", dir_ + "/own.ppm"}, out, err), 0) << err.str();
  const std::string ppm = ReadFile(dir_ + "/own.ppm");
  EXPECT_EQ(ppm.rfind("P6\n37 21\n255\n", 0), 0u);
  EXPECT_EQ(ppm.size(), 13u + 37 * 21 * 3);
}

// Broken files. Through libjpeg a file cut short is refused and said to be
// cut (libjpeg's own words, "Empty input file", are kept for a file that
// holds nothing). The engine's reader writes a file cut inside its picture
// data as far as it goes, with one line that says where the data end and exit
// code 3; djpeg, reading the same file, warns "Premature end of JPEG file"
// and exits 2 (its warning code). The rows above the end are those of the
// whole file's picture; from the next MCU row on the picture is one flat
// value, as djpeg's is. A scan whose data stop at a marker (an end-of-image
// marker, or one no decoder knows, of which djpeg writes every row before it
// fails) is told in the same words by both decoders, at the same row, exit
// code 3. Other damage that libjpeg decodes with a warning (random bytes in
// the scan) gives its picture, which is djpeg's, with one line that names
// its first warning and the row of it (where the engine's reader finds the
// data end) and exit code 3; djpeg warns of them and exits 2. A restart
// marker in a scan that has no restart interval stops the data there, as
// djpeg stops them ("premature end of data segment"). Bytes between the
// header's segments are passed over by both decoders, the picture whole,
// with one line that counts them as libjpeg does (djpeg warns and exits 2);
// panorama render says the same of such a file, and of an unknown marker in
// the scan. Bytes between the scan's data and the marker after them leave
// the picture whole, with a line that counts them (djpeg: "extraneous bytes
// before marker 0xd9", short of those it read ahead: both decoders count
// all of them). A file that ends where the data of its last row do,
// without its end-of-image marker, is written whole with a line and exit
// code 3 by both decoders alike (djpeg decodes it whole, warns "Premature
// end of JPEG file" and exits 2). Each decode, whatever the depth, tells the
// damage it found itself, and both decoders tell it in the same words.
TEST_F(ImageDecodeJpegTool, BrokenFilesFailWithAMessage) {
  const std::string whole = ReadFile(dir_ + "/in.jpg");
  std::ofstream(dir_ + "/cut.jpg", std::ios::binary) << whole.substr(0, 200);
  std::ofstream(dir_ + "/empty.jpg", std::ios::binary) << "";
  // A larger picture (333 x 277, 2x2 sampled: MCU rows of 16) cut at 5,000 bytes.
  ASSERT_EQ(std::system(("convert -seed 7 -size 333x277 plasma:fractal '" + dir_ + "/big.ppm' && cjpeg -quality 85 " +
                         "-sample 2x2 -outfile '" + dir_ + "/big.jpg' '" + dir_ + "/big.ppm'")
                            .c_str()),
            0);
  const std::string big = ReadFile(dir_ + "/big.jpg");
  ASSERT_GT(big.size(), 10000u);
  std::ofstream(dir_ + "/bigcut.jpg", std::ios::binary) << big.substr(0, 5000);
  const std::string bigCut = dir_ + "/bigcut.jpg";
  // An end-of-image marker where those 5,000 bytes end: the data stop there, damaged, not cut.
  std::ofstream(dir_ + "/bigstop.jpg", std::ios::binary) << big.substr(0, 5000) + "\xFF\xD9" + big.substr(5002);
  // The file's first 60 % and an end-of-image marker.
  const std::string stop60 = dir_ + "/stop60.jpg";
  std::ofstream(stop60, std::ios::binary) << big.substr(0, big.size() * 6 / 10) + "\xFF\xD9";
  // 200 random bytes (a fixed seed) over the middle of the scan's data: bad
  // Huffman codes there, which libjpeg decodes on.
  const std::string noise = dir_ + "/noise.jpg";
  {
    std::string bytes = big;
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    std::mt19937 random(10);
    for (size_t i = 0, at = sos + (bytes.size() - sos) / 2; i < 200; ++i) {
      bytes[at + i] = static_cast<char>(random() & 0xFF);
    }
    std::ofstream(noise, std::ios::binary) << bytes;
  }
  // A restart marker put into the middle of the scan's data (the file has no
  // restart interval).
  const std::string restart = dir_ + "/restart.jpg";
  {
    const size_t sos = big.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    const size_t at = sos + (big.size() - sos) / 2;
    std::ofstream(restart, std::ios::binary) << big.substr(0, at) + "\xFF\xD0" + big.substr(at);
  }
  // 37 bytes (none 0xFF) between the scan's data and the end-of-image
  // marker, and the same without the marker.
  std::string junk;
  for (char b = 1; b <= 37; ++b) junk += b;
  const std::string extra = dir_ + "/extra.jpg", extraAtEnd = dir_ + "/extra-end.jpg";
  std::ofstream(extra, std::ios::binary) << big.substr(0, big.size() - 2) + junk + "\xFF\xD9";
  std::ofstream(extraAtEnd, std::ios::binary) << big.substr(0, big.size() - 2) + junk;
  // The same 37 bytes before the header's first Huffman-table marker, where
  // they belong to no segment: both decoders pass them over and decode the
  // whole picture (djpeg warns of them and exits 2).
  const std::string stray = dir_ + "/stray.jpg";
  {
    const size_t dht = big.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    std::ofstream(stray, std::ios::binary) << big.substr(0, dht) + junk + big.substr(dht);
  }
  // A marker no decoder knows (0xFF 0x42) put into the middle of the scan's
  // data: the data stop there. djpeg writes every row, flat from the next
  // MCU row on, and only then fails on the marker (exit 1).
  const std::string unknown = dir_ + "/unknown-marker.jpg";
  {
    size_t at = big.find("\xFF\xDA");
    ASSERT_NE(at, std::string::npos);
    at += (big.size() - at) / 2;
    while (big[at - 1] == '\xFF') ++at;
    std::ofstream(unknown, std::ios::binary) << big.substr(0, at) + "\xFF\x42" + big.substr(at);
  }
  // The whole file but its end-of-image marker, and but the marker's second byte.
  const std::string noEnd = dir_ + "/no-end.jpg", halfEnd = dir_ + "/half-end.jpg";
  std::ofstream(noEnd, std::ios::binary) << big.substr(0, big.size() - 2);
  std::ofstream(halfEnd, std::ios::binary) << big.substr(0, big.size() - 1);
  // djpeg takes the file for cut, and fills what its data do not reach.
  const int djpeg = std::system(("djpeg -ppm -outfile '" + dir_ + "/djpeg.ppm' '" + bigCut + "' 2>'" + dir_ +
                                 "/djpeg.txt'")
                                    .c_str());
  ASSERT_TRUE(WIFEXITED(djpeg) && WEXITSTATUS(djpeg) == 2) << djpeg;
  EXPECT_NE(ReadFile(dir_ + "/djpeg.txt").find("Premature end of JPEG file"), std::string::npos);
  const std::string header = "P6\n333 277\n255\n";
  const size_t row = 333 * 3;
  std::ostringstream wholeOut, wholeErr;
  ASSERT_EQ(RunTool({"image", "decode", dir_ + "/big.jpg", dir_ + "/big.ppm"}, wholeOut, wholeErr), 0);
  const std::string wholePicture = ReadFile(dir_ + "/big.ppm");
  // The row where the engine's reader finds the data end: the first of an
  // MCU row, inside the picture (-1 when it says none).
  const auto endOf = [&](const std::string& input) {
    std::ostringstream out, err;
    RunTool({"image", "decode", input, dir_ + "/x.ppm"}, out, err);
    const size_t found = err.str().find("at row ");
    return found == std::string::npos ? -1 : std::atoi(err.str().c_str() + found + 7);
  };
  const int end = endOf(bigCut), end60 = endOf(stop60), endNoise = endOf(noise), endRestart = endOf(restart),
            endUnknown = endOf(unknown);
  for (const int e : {end, end60, endNoise, endRestart, endUnknown}) {
    ASSERT_TRUE(e > 0 && e % 16 == 0 && e + 16 < 277) << e;
  }
  ASSERT_GT(end60, end);
  // The engine's reader's line for data that stop at `stop`, and libjpeg's
  // for its first warning there.
  const auto rowsFrom = [&](int stop) {
    return std::to_string(stop) + " of 277, the rows from there on are not all decoded (filled in flat); '" + dir_ +
           "/x.ppm' holds the picture as far as it goes\n";
  };
  const auto stopLine = [&](const std::string& input, int stop) {
    return "ostrevan-tool: image '" + input + "': its picture data are damaged: they stop at row " + rowsFrom(stop);
  };
  const auto libjpegLine = [&](const std::string& input, const std::string& warning, int stop) {
    return "ostrevan-tool: image '" + input + "': its picture data are damaged: libjpeg warns \"" + warning +
           "\" at row " + std::to_string(stop) + " of 277; '" + dir_ + "/x.ppm' holds the picture as libjpeg decodes "
           "them\n";
  };
  const std::string cutLine =
      "ostrevan-tool: image '" + bigCut + "': the file is cut short: its picture data end at row " + rowsFrom(end);
  const auto extraLine = [&](const std::string& input, const std::string& where) {
    return "ostrevan-tool: image '" + input + "': its picture data are damaged: 37 extraneous bytes follow them " +
           where + "; '" + dir_ + "/x.ppm' holds the whole picture they give\n";
  };
  const std::string strayLine = "ostrevan-tool: image '" + stray + "': its header is damaged: 37 extraneous bytes "
                                "before marker 0xc4 belong to no segment, passed over; '" + dir_ + "/x.ppm' holds "
                                "the whole picture\n";
  const auto noEndLine = [&](const std::string& input) {
    return "ostrevan-tool: image '" + input + "': the file is cut short: it ends after the data of every row, without "
           "its end-of-image marker; '" + dir_ + "/x.ppm' holds the whole picture they give\n";
  };
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    int exit;
    std::string err;  // the whole of it, or "" to look for `says`
    std::string says = "";
    int stop = 0;  // exit code 3 from the engine's reader: the row its data end at (277: every row decoded)
    bool djpegStops = false;  // djpeg's picture is flat from the next MCU row on too
    // djpeg's exit code: 2, it warned; 1, it failed after writing every row.
    int djpegExit = 2;
    // panorama render says the same of the file (the frame for the picture).
    bool panorama = false;
  } cases[] = {
      {"cut in its header, through libjpeg", dir_ + "/cut.jpg", {"--libjpeg"}, 1,
       "ostrevan-tool: libjpeg cannot decode '" + dir_ + "/cut.jpg': the file is cut short: its 200 bytes end before "
       "the picture does\n"},
      {"empty, through libjpeg", dir_ + "/empty.jpg", {"--libjpeg"}, 1,
       "ostrevan-tool: libjpeg cannot decode '" + dir_ + "/empty.jpg': Empty input file\n"},
      {"cut in its data, through libjpeg", bigCut, {"--libjpeg"}, 1,
       "ostrevan-tool: libjpeg cannot decode '" + bigCut + "': the file is cut short: its 5000 bytes end before the "
       "picture does\n"},
      {"missing, through libjpeg", dir_ + "/missing.jpg", {"--libjpeg"}, 1, "", "missing.jpg"},
      {"cut in its header", dir_ + "/cut.jpg", {}, 1, "", "cannot read image"},
      {"cut in its data", bigCut, {}, 3, cutLine, "", end},
      {"cut in its data, at 32 bits", bigCut, {"--depth", "32"}, 3, cutLine, "", end},
      {"an end-of-image marker in its data", dir_ + "/bigstop.jpg", {}, 3, stopLine(dir_ + "/bigstop.jpg", end), "",
       end},
      {"an end-of-image marker in its data, through libjpeg", dir_ + "/bigstop.jpg", {"--libjpeg"}, 3,
       stopLine(dir_ + "/bigstop.jpg", end)},
      {"its scan stopped at 60 %", stop60, {}, 3, stopLine(stop60, end60), "", end60},
      {"its scan stopped at 60 %, at 16 bits", stop60, {"--depth", "16"}, 3, stopLine(stop60, end60)},
      {"its scan stopped at 60 %, through libjpeg", stop60, {"--libjpeg"}, 3, stopLine(stop60, end60)},
      {"random bytes in its scan", noise, {}, 3, stopLine(noise, endNoise), "", endNoise},
      {"random bytes in its scan, at the file's own depth", noise, {"--depth", "-1"}, 3, stopLine(noise, endNoise),
       "", endNoise},
      {"random bytes in its scan, through libjpeg", noise, {"--libjpeg"}, 3,
       libjpegLine(noise, "Corrupt JPEG data: bad Huffman code", endNoise)},
      {"a restart marker in a scan without a restart interval", restart, {}, 3, stopLine(restart, endRestart), "",
       endRestart, true},
      {"a restart marker in a scan without a restart interval, at 32 bits", restart, {"--depth", "32"}, 3,
       stopLine(restart, endRestart), "", endRestart, true},
      {"bytes between its scan and the end marker", extra, {}, 3, extraLine(extra, "before marker 0xd9"), "", 277},
      {"bytes between its scan and the end marker, at the file's own depth", extra, {"--depth", "-1"}, 3,
       extraLine(extra, "before marker 0xd9"), "", 277},
      {"bytes after its scan up to the file's end", extraAtEnd, {}, 3,
       extraLine(extraAtEnd, "up to the file's end"), "", 277},
      {"bytes between its scan and the end marker, through libjpeg", extra, {"--libjpeg"}, 3,
       extraLine(extra, "before marker 0xd9")},
      {"bytes after its scan up to the file's end, through libjpeg", extraAtEnd, {"--libjpeg"}, 3,
       extraLine(extraAtEnd, "up to the file's end")},
      {"bytes before a marker of its header", stray, {}, 3, strayLine, "", 277, false, 2, true},
      {"bytes before a marker of its header, at the file's own depth", stray, {"--depth", "-1"}, 3, strayLine, "",
       277},
      {"bytes before a marker of its header, through libjpeg", stray, {"--libjpeg"}, 3, strayLine},
      {"an unknown marker in its scan", unknown, {}, 3, stopLine(unknown, endUnknown), "", endUnknown, true, 1, true},
      {"an unknown marker in its scan, through libjpeg", unknown, {"--libjpeg"}, 3, stopLine(unknown, endUnknown), "",
       0, false, 1},
      {"no end-of-image marker", noEnd, {}, 3, noEndLine(noEnd), "", 277},
      {"no end-of-image marker, at the file's own depth", noEnd, {"--depth", "-1"}, 3, noEndLine(noEnd), "", 277},
      {"no end-of-image marker, through libjpeg", noEnd, {"--libjpeg"}, 3, noEndLine(noEnd)},
      {"the end-of-image marker cut after its first byte", halfEnd, {}, 3, noEndLine(halfEnd), "", 277},
      {"the end-of-image marker cut after its first byte, through libjpeg", halfEnd, {"--libjpeg"}, 3,
       noEndLine(halfEnd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ + "/x.ppm", std::ios::binary) << "old contents";
    std::vector<std::string> args = {"image", "decode", c.input, dir_ + "/x.ppm"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), c.exit);
    if (!c.err.empty()) {
      EXPECT_EQ(err.str(), c.err);
    }
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    if (c.panorama) {
      // The same status and words from panorama render, which reads JPEG
      // files through libjpeg.
      std::string line = c.err;
      const std::string image = "ostrevan-tool: image '", held = "; '" + dir_ + "/x.ppm' holds ";
      ASSERT_EQ(line.rfind(image, 0), 0u);
      ASSERT_NE(line.find(held), std::string::npos);
      line.replace(line.find(held), held.size(), "; '" + dir_ + "/pano.ppm' holds the view of ");
      line.replace(0, image.size(), "ostrevan-tool: panorama '");
      std::ostringstream panoOut, panoErr;
      EXPECT_EQ(RunTool({"panorama", "render", c.input, dir_ + "/pano.ppm", "--size", "64x48"}, panoOut, panoErr),
                c.exit);
      EXPECT_EQ(panoErr.str(), line);
    }
    if (c.exit != 3) {
      EXPECT_EQ(ReadFile(dir_ + "/x.ppm"), "old contents");
      continue;
    }
    const std::string picture = ReadFile(dir_ + "/x.ppm");
    if (c.options == std::vector<std::string>{"--libjpeg"}) {
      // libjpeg's picture is djpeg's, which warns of the damage (exit code 2).
      const std::string djpegRun = "djpeg -ppm -outfile '" + dir_ + "/ref.ppm' '" + c.input + "' 2>/dev/null";
      const int status = std::system(djpegRun.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.djpegExit) << status;
      EXPECT_TRUE(picture == ReadFile(dir_ + "/ref.ppm"));
      continue;
    }
    ASSERT_EQ(picture.size(), header.size() + 277 * row);
    // djpeg warns of the same file (exit code 2).
    const int status = std::system(("djpeg -ppm -outfile '" + dir_ + "/ref.ppm' '" + c.input + "' 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.djpegExit) << status;
    if (c.stop == 0) continue;  // dithered to 16 bits: not the whole picture's colours
    const size_t above = header.size() + static_cast<size_t>(c.stop) * row;
    EXPECT_TRUE(picture.compare(0, above, wholePicture, 0, above) == 0);
    if (c.stop == 277) continue;
    const std::string theirs = c.input == bigCut || c.djpegStops ? ReadFile(dir_ + "/ref.ppm") : picture;
    ASSERT_EQ(theirs.size(), picture.size());
    for (const std::string* p : {&picture, &theirs}) {
      // From the next MCU row on (djpeg's first row of it still blends in
      // the colour of the row above).
      const size_t from = above + (p == &picture ? 16 : 17) * row;
      const std::string rest = p->substr(from);
      EXPECT_EQ(rest.find_first_not_of((*p)[from]), std::string::npos) << (p == &picture ? "ours" : "djpeg's");
    }
  }
}

TEST_F(ImageDecodeJpegTool, RefusedFilesPointToLibjpeg) {
  // Progressive files are libjpeg's: the message says why and names the option.
  ASSERT_EQ(std::system(("cjpeg -progressive -outfile '" + dir_ + "/prog.jpg' '" + dir_ + "/in.ppm'").c_str()), 0);
  std::ostringstream out, err;
  EXPECT_EQ(RunTool({"image", "decode", dir_ + "/prog.jpg", dir_ + "/x.ppm"}, out, err), 1);
  const std::string message = err.str();
  EXPECT_NE(message.find("cannot read image '" + dir_ + "/prog.jpg': "), std::string::npos) << message;
  EXPECT_NE(message.find("--libjpeg decodes this file"), std::string::npos) << message;
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_EQ(boxes_, "");  // trying libjpeg showed nothing
  std::ostringstream out2, err2;
  EXPECT_EQ(RunTool({"image", "decode", dir_ + "/prog.jpg", dir_ + "/x.ppm", "--libjpeg"}, out2, err2), 0) << err2.str();

  // A damaged file libjpeg cannot read either gets no such hint.
  const std::string whole = ReadFile(dir_ + "/in.jpg");
  std::ofstream(dir_ + "/cut.jpg", std::ios::binary) << whole.substr(0, 200);
  std::ostringstream out3, err3;
  EXPECT_EQ(RunTool({"image", "decode", dir_ + "/cut.jpg", dir_ + "/x.ppm"}, out3, err3), 1);
  EXPECT_EQ(err3.str().find("--libjpeg"), std::string::npos) << err3.str();
  EXPECT_EQ(boxes_, "");
}

}  // namespace
