// The synthesis filter bank against a plain model of its arithmetic: the
// window of ISO/IEC 11172-3 (Table B.3) as printed, rounded to 13 fraction
// bits; the fast 32-point DCT written as the recursion it is (constants
// 1 / (2 cos) in 12 fraction bits, truncated; each product shifted right by
// 12); the 1024-value vector FIFO of the standard held in 16 bits; the
// windowed sums shifted right by 11 and clipped. The bank must give these
// samples exactly, for made-up slots and for a real stream's subband
// samples. A double-precision direct form bounds the whole loosely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/mpeg/LayerIITestSupport.h"
#include "engine/mpeg/VIDCTFilterBank.h"
#include "engine/mpeg/VLayerIIFrame.h"
#include "engine/mpeg/VMemoryBitstream.h"

namespace {

// Loose bounds against the exact synthesis: the truncated products of the
// integer transform lean one way (measured: worst 95 and 45.2 dB for the
// ordinary slots, worst 106 for the loud ones).
constexpr double kDirectMaxError = 128.0;
constexpr double kDirectMinSnrDb = 40.0;
constexpr double kLoudMaxError = 160.0;

// D[0..256] as the standard prints it; the rest by its symmetry.
constexpr double kPrintedWindow[257] = {
    0.000000000, -0.000015259, -0.000015259, -0.000015259, -0.000015259, -0.000015259, -0.000015259, -0.000030518,
    -0.000030518, -0.000030518, -0.000030518, -0.000045776, -0.000045776, -0.000061035, -0.000061035, -0.000076294,
    -0.000076294, -0.000091553, -0.000106812, -0.000106812, -0.000122070, -0.000137329, -0.000152588, -0.000167847,
    -0.000198364, -0.000213623, -0.000244141, -0.000259399, -0.000289917, -0.000320435, -0.000366211, -0.000396729,
    -0.000442505, -0.000473022, -0.000534058, -0.000579834, -0.000625610, -0.000686646, -0.000747681, -0.000808716,
    -0.000885010, -0.000961304, -0.001037598, -0.001113892, -0.001205444, -0.001296997, -0.001388550, -0.001480103,
    -0.001586914, -0.001693726, -0.001785278, -0.001907349, -0.002014160, -0.002120972, -0.002243042, -0.002349854,
    -0.002456665, -0.002578735, -0.002685547, -0.002792358, -0.002899170, -0.002990723, -0.003082275, -0.003173828,
    0.003250122, 0.003326416, 0.003387451, 0.003433228, 0.003463745, 0.003479004, 0.003479004, 0.003463745,
    0.003417969, 0.003372192, 0.003280640, 0.003173828, 0.003051758, 0.002883911, 0.002700806, 0.002487183,
    0.002227783, 0.001937866, 0.001617432, 0.001266479, 0.000869751, 0.000442505, -0.000030518, -0.000549316,
    -0.001098633, -0.001693726, -0.002334595, -0.003005981, -0.003723145, -0.004486084, -0.005294800, -0.006118774,
    -0.007003784, -0.007919312, -0.008865356, -0.009841919, -0.010848999, -0.011886597, -0.012939453, -0.014022827,
    -0.015121460, -0.016235352, -0.017349243, -0.018463135, -0.019577026, -0.020690918, -0.021789551, -0.022857666,
    -0.023910522, -0.024932861, -0.025909424, -0.026840210, -0.027725220, -0.028533936, -0.029281616, -0.029937744,
    -0.030532837, -0.031005859, -0.031387329, -0.031661987, -0.031814575, -0.031845093, -0.031738281, -0.031478882,
    0.031082153, 0.030517578, 0.029785156, 0.028884888, 0.027801514, 0.026535034, 0.025085449, 0.023422241,
    0.021575928, 0.019531250, 0.017257690, 0.014801025, 0.012115479, 0.009231567, 0.006134033, 0.002822876,
    -0.000686646, -0.004394531, -0.008316040, -0.012420654, -0.016708374, -0.021179199, -0.025817871, -0.030609131,
    -0.035552979, -0.040634155, -0.045837402, -0.051132202, -0.056533813, -0.061996460, -0.067520142, -0.073059082,
    -0.078628540, -0.084182739, -0.089706421, -0.095169067, -0.100540161, -0.105819702, -0.110946655, -0.115921021,
    -0.120697021, -0.125259399, -0.129562378, -0.133590698, -0.137298584, -0.140670776, -0.143676758, -0.146255493,
    -0.148422241, -0.150115967, -0.151306152, -0.151962280, -0.152069092, -0.151596069, -0.150497437, -0.148773193,
    -0.146362305, -0.143264771, -0.139450073, -0.134887695, -0.129577637, -0.123474121, -0.116577148, -0.108856201,
    0.100311279, 0.090927124, 0.080688477, 0.069595337, 0.057617188, 0.044784546, 0.031082153, 0.016510010,
    0.001068115, -0.015228271, -0.032379150, -0.050354004, -0.069168091, -0.088775635, -0.109161377, -0.130310059,
    -0.152206421, -0.174789429, -0.198059082, -0.221984863, -0.246505737, -0.271591187, -0.297210693, -0.323318481,
    -0.349868774, -0.376800537, -0.404083252, -0.431655884, -0.459472656, -0.487472534, -0.515609741, -0.543823242,
    -0.572036743, -0.600219727, -0.628295898, -0.656219482, -0.683914185, -0.711318970, -0.738372803, -0.765029907,
    -0.791213989, -0.816864014, -0.841949463, -0.866363525, -0.890090942, -0.913055420, -0.935195923, -0.956481934,
    -0.976852417, -0.996246338, -1.014617920, -1.031936646, -1.048156738, -1.063217163, -1.077117920, -1.089782715,
    -1.101211548, -1.111373901, -1.120223999, -1.127746582, -1.133926392, -1.138763428, -1.142211914, -1.144287109,
    1.144989014,
};

double D(int i) {
  if (i <= 256) return kPrintedWindow[i];
  return (512 - i) % 64 == 0 ? kPrintedWindow[512 - i] : -kPrintedWindow[512 - i];
}

// floor(D * 8192 + 0.5), in doubles, as the decoder's window is defined.
int32_t WindowQ13(int i) { return static_cast<int32_t>(std::floor(D(i) * 8192.0 + 0.5)); }

// The fast DCT-II by recursion: X[2k] from the sums, X[2k+1] = H[k] + H[k+1]
// from the differences times trunc(4096 / (2 cos((2n+1) pi / 2N))) >> 12.
std::vector<int64_t> LeeDCT(const std::vector<int64_t>& x) {
  const size_t n = x.size();
  if (n == 1) return x;
  std::vector<int64_t> g(n / 2), h(n / 2);
  for (size_t i = 0; i < n / 2; ++i) {
    const auto c = static_cast<int64_t>(4096.0 / (2.0 * std::cos((2.0 * i + 1) * std::numbers::pi / (2.0 * n))));
    g[i] = x[i] + x[n - 1 - i];
    h[i] = ((x[i] - x[n - 1 - i]) * c) >> 12;
  }
  const std::vector<int64_t> G = LeeDCT(g), H = LeeDCT(h);
  std::vector<int64_t> out(n);
  for (size_t k = 0; k < n / 2; ++k) {
    out[2 * k] = G[k];
    out[2 * k + 1] = H[k] + (k + 1 < n / 2 ? H[k + 1] : 0);
  }
  return out;
}

// The standard's synthesis, one channel, in the decoder's integers.
class ModelSynthesis {
 public:
  ModelSynthesis() : v_(1024, 0) {}
  void Slot(const int16_t* s, int16_t* out) {
    const std::vector<int64_t> c = LeeDCT(std::vector<int64_t>(s, s + 32));
    // V[i] = sum of s[k] cos((16+i)(2k+1) pi / 64), from X[m] by the
    // cosine's symmetries in m.
    auto x = [&](int m) -> int64_t {
      int sign = 1;
      m %= 128;
      if (m >= 64) {
        m -= 64;
        sign = -sign;
      }
      if (m > 32) {
        m = 64 - m;
        sign = -sign;
      }
      return m == 32 ? 0 : sign * c[static_cast<size_t>(m)];
    };
    for (int i = 1023; i >= 64; --i) v_[static_cast<size_t>(i)] = v_[static_cast<size_t>(i - 64)];
    for (int i = 0; i < 64; ++i) v_[static_cast<size_t>(i)] = std::clamp<int64_t>(x(16 + i), -32768, 32767);
    int64_t u[512];
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < 32; ++j) {
        u[i * 64 + j] = v_[static_cast<size_t>(i * 128 + j)];
        u[i * 64 + 32 + j] = v_[static_cast<size_t>(i * 128 + 96 + j)];
      }
    }
    for (int j = 0; j < 32; ++j) {
      int64_t sum = 0;
      for (int i = 0; i < 16; ++i) sum += u[j + 32 * i] * WindowQ13(j + 32 * i);
      out[j] = static_cast<int16_t>(std::clamp<int64_t>(sum >> 11, -32768, 32767));
    }
  }

 private:
  std::vector<int64_t> v_;
};

