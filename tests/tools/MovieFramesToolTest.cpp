// ostrevan-tool movie frames: one PPM per picture in display order, close to
// ffmpeg's own decoding and conversion; exit 1 with a message for a file
// that holds no video stream, 3 with a line for a movie cut short or
// damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/PixelMap.h"
#include "engine/core/ByteFields.h"
#include "engine/mpeg/BitWriter.h"
#include "engine/mpeg/VMPAHeader.h"
#include "engine/mpeg/VMemoryBitstream.h"
#include "engine/mpeg/VideoKernels.h"
#include "engine/mpeg/VideoStreamDecoder.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "tools/PixelMapPpm.h"
#include "tools/ToolCommands.h"

namespace {

using testsupport::ReadBytes;

class MovieFramesToolTest : public testsupport::TempDirTest {
 protected:
  MovieFramesToolTest() : TempDirTest("movieframes") {}

  // clip.mpg, a 0.6 s system stream (15 pictures with sound), and
  // clip.m1v, its video stream, then the further commands in `more` (each
  // after " && "). ffmpeg makes the two once for the program; the tests
  // after the first get copies of their bytes.
  void MakeClip(const std::string& ffmpeg, const std::string& more) {
    static std::string madeStream, madeVideo;
    const std::string stream = Path("clip.mpg");
    if (madeStream.empty()) {
      ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i "
                                      "sine=sample_rate=44100 -t 0.6 -c:v mpeg1video -bf 2 -g 6 -c:a mp2 -b:a 128k -f mpeg " +
                             stream + " && " + ffmpeg + " -nostdin -loglevel error -y -i " + stream +
                             " -map 0:v -c copy -f mpeg1video " + Path("clip.m1v"))
                                .c_str()),
                0);
      madeVideo = ReadBytes(Path("clip.m1v"));
      ASSERT_FALSE(madeVideo.empty());
      madeStream = ReadBytes(stream);
    } else {
      testsupport::WriteBytes(stream, madeStream);
      testsupport::WriteBytes(Path("clip.m1v"), madeVideo);
    }
    if (!more.empty()) {
      ASSERT_EQ(std::system(("true" + more).c_str()), 0);
    }
  }

  // Runs `movie frames` on the input into a folder of its own, expecting
  // `count` frames; their files one after another.
  std::string AllFrames(const std::string& input, int count) {
    const std::string dir = Path(input.substr(input.rfind('/') + 1) + ".frames");
    EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"movie", "frames", input, dir}, out, err), 0) << input << ": " << err.str();
    EXPECT_EQ(out.str(), std::to_string(count) + " frames\n") << input;
    std::string all;
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "/frame-%05d.ppm", i);
      all += ReadBytes(dir + name);
    }
    return all;
  }
};

// Signal-to-noise ratio in dB of 16-bit little-endian PCM against a reference
// of the same length.
double PcmSnr(const std::string& reference, const std::string& pcm) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i + 1 < reference.size() && i + 1 < pcm.size(); i += 2) {
    const double a = int16_t(uint8_t(reference[i]) | (uint8_t(reference[i + 1]) << 8));
    const double b = int16_t(uint8_t(pcm[i]) | (uint8_t(pcm[i + 1]) << 8));
    signal += a * a;
    noise += (a - b) * (a - b);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

std::string PpmPixels(const std::string& file, int& width, int& height) {
  std::istringstream in(file);
  std::string magic;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) return "";
  return file.substr(static_cast<size_t>(in.tellg()));
}

TEST_F(MovieFramesToolTest, WritesEveryFrameInDisplayOrderAtBothDepths) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  const std::string stream = Path("clip.m1v");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=200x150:rate=25 -frames:v 9 "
                                  "-c:v mpeg1video -bf 2 -g 6 -q:v 3 -f mpeg1video " + stream + " && " + ffmpeg +
                         " -nostdin -loglevel error -y -i " + stream + " -fps_mode passthrough -f rawvideo "
                         "-pix_fmt rgb24 " + Path("ref.rgb")).c_str()),
            0);
  const std::string reference = ReadBytes(Path("ref.rgb"));
  ASSERT_EQ(reference.size(), size_t(200) * 150 * 3 * 9);
  for (const char* depth : {"32", "16"}) {
    const std::string dir = Path(std::string("out") + depth);
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    std::ostringstream out, err;
    ASSERT_EQ(RunTool({"movie", "frames", stream, dir, "--depth", depth}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "9 frames\n");
    for (int i = 1; i <= 9; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "/frame-%05d.ppm", i);
      int width = 0, height = 0;
      const std::string pixels = PpmPixels(ReadBytes(dir + name), width, height);
      ASSERT_EQ(width, 200);
      ASSERT_EQ(height, 150);
      ASSERT_EQ(pixels.size(), size_t(200) * 150 * 3);
      const std::string ref = reference.substr(size_t(200) * 150 * 3 * (i - 1), pixels.size());
      double se = 0;
      for (size_t k = 0; k < pixels.size(); ++k) {
        const double d = double(uint8_t(pixels[k])) - double(uint8_t(ref[k]));
        se += d * d;
      }
      const double psnr = 10 * std::log10(255.0 * 255.0 * double(pixels.size()) / std::max(se, 1.0));
      // The colour conversions differ in rounding and, at 16 bits, in depth.
      EXPECT_GE(psnr, std::string(depth) == "32" ? 38.0 : 30.0) << "frame " << i << " depth " << depth;
    }
  }
}

