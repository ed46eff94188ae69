// Synthesis: the fast 32-point DCT (butterflies with 12-bit constants, each
// product shifted right by 12), vector rings and the windowed sums of
// ISO/IEC 11172-3 with its window D in 13 fraction bits. Each step has a
// plain form and vector forms (SSE2, AVX2) chosen at run time that repeat
// its integer arithmetic exactly, so every form gives the same samples.
#include "engine/mpeg/VIDCTFilterBank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/mpeg/VLayerIIFrame.h"
#include "platform/Processor.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
constexpr int16_t WindowValue(int32_t units) {
  // The printed value in units of 1e-9 (no value of the table lies on a
  // tie of that rounding), then floor(printed * 8192 / 1e9 + 0.5).
  const int64_t scaled = int64_t{units} * 1000000000;
  const int64_t printed = scaled >= 0 ? (scaled + 32768) / 65536 : -((-scaled + 32768) / 65536);
  const int64_t numerator = printed * 8192 + 500000000;
  const int64_t value = numerator >= 0 ? numerator / 1000000000 : -((-numerator + 999999999) / 1000000000);
  return static_cast<int16_t>(value);
}

// The full window D[0..511] by its symmetry from the half the table holds.
constexpr int32_t WindowUnits(int i) {
  if (i <= 256) return kHalfWindow[i];
  return (512 - i) % 64 == 0 ? kHalfWindow[512 - i] : -kHalfWindow[512 - i];
}

// The window by pair of taps, laid out as the rows of vectors are:
// taps[i][2j] = D[64i+j], taps[i][2j+1] = D[64i+32+j]. Made by the compiler.
struct PairedWindow {
  int16_t taps[8][64];
};
constexpr PairedWindow MakeWindow() {
  PairedWindow w{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 32; ++j) {
      w.taps[i][2 * j] = WindowValue(WindowUnits(64 * i + j));
      w.taps[i][2 * j + 1] = WindowValue(WindowUnits(64 * i + 32 + j));
    }
  }
  return w;
}
alignas(32) constexpr PairedWindow kWindow = MakeWindow();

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
// T is one value or a vector of values transformed side by side; inlined
// always, so that the vector forms take it in their own instruction set.
template <class T, int N>
[[gnu::always_inline]] inline void FastDCT(T* x) {
  if constexpr (N == 1) {
    return;
  } else {
    constexpr int half = N / 2;
    const int32_t* c = ConstantsFor<N>();
    T g[half], h[half];
    for (int n = 0; n < half; ++n) {
      const T a = x[n], b = x[N - 1 - n];
      g[n] = a + b;
      h[n] = MulShift(a - b, c[n]);
    }
    FastDCT<T, half>(g);
    FastDCT<T, half>(h);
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
  FastDCT<int32_t, 32>(c);
}

int16_t Saturate16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The steps of the synthesis, each in the forms below.
struct SynthesisKernels {
  // The transforms of a frame's 36 slots of one channel (`input`, one slot
  // of 32 after the other) into `output`, [slot][32].
  void (*transformSlots)(const int16_t* input, int32_t* output);
  // plus[m] = C[m] and minus[m] = -C[m] (m < 32), saturated to 16 bits.
  void (*saturate)(const int32_t* c, int16_t* plus, int16_t* minus);
  // Output j (< 32) of a slot: the sum over i < 8 of the products of row
  // (at + 2i) & 15 of `ring` with the window's taps[i], pair by pair,
  // shifted right by 11 and saturated to 16 bits. The window keeps every
  // sum within 32 bits.
  void (*windowSums)(const int16_t (*ring)[64], int at, int16_t* out);
  // 32 samples of each channel into 32 interleaved pairs.
  void (*interleave)(const int16_t* left, const int16_t* right, int16_t* out);
};

void TransformSlotsPlain(const int16_t* input, int32_t* output) {
  for (int slot = 0; slot < kMPASlots; ++slot) DCT(input + slot * 32, output + slot * 32);
}

void SaturatePlain(const int32_t* c, int16_t* plus, int16_t* minus) {
  for (int m = 0; m < 32; ++m) {
    plus[m] = Saturate16(c[m]);
    minus[m] = Saturate16(-c[m]);
  }
}

void WindowSumsPlain(const int16_t (*ring)[64], int at, int16_t* out) {
  int32_t sums[32] = {};
  for (int i = 0; i < 8; ++i) {
    const int16_t* v = ring[(at + 2 * i) & 15];
    const int16_t* w = kWindow.taps[i];
    for (int j = 0; j < 32; ++j) sums[j] += int32_t{v[2 * j]} * w[2 * j] + int32_t{v[2 * j + 1]} * w[2 * j + 1];
  }
  for (int j = 0; j < 32; ++j) out[j] = Saturate16(sums[j] >> 11);
}

void InterleavePlain(const int16_t* left, const int16_t* right, int16_t* out) {
  for (int j = 0; j < 32; ++j) {
    out[2 * j] = left[j];
    out[2 * j + 1] = right[j];
  }
}

constexpr SynthesisKernels kPlainKernels = {TransformSlotsPlain, SaturatePlain, WindowSumsPlain, InterleavePlain};

#if defined(__SSE2__)

// Four transforms side by side, one in each 32-bit lane, with the same
// arithmetic. The product of a lane a (|a| < 2^25) and a constant c
// (0 < c < 2^16): with a = 65536 ah + al (al the low 16 bits, unsigned),
// (a c) >> 12 = 16 ah c + ((al c) >> 12) exactly, both parts within 32 bits.
struct Lanes {
  __m128i v;
};
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline Lanes MulShift(Lanes a, int32_t c) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  const __m128i constant = _mm_set1_epi32(c);  // c in the low half of each lane
  // al c, unsigned, from its low and high halves.
  const __m128i lo = _mm_and_si128(_mm_mullo_epi16(a.v, constant), low16);
  const __m128i hi = _mm_slli_epi32(_mm_mulhi_epu16(_mm_and_si128(a.v, low16), constant), 16);
  const __m128i low = _mm_srli_epi32(_mm_or_si128(lo, hi), 12);
  // ah c with ah signed, read against c as a signed 16-bit value (c - 65536
  // when c >= 32768, corrected by 65536 ah).
  const __m128i ah = _mm_srai_epi32(a.v, 16);
  const __m128i plo = _mm_and_si128(_mm_mullo_epi16(ah, constant), low16);
  const __m128i phi = _mm_slli_epi32(_mm_mulhi_epi16(ah, constant), 16);
  __m128i high = _mm_or_si128(plo, phi);
  if (c >= 32768) high = _mm_add_epi32(high, _mm_slli_epi32(ah, 16));
  return {_mm_add_epi32(_mm_slli_epi32(high, 4), low)};
}