// The standard's synthesis in doubles, with the printed window.
class DirectSynthesis {
 public:
  DirectSynthesis() : v_(1024, 0.0) {}
  void Slot(const double* s, double* out) {
    for (int i = 1023; i >= 64; --i) v_[static_cast<size_t>(i)] = v_[static_cast<size_t>(i - 64)];
    for (int i = 0; i < 64; ++i) {
      double sum = 0;
      for (int k = 0; k < 32; ++k) sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64.0) * s[k];
      v_[static_cast<size_t>(i)] = sum;
    }
    for (int j = 0; j < 32; ++j) {
      double sum = 0;
      for (int i = 0; i < 8; ++i) {
        sum += v_[static_cast<size_t>(i * 128 + j)] * D(i * 64 + j);
        sum += v_[static_cast<size_t>(i * 128 + 96 + j)] * D(i * 64 + 32 + j);
      }
      out[j] = sum;
    }
  }

 private:
  std::vector<double> v_;
};

TEST(LayerIISynthesis, WindowIsThePrintedTableRounded) {
  // Eleven of the printed values sit a hair off a half of 2^-13 on the other
  // side from the exact multiples of 2^-16 they were printed from: the print
  // decides (-0.001037598 gives -9, not -8).
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(VIDCTFilterBank::WindowTap(j, 2 * i), WindowQ13(64 * i + j)) << "D[" << 64 * i + j << "]";
      ASSERT_EQ(VIDCTFilterBank::WindowTap(j, 2 * i + 1), WindowQ13(64 * i + 32 + j)) << "D[" << 64 * i + 32 + j << "]";
    }
  }
  EXPECT_EQ(WindowQ13(42), -9);
  // Every sum of 16 products of 16-bit values stays within 32 bits.
  for (int j = 0; j < 32; ++j) {
    int64_t l1 = 0;
    for (int k = 0; k < 16; ++k) l1 += std::abs(int{VIDCTFilterBank::WindowTap(j, k)});
    EXPECT_LT(l1 * 32768, int64_t{INT32_MAX}) << j;
  }
}