std::string BigEndian32(uint32_t v) {
  return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A system stream, bare and behind container atoms, gives the frames of its
// video elementary stream.
TEST_F(MovieFramesToolTest, SystemStreamsBehindAtomsGiveTheFramesOfTheirVideo) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  const std::string stream = Path("clip.mpg");
  ASSERT_NO_FATAL_FAILURE(MakeClip(ffmpeg, ""));
  const std::string mpeg = ReadBytes(stream);
  // 'moov' of 1000 bytes, 'free' of 16, 'wide', then 'mdat' holding the stream.
  std::string wrapped = BigEndian32(1000) + "moov" + std::string(992, 'm') + BigEndian32(16) + "free" +
                        std::string(8, 'f') + BigEndian32(8) + "wide" + BigEndian32(uint32_t(mpeg.size() + 8)) + "mdat" +
                        mpeg;
  testsupport::WriteBytes(Path("wrapped.mov"), wrapped);
  std::vector<std::string> outputs;
  for (const std::string& input : {Path("clip.m1v"), stream, Path("wrapped.mov")}) outputs.push_back(AllFrames(input, 15));
  EXPECT_TRUE(outputs[0] == outputs[1]);
  EXPECT_TRUE(outputs[0] == outputs[2]);
}

std::string LittleEndian32(uint32_t v) {
  return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// The RIFF "CDXA" header of a Video CD's ".DAT" file for `dataSize` bytes of
// data: "RIFF", size, "CDXA", a 16-byte "fmt " chunk, "data", size.
std::string CdxaHeader(uint32_t dataSize) {
  // User and group id, attributes, "XA", file number, reserved.
  const std::string format = std::string(4, '\0') + std::string("\x15\x55", 2) + "XA" + std::string("\x01", 1) +
                             std::string(7, '\0');
  return "RIFF" + LittleEndian32(36 + dataSize) + "CDXA" + "fmt " + LittleEndian32(16) + format + "data" +
         LittleEndian32(dataSize);
}

// The raw sectors of a Video CD track as its ".DAT" file holds them: each of
// 2352 bytes, a sync pattern, the sector address, the sub-header, 2324 bytes
// of data (one pack) and a check code (left zero here); `empty` sectors
// without data come first.
std::string VideoCdSectors(const std::string& packs, int empty) {
  std::string sectors;
  const size_t count = size_t(empty) + (packs.size() + 2323) / 2324;
  for (size_t i = 0; i < count; ++i) {
    const size_t lba = 150 + i;
    const auto bcd = [](size_t v) { return char(((v / 10) << 4) | (v % 10)); };
    sectors += std::string("\x00", 1) + std::string(10, '\xFF') + std::string("\x00", 1);
    sectors += std::string{bcd(lba / 4500), bcd(lba / 75 % 60), bcd(lba % 75), '\x02'};
    const bool data = i >= size_t(empty);
    const std::string subheader{'\x01', '\x01', data ? '\x62' : '\x20', '\x0F'};
    sectors += subheader + subheader;
    std::string payload = data ? packs.substr((i - size_t(empty)) * 2324, 2324) : std::string();
    payload.resize(2324, '\0');
    sectors += payload + std::string(4, '\0');
  }
  return sectors;
}

// Data that does not begin with a pack header is read as a video stream, so
// a video stream behind zero bytes gives the frames of the plain stream; a
// system stream behind other bytes (the raw sectors of a Video CD file) and
// a transport stream are refused with a message that says what they are.
TEST_F(MovieFramesToolTest, StreamsBehindOtherBytesAndTransportStreamsAreRefused) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  const std::string stream = Path("clip.mpg");
  ASSERT_NO_FATAL_FAILURE(MakeClip(ffmpeg, " && " + ffmpeg + " -nostdin -loglevel error -y -i " + stream +
                                               " -c copy -f mpegts " + Path("clip.ts") + " && " + ffmpeg +
                                               " -nostdin -loglevel error -y -i " + stream +
                                               " -c copy -packetsize 2324 -f vcd " + Path("vcd.mpg")));
  const std::string sectors = VideoCdSectors(ReadBytes(Path("vcd.mpg")), 15);
  testsupport::WriteBytes(Path("avseq01.dat"), CdxaHeader(uint32_t(sectors.size())) + sectors);
  testsupport::WriteBytes(Path("zeros.m1v"), std::string(4, '\0') + ReadBytes(Path("clip.m1v")));
  const std::string plain = AllFrames(stream, 15);
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(AllFrames(Path("zeros.m1v"), 15) == plain);
  const struct {
    const char* name;
    const char* message;
  } refused[] = {{"avseq01.dat", "system stream behind other bytes"}, {"clip.ts", "is an MPEG transport stream"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"movie", "frames", Path(r.name), Path("")}, out, err), 1);
    EXPECT_NE(err.str().find(r.message), std::string::npos) << err.str();
  }
}

