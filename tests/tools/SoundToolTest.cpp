// Sounds through the tool and the archive: "sound decode" writes the PCM
// WAVE that sox reads back as the source's samples; conversion code 60
// stores a raw sound that plays from the archive; the archive stream's
// whole, on-demand and ring modes; the sound manager's effects and loops;
// and the media services' audio set-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/MediaServices.h"
#include "engine/archive/ArchiveServices.h"
#include "engine/archive/BuilderTestSupport.h"
#include "engine/archive/MediaArchive.h"
#include "engine/sound/AudioChannel.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/AudioDevice.h"
#include "engine/sound/AudioMixer.h"
#include "engine/sound/MediaAudioStream.h"
#include "engine/sound_output/SDLAudioDevices.h"
#include "engine/sound/SoundDecoding.h"
#include "engine/core/ByteFields.h"
#include "engine/mpeg/LayerIIFile.h"
#include "engine/mpeg/VMPAHeader.h"
#include "engine/sound/SoundManager.h"
#include "engine/app/SoundMediaServices.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "title/controls/TitleSoundTable.h"
#include "tools/ArchiveCommands.h"
#include "tools/PictureConversions.h"
#include "tools/ToolCommands.h"

namespace {


class SoundTool : public BuilderFixture {
 protected:
  SoundTool() {
    EnsureStandardSoundCodecs();
    RegisterToolConversions();
  }
  int Run(const std::vector<std::string>& args, std::string* errText = nullptr) {
    std::ostringstream out, err;
    const int result = RunTool(args, out, err);
    if (errText) *errText = err.str();
    return result;
  }
  Built ToolBuild(const std::string& script) {
    WriteFile("script.txt", script);
    std::ostringstream out, err;
    Built b;
    b.ok = BuildArchive(Path("script.txt"), Path("out.msf"), "", out, err) == 0;
    b.log = ReadBytes(Path("out.log"));
    return b;
  }
  // A 16-bit mono WAVE of `frames` frames whose samples count up from 1.
  std::string CountingWave(const std::string& name, int frames, int rate = 22050) {
    std::string data;
    for (int i = 0; i < frames; ++i) {
      const auto v = static_cast<uint16_t>(i + 1);
      data.push_back(static_cast<char>(v & 0xFF));
      data.push_back(static_cast<char>(v >> 8));
    }
    std::string fmt;
    auto put16 = [&](uint32_t v) {
      fmt.push_back(static_cast<char>(v & 0xFF));
      fmt.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    put16(1);
    put16(1);
    put16(static_cast<uint32_t>(rate) & 0xFFFF);
    put16(static_cast<uint32_t>(rate) >> 16);
    put16(static_cast<uint32_t>(rate * 2) & 0xFFFF);
    put16(static_cast<uint32_t>(rate * 2) >> 16);
    put16(2);
    put16(16);
    std::string riff = "WAVEfmt ";
    riff += std::string("\x10\0\0\0", 4) + fmt + "data";
    const auto n = static_cast<uint32_t>(data.size());
    riff += std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                        static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
    riff += data;
    const auto total = static_cast<uint32_t>(riff.size());
    const std::string file = "RIFF" + std::string{static_cast<char>(total & 0xFF), static_cast<char>((total >> 8) & 0xFF),
                                                  static_cast<char>((total >> 16) & 0xFF),
                                                  static_cast<char>(total >> 24)} +
                             riff;
    WriteFile(name, file);
    return Path(name);
  }
  std::vector<int16_t> Ints(const uint8_t* p, size_t bytes) {
    std::vector<int16_t> v(bytes / 2);
    std::memcpy(v.data(), p, v.size() * 2);
    return v;
  }
};

TEST_F(SoundTool, DecodeWritesPcmWave) {
  const std::string in = CountingWave("tone.wav", 3000, 11025);
  ASSERT_EQ(Run({"sound", "decode", in, Path("out.wav")}), 0);
  DecodedSound back;
  std::string error;
  ASSERT_TRUE(DecodeSoundFile(Path("out.wav"), back, error)) << error;
  EXPECT_EQ(back.format.rate, 11025);
  ASSERT_EQ(back.samples.size(), 6000u);
  EXPECT_EQ(Ints(back.samples.data(), 4), (std::vector<int16_t>{1, 2}));
  if (!testsupport::RequireTool("sox").empty()) {
    ASSERT_EQ(std::system(("sox '" + Path("out.wav") + "' -t raw '" + Path("a.raw") + "' && sox '" + in + "' -t raw '" +
                           Path("b.raw") + "'")
                              .c_str()),
              0);
    EXPECT_EQ(ReadBytes(Path("a.raw")), ReadBytes(Path("b.raw")));
    EXPECT_EQ(ReadBytes(Path("a.raw")).size(), 6000u);
  }
  std::string err;
  WriteFile("bad.wav", "RIFF\x04\0\0\0WAVE");
  EXPECT_EQ(Run({"sound", "decode", Path("bad.wav"), Path("o.wav")}, &err), 1);
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  EXPECT_EQ(Run({"sound", "decode", Path("missing.wav"), Path("o.wav")}), 1);
  EXPECT_EQ(Run({"sound", "decode", in}), 2);
}

// What "sound decode" reads: a FIFO is read once (a writer feeds it while the
// tool reads), and inputs that hold no sound get one line that says why. An
// input cut short is written as far as it goes, with a line that says so and
// exit code 3: a WAVE whose data chunk declares more than the file holds (sox
// reads the same samples from it, warning of a premature end), a Layer II
// stream that ends inside a frame (its whole frames, as the stream cut after
// them gives; one to three bytes of a header count), and so is a damaged
// one that lost sync or a frame (the frames decoded, as the stream without
// the lost ones gives them, and what was passed over). A Layer II stream
// whose layout changes (mono, then stereo; to or from MPEG-2 half rate,
// which is not decoded) is refused: a file is not put in place, a pipe gets
// the WAVE of the samples before the change, if any.
TEST_F(SoundTool, DecodeReadsFifosAndNamesWhatIsNoSound) {
  const std::string source = CountingWave("source.wav", 10000, 16000);
  const std::string sourceBytes = ReadBytes(source);
  ASSERT_EQ(Run({"sound", "decode", source, Path("regular.wav")}), 0);
  const std::string expected = ReadBytes(Path("regular.wav"));
  std::filesystem::create_directory(Path("folder"));
  WriteFile("text.txt", "these are not samples\n");
  WriteFile("empty.wav", "");
  struct Case {
    const char* name;
    std::string input;
    bool fifo;
    int exit;
    std::string err;
    std::string want = "";  // the output's bytes, where not `expected`
    bool pipeOut = false;   // the output is a FIFO read while the tool writes
  };
  std::vector<Case> cases = {
      {"WAVE through a FIFO", Path("fifo.wav"), true, 0, ""},
      {"a folder", Path("folder"), false, 1, "ostrevan-tool: cannot read '" + Path("folder") + "': it is a folder\n"},
      {"a missing file", Path("missing.wav"), false, 1, "ostrevan-tool: cannot read '" + Path("missing.wav") + "': no such file\n"},
      {"an empty file", Path("empty.wav"), false, 1, "ostrevan-tool: " + Path("empty.wav") + ": the file is empty\n"},
      {"text", Path("text.txt"), false, 1,
       "ostrevan-tool: " + Path("text.txt") + ": not a WAVE, raw (RSX) or MPEG Layer II sound file\n"},
  };
  const std::string sox = testsupport::RequireTool("sox");
  if (!sox.empty()) {
    // Three seconds of 22050 Hz mono: 132,344 bytes, cut at 1,000.
    ASSERT_EQ(std::system((sox + " -n -r 22050 -b 16 -c 1 '" + Path("tone.wav") + "' synth 3 sine 500").c_str()), 0);
    const std::string tone = ReadBytes(Path("tone.wav"));
    ASSERT_EQ(tone.size(), 132344u);
    WriteFile("cut.wav", tone.substr(0, 1000));
    // 200 bytes whose data chunk declares 0xFFFFFFF0 bytes.
    std::string claims = tone.substr(0, 200);
    claims.replace(40, 4, "\xF0\xFF\xFF\xFF");
    WriteFile("claims.wav", claims);
    for (const char* name : {"cut.wav", "claims.wav"}) {
      const std::string samples = Capture(sox + " -V1 '" + Path(name) + "' -t raw -");
      DecodedSound sound;
      sound.format = VAudioEncodingFormat(22050, 16, false, kAudioEncodingSigned);
      sound.samples.assign(samples.begin(), samples.end());
      const std::vector<uint8_t> wave = MakePCMWave(sound);
      const size_t held = std::string(name) == "cut.wav" ? 956 : 156;
      ASSERT_EQ(samples.size(), held);
      const uint64_t declared = std::string(name) == "cut.wav" ? 132300 : 0xFFFFFFF0u;
      cases.push_back({name, Path(name), false, 3,
                       "ostrevan-tool: " + Path(name) + ": the file is cut: " + std::to_string(declared - held) +
                           " bytes of its sound data are missing; '" + Path("out.wav") + "' holds the " +
                           std::to_string(held / 2) + " samples before the cut\n",
                       std::string(wave.begin(), wave.end())});
    }
  }
  const std::string ffmpeg = testsupport::RequireTool("ffmpeg");
  if (!ffmpeg.empty()) {
    // 32 kHz Layer II: 14 frames of mono at 64 kbit/s (288 bytes each), then
    // 14 of stereo at 128 kbit/s (576 bytes each).
    const std::string make = ffmpeg + " -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=500:sample_rate=32000:"
                                      "duration=0.5\" -c:a mp2 -f mp2 ";
    ASSERT_EQ(std::system((make + "-ac 1 -b:a 64k '" + Path("mono.mp2") + "' && " + make + "-ac 2 -b:a 128k '" +
                           Path("stereo.mp2") + "'")
                              .c_str()),
              0);
    const std::string mono = ReadBytes(Path("mono.mp2")), stereo = ReadBytes(Path("stereo.mp2"));
    ASSERT_EQ(mono.size(), 14u * 288);
    ASSERT_EQ(stereo.size(), 14u * 576);
    WriteFile("mixed.mp2", mono + stereo);
    ASSERT_EQ(Run({"sound", "decode", Path("mono.mp2"), Path("mono.wav")}), 0);
    const std::string change = "ostrevan-tool: " + Path("mixed.mp2") +
                               ": the sound changes from 32000 Hz mono to 32000 Hz stereo after 16128 samples, "
                               "which one WAVE file cannot hold; ";
    cases.push_back({"Layer II mono, then stereo", Path("mixed.mp2"), false, 1, change + "nothing was written\n",
                     "old contents"});
    cases.push_back({"Layer II mono, then stereo, to a pipe", Path("mixed.mp2"), false, 1,
                     change + "only the samples before the change were written\n", ReadBytes(Path("mono.wav")), true});
    // Cut halfway into its sixth frame: the five whole frames. So is a cut
    // one to three bytes into the sixth frame's header.
    WriteFile("five.mp2", stereo.substr(0, 5 * 576));
    ASSERT_EQ(Run({"sound", "decode", Path("five.mp2"), Path("five.wav")}), 0);
    for (const size_t into : {size_t{300}, size_t{1}, size_t{2}, size_t{3}}) {
      const std::string name = "cut" + std::to_string(into) + ".mp2";
      WriteFile(name, stereo.substr(0, 5 * 576 + into));
      cases.push_back({"Layer II cut inside a frame", Path(name), false, 3,
                       "ostrevan-tool: " + Path(name) + ": the stream is cut: it ends inside a frame; '" +
                           Path("out.wav") + "' holds the 5 whole frames before it\n",
                       ReadBytes(Path("five.wav"))});
    }
    // 600 zero bytes over the middle of the mono stream (its frames 7 and 8
    // and the start of 9): the frames around them, as the stream without
    // those three gives them, and the bytes passed over to find frame 10.
    std::string zeroed = mono;
    zeroed.replace(7 * 288, 600, std::string(600, '\0'));
    WriteFile("zeroed.mp2", zeroed);
    WriteFile("eleven.mp2", mono.substr(0, 7 * 288) + mono.substr(10 * 288));
    ASSERT_EQ(Run({"sound", "decode", Path("eleven.mp2"), Path("eleven.wav")}), 0);
    cases.push_back({"Layer II with 600 zero bytes in its middle", Path("zeroed.mp2"), false, 3,
                     "ostrevan-tool: " + Path("zeroed.mp2") + ": the stream is damaged: it lost sync: 864 bytes were "
                         "passed over; '" + Path("out.wav") + "' holds the 11 frames decoded\n",
                     ReadBytes(Path("eleven.wav"))});
    // Four stray bytes before the first frame, and the first frame's header
    // zeroed: Layer II all the same, what precedes its first frame passed
    // over and said as a lost sync.
    WriteFile("stray.mp2", std::string("\x12\x34\x56\x78") + mono);
    cases.push_back({"Layer II after 4 stray bytes", Path("stray.mp2"), false, 3,
                     "ostrevan-tool: " + Path("stray.mp2") + ": the stream is damaged: it lost sync: 4 bytes were "
                         "passed over; '" + Path("out.wav") + "' holds the 14 frames decoded\n",
                     ReadBytes(Path("mono.wav"))});
    WriteFile("unsynced.mp2", std::string(4, '\0') + mono.substr(4));
    WriteFile("thirteen-mono.mp2", mono.substr(288));
    ASSERT_EQ(Run({"sound", "decode", Path("thirteen-mono.mp2"), Path("thirteen-mono.wav")}), 0);
    cases.push_back({"Layer II, its first frame's header zeroed", Path("unsynced.mp2"), false, 3,
                     "ostrevan-tool: " + Path("unsynced.mp2") + ": the stream is damaged: it lost sync: 288 bytes were "
                         "passed over; '" + Path("out.wav") + "' holds the 13 frames decoded\n",
                     ReadBytes(Path("thirteen-mono.wav"))});
    // The fourth frame's header says 56 kbit/s, which stereo does not allow:
    // it is refused, and its 572 bytes after the header are passed over.
    std::string refused = stereo;
    refused[3 * 576 + 2] = static_cast<char>((refused[3 * 576 + 2] & 0x0F) | 0x30);
    WriteFile("refused.mp2", refused);
    WriteFile("thirteen.mp2", stereo.substr(0, 3 * 576) + stereo.substr(4 * 576));
    ASSERT_EQ(Run({"sound", "decode", Path("thirteen.mp2"), Path("thirteen.wav")}), 0);
    cases.push_back({"Layer II with a frame refused", Path("refused.mp2"), false, 3,
                     "ostrevan-tool: " + Path("refused.mp2") + ": the stream is damaged: it lost sync: 572 bytes were "
                         "passed over, 1 frame could not be decoded; '" + Path("out.wav") + "' holds the 13 frames "
                         "decoded\n",
                     ReadBytes(Path("thirteen.wav"))});
    // 32 kHz, then MPEG-2 half-rate 22.05 kHz (which is not decoded), and
    // the other way round: a change of rate as any other.
    ASSERT_EQ(std::system((make + "-ac 1 -ar 22050 -b:a 64k '" + Path("half.mp2") + "'").c_str()), 0);
    const std::string half = ReadBytes(Path("half.mp2"));
    int64_t halfFrames = 0;
    for (size_t at = 0; at + 4 <= half.size(); ++halfFrames) {
      VMPAHeader header;
      ASSERT_EQ(header.Parse(bytefields::LoadBE32(reinterpret_cast<const uint8_t*>(half.data() + at))),
                kMPAHeaderLowSampleRate);
      at += static_cast<size_t>(header.frameBytes);
    }
    WriteFile("then-half.mp2", mono + half);
    WriteFile("half-then.mp2", half + mono);
    const std::string toHalf = "ostrevan-tool: " + Path("then-half.mp2") +
                               ": the sound changes from 32000 Hz mono to 22050 Hz mono after 16128 samples, "
                               "which one WAVE file cannot hold; ";
    const std::string fromHalf = "ostrevan-tool: " + Path("half-then.mp2") +
                                 ": the sound changes from 22050 Hz mono to 32000 Hz mono after " +
                                 std::to_string(halfFrames * 1152) + " samples, which one WAVE file cannot hold; ";
    cases.push_back({"Layer II, then half rate", Path("then-half.mp2"), false, 1, toHalf + "nothing was written\n",
                     "old contents"});
    cases.push_back({"Layer II, then half rate, to a pipe", Path("then-half.mp2"), false, 1,
                     toHalf + "only the samples before the change were written\n", ReadBytes(Path("mono.wav")), true});
    cases.push_back({"half rate, then Layer II", Path("half-then.mp2"), false, 1, fromHalf + "nothing was written\n",
                     "old contents"});
    cases.push_back({"half rate, then Layer II, to a pipe", Path("half-then.mp2"), false, 1,
                     fromHalf + "nothing was written\n", "", true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("out.wav"));
    WriteFile("out.wav", "old contents");
    std::atomic<bool> finished{false};
    std::thread writer;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(c.input.c_str(), 0600), 0);
      writer = std::thread([&] {
        const int fd = ::open(c.input.c_str(), O_WRONLY);
        if (fd >= 0) {
          for (size_t done = 0; done < sourceBytes.size();) {
            const ssize_t n = ::write(fd, sourceBytes.data() + done, sourceBytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          ::close(fd);
        }
        // A reader that opens the FIFO again would wait for a writer for
        // ever: after a while it gets an empty one, and the test fails
        // instead of hanging.
        for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!finished) {
          const int again = ::open(c.input.c_str(), O_WRONLY | O_NONBLOCK);
          if (again >= 0) ::close(again);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
    }
    const std::string output = c.pipeOut ? Path("out.fifo") : Path("out.wav");
    std::string piped;
    std::thread reader;
    if (c.pipeOut) {
      ::unlink(output.c_str());
      ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
      reader = std::thread([&] { piped = ReadBytes(output); });
    }
    std::string err;
    EXPECT_EQ(Run({"sound", "decode", c.input, output}, &err), c.exit);
    finished = true;
    if (writer.joinable()) writer.join();
    if (reader.joinable()) reader.join();
    EXPECT_EQ(err, c.err);
    if (c.pipeOut) {
      EXPECT_TRUE(piped == c.want) << piped.size() << " bytes, not " << c.want.size();
    } else if (c.exit == 0) {
      EXPECT_TRUE(ReadBytes(Path("out.wav")) == expected);
    } else if (!c.want.empty()) {
      EXPECT_TRUE(ReadBytes(Path("out.wav")) == c.want) << ReadBytes(Path("out.wav")).size() << " bytes";
    }
  }
}

TEST_F(SoundTool, DecodeTurnsLayerIIAudioIntoWave) {
  const std::string ffmpeg = testsupport::RequireTool("ffmpeg");
  if (ffmpeg.empty()) return;
  const std::string mp2 = Path("clip.mp2");
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=500:sample_rate=32000:duration=0.2\" " +
                         "-ac 2 -c:a mp2 -b:a 128k -f mp2 '" + mp2 + "' && " + ffmpeg +
                         " -nostdin -loglevel error -y -c:a mp2float -i '" + mp2 + "' -f s16le '" + Path("ref.raw") + "'")
                            .c_str()),
            0);
  ASSERT_EQ(Run({"sound", "decode", mp2, Path("clip.wav")}), 0);
  DecodedSound back;
  std::string error;
  ASSERT_TRUE(DecodeSoundFile(Path("clip.wav"), back, error)) << error;
  EXPECT_EQ(back.format.rate, 32000);
  EXPECT_EQ(back.format.Channels(), 2);
  EXPECT_EQ(back.format.bits, 16);
  // As many samples as ffmpeg's decoder gives, and the same sound.
  const std::string reference = ReadBytes(Path("ref.raw"));
  ASSERT_EQ(back.samples.size(), reference.size());
  const std::vector<int16_t> ours = Ints(back.samples.data(), back.samples.size());
  const std::vector<int16_t> ref = Ints(reinterpret_cast<const uint8_t*>(reference.data()), reference.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    const double r = ref[i], d = r - ours[i];
    signal += r * r;
    noise += d * d;
  }
  EXPECT_GT(signal, 0);
  // 33 dB: a quiet tone through the fixed-point synthesis, whose truncations
  // leave a small offset (37.4 dB measured).
  EXPECT_LT(noise, signal * 5e-4);
  // An ID3 tag before the frames (holding chance sync words) is passed over.
  const std::string tag = std::string("ID3\x03\0\0\0\0\0\x14", 10) + std::string(4, '\xFF') +
                          std::string("\xFF\xFB\x90\x00\xFF\xFB\x90\x00", 8) + std::string(8, '\0');
  WriteFile("tagged.mp2", tag + ReadBytes(mp2));
  ASSERT_EQ(Run({"sound", "decode", Path("tagged.mp2"), Path("tagged.wav")}), 0);
  EXPECT_EQ(ReadBytes(Path("tagged.wav")), ReadBytes(Path("clip.wav")));
  // So is an ID3v1 tag after them: neither is damage.
  std::string err;
  WriteFile("tagged-both.mp2", tag + ReadBytes(mp2) + "TAG" + std::string(125, ' '));
  ASSERT_EQ(Run({"sound", "decode", Path("tagged-both.mp2"), Path("tagged-both.wav")}, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadBytes(Path("tagged-both.wav")), ReadBytes(Path("clip.wav")));
  // A free-format stream (bit-rate index 0) is refused with a reason.
  std::string bytes = ReadBytes(mp2);
  for (size_t at = 0; at + 2 < bytes.size(); at += 576) bytes[at + 2] = static_cast<char>(bytes[at + 2] & 0x0F);
  WriteFile("free.mp2", bytes);
  EXPECT_EQ(Run({"sound", "decode", Path("free.mp2"), Path("free.wav")}, &err), 1);
  EXPECT_NE(err.find("free-format"), std::string::npos) << err;
}

// The samples go to the output as they are decoded. In a file the header is
// written last: the bytes are those of the whole sound made into a WAVE in
// memory. A pipe cannot be written at its start again: a sound longer than
// one write goes out behind a header whose lengths are not known (the sizes
// 0xFFFFFFFF, as ffmpeg writes to a pipe), a sound decoded whole before it
// is written (WAVE input) behind its exact header; ffmpeg and sox read the
// piped sound back sample for sample. A sound that cannot be decoded leaves
// the file it would have replaced as it was.
TEST_F(SoundTool, DecodedWaveIsTheWholeSoundsWaveInFilesAndPipes) {
  const std::string ffmpeg = testsupport::RequireTool("ffmpeg");
  if (ffmpeg.empty()) return;
  const std::string mp2 = Path("long.mp2");
  // Several seconds: more than one write's worth of samples.
  ASSERT_EQ(std::system((ffmpeg + " -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=300:sample_rate=48000:"
                                  "duration=6\" -ac 2 -c:a mp2 -b:a 192k -f mp2 '" + mp2 + "'").c_str()),
            0);
  const std::string mpeg = ReadBytes(mp2);
  DecodedSound whole;
  std::string error;
  ASSERT_TRUE(DecodeLayerIIBytes(reinterpret_cast<const uint8_t*>(mpeg.data()), mpeg.size(), whole, error)) << error;
  const std::vector<uint8_t> wave = MakePCMWave(whole);
  const std::string want(wave.begin(), wave.end());
  ASSERT_GT(want.size(), size_t{1} << 20);
  const std::string wavInput = CountingWave("odd.wav", 1001);
  DecodedSound counting;
  ASSERT_TRUE(DecodeSoundFile(wavInput, counting, error)) << error;
  const std::vector<uint8_t> countingWave = MakePCMWave(counting);
  std::string streamed = want;
  for (const size_t size : {size_t{4}, size_t{40}}) streamed.replace(size, 4, "\xFF\xFF\xFF\xFF");
  const std::string sox = testsupport::RequireTool("sox");
  struct Case {
    const char* name;
    std::string input;
    std::string want, piped;
  } cases[] = {{"layer II", mp2, want, streamed},
               {"wave", wavInput, std::string(countingWave.begin(), countingWave.end()),
                std::string(countingWave.begin(), countingWave.end())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    ASSERT_EQ(Run({"sound", "decode", c.input, Path("out.wav")}, &err), 0) << err;
    EXPECT_TRUE(ReadBytes(Path("out.wav")) == c.want);
    // A FIFO read by another thread while the tool writes into it.
    const std::string fifo = Path("out.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = ReadBytes(fifo); });
    EXPECT_EQ(Run({"sound", "decode", c.input, fifo}, &err), 0) << err;
    reader.join();
    EXPECT_TRUE(piped == c.piped) << piped.size() << " bytes, not " << c.piped.size();
    // What ffmpeg and sox read from the pipe's bytes, given on a pipe too,
    // is every sample.
    WriteFile("piped.wav", piped);
    const std::string samples = c.want.substr(44, c.want.size() - 44 - (c.want.size() & 1));
    EXPECT_TRUE(Capture("cat '" + Path("piped.wav") + "' | " + ffmpeg +
                        " -nostdin -loglevel error -f wav -i - -f s16le -") == samples);
    if (!sox.empty()) {
      EXPECT_TRUE(Capture("cat '" + Path("piped.wav") + "' | " + sox + " -V1 -t wav - -t raw -") == samples);
    }
  }
  // A stream that yields no sound: an error, and the old file untouched.
  WriteFile("kept.wav", "old contents");
  std::string bytes = mpeg;
  for (size_t at = 0; at + 2 < bytes.size(); at += 576) bytes[at + 2] = static_cast<char>(bytes[at + 2] & 0x0F);
  WriteFile("free.mp2", bytes);
  std::string err;
  EXPECT_EQ(Run({"sound", "decode", Path("free.mp2"), Path("kept.wav")}, &err), 1);
  EXPECT_EQ(ReadBytes(Path("kept.wav")), "old contents");
}

TEST_F(SoundTool, BuilderStoresRawSoundsThatPlayFromTheArchive) {
  CountingWave("small.wav", 1000);
  CountingWave("large.wav", 40000);  // 80000 bytes: read on demand
  WriteFile("junk.wav", "not a sound at all");
  Built bad = ToolBuild("600 60 \"junk.wav\"\r\n");
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.log.find("Build aborted: An error occurred when reading/converting/writing the audio file"),
            std::string::npos)
      << bad.log;
  Built b = ToolBuild("600 60 \"small.wav\"\r\n601 60 \"large.wav\"\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  EXPECT_NE(b.log.find(" 600\t'RSX '\t"), std::string::npos) << b.log;
  MediaArchive archive;
  ASSERT_TRUE(archive.OpenArchive(VFileSpec(Path("out.msf").c_str()), false));
  ScopedMediaArchive scope(&archive);

  auto* small = new MediaAudioStream(600);
  EXPECT_EQ(small->GetTypeCode(), MakeTypeCode("RSX "));
  EXPECT_TRUE(small->IsLoadedWhole());
  EXPECT_EQ(small->GetDataSize(), 2000);
  small->Release();

  auto* large = new MediaAudioStream(601);
  ASSERT_TRUE(large->HasReader());
  EXPECT_FALSE(large->IsLoadedWhole());
  EXPECT_EQ(large->GetDurationMs(), 1814);
  // On demand: reads follow the position.
  large->Reset(1000);
  int32_t bytes = 4;
  bool failed = true;
  uint8_t buffer[4];
  uint8_t* data = large->ReadSamples(buffer, bytes, failed);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Ints(data, 4), (std::vector<int16_t>{501, 502}));
  // Streaming through a 32768-byte ring: a read that wraps comes back joined.
  large->StartStreaming(32768);
  std::vector<int16_t> got;
  while (got.size() < 15000) {
    bytes = 3000;
    data = large->ReadSamples(nullptr, bytes, failed);
    ASSERT_NE(data, nullptr);
    const auto v = Ints(data, static_cast<size_t>(bytes));
    got.insert(got.end(), v.begin(), v.end());
    large->Refill();
  }
  bytes = 4096;  // from byte 30000: 2768 bytes to the ring's end and 1328 from its start
  data = large->ReadSamples(nullptr, bytes, failed);
  ASSERT_EQ(bytes, 4096);
  const auto joined = Ints(data, 4096);
  for (size_t i = 0; i < joined.size(); ++i) ASSERT_EQ(joined[i], static_cast<int16_t>(15001 + i)) << i;
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i + 1)) << i;
  // A request larger than the ring is bounded by it.
  large->Refill();
  bytes = 100000;
  data = large->ReadSamples(nullptr, bytes, failed);
  EXPECT_LE(bytes, 32768);
  // Reset: 1000 is ignored, 0 restarts with a refilled ring.
  large->Reset(1000);
  bytes = 2;
  data = large->ReadSamples(nullptr, bytes, failed);
  EXPECT_NE(Ints(data, 2)[0], 1);
  large->Reset(0);
  bytes = 2;
  data = large->ReadSamples(nullptr, bytes, failed);
  EXPECT_EQ(Ints(data, 2)[0], 1);
  // A dry ring gives silence rather than the end.
  while (true) {
    bytes = 32768;
    data = large->ReadSamples(nullptr, bytes, failed);
    if (Ints(data, 2)[0] == 0) break;
  }
  EXPECT_FALSE(large->IsAtEnd(large->GetReadPosition()));
  large->Release();

  // Played from the archive through a mixer.
  VCaptureAudioDevice device(VAudioFormat(22050, 16, false));
  auto* mixer = new VAudioMixer(&device, 16);
  auto* again = new MediaAudioStream(601);
  ASSERT_TRUE(again->Play(0, 32767, 440));
  again->Release();
  device.PullFrames(40000);
  const auto mixed = Ints(device.Captured().data(), device.Captured().size());
  for (size_t i = 0; i < mixed.size(); ++i) ASSERT_EQ(mixed[i], static_cast<int16_t>(i + 1)) << i;
  delete mixer;
}

TEST_F(SoundTool, SoundManagerEffectsAndLoops) {
  CountingWave("a.wav", 500);
  CountingWave("b.wav", 300);
  Built b = ToolBuild("600 60 \"a.wav\"\r\n602 60 \"b.wav\"\r\n605 60 \"a.wav\"\r\n");
  ASSERT_TRUE(b.ok) << b.log;
  MediaArchive archive;
  ASSERT_TRUE(archive.OpenArchive(VFileSpec(Path("out.msf").c_str()), false));
  ScopedMediaArchive scope(&archive);
  VCaptureAudioDevice device(VAudioFormat(22050, 16, false));
  auto* mixer = new VAudioMixer(&device, 16);
  SoundManager& manager = InstallTitleSoundTable();
  EXPECT_EQ(manager.MediaIdForSound(3), 602);
  EXPECT_EQ(manager.MediaIdForSound(66), 0);
  manager.AcquireSound(7);
  manager.AcquireSound(7);
  manager.ReleaseSound(7);
  EXPECT_EQ(manager.GetUseCount(7), 1);  // still loaded
  ASSERT_NE(manager.GetEffectStream(7), nullptr);
  manager.ReleaseSound(7);
  EXPECT_EQ(manager.GetUseCount(7), 0);
  manager.AcquireSound(2);
  manager.AcquireSound(3);
  EXPECT_NE(manager.GetEffectStream(2), manager.GetEffectStream(3));  // one media id, two items
  manager.AcquireSound(70);  // outside the table: nothing
  EXPECT_EQ(manager.GetUseCount(70), 0);
  manager.TriggerSound(2);
  manager.TriggerSound(2);  // two overlapping copies
  manager.TriggerSound(9);  // never acquired: nothing
  device.PullFrames(4);
  EXPECT_EQ(Ints(device.Captured().data(), 8), (std::vector<int16_t>{2, 4, 6, 8}));
  // The ambient loop repeats until stopped and is not restarted while it plays.
  manager.AcquireSound(0);
  manager.SetLoopSound0(manager.GetEffectStream(0));
  manager.StartLoopSound0();
  device.ClearCaptured();
  device.PullFrames(1200);
  manager.StartLoopSound0();
  device.PullFrames(100);
  const auto loop = Ints(device.Captured().data(), device.Captured().size());
  for (int i = 0; i < 1300; ++i) {
    const int loopValue = i % 500 + 1;
    const int effects = i + 5 <= 300 ? 2 * (i + 5) : 0;  // the two triggered copies end after 300 frames
    ASSERT_EQ(loop[static_cast<size_t>(i)], loopValue + effects) << i;
  }
  EXPECT_TRUE(manager.GetLoopChannel(0)->IsPlaying());
  manager.StopLoopSound0();
  EXPECT_FALSE(manager.GetLoopChannel(0)->IsPlaying());
  // Footsteps play once per start.
  manager.SetLoopSound1(manager.GetEffectStream(3));
  manager.StartLoopSound1();
  device.ClearCaptured();
  device.PullFrames(400);
  const auto steps = Ints(device.Captured().data(), device.Captured().size());
  EXPECT_EQ(steps[299], 300);
  EXPECT_EQ(steps[300], 0);
  DestroySoundManager();
  delete mixer;
}

TEST_F(SoundTool, MediaServicesSetUpAudio) {
  SoundMediaServices& services = GetSoundMediaServices();
  VMediaServices* previous = SetMediaServices(&services);
  EXPECT_FALSE(StartMovieLibrary());
  VAudioDevice* made = nullptr;
  AudioDeviceFactory previousFactory = SetAudioDeviceFactory([&made](const VAudioFormat& format, bool) {
    made = new VCaptureAudioDevice(format);
    return made;
  });
  ASSERT_TRUE(services.SetupAudio(AudioSetup{.format = VAudioFormat(11025, 8, true), .priorityLevel = true,
                                             .levelCount = 16}));
  EXPECT_EQ(services.GetDevice(), made);
  EXPECT_TRUE(made->GetEncodingFormat().SameFormat(VAudioFormat(11025, 8, true)));
  EXPECT_EQ(GetCurrentMixer(), services.GetMixer());
  SetAudioActive(true);
  EXPECT_TRUE(made->IsOpen());
  EXPECT_TRUE(GetAudioFollowsActivation());
  SetAudioActive(false);
  EXPECT_FALSE(made->IsOpen());
  services.ShutdownAudio();
  EXPECT_EQ(GetCurrentMixer(), nullptr);
  EXPECT_EQ(GetCurrentAudioDevice(), nullptr);
  SetAudioDeviceFactory(std::move(previousFactory));
  SetMediaServices(previous);
}

}  // namespace