TEST(LayerIISynthesis, DCTIsTheFastTransformsIntegers) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int round = 0; round < 200; ++round) {
    int16_t x[32];
    for (int16_t& v : x) v = static_cast<int16_t>(sample(random));
    if (round == 0) std::fill(x, x + 32, int16_t{32767});
    if (round == 1) {
      for (int n = 0; n < 32; ++n) x[n] = static_cast<int16_t>(n & 1 ? -32768 : 32767);
    }
    if (round == 2) {
      for (int n = 0; n < 32; ++n) x[n] = static_cast<int16_t>(n < 16 ? 32767 : -32768);
    }
    int64_t fast[32];
    VIDCTFilterBank::DCT32(x, fast);
    const std::vector<int64_t> model = LeeDCT(std::vector<int64_t>(x, x + 32));
    for (int k = 0; k < 32; ++k) {
      ASSERT_EQ(fast[k], model[static_cast<size_t>(k)]) << "round " << round << " k " << k;
      // And it is the DCT: 12-bit constants err by little.
      double sum = 0;
      for (int n = 0; n < 32; ++n) sum += x[n] * std::cos((2 * n + 1) * k * std::numbers::pi / 64.0);
      EXPECT_NEAR(static_cast<double>(fast[k]), sum, 32 * 32768 / 256.0) << "round " << round << " k " << k;
    }
  }
}