// Atoms that are too small or too large end the walk without a hang; what
// follows is then no movie.
TEST_F(MovieFramesToolTest, BrokenAtomsEndTheWalk) {
  for (const std::string& bytes : {BigEndian32(0) + "moov" + std::string(64, 'x'),
                                   BigEndian32(4) + "moov" + std::string(64, 'x'),
                                   BigEndian32(0xFFFFFFF0u) + "moov" + std::string(64, 'x'),
                                   BigEndian32(8) + "wide" + BigEndian32(3) + "moov" + std::string(64, 'x'),
                                   BigEndian32(16) + "moov"}) {
    testsupport::WriteBytes(Path("bad.mov"), bytes);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"movie", "frames", Path("bad.mov"), Path("")}, out, err), 1);
  }
}

// The sound of a system stream, written with --audio, against ffmpeg's
// decoding of the same stream: as many samples, and close to them.
TEST_F(MovieFramesToolTest, AudioOfASystemStreamIsWrittenAsWave) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  const std::string stream = Path("clip.mpg");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi -i "
                                  "sine=frequency=523:sample_rate=44100 -t 1 -c:v mpeg1video -c:a mp2 -b:a 192k -f mpeg " +
                         stream + " && " + ffmpeg + " -nostdin -loglevel error -y -i " + stream +
                         " -map 0:a -f s16le -acodec pcm_s16le " + Path("ref.raw") + " && " + ffmpeg + " -nostdin -loglevel error -y -i " +
                         stream + " -map 0:v -c copy -f mpeg1video " + Path("clip.m1v")).c_str()),
            0);
  const std::string dir = Path("frames");
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  std::ostringstream out, err;
  ASSERT_EQ(RunTool({"movie", "frames", stream, dir, "--audio", Path("out.wav")}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "25 frames\n");
  const std::string wave = ReadBytes(Path("out.wav"));
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
  const std::string reference = ReadBytes(Path("ref.raw"));
  const std::string pcm = wave.substr(44);
  ASSERT_EQ(pcm.size(), reference.size());
  // A quiet tone: the fixed-point synthesis' truncations leave a small
  // offset (37 to 40 dB against the floating-point decoder, measured).
  EXPECT_GT(PcmSnr(reference, pcm), 33.0);
  // A video stream has no sound to write.
  std::ostringstream out2, err2;
  EXPECT_EQ(RunTool({"movie", "frames", Path("clip.m1v"), dir, "--audio", Path("none.wav")}, out2, err2), 1);
}

// A data-partitioned video stream (told by its sequence scalable extension)
// is refused with the reason.
TEST_F(MovieFramesToolTest, DataPartitionedVideoIsRefusedWithTheReason) {
  mpegtest::BitWriter w;
  w.StartCode(0xB3);
  w.Put(16, 12), w.Put(16, 12), w.Put(1, 4), w.Put(3, 4), w.Put(0x3FFFF, 18), w.Put(1, 1), w.Put(20, 10);
  w.Put(0, 3);
  w.StartCode(0xB5);  // sequence extension: progressive 4:2:0
  w.Put(1, 4), w.Put(0x48, 8), w.Put(1, 1), w.Put(1, 2), w.Put(0, 16), w.Put(1, 1), w.Put(0, 16);
  w.StartCode(0xB5);  // sequence scalable extension: data partitioning, layer 0
  w.Put(5, 4), w.Put(0, 2), w.Put(0, 4);
  w.StartCode(0xB7);
  testsupport::WriteBytes(Path("partitioned.m2v"), std::string(w.Bytes().begin(), w.Bytes().end()));
  std::ostringstream out, err;
  EXPECT_EQ(RunTool({"movie", "frames", Path("partitioned.m2v"), Path("")}, out, err), 1);
  EXPECT_NE(err.str().find("data-partitioned video is not supported"), std::string::npos) << err.str();
}

// The sound of system streams: mono Layer II is written like ffmpeg decodes
// it; half-rate sound (22.05 kHz, MPEG-2 audio) and ffmpeg's default for
// mono, 384 kbit/s (a rate the format allows only with two channels), are
// not decoded here: the sound asked for cannot be made, and the movie is
// refused with the decoder's reason, as `sound decode` refuses such a
// stream, before any picture is written.
TEST_F(MovieFramesToolTest, SoundThatCannotBeDecodedIsRefused) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  struct Case {
    const char* name;
    const char* audio;  // ffmpeg's options for the sound
    bool decoded;
    const char* reason;  // why not
  };
  const Case cases[] = {
      {"mono", "-f lavfi -i sine=frequency=523:sample_rate=44100 -ac 1 -c:a mp2 -b:a 96k", true, ""},
      {"halfrate", "-f lavfi -i sine=frequency=523:sample_rate=22050 -c:a mp2", false,
       "MPEG-2 half-rate audio (Layer 2, 22050 Hz) is not supported"},
      // 384 kbit/s in one channel, a pair the format does not allow.
      {"mono384", "-f lavfi -i sine=frequency=523:sample_rate=44100 -ac 1 -c:a mp2 -b:a 384k", false,
       "Layer II bit rate not allowed with its channel mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = Path(std::string(c.name) + ".mpg");
    const std::string reference = Path(std::string(c.name) + ".raw");
    const std::string wave = Path(std::string(c.name) + ".wav");
    ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 " + c.audio +
                           " -t 1 -c:v mpeg1video -f mpeg " + stream + " && " + ffmpeg +
                           " -nostdin -loglevel error -y -i " + stream + " -map 0:a -f s16le " + reference)
                              .c_str()),
              0);
    const std::string dir = Path(std::string(c.name) + "-frames");
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    std::ostringstream out, err;
    const int status = RunTool({"movie", "frames", stream, dir, "--audio", wave}, out, err);
    if (c.decoded) {
      ASSERT_EQ(status, 0) << err.str();
      EXPECT_EQ(out.str(), "25 frames\n");
      EXPECT_FALSE(ReadBytes(dir + "/frame-00025.ppm").empty());
      EXPECT_EQ(err.str(), "");
      const std::string pcm = ReadBytes(wave);
      ASSERT_GT(pcm.size(), 44u);
      EXPECT_EQ(pcm.substr(22, 2), std::string("\x01\0", 2));  // one channel
      const std::string ref = ReadBytes(reference);
      ASSERT_EQ(pcm.size() - 44, ref.size());
      EXPECT_GT(PcmSnr(ref, pcm.substr(44)), 33.0);
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err.str(), "ostrevan-tool: " + stream + ": " + c.reason + "\n");
      EXPECT_EQ(out.str(), "");
      EXPECT_FALSE(testsupport::FileExists(wave));
      EXPECT_FALSE(testsupport::FileExists(dir + "/frame-00001.ppm"));
    }
  }
}

