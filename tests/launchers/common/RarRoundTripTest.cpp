// Archives from the tests' 2.0 encoder: accepted by lsar's CRC test where it
// is installed, and read back byte for byte by our reader; audio members also
// extracted byte for byte by unar. They reach what
// the sample archives do not: members over 1 MB (window wrap), distances over
// 256 KB, kept and reset tables, audio blocks of 1 to 4 channels, switches
// between LZ and audio, and solid streams with tables at a member's end.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>

#include "Rar20TestEncoder.h"
#include "launchers/rar/RarReader.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace rar_round_trip {
namespace {

using rartest::BuildRarArchive;
using rartest::EncodeBlock;
using rartest::EncodeMember;

// Text-like data: words from a small vocabulary with random bytes between.
std::vector<uint8_t> TextData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"house ", "gallery ", "stair ", "window ", "tower ", "garden ",
                                       "the ",   "of ",      "and ",   "\r\n",     "1894 ",  "room "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    if (rng() % 16 == 0) {
      out.push_back(static_cast<uint8_t>(rng()));
    } else {
      const char* w = kWords[rng() % 12];
      out.insert(out.end(), w, w + std::strlen(w));
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> RandomData(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Interleaved 8-bit samples of a few tones, one per channel, with noise.
std::vector<uint8_t> AudioData(size_t frames, int channels, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      double v = 100 * std::sin(static_cast<double>(i) * (0.01 + 0.013 * c)) + 20 * std::sin(i * 0.21);
      out.push_back(static_cast<uint8_t>(128 + static_cast<int>(v) + static_cast<int>(rng() % 5) - 2));
    }
  }
  return out;
}

// Data with repeats at long distances: the window wraps and distances pass
// 256 KB.
std::vector<uint8_t> LongRangeData() {
  std::vector<uint8_t> chunk = TextData(120000, 7);
  std::vector<uint8_t> noise = RandomData(420000, 8);
  std::vector<uint8_t> out = chunk;
  out.insert(out.end(), noise.begin(), noise.end());
  out.insert(out.end(), chunk.begin(), chunk.end());  // distance 540000
  out.insert(out.end(), noise.begin(), noise.begin() + 300000);
  out.insert(out.end(), chunk.begin(), chunk.end());
  std::vector<uint8_t> tail = TextData(400000, 9);
  out.insert(out.end(), tail.begin(), tail.end());
  out.insert(out.end(), noise.begin() + 300000, noise.end());  // distance about 960000
  return out;
}

// lsar's verdict on the archive (its CRC test). Where lsar is missing the
// test is marked by RequireTool (failed in CI, skipped elsewhere).
::testing::AssertionResult LsarAccepts(const std::vector<uint8_t>& archive) {
  const std::string lsar = testsupport::RequireTool("lsar");
  if (lsar.empty()) return ::testing::AssertionSuccess();
  testsupport::TempDir dir("rarlsar");
  const std::string path = dir.Path("t.rar");
  testsupport::WriteBytes(path, std::string(archive.begin(), archive.end()));
  std::string output = testsupport::Capture(lsar + " -t " + path + " 2>&1; echo exit=$?");
  if (output.find("exit=0") != std::string::npos && output.find(" 0 failed.") != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "lsar -t: " << output;
}

struct RoundTripCase {
  const char* label;
  std::vector<EncodeMember> members;
  bool solid;
  // lsar reads neither tables at the end of a member nor a stored member
  // inside a solid stream; those archives are checked by our reader only.
  bool lsarReads = true;
};

class RarRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RarRoundTripTest, ReadsBackEveryMember) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> archive = BuildRarArchive(c.members, c.solid);
  if (c.lsarReads) {
    EXPECT_TRUE(LsarAccepts(archive));
  }
  for (const EncodeMember& m : c.members) {
    std::vector<uint8_t> out;
    ASSERT_EQ(ExtractRarMemberFromMemory(archive.data(), archive.size(), m.name, out), RarStatus::kOk) << m.name;
    ASSERT_EQ(out.size(), m.data.size()) << m.name;
    EXPECT_TRUE(out == m.data) << m.name;
  }
}

EncodeMember Member(const std::string& name, std::vector<uint8_t> data) {
  EncodeMember m;
  m.name = name;
  m.data = std::move(data);
  return m;
}

EncodeMember WithBlocks(EncodeMember m, std::vector<EncodeBlock> blocks) {
  m.blocks = std::move(blocks);
  return m;
}

