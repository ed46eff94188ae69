// Layer II requantisation against a model of its own: the multiplier and
// offset of every quantisation class and scale-factor index worked out from
// the tables of ISO/IEC 11172-3 as they are printed (B.1 to 14 decimals,
// B.4 to 11), and frames made bit by bit for every class and every scale
// factor, whose decoded subband samples the model gives exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/mpeg/BitWriter.h"
#include "engine/mpeg/LayerIITestSupport.h"
#include "engine/mpeg/VLayerIIFrame.h"
#include "engine/mpeg/VMPAHeader.h"
#include "engine/mpeg/VMemoryBitstream.h"

namespace {

// Table B.4: steps, C and D, in class order.
struct PrintedClass {
  int steps;
  double c;
  double d;
};
constexpr PrintedClass kPrintedClasses[17] = {
    {3, 1.33333333333, 0.50000000000},     {5, 1.60000000000, 0.50000000000},
    {7, 1.14285714286, 0.25000000000},     {9, 1.77777777777, 0.50000000000},
    {15, 1.06666666666, 0.12500000000},    {31, 1.03225806452, 0.06250000000},
    {63, 1.01587301587, 0.03125000000},    {127, 1.00787401575, 0.01562500000},
    {255, 1.00392156863, 0.00781250000},   {511, 1.00195694716, 0.00390625000},
    {1023, 1.00097751711, 0.00195312500},  {2047, 1.00048851979, 0.00097656250},
    {4095, 1.00024420024, 0.00048828125},  {8191, 1.00012208522, 0.00024414063},
    {16383, 1.00006103888, 0.00012207031}, {32767, 1.00003051851, 0.00006103516},
    {65535, 1.00001525902, 0.00003051758},
};

// Table B.1: the scale factors by index; 63 is not an index of the table
// and stands for nothing.
constexpr double kPrintedScaleFactors[64] = {
    2.00000000000000, 1.58740105196820, 1.25992104989487, 1.00000000000000, 0.79370052598410, 0.62996052494744,
    0.50000000000000, 0.39685026299205, 0.31498026247372, 0.25000000000000, 0.19842513149602, 0.15749013123686,
    0.12500000000000, 0.09921256574801, 0.07874506561843, 0.06250000000000, 0.04960628287401, 0.03937253280921,
    0.03125000000000, 0.02480314143700, 0.01968626640461, 0.01562500000000, 0.01240157071850, 0.00984313320230,
    0.00781250000000, 0.00620078535925, 0.00492156660115, 0.00390625000000, 0.00310039267963, 0.00246078330058,
    0.00195312500000, 0.00155019633981, 0.00123039165029, 0.00097656250000, 0.00077509816991, 0.00061519582514,
    0.00048828125000, 0.00038754908495, 0.00030759791257, 0.00024414062500, 0.00019377454248, 0.00015379895629,
    0.00012207031250, 0.00009688727124, 0.00007689947814, 0.00006103515625, 0.00004844363562, 0.00003844973907,
    0.00003051757813, 0.00002422181781, 0.00001922486954, 0.00001525878906, 0.00001211090890, 0.00000961243477,
    0.00000762939453, 0.00000605545445, 0.00000480621738, 0.00000381469727, 0.00000302772723, 0.00000240310869,
    0.00000190734863, 0.00000151386361, 0.00000120155435, 1e-20,
};

constexpr int kClass16383 = 14;

// D of a class as the decoder takes it: the print, but for the 16383-step
// class, whose print 0.00012207031 is 2^-13 (0.0001220703125) rounded down
// in its last decimal: there the exact value. (Taken as printed, the offset
// of that class would be one less than its multiplier, and every sample at a
// scale factor whose multiplier is a power of two one step low, while every
// other ungrouped class's print, rounded up, gives D = 2^(1-b) exactly.)
double ModelD(int quantClass) {
  return quantClass == kClass16383 ? std::ldexp(1.0, -13) : kPrintedClasses[quantClass].d;
}

int32_t ModelMultiplier(int quantClass, int scaleIndex) {
  return static_cast<int32_t>(kPrintedClasses[quantClass].c * 8192.0 * kPrintedScaleFactors[scaleIndex]);
}

int32_t OffsetWith(int quantClass, int scaleIndex, double d) {
  const int b = VLayerIIFrame::QuantClass(quantClass).sampleBits;
  return static_cast<int32_t>(ModelMultiplier(quantClass, scaleIndex) * std::ldexp(1.0, b - 1) * d);
}

// A code of b bits with its top bit inverted, read as a signed number,
// times the multiplier plus the offset, shifted right by b - 1.
int16_t ModelSample(uint32_t code, int quantClass, int scaleIndex) {
  const int b = VLayerIIFrame::QuantClass(quantClass).sampleBits;
  int64_t s = static_cast<int64_t>(code ^ (1u << (b - 1)));
  if (s >= (int64_t{1} << (b - 1))) s -= int64_t{1} << b;
  const int64_t m = ModelMultiplier(quantClass, scaleIndex);
  const int64_t o = OffsetWith(quantClass, scaleIndex, ModelD(quantClass));
  return static_cast<int16_t>((s * m + o) >> (b - 1));
}

TEST(LayerIIRequantisation, FactorsAreThePrintedTables) {
  const VLayerIIFrame frame{VMPAHeader()};
  for (int c = 0; c < VLayerIIFrame::kQuantClasses; ++c) {
    ASSERT_EQ(VLayerIIFrame::QuantClass(c).steps, kPrintedClasses[c].steps);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(frame.GetMultiplier(c, i), ModelMultiplier(c, i)) << "steps " << kPrintedClasses[c].steps << " index " << i;
      EXPECT_EQ(frame.GetOffset(c, i), OffsetWith(c, i, ModelD(c))) << "steps " << kPrintedClasses[c].steps << " index " << i;
    }
  }
  // The one place where the print and 2^(1-b) part: every index whose
  // multiplier is not 0 (0 to 42) would lose one from its offset.
  int apart = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t printed = OffsetWith(kClass16383, i, kPrintedClasses[kClass16383].d);
    const int32_t exact = OffsetWith(kClass16383, i, ModelD(kClass16383));
    EXPECT_EQ(exact, ModelMultiplier(kClass16383, i)) << i;
    if (printed != exact) {
      EXPECT_EQ(printed, exact - 1) << i;
      ++apart;
    }
  }
  EXPECT_EQ(apart, 43);
  // Elsewhere the print is exact (D a power of two) or rounded up: the same
  // integers as 2^(1-b).
  for (int c = 0; c < VLayerIIFrame::kQuantClasses; ++c) {
    if (c == kClass16383) continue;
    const VLayerIIQuantClass& k = VLayerIIFrame::QuantClass(c);
    const double exact = k.grouped ? 0.5 : std::ldexp(1.0, 1 - k.sampleBits);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(OffsetWith(c, i, exact), OffsetWith(c, i, kPrintedClasses[c].d)) << c << " " << i;
  }
}