TEST(LayerIISynthesis, MatchesTheModelSampleForSample) {
  // Two channels in turn (their histories must stay apart), with quiet,
  // ordinary and loud content (the vector saturating) and silence after it.
  std::mt19937 random(5);
  std::normal_distribution<double> sample(0.0, 0.08);
  VIDCTFilterBank bank(2);
  ModelSynthesis model[2];
  for (int slot = 0; slot < 600; ++slot) {
    for (int channel = 0; channel < 2; ++channel) {
      int16_t in[32] = {};
      for (int k = 0; k < 32; ++k) {
        double v = sample(random) * 8192.0 / (1 + k / 4.0);
        if (slot >= 200 && slot < 400) v *= 8 * (channel + 1);  // loud
        if (slot >= 500) v = 0;
        in[k] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
      }
      int16_t out[32], expected[32];
      bank.SynthesizeSlot(channel, in, out, 1);
      model[channel].Slot(in, expected);
      for (int j = 0; j < 32; ++j)
        ASSERT_EQ(out[j], expected[j]) << "slot " << slot << " channel " << channel << " position " << j;
    }
  }
}

// A frame whose subband samples are given: the frame's synthesis (its
// transforms taken several slots at a time) against the model, over the
// whole 16-bit range.
class GivenFrame : public VMPAFrame {
 public:
  GivenFrame() : VMPAFrame(VMPAHeader()) {}
  int32_t Decode(VBitstream&) override { return 0; }
  const int16_t* GetSamples(int channel) const override { return samples[channel]; }
  int16_t samples[2][kMPASlots * kMPASubbands] = {};
};

TEST(LayerIISynthesis, FrameSynthesisMatchesTheModel) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::normal_distribution<double> ordinary(0.0, 0.08);
  VIDCTFilterBank bank(2);
  ModelSynthesis model[2];
  GivenFrame frame;
  std::vector<int16_t> out(kMPASlots * kMPASubbands * 2);
  for (int f = 0; f < 12; ++f) {
    for (int channel = 0; channel < 2; ++channel) {
      for (int16_t& v : frame.samples[channel]) {
        v = f % 3 == 0 ? static_cast<int16_t>(any(random))
                       : static_cast<int16_t>(std::lround(std::clamp(ordinary(random) * 8192.0, -32768.0, 32767.0)));
      }
    }
    bank.Synthesize(frame, 2, out.data());
    for (int slot = 0; slot < kMPASlots; ++slot) {
      int16_t expected[2][32];
      for (int channel = 0; channel < 2; ++channel) {
        model[channel].Slot(frame.samples[channel] + slot * kMPASubbands, expected[channel]);
      }
      for (int j = 0; j < 32; ++j) {
        for (int channel = 0; channel < 2; ++channel) {
          ASSERT_EQ(out[static_cast<size_t>((slot * 32 + j) * 2 + channel)], expected[channel][j])
              << "frame " << f << " slot " << slot << " j " << j << " channel " << channel;
        }
      }
    }
  }
}

TEST(LayerIISynthesis, StreamDecodesAsTheModelSays) {
  // A real stream (stereo from ffmpeg's encoder at 44.1 kHz): each
  // frame's subband samples through the model give the decoder's samples.
  if (mpegtest::Ffmpeg().empty()) return;  // marked by RequireTool: skipped, or failed under CI=true
  testsupport::TempDir dir("mp2model");
  const std::string path = dir.Path("clip.mp2");
  ASSERT_TRUE(mpegtest::RunFfmpeg(mp2test::SignalSource(44100, 2, 0.5) + " -c:a mp2 -b:a 192k -f mp2 " + path));
  const std::string bytes = testsupport::ReadBytes(path);
  const mp2test::Decoded ours = mp2test::DecodeBytes(bytes);
  ASSERT_TRUE(ours.ok) << ours.error;
  const std::vector<size_t> offsets = mp2test::FrameOffsets(bytes);
  ASSERT_EQ(ours.samples.size(), offsets.size() * 1152 * 2);
  ModelSynthesis model[2];
  size_t at = 0;
  for (size_t f = 0; f < offsets.size(); ++f) {
    VMemoryBitstream bits(reinterpret_cast<const uint8_t*>(bytes.data()) + offsets[f], bytes.size() - offsets[f],
                          4096);
    VMPAHeader header;
    ASSERT_EQ(header.Read(bits), 0);
    VLayerIIFrame frame(header);
    ASSERT_EQ(frame.Decode(bits), 0) << "frame " << f;
    for (int slot = 0; slot < kMPASlots; ++slot) {
      int16_t expected[2][32];
      for (int channel = 0; channel < 2; ++channel) {
        model[channel].Slot(frame.GetSamples(channel) + slot * kMPASubbands, expected[channel]);
      }
      for (int j = 0; j < 32; ++j) {
        for (int channel = 0; channel < 2; ++channel) {
          ASSERT_EQ(ours.samples[at++], expected[channel][j]) << "frame " << f << " slot " << slot << " j " << j;
        }
      }
    }
  }
}

