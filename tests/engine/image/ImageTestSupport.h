// Test support for the image readers: a temporary folder, ImageMagick as the
// decoding oracle (`convert FILE rgb:-`), and pictures loaded through the
// reader registry at 24 bits with their rows read back as RGB.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/MediaTypes.h"
#include "engine/core/VFileSpec.h"
#include "engine/image/ImageRegistry.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VPicture.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace imgtest {

struct RGBImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, 3 bytes a pixel
};

using testsupport::Capture;

inline int RunCommand(const std::string& command) { return std::system(command.c_str()); }

// The bytes ImageMagick makes with `convert ARGS 'OUT'`, where ARGS end with
// the output coder ("rose: -colors 16 BMP3:") or a blank. convert runs once
// in the test program for each ARGS and extension of OUT (the colour
// reductions it makes cost half a second each): a later call gets the bytes
// made then and writes no file. "" when convert failed.
inline std::string ConvertedOnce(const std::string& args, const std::string& out) {
  static std::map<std::string, std::string> made;
  const size_t dot = out.rfind('.');
  const std::string key = args + "|" + (dot == std::string::npos ? "" : out.substr(dot));
  if (const auto found = made.find(key); found != made.end()) return found->second;
  if (RunCommand("convert " + args + "'" + out + "' 2>/dev/null") != 0) return "";
  std::string bytes = testsupport::ReadBytes(out);
  if (!bytes.empty()) made.emplace(key, bytes);
  return bytes;
}

// The next number of a PPM header from `at` (white space and comment lines
// before it passed over), or -1.
inline int PpmHeaderNumber(const std::string& ppm, size_t& at) {
  while (at < ppm.size() && (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#')) {
    if (ppm[at] == '#') {
      at = ppm.find('\n', at);
      if (at == std::string::npos) return -1;
    }
    ++at;
  }
  int number = -1;
  for (; at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])) && number < 100000; ++at) {
    number = (number < 0 ? 0 : number * 10) + (ppm[at] - '0');
  }
  return number;
}

// What ImageMagick decodes from the file (the image selected by `which`,
// e.g. "[0]", or "" for the whole file after `extra` operators): one call,
// its PPM output giving the size with the pixels (the size is the first
// image's, the pixels every image's in turn).
inline RGBImage Oracle(const std::string& path, const std::string& which = "[0]", const std::string& extra = "") {
  RGBImage image;
  const std::string ppm = Capture("convert '" + path + "'" + which + " " + extra + " -depth 8 ppm:- 2>/dev/null");
  for (size_t at = 0; at < ppm.size();) {
    if (ppm.compare(at, 2, "P6") != 0) return RGBImage();
    at += 2;
    const int width = PpmHeaderNumber(ppm, at), height = PpmHeaderNumber(ppm, at);
    if (width <= 0 || height <= 0 || PpmHeaderNumber(ppm, at) != 255) return RGBImage();
    ++at;  // one white space after the maximum
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (at + bytes > ppm.size()) return RGBImage();
    if (image.rgb.empty()) {
      image.width = width;
      image.height = height;
    }
    image.rgb.insert(image.rgb.end(), ppm.begin() + static_cast<std::ptrdiff_t>(at),
                     ppm.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    at += bytes;
  }
  return image;
}

// The RGB of a rectangle of a map (GetPixel, so every depth and layout works).
inline RGBImage Pixels(PixelMap& map, int32_t top = 0, int32_t height = -1) {
  RGBImage image;
  image.width = map.GetWidth();
  image.height = height < 0 ? map.GetHeight() - top : height;
  PixelMapLock lock(&map);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      VRGBColor c;
      if (!map.GetPixel(VPoint(x, top + y), c)) c = VRGBColor(1, 2, 3);
      image.rgb.push_back(c.red);
      image.rgb.push_back(c.green);
      image.rgb.push_back(c.blue);
    }
  }
  return image;
}

// Compares two images; `bits` per channel (5 for 15-bit sources etc.):
// values are compared after dropping the bits the depth cannot hold.
inline ::testing::AssertionResult SameImage(const RGBImage& got, const RGBImage& want, int32_t bits = 8,
                                            int32_t greenBits = -1) {
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << " vs " << want.width << "x"
                                         << want.height;
  if (got.rgb.size() != want.rgb.size())
    return ::testing::AssertionFailure() << "byte count " << got.rgb.size() << " vs " << want.rgb.size();
  if (greenBits < 0) greenBits = bits;
  int32_t mismatches = 0;
  std::string first;
  for (size_t i = 0; i < got.rgb.size(); ++i) {
    const int32_t shift = 8 - ((i % 3 == 1) ? greenBits : bits);
    if ((got.rgb[i] >> shift) != (want.rgb[i] >> shift)) {
      if (mismatches++ == 0) {
        const size_t pixel = i / 3;
        first = "pixel (" + std::to_string(pixel % static_cast<size_t>(got.width)) + ", " +
                std::to_string(pixel / static_cast<size_t>(got.width)) + ") channel " + std::to_string(i % 3) +
                ": " + std::to_string(got.rgb[i]) + " vs " + std::to_string(want.rgb[i]);
      }
    }
  }
  if (mismatches) return ::testing::AssertionFailure() << mismatches << " differing values, first at " << first;
  return ::testing::AssertionSuccess();
}