// A system stream whose packs turn into those of an MPEG-2 program stream
// part way is refused as a whole, as one that starts with them is: neither
// the pictures nor the sound read before that point are left behind.
TEST_F(MovieFramesToolTest, StreamThatTurnsIntoAProgramStreamIsRefusedWhole) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  MakeClip(ffmpeg, " && " + ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 -f lavfi "
                   "-i sine -t 0.4 -c:v mpeg2video -c:a mp2 -f vob " + Path("ps.vob"));
  std::string clip = ReadBytes(Path("clip.mpg"));
  clip.resize(clip.size() - 4);  // its end code
  testsupport::WriteBytes(Path("mixed.mpg"), clip + ReadBytes(Path("ps.vob")));
  const std::string dir = Path("mixed");
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound" : "pictures only");
    std::vector<std::string> args{"movie", "frames", Path("mixed.mpg"), dir};
    if (sound) args.insert(args.end(), {"--audio", Path("mixed.wav")});
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), 1);
    EXPECT_EQ(err.str(), "ostrevan-tool: " + Path("mixed.mpg") + " is not an MPEG-1 system stream\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(testsupport::FileExists(dir + "/frame-00001.ppm"));
    EXPECT_FALSE(testsupport::FileExists(Path("mixed.wav")));
  }
}

// The offsets of the start codes 00 00 01 `value` in the bytes.
std::vector<size_t> StartCodes(const std::string& bytes, char value) {
  std::vector<size_t> offsets;
  const std::string code = std::string("\0\0\1", 3) + value;
  for (size_t at = bytes.find(code); at != std::string::npos; at = bytes.find(code, at + 1)) offsets.push_back(at);
  return offsets;
}

// What a line says a sound lost: the bytes passed over to find a frame, and
// the frames that could not be decoded ("-" for none).
std::string SoundLoss(const std::string& line) {
  std::smatch bytes, frames;
  std::regex_search(line, bytes, std::regex("lost sync: ([0-9]+) bytes? (was|were) passed over"));
  std::regex_search(line, frames, std::regex("([0-9]+) (sound )?frames? could not be decoded"));
  return (bytes.empty() ? "-" : bytes[1].str()) + " bytes passed over, " + (frames.empty() ? "-" : frames[1].str()) +
         " frames not decoded";
}

// The number in display order (from 1) of the picture of a video stream
// whose data holds byte `at`: the pictures of the groups before its own,
// then its temporal reference.
int DisplayNumberOfPictureAt(const std::string& video, size_t at) {
  int before = 0, inGroup = 0, number = 0;
  for (size_t i = 0; i + 6 <= video.size() && i < at; ++i) {
    if (video.compare(i, 3, std::string("\0\0\1", 3)) != 0) continue;
    if (video[i + 3] == '\xB8') {
      before += inGroup;
      inGroup = 0;
    } else if (video[i + 3] == '\0') {
      ++inGroup;
      number = before + ((uint8_t(video[i + 4]) << 2) | (uint8_t(video[i + 5]) >> 6)) + 1;
    }
  }
  return number;
}