// A single-channel frame at 192 kbit/s and 44.1 kHz (30 subbands, 626
// bytes): one subband allocated with the class, three scale factors, and
// 36 codes.
struct MadeFrame {
  std::vector<uint8_t> bytes;
  int subband = 0;
};

MadeFrame MakeFrame(int quantClass, const int (&scaleIndex)[3], const std::vector<uint32_t>& values) {
  // The allocation rows of subbands 0-2 and 3-10 at this rate: the class of
  // each allocation code from 1 on.
  static const std::vector<int> kRow0 = {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const std::vector<int> kRow1 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
  MadeFrame made;
  uint32_t code = 0;
  for (size_t i = 0; i < kRow0.size(); ++i) {
    if (kRow0[i] == quantClass) code = static_cast<uint32_t>(i + 1);
  }
  if (code == 0) {
    made.subband = 3;
    for (size_t i = 0; i < kRow1.size(); ++i) {
      if (kRow1[i] == quantClass) code = static_cast<uint32_t>(i + 1);
    }
  }
  mpegtest::BitWriter w;
  // MPEG-1, Layer II, no CRC, 192 kbit/s, 44.1 kHz, no padding, single channel.
  mp2test::HeaderFields header;
  header.sampleRate = 0;
  header.mode = 3;
  w.Put(mp2test::HeaderWord(header), 32);
  for (int sb = 0; sb < 30; ++sb) w.Put(sb == made.subband ? code : 0, sb < 11 ? 4 : sb < 23 ? 3 : 2);
  w.Put(0, 2);  // three scale factors
  for (int part = 0; part < 3; ++part) w.Put(static_cast<uint32_t>(scaleIndex[part]), 6);
  const VLayerIIQuantClass& k = VLayerIIFrame::QuantClass(quantClass);
  for (int granule = 0; granule < 12; ++granule) {
    const uint32_t* v = &values[static_cast<size_t>(granule) * 3];
    if (k.grouped) {
      const auto steps = static_cast<uint32_t>(k.steps);
      w.Put(v[0] + steps * (v[1] + steps * v[2]), k.codeBits);
    } else {
      for (int i = 0; i < 3; ++i) w.Put(v[i], k.codeBits);
    }
  }
  made.bytes = w.Bytes();
  made.bytes.resize(626 + 8, 0);
  return made;
}

TEST(LayerIIRequantisation, EveryClassAndScaleFactorDecodesAsTheModelSays) {
  std::mt19937 random(17);
  for (int c = 0; c < VLayerIIFrame::kQuantClasses; ++c) {
    const VLayerIIQuantClass& k = VLayerIIFrame::QuantClass(c);
    // Values 0 .. steps - 1 (a code of all ones is not one the format uses);
    // the ends of the range in every frame.
    std::uniform_int_distribution<uint32_t> value(0, static_cast<uint32_t>(k.steps - 1));
    for (int first = 0; first < 64; first += 3) {
      const int scale[3] = {first, std::min(first + 1, 63), std::min(first + 2, 63)};
      std::vector<uint32_t> values(36);
      for (uint32_t& v : values) v = value(random);
      values[0] = 0;
      values[1] = static_cast<uint32_t>(k.steps - 1);
      values[35] = static_cast<uint32_t>(k.steps / 2);
      const MadeFrame made = MakeFrame(c, scale, values);
      VMemoryBitstream bits(made.bytes.data(), made.bytes.size(), 4096);
      VMPAHeader header;
      ASSERT_EQ(header.Read(bits), 0);
      VLayerIIFrame frame(header);
      ASSERT_EQ(frame.Decode(bits), 0) << "steps " << k.steps;
      const int16_t* samples = frame.GetSamples(0);
      ASSERT_NE(samples, nullptr);
      for (int slot = 0; slot < kMPASlots; ++slot) {
        const int part = slot / 12;
        for (int sb = 0; sb < kMPASubbands; ++sb) {
          const int16_t got = samples[slot * kMPASubbands + sb];
          if (sb != made.subband) {
            ASSERT_EQ(got, 0) << "subband " << sb;
            continue;
          }
          ASSERT_EQ(got, ModelSample(values[static_cast<size_t>(slot)], c, scale[part]))
              << "steps " << k.steps << " scale factor " << scale[part] << " value " << values[static_cast<size_t>(slot)];
        }
      }
    }
  }
}

}  // namespace