// Slots `slot` to `slot + 3` of `input` into `output`, four at a time.
inline void TransformFourSlotsSse2(const int16_t* input, int32_t* output, int slot) {
  const int16_t* in = input + slot * 32;
  Lanes x[32];
  for (int n = 0; n < 32; ++n) x[n] = {_mm_setr_epi32(in[n], in[32 + n], in[64 + n], in[96 + n])};
  FastDCT<Lanes, 32>(x);
  int32_t* out = output + slot * 32;
  for (int m = 0; m < 32; m += 4) {
    // Four outputs of four slots, turned to four slots of four outputs.
    const __m128i t0 = _mm_unpacklo_epi32(x[m].v, x[m + 1].v);
    const __m128i t1 = _mm_unpacklo_epi32(x[m + 2].v, x[m + 3].v);
    const __m128i t2 = _mm_unpackhi_epi32(x[m].v, x[m + 1].v);
    const __m128i t3 = _mm_unpackhi_epi32(x[m + 2].v, x[m + 3].v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + m), _mm_unpacklo_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 + m), _mm_unpackhi_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + m), _mm_unpacklo_epi64(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 96 + m), _mm_unpackhi_epi64(t2, t3));
  }
}

void TransformSlotsSse2(const int16_t* input, int32_t* output) {
  static_assert(kMPASlots % 4 == 0);
  for (int slot = 0; slot < kMPASlots; slot += 4) TransformFourSlotsSse2(input, output, slot);
}

void SaturateSse2(const int32_t* c, int16_t* plus, int16_t* minus) {
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 4; ++r) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * r));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * r + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(plus + 8 * r), _mm_packs_epi32(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(minus + 8 * r),
                     _mm_packs_epi32(_mm_sub_epi32(zero, a), _mm_sub_epi32(zero, b)));
  }
}

void WindowSumsSse2(const int16_t (*ring)[64], int at, int16_t* out) {
  __m128i sums[8];
  for (__m128i& s : sums) s = _mm_setzero_si128();
  for (int i = 0; i < 8; ++i) {
    const int16_t* v = ring[(at + 2 * i) & 15];
    const int16_t* w = kWindow.taps[i];
    for (int q = 0; q < 8; ++q) {
      sums[q] = _mm_add_epi32(sums[q], _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8 * q)),
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8 * q))));
    }
  }
  // Saturated to 16 bits as they are packed.
  for (int q = 0; q < 8; q += 2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * q),
                     _mm_packs_epi32(_mm_srai_epi32(sums[q], 11), _mm_srai_epi32(sums[q + 1], 11)));
  }
}

