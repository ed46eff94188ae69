// Synthesis: the fast 32-point DCT (butterflies with 12-bit constants, each
// product shifted right by 12), vector rings and the windowed sums of
// ISO/IEC 11172-3 with its window D in 13 fraction bits, in plain loops
// that the compiler is left to vectorise.
#include "engine/mpeg/VIDCTFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/mpeg/VLayerIIFrame.h"

namespace {

// The synthesis window D[0..256] of ISO/IEC 11172-3 (Table B.3) in units
// of 2^-16 (every coefficient of the table is a whole multiple of that).
// The rest follows from the window's symmetry: D[512 - i] = -D[i], except
// at the multiples of 64 where D[512 - i] = D[i].
constexpr int32_t kHalfWindow[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038
};

// The window as the standard prints it, to nine decimals, in 13 fraction
// bits: floor(D * 8192 + 0.5). The printed value is rounded from the exact
// one (units of 2^-16), so the halves that the rounding of the print moved
// off the tie go the way the print says.
int16_t WindowValue(int32_t units) {
  // The printed value in units of 1e-9 (no value of the table lies on a
  // tie of that rounding), then floor(printed * 8192 / 1e9 + 0.5).
  const int64_t scaled = int64_t{units} * 1000000000;
  const int64_t printed = scaled >= 0 ? (scaled + 32768) / 65536 : -((-scaled + 32768) / 65536);
  const int64_t numerator = printed * 8192 + 500000000;
  const int64_t value = numerator >= 0 ? numerator / 1000000000 : -((-numerator + 999999999) / 1000000000);
  return static_cast<int16_t>(value);
}

// The full window D[0..511] by its symmetry from the half the table holds.
int32_t WindowUnits(int i) {
  if (i <= 256) return kHalfWindow[i];
  return (512 - i) % 64 == 0 ? kHalfWindow[512 - i] : -kHalfWindow[512 - i];
}

// The 31 constants of the fast transform, 1 / (2 cos(k pi / 64)) with 12
// fraction bits, truncated: k = 1, 3, ..., 31 (the 32-point stage), then
// 2, 6, ..., 30 (16), 4, 12, 20, 28 (8), 8, 24 (4) and 16 (2).
struct Constants {
  int32_t c32[16], c16[8], c8[4], c4[2], c2[1];
  Constants() {
    Fill(c32, 16, 1);
    Fill(c16, 8, 2);
    Fill(c8, 4, 4);
    Fill(c4, 2, 8);
    Fill(c2, 1, 16);
  }
  static void Fill(int32_t* c, int count, int unit) {
    for (int n = 0; n < count; ++n) {
      const double cosine = std::cos((2 * n + 1) * unit * std::numbers::pi / 64.0);
      c[n] = static_cast<int32_t>(4096.0 / (2.0 * cosine));
    }
  }
};
const Constants kConstants;

template <int N>
const int32_t* ConstantsFor() {
  if constexpr (N == 32) return kConstants.c32;
  if constexpr (N == 16) return kConstants.c16;
  if constexpr (N == 8) return kConstants.c8;
  if constexpr (N == 4) return kConstants.c4;
  return kConstants.c2;
}

// The product of a value and a constant, shifted right by 12. From 16-bit
// inputs every value of the transform stays within 25 bits, but a product
// can pass 32: it is taken in 64.
inline int32_t MulShift(int32_t a, int32_t c) { return static_cast<int32_t>((int64_t{a} * c) >> 12); }

// One stage of the fast DCT-II (decimation of the inputs): the sums
// x[n] + x[N-1-n] go to the even outputs through a half-size transform,
// the differences, each multiplied by its constant and shifted right by 12,
// to the odd ones, where neighbours are added: X[2k+1] = H[k] + H[k+1].
template <int N>
inline void FastDCT(int32_t* x) {
  if constexpr (N == 1) {
    return;
  } else {
    constexpr int half = N / 2;
    const int32_t* c = ConstantsFor<N>();
    int32_t g[half], h[half];
    for (int n = 0; n < half; ++n) {
      const int32_t a = x[n], b = x[N - 1 - n];
      g[n] = a + b;
      h[n] = MulShift(a - b, c[n]);
    }
    FastDCT<half>(g);
    FastDCT<half>(h);
    for (int k = 0; k < half - 1; ++k) {
      x[2 * k] = g[k];
      x[2 * k + 1] = h[k] + h[k + 1];
    }
    x[N - 2] = g[half - 1];
    x[N - 1] = h[half - 1];
  }
}

// C[m] = sum x[n] cos((2n+1) m pi / 64) by the fast transform.
void DCT(const int16_t* input, int32_t* c) {
  for (int n = 0; n < 32; ++n) c[n] = input[n];
  FastDCT<32>(c);
}

int16_t Saturate16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

void VIDCTFilterBank::DCT32(const int16_t* input, int64_t* output) {
  int32_t c[32];
  DCT(input, c);
  for (int m = 0; m < 32; ++m) output[m] = c[m];
}

VIDCTFilterBank::VIDCTFilterBank(int channels) : VFilterBank(channels) {
  for (int j = 0; j < 32; ++j) {
    for (int i = 0; i < 8; ++i) {
      window_[j][2 * i] = WindowValue(WindowUnits(64 * i + j));
      window_[j][2 * i + 1] = WindowValue(WindowUnits(64 * i + 32 + j));
      paired_[i][2 * j] = window_[j][2 * i];
      paired_[i][2 * j + 1] = window_[j][2 * i + 1];
    }
  }
  Reset();
}

void VIDCTFilterBank::Reset() {
  ResetChannel(0);
  ResetChannel(1);
}

void VIDCTFilterBank::ResetChannel(int channel) {
  if (channel < 0 || channel > 1) return;
  std::memset(pairs_[channel], 0, sizeof pairs_[channel]);
  std::memset(previousHigh_[channel], 0, sizeof previousHigh_[channel]);
  position_[channel] = 15;
}

void VIDCTFilterBank::SynthesizeSlot(int channel, const int16_t* subbands, int16_t* output, int stride) {
  int32_t c[32];
  DCT(subbands, c);
  // The vector V[0..63] from the DCT: V[i] = C[16+i] (i < 16), V[16] = 0,
  // V[i] = -C[48-i] (16 < i < 32), V[32+i] = -C[|16-i|]. Held in 16 bits,
  // saturated: content loud enough to leave that range clips instead of
  // wrapping round. plus[m] = C[m] and minus[m] = -C[m], with minus[32] = 0
  // standing for V[16].
  int16_t plus[32], minus[33];
  for (int m = 0; m < 32; ++m) {
    plus[m] = Saturate16(c[m]);
    minus[m] = Saturate16(-c[m]);
  }
  minus[32] = 0;
  const int at = position_[channel];
  int16_t* row = pairs_[channel][at];
  int16_t* previous = previousHigh_[channel];
  // The row pairs each V[j] of this vector with V[32+j] of the one before.
  for (int j = 0; j < 32; ++j) {
    row[2 * j] = j < 16 ? plus[16 + j] : minus[48 - j];
    row[2 * j + 1] = previous[j];
  }
  for (int j = 0; j < 32; ++j) previous[j] = minus[j <= 16 ? 16 - j : j - 16];
  // Output j: the sum over the rows of this slot and of every second slot
  // before it of D[64i+j] V[j] + D[64i+32+j] V'[32+j], shifted right by 11
  // and clipped to 16 bits. The window keeps every sum within 32 bits.
  int32_t sums[32] = {};
  for (int i = 0; i < 8; ++i) {
    const int16_t* v = pairs_[channel][(at + 2 * i) & 15];
    const int16_t* w = paired_[i];
    for (int j = 0; j < 32; ++j) sums[j] += int32_t{v[2 * j]} * w[2 * j] + int32_t{v[2 * j + 1]} * w[2 * j + 1];
  }
  for (int j = 0; j < 32; ++j) output[j * stride] = Saturate16(sums[j] >> 11);
  position_[channel] = (at - 1) & 15;
}

void VIDCTFilterBank::Synthesize(const VMPAFrame& frame, int channels, int16_t* output) {
  channels = std::min(channels, channels_);
  const int16_t* samples[2] = {frame.GetSamples(0), channels == 2 ? frame.GetSamples(1) : nullptr};
  if (!samples[0]) return;
  if (!samples[1]) channels = 1;
  // Slot by slot, the channels interleaved.
  for (int slot = 0; slot < kMPASlots; ++slot) {
    int16_t* out = output + slot * kMPASubbands * channels;
    for (int channel = 0; channel < channels; ++channel) {
      SynthesizeSlot(channel, samples[channel] + slot * kMPASubbands, out + channel, channels);
    }
  }
}