// A movie cut short or damaged gives the frames that could be made (those
// before the first incomplete one are the whole movie's) and its sound up to
// the cut, and says so in one line with status 3: the video decoder tells a
// picture the data end inside (also where the system stream is cut between
// two packets) and the pictures that lost slices to bad data (bytes taken
// out of a picture's slices or doubled in them: the pictures ffmpeg conceals
// blocks in), the demultiplexer a packet the file ends inside, the sound's
// decoder a frame. A sound that lost sync or frames on the way (a frame's
// header zeroed, frames of Layer III) is written and told as `sound decode`
// writes and tells the same sound as a stream of its own. The whole movie,
// which ends without an end code as ffmpeg writes it, gives no such line.
TEST_F(MovieFramesToolTest, CutOrDamagedMoviesAreToldWithTheirStatus) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  // The clip's sound as a stream of its own (ffmpeg copies its frames), and
  // 0.3 s of sound alone, in movies of Layer II and of Layer III, and as
  // streams of their own.
  const std::string run = " && " + ffmpeg + " -nostdin -loglevel error -y ";
  const std::string sound = run + "-f lavfi -i sine=sample_rate=44100 -t 0.3 -b:a 128k ";
  ASSERT_NO_FATAL_FAILURE(MakeClip(
      ffmpeg, run + "-i " + Path("clip.mpg") + " -map 0:a -c copy -f mp2 " + Path("clip.mp2") + sound +
                  "-c:a mp2 -f mpeg " + Path("layer2.mpg") + sound + "-c:a libmp3lame -f mpeg " + Path("layer3.mpg") +
                  run + "-i " + Path("layer2.mpg") + " -c copy -f mp2 " + Path("layer2.mp2") + run + "-i " +
                  Path("layer3.mpg") + " -c copy -f mp3 -id3v2_version 0 -write_xing 0 " + Path("layer3.mp3") + run +
                  "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 50 -c:v mpeg1video -bf 2 -g 6 -q:v 3 -f "
                  "mpeg1video " + Path("long.m1v")));
  const std::string mpeg = ReadBytes(Path("clip.mpg")), video = ReadBytes(Path("clip.m1v"));
  // The header of a frame in the middle of the sound zeroed, in the movie
  // and in the sound alone.
  std::string soundAlone = ReadBytes(Path("clip.mp2")), zeroedMovie = mpeg;
  // The first frame's header zeroed, in the movie and in the sound alone:
  // the sound begins with bytes of no frame.
  std::string unsyncedMovie = mpeg, unsyncedAlone = soundAlone;
  {
    const size_t found = mpeg.find(soundAlone.substr(0, 32));
    ASSERT_NE(found, std::string::npos);
    unsyncedMovie.replace(found, 4, std::string(4, '\0'));
    unsyncedAlone.replace(0, 4, std::string(4, '\0'));
    testsupport::WriteBytes(Path("unsynced.mp2"), unsyncedAlone);
  }
  {
    std::vector<size_t> frames;
    for (size_t at = 0; at + 4 <= soundAlone.size();) {
      VMPAHeader header;
      ASSERT_EQ(header.Parse(bytefields::LoadBE32(reinterpret_cast<const uint8_t*>(soundAlone.data() + at))), 0);
      frames.push_back(at);
      at += static_cast<size_t>(header.frameBytes);
    }
    ASSERT_GE(frames.size(), 20u);
    // One whose header and the bytes after it stand in one packet of the movie.
    size_t zeroed = std::string::npos;
    for (size_t i = frames.size() / 2; i < frames.size() && zeroed == std::string::npos; ++i) {
      const std::string head = soundAlone.substr(frames[i], 32);
      const size_t found = mpeg.find(head);
      if (found != std::string::npos && mpeg.find(head, found + 1) == std::string::npos) {
        zeroedMovie.replace(found, 4, std::string(4, '\0'));
        soundAlone.replace(frames[i], 4, std::string(4, '\0'));
        zeroed = i;
      }
    }
    ASSERT_NE(zeroed, std::string::npos);
  }
  testsupport::WriteBytes(Path("zeroed.mp2"), soundAlone);
  testsupport::WriteBytes(Path("turns.mp2"), ReadBytes(Path("layer2.mp2")) + ReadBytes(Path("layer3.mp3")));
  const std::vector<size_t> pictures = StartCodes(video, '\0'), videoPackets = StartCodes(mpeg, '\xE0');
  ASSERT_EQ(pictures.size(), 15u);
  ASSERT_GE(videoPackets.size(), 8u);
  // Bytes of all ones inside the first picture's slices: no code reads them.
  std::string damaged = video;
  damaged.replace((pictures[0] + pictures[1]) / 2, 24, std::string(24, '\xFF'));
  const size_t middlePacket = videoPackets[videoPackets.size() / 2];
  // A 50-picture stream with bytes taken out of a B picture's slices or
  // doubled there: that picture lost data, and no other.
  const std::string longVideo = ReadBytes(Path("long.m1v"));
  const size_t at = 9421;
  {
    const std::vector<size_t> longPictures = StartCodes(longVideo, '\0');
    ASSERT_EQ(longPictures.size(), 50u);
    // Inside the slices of a picture: after a slice's start code, 102 bytes
    // before the next start code.
    const size_t before = longVideo.rfind(std::string("\0\0\1", 3), at);
    ASSERT_NE(before, std::string::npos);
    ASSERT_GE(uint8_t(longVideo[before + 3]), 0x01);
    ASSERT_LE(uint8_t(longVideo[before + 3]), 0xAF);
    ASSERT_GT(longVideo.find(std::string("\0\0\1", 3), at), at + 102);
    // The picture is a B picture: its coding type follows the 10 bits of
    // its temporal reference.
    size_t picture = 0;
    for (const size_t p : longPictures) picture = p < at ? p : picture;
    ASSERT_EQ((uint8_t(longVideo[picture + 5]) >> 3) & 7, 3);
  }
  const std::string lostPicture = "1 picture lost data to bad slices: frame " +
                                  std::to_string(DisplayNumberOfPictureAt(longVideo, at));
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool sound;      // with --audio
    int status;
    const char* is;  // what the line says the movie is ("" for no line)
    int incomplete;  // whether the line names an incomplete frame (-1: either)
    // The movie's sound as a stream of its own, with the same loss: its WAVE
    // and what was lost are those of `sound decode` ("" for a sound that is
    // the start of the whole movie's, up to a cut).
    std::string soundAlone = "";
    // What the line says of pictures that lost slices to bad data ("" for
    // none): ffmpeg conceals blocks in those streams (and, of the 50-picture
    // stream's rows, only in those).
    std::string lost = "";
    bool longStream = false;  // made from the 50-picture stream (else from the clip)
  };
  const Case cases[] = {
      {"whole video stream", "whole.m1v", video, false, 0, "", 0},
      {"whole system stream", "whole.mpg", mpeg, false, 0, "", 0},
      {"whole system stream with its sound", "whole-sound.mpg", mpeg, true, 0, "", 0},
      {"video stream cut inside a picture", "cut.m1v", video.substr(0, (pictures[5] + pictures[6]) / 2), false, 3,
       "cut short", 1},
      {"video stream damaged inside its first picture", "damaged.m1v", damaged, false, 3, "damaged", 1, "",
       "1 picture lost data to bad slices: frame 1"},
      {"whole 50-picture video stream", "long-whole.m1v", longVideo, false, 0, "", 0, "", "", true},
      {"50-picture video stream with 5 bytes taken out of a picture's slices", "long-cut5.m1v",
       longVideo.substr(0, at) + longVideo.substr(at + 5), false, 3, "damaged", 1, "", lostPicture, true},
      {"50-picture video stream with 42 bytes taken out of a picture's slices", "long-cut42.m1v",
       longVideo.substr(0, at) + longVideo.substr(at + 42), false, 3, "damaged", 1, "", lostPicture,
       true},
      {"50-picture video stream with 102 bytes of a picture's slices doubled", "long-dup102.m1v",
       longVideo.substr(0, at + 102) + longVideo.substr(at), false, 3, "damaged", 1, "", lostPicture,
       true},
      {"system stream cut to 100 bytes", "cut100.mpg", mpeg.substr(0, 100), false, 3, "cut short", 1},
      {"system stream cut between two packets", "cut-between.mpg", mpeg.substr(0, middlePacket), false, 3, "cut short",
       1},
      {"system stream cut inside its last packet", "cut-last.mpg", mpeg.substr(0, mpeg.size() - 100), false, 3,
       "cut short", -1},
      {"system stream cut inside a packet, with its sound", "cut-inside.mpg", mpeg.substr(0, middlePacket + 1000), true,
       3, "cut short", -1},
      {"system stream with a sound frame's header zeroed", "zeroed.mpg", zeroedMovie, true, 3, "damaged", 0,
       Path("zeroed.mp2")},
      {"system stream with its first sound frame's header zeroed", "unsynced.mpg", unsyncedMovie, true, 3, "damaged",
       0, Path("unsynced.mp2")},
      {"sound alone that turns to Layer III", "turns.mpg",
       ReadBytes(Path("layer2.mpg")) + ReadBytes(Path("layer3.mpg")), true, 3, "damaged", 0, Path("turns.mp2")},
  };
  const std::string clipFrames = AllFrames(Path("clip.m1v"), 15), longFrames = AllFrames(Path("long.m1v"), 50);
  std::string wholeSound;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = Path(c.file), dir = input + ".frames", wave = input + ".wav";
    testsupport::WriteBytes(input, c.bytes);
    const int wholeFrames = c.longStream ? 50 : 15;
    const std::string& whole = c.longStream ? longFrames : clipFrames;
    const size_t frameSize = whole.size() / size_t(wholeFrames);
    if (c.longStream || !c.lost.empty()) {
      const int concealed = std::system((ffmpeg + " -nostdin -threads 1 -loglevel info -i " + input +
                                         " -f null - 2>&1 | grep -q 'concealing'").c_str());
      EXPECT_EQ(concealed == 0, !c.lost.empty()) << "ffmpeg's concealment";
    }
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<std::string> args{"movie", "frames", input, dir};
    if (c.sound) args.insert(args.end(), {"--audio", wave});
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), c.status) << err.str();
    int frames = 0, firstIncomplete = 0;
    uint64_t samples = 0;
    if (c.status == 0) {
      EXPECT_EQ(err.str(), "");
      frames = wholeFrames;
    } else {
      const std::string line = err.str(), named = "ostrevan-tool: " + input + ": ";
      const std::string says = line.rfind(named, 0) == 0 ? line.substr(named.size()) : std::string();
      std::smatch m;
      if (!std::regex_match(says, m,
                            std::regex("the movie is (cut short|damaged)( \\([^)]*\\))?; ([0-9]+) frames? (was|were) "
                                       "written(, frame ([0-9]+) incomplete)?(; '.*' holds ([0-9]+) samples of "
                                       "sound(, those before the cut)?)?\n"))) {
        ADD_FAILURE() << "no line that names the movie and says what it is: " << line;
        continue;
      }
      EXPECT_EQ(m[1].str(), c.is);
      if (c.lost.empty()) {
        EXPECT_EQ(m[2].str().find("lost data"), std::string::npos) << line;
      } else {
        EXPECT_NE(m[2].str().find(c.lost), std::string::npos) << line;
      }
      frames = std::stoi(m[3].str());
      if (c.incomplete >= 0) {
        EXPECT_EQ(m[5].matched, c.incomplete == 1) << line;
      }
      if (m[5].matched) firstIncomplete = std::stoi(m[6].str());
      EXPECT_EQ(m[7].matched, c.sound) << line;
      if (m[7].matched) samples = std::stoull(m[8].str());
      EXPECT_EQ(m[9].matched, c.sound && c.soundAlone.empty()) << line;
    }
    EXPECT_EQ(out.str(), std::to_string(frames) + " frames\n");
    // Every frame written; those before the first incomplete one as the
    // whole movie's (in the 50-picture stream, where a B picture lost data,
    // all the others).
    for (int i = 1; i <= frames; ++i) {
      char frameName[32];
      std::snprintf(frameName, sizeof(frameName), "/frame-%05d.ppm", i);
      const std::string frame = ReadBytes(dir + frameName);
      EXPECT_EQ(frame.size(), frameSize) << frameName;
      if (firstIncomplete == 0 || i < firstIncomplete || (c.longStream && i != firstIncomplete)) {
        EXPECT_TRUE(frame == whole.substr(size_t(i - 1) * frameSize, frameSize)) << frameName;
      }
    }
    // The sound up to the cut: the start of the whole movie's.
    if (c.sound) {
      const std::string file = ReadBytes(wave);
      ASSERT_GT(file.size(), 44u);
      const std::string pcm = file.substr(44);
      const size_t channels = uint8_t(file[22]);
      if (c.status == 0) {
        wholeSound = pcm;
      } else if (!c.soundAlone.empty()) {
        std::ostringstream aloneOut, aloneErr;
        EXPECT_EQ(RunTool({"sound", "decode", c.soundAlone, input + ".alone.wav"}, aloneOut, aloneErr), 3);
        EXPECT_TRUE(file == ReadBytes(input + ".alone.wav"));
        EXPECT_EQ(pcm.size(), samples * channels * 2);
        EXPECT_EQ(SoundLoss(err.str()), SoundLoss(aloneErr.str())) << err.str() << aloneErr.str();
        EXPECT_NE(SoundLoss(err.str()), "- bytes passed over, - frames not decoded") << err.str();
      } else {
        ASSERT_FALSE(wholeSound.empty());
        EXPECT_EQ(pcm.size(), samples * channels * 2);
        EXPECT_LT(pcm.size(), wholeSound.size());
        EXPECT_TRUE(wholeSound.compare(0, pcm.size(), pcm) == 0);
      }
    }
  }
}