void InterleaveSse2(const int16_t* left, const int16_t* right, int16_t* out) {
  for (int j = 0; j < 32; j += 8) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + j));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(l, r));
  }
}

constexpr SynthesisKernels kSse2Kernels = {TransformSlotsSse2, SaturateSse2, WindowSumsSse2, InterleaveSse2};

#define OSTREVAN_AVX2 __attribute__((target("avx2")))

// Eight transforms side by side. The product as in the four-lane form, with
// 32-bit multiplies: al c < 2^32 unsigned and |ah c| < 2^25.
struct WideLanes {
  __m256i v;
};
OSTREVAN_AVX2 inline WideLanes operator+(WideLanes a, WideLanes b) { return {_mm256_add_epi32(a.v, b.v)}; }
OSTREVAN_AVX2 inline WideLanes operator-(WideLanes a, WideLanes b) { return {_mm256_sub_epi32(a.v, b.v)}; }
OSTREVAN_AVX2 inline WideLanes MulShift(WideLanes a, int32_t c) {
  const __m256i constant = _mm256_set1_epi32(c);
  const __m256i al = _mm256_and_si256(a.v, _mm256_set1_epi32(0xFFFF));
  const __m256i low = _mm256_srli_epi32(_mm256_mullo_epi32(al, constant), 12);
  const __m256i high = _mm256_slli_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(a.v, 16), constant), 4);
  return {_mm256_add_epi32(high, low)};
}

// Eight slots at a time; the last four of the 36 in the four-lane form.
OSTREVAN_AVX2 void TransformSlotsAvx2(const int16_t* input, int32_t* output) {
  constexpr int kWide = kMPASlots / 8 * 8;
  for (int slot = 0; slot < kWide; slot += 8) {
    const int16_t* in = input + slot * 32;
    WideLanes x[32];
    for (int n = 0; n < 32; ++n) {
      x[n] = {_mm256_setr_epi32(in[n], in[32 + n], in[64 + n], in[96 + n], in[128 + n], in[160 + n], in[192 + n],
                                in[224 + n])};
    }
    FastDCT<WideLanes, 32>(x);
    int32_t* out = output + slot * 32;
    for (int m = 0; m < 32; m += 8) {
      // Eight outputs of eight slots, turned to eight slots of eight outputs:
      // pairs, then fours within each half, then the halves.
      __m256i t[8], u[8];
      for (int p = 0; p < 8; p += 2) {
        t[p] = _mm256_unpacklo_epi32(x[m + p].v, x[m + p + 1].v);
        t[p + 1] = _mm256_unpackhi_epi32(x[m + p].v, x[m + p + 1].v);
      }
      for (int p = 0; p < 8; p += 4) {
        u[p] = _mm256_unpacklo_epi64(t[p], t[p + 2]);
        u[p + 1] = _mm256_unpackhi_epi64(t[p], t[p + 2]);
        u[p + 2] = _mm256_unpacklo_epi64(t[p + 1], t[p + 3]);
        u[p + 3] = _mm256_unpackhi_epi64(t[p + 1], t[p + 3]);
      }
      // u[s] (s < 4) holds outputs m..m+3 of slots s and s + 4; u[4 + s]
      // outputs m+4..m+7 of the same slots.
      for (int s = 0; s < 4; ++s) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + s * 32 + m),
                            _mm256_permute2x128_si256(u[s], u[4 + s], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (s + 4) * 32 + m),
                            _mm256_permute2x128_si256(u[s], u[4 + s], 0x31));
      }
    }
  }
  for (int slot = kWide; slot < kMPASlots; slot += 4) TransformFourSlotsSse2(input, output, slot);
}

OSTREVAN_AVX2 void WindowSumsAvx2(const int16_t (*ring)[64], int at, int16_t* out) {
  __m256i sums[4];
  for (__m256i& s : sums) s = _mm256_setzero_si256();
  for (int i = 0; i < 8; ++i) {
    const int16_t* v = ring[(at + 2 * i) & 15];
    const int16_t* w = kWindow.taps[i];
    for (int q = 0; q < 4; ++q) {
      sums[q] = _mm256_add_epi32(
          sums[q], _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 16 * q)),
                                     _mm256_load_si256(reinterpret_cast<const __m256i*>(w + 16 * q))));
    }
  }
  // Packing interleaves the halves of its two inputs; the permutation puts
  // the four quarters back in order.
  for (int q = 0; q < 4; q += 2) {
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(sums[q], 11), _mm256_srai_epi32(sums[q + 1], 11));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * q), _mm256_permute4x64_epi64(packed, 0xD8));
  }
}