// Every instruction-set level this processor has, the best one restored afterwards.
std::vector<int32_t> SimdLevels() {
  const int32_t saved = SetLayerIISimdLevel(kLayerIISimdAvx2);
  const int32_t best = SetLayerIISimdLevel(saved);
  std::vector<int32_t> levels;
  for (int32_t l = kLayerIISimdPlain; l <= best; ++l) levels.push_back(l);
  return levels;
}

struct SimdLevelScope {
  const int32_t saved;
  explicit SimdLevelScope(int32_t level) : saved(SetLayerIISimdLevel(level)) {}
  ~SimdLevelScope() { SetLayerIISimdLevel(saved); }
};

// Frames of every kind through one bank at each level: the same samples as
// the plain form, byte for byte. Stereo and mono frames alternate with a
// channel forgotten between them, slots go through one at a time too, and
// the content runs from silence through ordinary to values over the whole
// 16-bit range (the vector saturating, products near the multipliers' limits).
TEST(LayerIISynthesis, EveryFormGivesThePlainFormsSamples) {
  enum class Content { kSilence, kOrdinary, kLoud, kAnyValue, kExtremes };
  struct Step {
    Content content;
    int channels;
    bool slotBySlot;
    bool forgetSecond;
  };
  const Step steps[] = {
      {Content::kOrdinary, 2, false, false}, {Content::kAnyValue, 2, false, false},
      {Content::kLoud, 2, true, false},      {Content::kExtremes, 2, false, false},
      {Content::kOrdinary, 1, false, false}, {Content::kAnyValue, 1, true, false},
      {Content::kOrdinary, 2, false, true},  {Content::kExtremes, 1, false, false},
      {Content::kSilence, 2, false, false},  {Content::kAnyValue, 2, false, false},
      {Content::kSilence, 2, true, false},
  };
  const auto run = [&](int32_t level) {
    SimdLevelScope scope(level);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::normal_distribution<double> ordinary(0.0, 0.08);
    VIDCTFilterBank bank(2);
    GivenFrame frame;
    std::vector<int16_t> all;
    for (const Step& step : steps) {
      for (int channel = 0; channel < 2; ++channel) {
        for (int16_t& v : frame.samples[channel]) {
          const double scale = step.content == Content::kLoud ? 8.0 : 1.0;
          switch (step.content) {
            case Content::kSilence: v = 0; break;
            case Content::kAnyValue: v = static_cast<int16_t>(any(random)); break;
            case Content::kExtremes: v = (random() & 1) ? int16_t{32767} : int16_t{-32768}; break;
            default:
              v = static_cast<int16_t>(
                  std::lround(std::clamp(ordinary(random) * 8192.0 * scale, -32768.0, 32767.0)));
          }
        }
      }
      if (step.forgetSecond) bank.ResetChannel(1);
      std::vector<int16_t> out(kMPASlots * kMPASubbands * static_cast<size_t>(step.channels));
      if (step.slotBySlot) {
        for (int slot = 0; slot < kMPASlots; ++slot) {
          for (int channel = 0; channel < step.channels; ++channel) {
            bank.SynthesizeSlot(channel, frame.samples[channel] + slot * kMPASubbands,
                                out.data() + slot * kMPASubbands * step.channels + channel, step.channels);
          }
        }
      } else {
        bank.Synthesize(frame, step.channels, out.data());
      }
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  };
  const std::vector<int16_t> plain = run(kLayerIISimdPlain);
  for (int32_t level : SimdLevels()) {
    const std::vector<int16_t> ours = run(level);
    ASSERT_EQ(ours.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(ours[i], plain[i]) << "level " << level << " sample " << i;
  }
}

// A real stream decoded at each level: the same bytes.
TEST(LayerIISynthesis, EveryFormDecodesAStreamAlike) {
  if (mpegtest::Ffmpeg().empty()) return;  // marked by RequireTool: skipped, or failed under CI=true
  testsupport::TempDir dir("mp2forms");
  const std::string path = dir.Path("clip.mp2");
  ASSERT_TRUE(mpegtest::RunFfmpeg(mp2test::SignalSource(48000, 2, 0.5) + " -c:a mp2 -b:a 256k -f mp2 " + path));
  const std::string bytes = testsupport::ReadBytes(path);
  std::vector<int16_t> plain;
  {
    SimdLevelScope scope(kLayerIISimdPlain);
    const mp2test::Decoded decoded = mp2test::DecodeBytes(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    plain = decoded.samples;
  }
  ASSERT_FALSE(plain.empty());
  for (int32_t level : SimdLevels()) {
    SimdLevelScope scope(level);
    const mp2test::Decoded decoded = mp2test::DecodeBytes(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.samples == plain) << "level " << level;
  }
}

TEST(LayerIISynthesis, CloseToTheDirectForm) {
  // Twelve-bit constants with truncated products and a 13-bit window: a
  // loose bound on how far the integers stray from the exact synthesis.
  std::mt19937 random(11);
  std::normal_distribution<double> sample(0.0, 0.08);
  VIDCTFilterBank bank(1);
  DirectSynthesis direct;
  double signal = 0, noise = 0, worst = 0;
  for (int slot = 0; slot < 400; ++slot) {
    int16_t in[32];
    double ind[32];
    for (int k = 0; k < 32; ++k) {
      // Falling with frequency, as real content does.
      in[k] = static_cast<int16_t>(std::lround(std::clamp(sample(random) * 8192.0 / (1 + k / 4.0), -8192.0, 8192.0)));
      ind[k] = in[k] / 8192.0;
    }
    int16_t out[32];
    double ref[32];
    bank.SynthesizeSlot(0, in, out, 1);
    direct.Slot(ind, ref);
    for (int j = 0; j < 32; ++j) {
      const double r = ref[j] * 32768.0;
      signal += r * r;
      noise += (r - out[j]) * (r - out[j]);
      worst = std::max(worst, std::abs(r - out[j]));
    }
  }
  EXPECT_LE(worst, kDirectMaxError);
  EXPECT_GT(10 * std::log10(signal / noise), kDirectMinSnrDb);
}

TEST(LayerIISynthesis, LoudInputClipsAndNeverWraps) {
  VIDCTFilterBank bank(1);
  DirectSynthesis direct;
  std::mt19937 random(3);
  double worst = 0;
  for (int slot = 0; slot < 300; ++slot) {
    int16_t in[32] = {};
    if (slot < 100) {
      in[0] = 16383;  // a constant 2.0 in the lowest subband
    } else if (slot < 200) {
      in[3] = (slot & 1) ? 16383 : -16384;  // full scale, alternating
    } else {
      // Every subband at full scale: the synthesis vector itself leaves its
      // range; only the absence of overflow is checked (the sanitizers).
      for (int16_t& v : in) v = (random() & 1) ? 32767 : -32768;
    }
    double ind[32];
    for (int k = 0; k < 32; ++k) ind[k] = in[k] / 8192.0;
    int16_t out[32];
    double ref[32];
    bank.SynthesizeSlot(0, in, out, 1);
    direct.Slot(ind, ref);
    if (slot >= 200) continue;
    for (int j = 0; j < 32; ++j) {
      const double r = ref[j] * 32768.0;
      worst = std::max(worst, std::abs(out[j] - std::clamp(r, -32768.0, 32767.0)));
      if (r > 33000) {
        EXPECT_EQ(out[j], 32767);
      }
      if (r < -33000) {
        EXPECT_EQ(out[j], -32768);
      }
    }
  }
  EXPECT_LE(worst, kLoudMaxError);
}

}  // namespace