// A sound whose rate or channel count changes midway (two system streams
// one after the other) cannot be one WAVE file: --audio is refused before
// any picture is written, as `sound decode` refuses it, in the same words;
// so is a change to or from half-rate sound (MPEG-2 audio, which is not
// decoded), in either order. A device or a stream has received the samples
// before the change.
TEST_F(MovieFramesToolTest, SoundThatChangesItsLayoutMidwayIsRefused) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  struct Case {
    const char* second;  // the second stream's sound
    bool secondFirst;    // the second stream comes first
    const char* output;  // "" for a file of the folder
    const char* change;
    const char* written;
  };
  const Case cases[] = {
      {"-f lavfi -i sine=sample_rate=32000 -ac 1", false, "", "44100 Hz mono to 32000 Hz mono",
       "nothing was written"},
      {"-f lavfi -i sine=sample_rate=44100 -ac 2", false, "", "44100 Hz mono to 44100 Hz stereo",
       "nothing was written"},
      {"-f lavfi -i sine=sample_rate=32000 -ac 1", false, "/dev/null", "44100 Hz mono to 32000 Hz mono",
       "only the samples before the change were written"},
      {"-f lavfi -i sine=sample_rate=22050 -ac 1", false, "", "44100 Hz mono to 22050 Hz mono",
       "nothing was written"},
      {"-f lavfi -i sine=sample_rate=22050 -ac 1", true, "", "22050 Hz mono to 44100 Hz mono",
       "nothing was written"},
  };
  const std::string make = ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=96x64:rate=25 ";
  ASSERT_EQ(std::system((make + "-f lavfi -i sine=sample_rate=44100 -ac 1 -t 1 -c:v mpeg1video -c:a mp2 -b:a 96k "
                                "-f mpeg " + Path("first.mpg")).c_str()),
            0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change + std::string(" ") + c.output);
    ASSERT_EQ(std::system((make + c.second + " -t 1 -c:v mpeg1video -c:a mp2 -b:a 128k -f mpeg " + Path("second.mpg"))
                              .c_str()),
              0);
    const std::string lead = Path(c.secondFirst ? "second.mpg" : "first.mpg");
    const std::string first = ReadBytes(Path("first.mpg")), second = ReadBytes(Path("second.mpg"));
    testsupport::WriteBytes(Path("both.mpg"), c.secondFirst ? second + first : first + second);
    // The samples of the leading stream's sound (mono), as ffmpeg decodes it.
    ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -i " + lead + " -map 0:a -f s16le " +
                           Path("lead.raw")).c_str()),
              0);
    const size_t leadSamples = ReadBytes(Path("lead.raw")).size() / 2;
    ASSERT_GT(leadSamples, 0u);
    const std::string dir = Path("both"), wave = *c.output ? std::string(c.output) : Path("both.wav");
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir " + dir).c_str()), 0);
    std::ostringstream out, err;
    EXPECT_EQ(RunTool({"movie", "frames", Path("both.mpg"), dir, "--audio", wave}, out, err), 1);
    EXPECT_EQ(err.str(), "ostrevan-tool: " + Path("both.mpg") + ": the sound changes from " + c.change + " after " +
                             std::to_string(leadSamples) + " samples, which one WAVE file cannot hold; " + c.written +
                             "\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(testsupport::FileExists(Path("both.wav")));
    EXPECT_FALSE(testsupport::FileExists(dir + "/frame-00001.ppm"));
  }
}