// Compares two images allowing each value to differ by up to `tolerance`.
inline ::testing::AssertionResult SameImageWithin(const RGBImage& got, const RGBImage& want, int32_t tolerance) {
  if (got.width != want.width || got.height != want.height || got.rgb.size() != want.rgb.size())
    return ::testing::AssertionFailure() << "size " << got.width << "x" << got.height << " vs " << want.width << "x"
                                         << want.height;
  for (size_t i = 0; i < got.rgb.size(); ++i) {
    const int32_t d = static_cast<int32_t>(got.rgb[i]) - static_cast<int32_t>(want.rgb[i]);
    if (d > tolerance || d < -tolerance)
      return ::testing::AssertionFailure() << "value " << i << ": " << int(got.rgb[i]) << " vs " << int(want.rgb[i]);
  }
  return ::testing::AssertionSuccess();
}

// Loader settings of the tests: 24-bit maps, colour tables not rearranged
// (so index images keep their exact colours), restored afterwards. `tools`
// are the outside programs the tests run (ImageMagick and Python for Make,
// MakePython and Oracle).
class ImageFixture : public testsupport::TempDirTest {
 protected:
  explicit ImageFixture(std::vector<std::string> tools = {"convert", "python3"})
      : TempDirTest("ostrevan_img_"), tools_(std::move(tools)) {}
  void SetUp() override {
    TempDirTest::SetUp();
    for (const std::string& tool : tools_) testsupport::RequireTool(tool);
    previousDepth_ = SetLoadPixelFormat(24);
    previousArrange_ = GetArrangeBlackAndWhite();
    SetArrangeBlackAndWhite(false);
  }
  void TearDown() override {
    SetLoadPixelFormat(previousDepth_);
    SetArrangeBlackAndWhite(previousArrange_);
  }

  // Makes a file with ImageMagick: `convert ARGS OUT`.
  std::string Make(const std::string& name, const std::string& args) {
    const std::string out = Path(name);
    EXPECT_EQ(RunCommand("convert " + args + " '" + out + "' 2>/dev/null"), 0) << args;
    return out;
  }

  // Makes a file with ImageMagick, `convert ARGS OUT` (ConvertedOnce: a
  // later call with the same ARGS gets a copy of the first file).
  void MakeOnce(const std::string& args, const std::string& out) {
    const std::string bytes = ConvertedOnce(args, out);
    ASSERT_FALSE(bytes.empty()) << args;
    WriteBytes(out, bytes);
  }

  // Writes files from Python expressions producing bytes (struct etc.), one
  // interpreter for them all: each script runs in its own namespace, as
  // MakePython runs it. Returns the paths, in the order given.
  std::vector<std::string> MakePythonFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> paths;
    std::string driver = "import struct, sys\nfor script, out in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                         "    scope = {'struct': struct, 'sys': sys}\n"
                         "    exec(compile(open(script).read(), script, 'exec'), scope)\n"
                         "    open(out, 'wb').write(scope['data'])\n";
    std::string command = "'" + Python() + "' '" + Path("make-files.py") + "'";
    for (const auto& [name, script] : files) {
      paths.push_back(Path(name));
      const std::string py = Path(name + ".py");
      std::ofstream(py) << script << "\n";
      command += " '" + py + "' '" + paths.back() + "'";
    }
    std::ofstream(Path("make-files.py")) << driver;
    EXPECT_EQ(RunCommand(command), 0) << command;
    return paths;
  }

  // Writes a file from a Python expression producing bytes (struct etc.).
  std::string MakePython(const std::string& name, const std::string& script) {
    const std::string out = Path(name);
    const std::string py = Path(name + ".py");
    std::ofstream(py) << "import struct, sys\n" << script << "\nopen(sys.argv[1], 'wb').write(data)\n";
    EXPECT_EQ(RunCommand("'" + Python() + "' '" + py + "' '" + out + "'"), 0) << script;
    return out;
  }

  // The interpreter that python3 on PATH runs, asked once a program: where
  // python3 is a wrapper that chooses a version (pyenv's shims), the wrapper
  // costs several times the start of the interpreter, and the tests start
  // Python for most of their files.
  static const std::string& Python() {
    static const std::string python = [] {
      std::string path = Capture("python3 -c 'import sys; print(sys.executable)' 2>/dev/null");
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      return path.empty() || path.find('\'') != std::string::npos ? std::string("python3") : path;
    }();
    return python;
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) { testsupport::WriteBytes(path, bytes); }
  static std::string ReadBytes(const std::string& path) { return testsupport::ReadBytes(path); }

  std::vector<std::string> tools_;
  int32_t previousDepth_ = 0;
  bool previousArrange_ = true;
};

// A picture read from a file (the type from the extension), or null when
// the load failed. The caller releases it.
inline VPicture* LoadPicture(const std::string& path, int32_t flags = 0, int32_t selection = -4) {
  auto* picture = new VPicture(VFileSpec(path.c_str()), kUnknownFileType, flags, selection, -4);
  if (!picture->GetPixelMap()) {
    picture->Release();
    return nullptr;
  }
  return picture;
}

}  // namespace imgtest