#undef OSTREVAN_AVX2

constexpr SynthesisKernels kAvx2Kernels = {TransformSlotsAvx2, SaturateSse2, WindowSumsAvx2, InterleaveSse2};

#endif  // __SSE2__

static_assert(int32_t{kLayerIISimdSse2} == int32_t{platform::kSimdSse2} &&
              int32_t{kLayerIISimdAvx2} == int32_t{platform::kSimdAvx2});
const int32_t gBestSynthesisLevel = platform::BestSimdSupport();
std::atomic<int32_t> gSynthesisLevel{gBestSynthesisLevel};

const SynthesisKernels& SynthesisKernelsFor(int32_t level) {
#if defined(__SSE2__)
  if (level >= kLayerIISimdAvx2) return kAvx2Kernels;
  if (level >= kLayerIISimdSse2) return kSse2Kernels;
#endif
  (void)level;
  return kPlainKernels;
}

}  // namespace

int32_t GetLayerIISimdLevel() { return gSynthesisLevel.load(std::memory_order_relaxed); }

int32_t SetLayerIISimdLevel(int32_t level) {
  return gSynthesisLevel.exchange(std::clamp(level, static_cast<int32_t>(kLayerIISimdPlain), gBestSynthesisLevel));
}

int16_t VIDCTFilterBank::WindowTap(int position, int tap) { return kWindow.taps[tap / 2][2 * position + tap % 2]; }

void VIDCTFilterBank::DCT32(const int16_t* input, int64_t* output) {
  int32_t c[32];
  DCT(input, c);
  for (int m = 0; m < 32; ++m) output[m] = c[m];
}

VIDCTFilterBank::VIDCTFilterBank(int channels) : channels_(std::clamp(channels, 1, 2)) { Reset(); }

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

void VIDCTFilterBank::SlotToBlock(int channel, const int32_t* c, int16_t* out, int32_t level) {
  const SynthesisKernels& k = SynthesisKernelsFor(level);
  // The vector V[0..63] from the DCT: V[i] = C[16+i] (i < 16), V[16] = 0,
  // V[i] = -C[48-i] (16 < i < 32), V[32+i] = -C[|16-i|]. Held in 16 bits,
  // saturated: content loud enough to leave that range clips instead of
  // wrapping round. minus[32] = 0 stands for V[16].
  alignas(16) int16_t plus[32], minus[40];
  k.saturate(c, plus, minus);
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
  // before it of D[64i+j] V[j] + D[64i+32+j] V'[32+j].
  k.windowSums(pairs_[channel], at, out);
  position_[channel] = (at - 1) & 15;
}

void VIDCTFilterBank::SynthesizeSlot(int channel, const int16_t* subbands, int16_t* output, int stride) {
  alignas(16) int16_t block[32];
  alignas(16) int32_t c[32];
  DCT(subbands, c);
  SlotToBlock(channel, c, block, GetLayerIISimdLevel());
  for (int j = 0; j < 32; ++j) output[j * stride] = block[j];
}

void VIDCTFilterBank::Synthesize(const VMPAFrame& frame, int channels, int16_t* output) {
  channels = std::min(channels, channels_);
  const int16_t* left = frame.GetSamples(0);
  const int16_t* right = channels == 2 ? frame.GetSamples(1) : nullptr;
  if (!left) return;
  const int32_t level = GetLayerIISimdLevel();
  const SynthesisKernels& k = SynthesisKernelsFor(level);
  // The transforms of the whole frame first (they need no history).
  k.transformSlots(left, transformed_[0]);
  if (right) k.transformSlots(right, transformed_[1]);
  alignas(16) int16_t a[32], b[32];
  for (int slot = 0; slot < kMPASlots; ++slot) {
    const int32_t* c = transformed_[0] + slot * kMPASubbands;
    if (!right) {
      SlotToBlock(0, c, output + slot * kMPASubbands, level);
      continue;
    }
    SlotToBlock(0, c, a, level);
    SlotToBlock(1, transformed_[1] + slot * kMPASubbands, b, level);
    k.interleave(a, b, output + slot * kMPASubbands * 2);
  }
}