TEST_F(MovieFramesToolTest, RefusesWhatIsNotAVideoStream) {
  testsupport::WriteBytes(Path("text.m1v"), std::string(3000, 'x'));
  std::ostringstream out, err;
  EXPECT_EQ(RunTool({"movie", "frames", Path("text.m1v"), Path("")}, out, err), 1);
  EXPECT_NE(err.str().find("not an MPEG video stream"), std::string::npos) << err.str();
  std::ostringstream out2, err2;
  EXPECT_EQ(RunTool({"movie", "frames", Path("missing.m1v"), Path("")}, out2, err2), 1);
  EXPECT_FALSE(err2.str().empty());
  std::ostringstream out3, err3;
  EXPECT_EQ(RunTool({"movie", "frames", Path("text.m1v"), Path(""), "--depth", "24"}, out3, err3), 2);
}

// An option refused names itself (and the value refused) before the usage.
TEST_F(MovieFramesToolTest, RefusedOptionsAreNamed) {
  struct Case {
    std::vector<std::string> options;
    const char* line;
  } cases[] = {
      {{"--depth", "8"}, "ostrevan-tool: movie frames: bad depth '8' (16 or 32)\n"},
      {{"--depth", "sixteen"}, "ostrevan-tool: movie frames: bad depth 'sixteen' (16 or 32)\n"},
      {{"--depth"}, "ostrevan-tool: movie frames: option '--depth' needs a value\n"},
      {{"--audio"}, "ostrevan-tool: movie frames: option '--audio' needs a value\n"},
      {{"--audio", ""}, "ostrevan-tool: movie frames: option '--audio' needs a file name\n"},
      {{"--audio", Path("a.wav"), "--audio", Path("b.wav")},
       "ostrevan-tool: movie frames: option '--audio' given twice\n"},
      {{"--fast"}, "ostrevan-tool: movie frames: unknown option '--fast'\n"},
      {{"extra"}, "ostrevan-tool: movie frames: unexpected argument 'extra'\n"},
  };
  testsupport::WriteBytes(Path("text.m1v"), std::string(3000, 'x'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args{"movie", "frames", Path("text.m1v"), Path("")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunTool(args, out, err), 2);
    EXPECT_EQ(err.str().rfind(c.line, 0), 0u) << err.str();
    EXPECT_NE(err.str().find("usage: ostrevan-tool"), std::string::npos) << err.str();
  }
}

}  // namespace