// Repeats at distances just below the window size: the source of each copy
// lies just ahead of its destination in the window.
std::vector<uint8_t> WindowEdgeData() {
  std::vector<uint8_t> out = RandomData((1 << 20) + 4000, 21);
  for (uint32_t back : {0xFFFFFu, 0xFFFFEu, 0xFFFF0u}) {
    const size_t at = out.size() - 3000 + (0xFFFFFu - back) * 60;
    for (size_t i = 0; i < 40; ++i) out[at + i] = out[at + i - back];
  }
  return out;
}

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"text", {Member("a.txt", TextData(50000, 1))}, false});
  cases.push_back({"random", {Member("r.bin", RandomData(30000, 2))}, false});
  cases.push_back({"runs", {Member("z.bin", std::vector<uint8_t>(70000, 0x41))}, false});
  cases.push_back({"tiny", {Member("one", {0x42}), Member("empty", {})}, false});
  cases.push_back({"long range", {Member("big.bin", LongRangeData())}, false});
  cases.push_back({"window edge", {Member("edge.bin", WindowEdgeData())}, false});
  {
    EncodeMember m = Member("tables.txt", TextData(200000, 3));
    m.symbolsPerTable = 2000;  // alternately kept and reset lengths
    cases.push_back({"table changes", {m}, false});
  }
  for (int channels = 1; channels <= 4; ++channels) {
    cases.push_back({"audio",
                     {WithBlocks(Member("wave" + std::to_string(channels) + ".raw", AudioData(9000, channels, 4)),
                                 {EncodeBlock{0, channels, true}})},
                     false});
  }
  {
    std::vector<uint8_t> data = TextData(20000, 5);
    std::vector<uint8_t> wave = AudioData(10000, 2, 6);
    data.insert(data.end(), wave.begin(), wave.end());
    std::vector<uint8_t> wave3 = AudioData(6000, 3, 7);
    data.insert(data.end(), wave3.begin(), wave3.end());
    std::vector<uint8_t> more = TextData(20000, 5);
    data.insert(data.end(), more.begin(), more.end());
    cases.push_back({"lz and audio",
                     {WithBlocks(Member("mixed.bin", data), {EncodeBlock{20000, 0, true}, EncodeBlock{20000, 2, false},
                                                            EncodeBlock{18000, 3, true}, EncodeBlock{0, 0, true}})},
                     false});
  }
  {
    EncodeMember first = Member("Setup\\one.txt", TextData(40000, 10));
    EncodeMember stored = Member("Setup\\stored.bin", RandomData(500, 11));
    stored.stored = true;
    EncodeMember second = Member("Setup\\two.txt", TextData(40000, 10));  // repeats the first: long matches
    second.tablesAtEndOfPrevious = true;
    EncodeMember third = Member("Setup\\three.raw", AudioData(5000, 2, 12));
    third.blocks = {EncodeBlock{0, 2, true}};
    EncodeMember fourth = Member("Setup\\four.txt", TextData(30000, 13));
    fourth.tablesAtEndOfPrevious = true;  // audio tables end the previous member
    cases.push_back({"solid tables at member end", {first, stored, second, third, fourth}, true, false});
    second.tablesAtEndOfPrevious = false;
    fourth.tablesAtEndOfPrevious = false;
    cases.push_back({"solid", {first, second, third, fourth}, true});
  }
  {
    std::vector<uint8_t> big = LongRangeData();
    EncodeMember a = Member("part1.bin", std::vector<uint8_t>(big.begin(), big.begin() + 700000));
    EncodeMember b = Member("part2.bin", std::vector<uint8_t>(big.begin() + 700000, big.end()));
    cases.push_back({"solid window wrap", {a, b}, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Encoded, RarRoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           std::string name = info.param.label + std::string("_") + std::to_string(info.index);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// unar decodes audio blocks with its own predictor: what the encoder coded
// with ours must come out of unar byte for byte, so a fault in our predictor
// cannot hide behind coding and decoding with the same code.
struct UnarCase {
  const char* label;
  std::vector<EncodeMember> members;
  bool solid;
};

class RarAudioThroughUnarTest : public ::testing::TestWithParam<UnarCase> {};

TEST_P(RarAudioThroughUnarTest, UnarExtractsTheOriginalBytes) {
  REQUIRE_TOOL(unar, "unar");
  const UnarCase& c = GetParam();
  testsupport::TempDir dir("rarunar");
  const std::string archive = dir.Path("audio.rar");
  const std::vector<uint8_t> bytes = BuildRarArchive(c.members, c.solid);
  testsupport::WriteBytes(archive, std::string(bytes.begin(), bytes.end()));
  const std::string out = dir.Path("out");
  const std::string log =
      testsupport::Capture(unar + " -q -f -D -o '" + out + "' '" + archive + "' 2>&1; echo exit=$?");
  EXPECT_NE(log.find("exit=0"), std::string::npos) << log;
  for (const EncodeMember& m : c.members) {
    const std::string got = testsupport::ReadBytes(out + "/" + m.name);
    EXPECT_EQ(got.size(), m.data.size()) << m.name;
    EXPECT_TRUE(got == std::string(m.data.begin(), m.data.end())) << m.name;
  }
}

std::vector<UnarCase> UnarCases() {
  std::vector<UnarCase> cases;
  for (int channels = 1; channels <= 4; ++channels) {
    cases.push_back({"tones",
                     {WithBlocks(Member("tones" + std::to_string(channels) + ".raw",
                                        AudioData(30000, channels, static_cast<uint32_t>(40 + channels))),
                                 {EncodeBlock{0, channels, true}})},
                     false});
  }
  // Deltas of every size: the predictor's bytes and deltas wrap around.
  cases.push_back(
      {"noise", {WithBlocks(Member("noise.raw", RandomData(20000, 50)), {EncodeBlock{0, 2, true}})}, false});
  {
    std::vector<uint8_t> data = TextData(15000, 51);
    std::vector<uint8_t> wave = AudioData(12000, 3, 52);
    data.insert(data.end(), wave.begin(), wave.end());
    std::vector<uint8_t> wave4 = AudioData(8000, 4, 53);
    data.insert(data.end(), wave4.begin(), wave4.end());
    cases.push_back({"lz then audio",
                     {WithBlocks(Member("mixed.bin", data),
                                 {EncodeBlock{15000, 0, true}, EncodeBlock{36000, 3, false}, EncodeBlock{0, 4, true}})},
                     false});
  }
  // The predictor's state runs on from one member of a solid stream to the next.
  cases.push_back({"solid",
                   {Member("intro.txt", TextData(10000, 54)),
                    WithBlocks(Member("left.raw", AudioData(10000, 2, 55)), {EncodeBlock{0, 2, true}}),
                    WithBlocks(Member("right.raw", AudioData(10000, 2, 56)), {EncodeBlock{0, 2, true}})},
                   true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Audio, RarAudioThroughUnarTest, ::testing::ValuesIn(UnarCases()),
                         [](const ::testing::TestParamInfo<UnarCase>& info) {
                           std::string name = info.param.label + std::string("_") + std::to_string(info.index);
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(RarNames, SeparatorsAndCaseSelectTheSameMember) {
  std::vector<uint8_t> archive = BuildRarArchive({Member("Setup\\setup.jpg", TextData(1000, 20))}, false);
  for (const char* name : {"Setup\\setup.jpg", "SETUP/SETUP.JPG", "setup_setup.jpg", "sEtUp\\SeTuP.jpg"}) {
    std::vector<uint8_t> out;
    EXPECT_EQ(ExtractRarMemberFromMemory(archive.data(), archive.size(), name, out), RarStatus::kOk) << name;
  }
  for (const char* name : {"setup.jpg", "Setup\\setup.jp", "Setup\\\\setup.jpg"}) {
    std::vector<uint8_t> out;
    EXPECT_EQ(ExtractRarMemberFromMemory(archive.data(), archive.size(), name, out), RarStatus::kMemberNotFound)
        << name;
  }
}

TEST(RarSolid, EveryMemberBeforeTheWantedOneIsDecoded) {
  // The second member is almost all matches into the first: read alone it
  // cannot be right, so its bytes prove the first was decoded.
  std::vector<uint8_t> text = TextData(60000, 30);
  EncodeMember a = Member("a", text);
  EncodeMember b = Member("b", text);
  std::vector<uint8_t> archive = BuildRarArchive({a, b}, true);
  EXPECT_LT(rartest::LastMemberPlaces()[1].packedSize, 200u);
  std::vector<uint8_t> out;
  ASSERT_EQ(ExtractRarMemberFromMemory(archive.data(), archive.size(), "b", out), RarStatus::kOk);
  EXPECT_TRUE(out == text);
}

}  // namespace
}  // namespace rar_round_trip