namespace {

// The frames the tool writes at 32 bits are the pictures converted into
// 32-bit pixel maps and written from there, byte for byte, at every vector
// level: progressive 4:2:0 and 4:2:2 pictures and interlaced ones (one field
// converted, the other interpolated), at a width that is no multiple of 16.
TEST_F(MovieFramesToolTest, FramesAreThoseOfThePixelMapConversion) {
  REQUIRE_TOOL(ffmpeg, "ffmpeg");
  struct Case {
    const char* name;
    const char* codec;
  } cases[] = {{"420", "-c:v mpeg1video -pix_fmt yuv420p"},
               {"422", "-c:v mpeg2video -pix_fmt yuv422p"},
               {"interlaced", "-c:v mpeg2video -pix_fmt yuv420p -flags +ilme+ildct -top 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = Path(std::string(c.name) + ".m2v");
    ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i testsrc2=size=200x150:rate=25 "
                                    "-frames:v 5 -bf 1 -g 4 " + c.codec + " -f mpeg2video " + stream).c_str()),
              0);
    // The expected files: every picture through a 32-bit pixel map.
    const std::string bytes = ReadBytes(stream);
    VMemoryBitstream bits(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    VideoStreamDecoder decoder(bits);
    ASSERT_TRUE(decoder.Start());
    std::vector<std::string> want;
    while (auto picture = decoder.Next()) {
      PixelMap map(VRect(0, 0, picture->width, picture->height), 32, nullptr);
      ASSERT_TRUE(picture->ConvertToPicture(map, VRect(0, 0, picture->width, picture->height)));
      ASSERT_EQ(WritePixelMapPPM(Path("want.ppm"), map), "");
      want.push_back(ReadBytes(Path("want.ppm")));
    }
    ASSERT_EQ(want.size(), 5u);
    for (const int32_t level : {int32_t{kVideoSimdScalar}, int32_t{kVideoSimdAvx512}}) {
      const int32_t before = SetVideoSimdLevel(level);
      const std::string dir = Path(std::string(c.name) + "-" + std::to_string(level));
      ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
      std::ostringstream out, err;
      EXPECT_EQ(RunTool({"movie", "frames", stream, dir}, out, err), 0) << err.str();
      SetVideoSimdLevel(before);
      for (size_t i = 0; i < want.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05zu.ppm", i + 1);
        EXPECT_TRUE(ReadBytes(dir + name) == want[i]) << "frame " << i + 1 << " level " << level;
      }
    }
  }
}

}  // namespace
