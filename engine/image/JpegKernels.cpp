/*
 * Inner loops of JPEG decoding: the inverse DCT of an 8 x 8 block of dequantised coefficients into
 * float samples, the YCbCr-to-RGB conversion of one row (full or half-width chroma) into planes or
 * three-byte pixels, and the packing of rows into 24-, 16- (plain or dithered) and 32-bit pixels.
 * Each public function picks the AVX2, SSE2 or scalar form by the level held in gLevel. The vector
 * forms do whole steps of 8 or 16 pixels and return where they stopped, and the scalar form
 * finishes from there, so each pixel is written once. The level starts at the best the processor
 * supports, and SetJpegSimdLevel can only lower it. The vector forms follow the scalar arithmetic
 * step by step.
 */
#include "engine/image/JpegKernels.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/Processor.h"

namespace {

// The factors of one 1-D pass of the inverse DCT: the even part's three, then
// the odd part's nine.
struct IdctFactors {
  float even[3];
  float odd[9];
};
constexpr IdctFactors kRowFactors = {
    {0.5411961f, 1.847759f, 0.76536685f},
    {1.1758755f, -0.8999762f, -2.5629156f, -1.9615705f, -0.39018065f, 0.29863134f, 2.05312f, 3.072711f, 1.5013211f}};
// The row factors scaled by 1/8.
constexpr IdctFactors kColumnFactors = {
    {0.06764951f, 0.23096988f, 0.09567086f},
    {0.14698444f, -0.112497024f, -0.32036445f, -0.24519631f, -0.04877258f, 0.037328918f, 0.25664f, 0.38408887f,
     0.18766513f}};

// One 8-point butterfly on in[0], in[kStep], ... in[7 kStep], written to
// out[0], out[kStep], .... The column pass (kColumn) scales its DC terms by
// 1/8 and adds `bias` to every sample. The SIMD forms repeat these
// operations in this order, so that they give the same floats.
template <int32_t kStep, bool kColumn, class T>
inline void InverseDct8(const T* in, float* out, const IdctFactors& k, float bias) {
  // Inputs are read as floats whatever T is: the row pass of InverseDctScalar passes its int32
  // dequantised values, and the column pass passes the floats of tmp.
  const auto c0 = static_cast<float>(in[0]), c1 = static_cast<float>(in[kStep]),
             c2 = static_cast<float>(in[2 * kStep]), c3 = static_cast<float>(in[3 * kStep]),
             c4 = static_cast<float>(in[4 * kStep]), c5 = static_cast<float>(in[5 * kStep]),
             c6 = static_cast<float>(in[6 * kStep]), c7 = static_cast<float>(in[7 * kStep]);
  float z1 = (c2 + c6) * k.even[0];
  const float t2 = z1 - c6 * k.even[1];
  const float t3 = z1 + c2 * k.even[2];
  float t0 = c0 + c4, t1 = c0 - c4;
  // Only t0 and t1 carry inputs 0 and 4. Every output is one of t10..t13, each built from exactly
  // one of t0 or t1, so the bias lands once on each sample. The other factors of the column pass
  // carry the 1/8 themselves (kColumnFactors).
  if constexpr (kColumn) {
    t0 = t0 * 0.125f + bias;
    t1 = t1 * 0.125f + bias;
  }
  const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  // The odd part takes the odd inputs from the highest down: a is input 7, b input 5, cc input 3
  // and d input 1.
  const float a = c7, b = c5, cc = c3, d = c1;
  const float z5 = (a + b + cc + d) * k.odd[0];
  z1 = (a + d) * k.odd[1];
  const float z2 = (b + cc) * k.odd[2];
  const float z3 = (a + cc) * k.odd[3] + z5;
  const float z4 = (b + d) * k.odd[4] + z5;
  const float o0 = a * k.odd[5] + z1 + z3;
  const float o1 = b * k.odd[6] + z2 + z4;
  const float o2 = cc * k.odd[7] + z2 + z3;
  const float o3 = d * k.odd[8] + z1 + z4;
  // Outputs come in mirrored pairs (0 and 7, 1 and 6, ...), each pair the sum and the difference
  // of one even term and one odd term.
  out[0] = t10 + o3;
  out[7 * kStep] = t10 - o3;
  out[kStep] = t11 + o2;
  out[6 * kStep] = t11 - o2;
  out[2 * kStep] = t12 + o1;
  out[5 * kStep] = t12 - o1;
  out[3 * kStep] = t13 + o0;
  out[4 * kStep] = t13 - o0;
}

// Runs a row pass into tmp, then a column pass over tmp's columns with the 1/8 scaling and the
// bias, then copies out into samples. Rows of samples lie `stride` floats apart and only their
// first eight floats are written, e.g. with stride 16 row r fills samples[16r] to samples[16r +
// 7].
void InverseDctScalar(const int16_t* coefficients, const int32_t* quantisation, float* samples, int32_t stride,
                      float bias) {
  // Dequantised, in row order.
  int32_t in[64];
  // Coefficient k of row r is stored at index k*8 + r, the order InverseDctAvx2 reads lane by
  // lane. This loop transposes them into rows while multiplying each by the quantisation factor at
  // the same index.
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t k = 0; k < 8; ++k) in[r * 8 + k] = coefficients[k * 8 + r] * quantisation[k * 8 + r];
  }
  float tmp[64];
  float out[64];
  for (int32_t r = 0; r < 8; ++r) {
    const int32_t* c = in + r * 8;
    float* t = tmp + r * 8;
    if ((c[1] | c[2] | c[3] | c[4] | c[5] | c[6] | c[7]) == 0) {
      // The full pass gives exactly the DC value here.
      const auto dc = static_cast<float>(c[0]);
      for (int32_t i = 0; i < 8; ++i) t[i] = dc;
      continue;
    }
    InverseDct8<1, false>(c, t, kRowFactors, 0.0f);
  }
  // Step 8 walks down column col of tmp, and that column's results go to the same column of out.
  for (int32_t col = 0; col < 8; ++col) InverseDct8<8, true>(tmp + col, out + col, kColumnFactors, bias);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t i = 0; i < 8; ++i) samples[r * stride + i] = out[r * 8 + i];
  }
}

struct RGB {
  uint8_t r, g, b;
};
// Y is clamped to 0..255 and both chroma values to -128..127, then each result is clamped to
// 0..255 and truncated by the cast. E.g. y = 100, cb = 0, cr = 10 gives red 114.03 stored as 114,
// green 92.86 stored as 92, and blue 100.
inline RGB ConvertPixel(float ys, float cbs, float crs) {
  const float y = std::clamp(ys, 0.0f, 255.0f);
  const float cb = std::clamp(cbs, -128.0f, 127.0f);
  const float cr = std::clamp(crs, -128.0f, 127.0f);
  return {static_cast<uint8_t>(std::clamp(y + 1.403f * cr, 0.0f, 255.0f)),
          static_cast<uint8_t>(std::clamp(y - 0.344f * cb - 0.714f * cr, 0.0f, 255.0f)),
          static_cast<uint8_t>(std::clamp(y + 1.773f * cb, 0.0f, 255.0f))};
}
// With half-width chroma, pixel x takes sample x >> 1. When before rows are given, every pixel but
// the first averages that sample with before sample (x - 1) >> 1, e.g. x = 4 uses cb[2] and
// cbBefore[1], and x = 5 uses cb[2] and cbBefore[2].
inline RGB ConvertPixel(const float* y, const JpegChromaRow& c, int32_t x) {
  if (!c.half) return ConvertPixel(y[x], c.cb[x], c.cr[x]);
  const int32_t j = x >> 1;
  if (c.cbBefore && x > 0) {
    const int32_t i = (x - 1) >> 1;
    return ConvertPixel(y[x], 0.5f * (c.cb[j] + c.cbBefore[i]), 0.5f * (c.cr[j] + c.crBefore[i]));
  }
  return ConvertPixel(y[x], c.cb[j], c.cr[j]);
}

// Scalar tail: converts pixels from..width-1 into three planes indexed by absolute x; with from
// equal to width it writes nothing.
void YCbCrToRGBScalar(const float* y, const JpegChromaRow& c, uint8_t* red, uint8_t* green, uint8_t* blue,
                      int32_t from, int32_t width) {
  for (int32_t x = from; x < width; ++x) {
    const RGB p = ConvertPixel(y, c, x);
    red[x] = p.r;
    green[x] = p.g;
    blue[x] = p.b;
  }
}

// Three bytes per pixel at 3x: R, G, B with rgbOrder, else B, G, R.
void YCbCrToPixels24Scalar(const float* y, const JpegChromaRow& c, uint8_t* out, int32_t from, int32_t width,
                           bool rgbOrder) {
  for (int32_t x = from; x < width; ++x) {
    const RGB p = ConvertPixel(y, c, x);
    out[3 * x] = rgbOrder ? p.r : p.b;
    out[3 * x + 1] = p.g;
    out[3 * x + 2] = rgbOrder ? p.b : p.r;
  }
}

// Writes a[x], b[x] and c[x] as the three bytes of pixel x, for x from `from` to width-1; callers
// choose the order of the planes.
void Interleave24Scalar(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int32_t from,
                        int32_t width) {
  out += 3 * from;
  for (int32_t x = from; x < width; ++x, out += 3) {
    out[0] = a[x];
    out[1] = b[x];
    out[2] = c[x];
  }
}

// Drops each channel's low bits into a two-byte word: 5-6-5 with sixBitGreen, else 5-5-5 with the
// top bit 0. E.g. r = 255, g = 128, b = 0 in 5-6-5 gives (31 << 11) | (32 << 5) = 0xFC00, written
// FC 00 with bigEndian and 00 FC otherwise.
void PackRow16Scalar(const uint8_t* rgb, uint8_t* out, int32_t from, int32_t width, bool sixBitGreen,
                     bool bigEndian) {
  rgb += 3 * from;
  for (int32_t x = from; x < width; ++x, rgb += 3) {
    const uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
    const uint32_t v = sixBitGreen ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                   : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    out[2 * x + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    out[2 * x + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
  }
}

// Output byte k is input channel order[k], or 0 when order[k] is negative; e.g. order {-1, 0, 1,
// 2} gives a zero byte followed by the three input bytes in their order.
void SpreadRow32Scalar(const uint8_t* rgb, uint8_t* out, int32_t from, int32_t width, const int8_t order[4]) {
  rgb += 3 * from;
  out += 4 * from;
  for (int32_t x = from; x < width; ++x, rgb += 3, out += 4) {
    for (int32_t k = 0; k < 4; ++k) out[k] = order[k] < 0 ? 0 : rgb[order[k]];
  }
}

// Adds the pixel's dither value before dropping the low bits, so the truncation rounds some pixels
// up. The sum is then clamped to the field's range; green of 5-6-5 keeps one bit more, so it takes
// half the dither and a shift of 2.
void DitherRow16Scalar(const uint8_t* red, const uint8_t* green, const uint8_t* blue, const int16_t* dither,
                       uint8_t* out, int32_t from, int32_t width, bool sixBitGreen, bool bigEndian) {
  auto clamp = [](int32_t v, int32_t top) { return v < 0 ? 0 : (v > top ? top : v); };
  for (int32_t x = from; x < width; ++x) {
    const int32_t d = dither[x];
    // E.g. red 250 with d = 10: 260 >> 3 = 32, clamped to 31; a negative sum ends as 0.
    const int32_t r = clamp((red[x] + d) >> 3, 31), b = clamp((blue[x] + d) >> 3, 31);
    const uint32_t v = sixBitGreen ? static_cast<uint32_t>(r << 11 | clamp((green[x] + (d >> 1)) >> 2, 63) << 5 | b)
                                   : static_cast<uint32_t>(r << 10 | clamp((green[x] + d) >> 3, 31) << 5 | b);
    out[2 * x + (bigEndian ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    out[2 * x + (bigEndian ? 1 : 0)] = static_cast<uint8_t>(v);
  }
}

#if defined(__SSE2__)

// The chroma of pixels x..x+7 (x even) of one plane, as ConvertPixel takes
// it: from a half row, each sample twice, averaged with the row above.
inline void Chroma8Sse2(const float* row, const float* before, bool halfRow, int32_t x, __m128 out[2]) {
  // Without half-width chroma, eight samples are loaded as they are. With it, samples j..j+3 cover
  // the eight pixels: pixel 2(j+i) averages sample j+i with before sample j+i-1 (p1), and pixel
  // 2(j+i)+1 averages it with before sample j+i (p), as ConvertPixel does.
  if (!halfRow) {
    out[0] = _mm_loadu_ps(row + x);
    out[1] = _mm_loadu_ps(row + x + 4);
    return;
  }
  const int32_t j = x >> 1;
  const __m128 c = _mm_loadu_ps(row + j);
  __m128 even = c, odd = c;
  if (before) {
    const __m128 p = _mm_loadu_ps(before + j);
    // The even pixels average with the sample before theirs; the row's first
    // pixel with its own, which gives that sample unchanged.
    const __m128 p1 = j > 0 ? _mm_loadu_ps(before + j - 1) : _mm_move_ss(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 1, 0, 0)), c);
    const __m128 half = _mm_set1_ps(0.5f);
    even = _mm_mul_ps(half, _mm_add_ps(c, p1));
    odd = _mm_mul_ps(half, _mm_add_ps(c, p));
  }
  // Interleaving the even and odd lanes gives pixels x..x+3 in out[0] and x+4..x+7 in out[1].
  out[0] = _mm_unpacklo_ps(even, odd);
  out[1] = _mm_unpackhi_ps(even, odd);
}

// From pixel `from` (even) in steps of 8; pixel x goes to index x - outBase
// of the outputs.
int32_t YCbCrToRGBSse2(const float* ys, const JpegChromaRow& c, uint8_t* red, uint8_t* green, uint8_t* blue,
                       int32_t from, int32_t width, int32_t outBase) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128 chromaLow = _mm_set1_ps(-128.0f), chromaHigh = _mm_set1_ps(127.0f);
  const __m128 crToRed = _mm_set1_ps(1.403f), cbToGreen = _mm_set1_ps(0.344f), crToGreen = _mm_set1_ps(0.714f),
               cbToBlue = _mm_set1_ps(1.773f);
  auto limit = [](__m128 v, __m128 low, __m128 high) { return _mm_min_ps(_mm_max_ps(v, low), high); };
  int32_t x = from;
  // Whole steps of eight only, e.g. from 32 with width 45 converts pixels 32..39 and returns 40,
  // from where the scalar form goes on.
  for (; x + 8 <= width; x += 8) {
    __m128 cbs[2], crs[2];
    Chroma8Sse2(c.cb, c.cbBefore, c.half, x, cbs);
    Chroma8Sse2(c.cr, c.crBefore, c.half, x, crs);
    __m128i r[2], g[2], b[2];
    for (int32_t h = 0; h < 2; ++h) {
      const int32_t i = x + 4 * h;
      const __m128 y = limit(_mm_loadu_ps(ys + i), zero, top);
      const __m128 cb = limit(cbs[h], chromaLow, chromaHigh);
      const __m128 cr = limit(crs[h], chromaLow, chromaHigh);
      // With Y and chroma limited the results lie within -230..482: truncated
      // first, the saturating packs below clamp them to the same bytes.
      r[h] = _mm_cvttps_epi32(_mm_add_ps(y, _mm_mul_ps(crToRed, cr)));
      g[h] = _mm_cvttps_epi32(_mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(cbToGreen, cb)), _mm_mul_ps(crToGreen, cr)));
      b[h] = _mm_cvttps_epi32(_mm_add_ps(y, _mm_mul_ps(cbToBlue, cb)));
    }
    const __m128i r16 = _mm_packs_epi32(r[0], r[1]), g16 = _mm_packs_epi32(g[0], g[1]),
                  b16 = _mm_packs_epi32(b[0], b[1]);
    // Packing a vector with itself gives its eight bytes twice; only the low eight are stored, at
    // index x - outBase.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(red + x - outBase), _mm_packus_epi16(r16, r16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(green + x - outBase), _mm_packus_epi16(g16, g16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blue + x - outBase), _mm_packus_epi16(b16, b16));
  }
  return x;
}

// Marks single functions for AVX2, so the file builds for SSE2 and the AVX2 forms are called only
// at level kJpegSimdAvx2.
#define OSTREVAN_AVX2 __attribute__((target("avx2")))

OSTREVAN_AVX2 inline __m256 Splat(float x) { return _mm256_set1_ps(x); }
OSTREVAN_AVX2 inline __m256 Clamp(__m256 v, __m256 low, __m256 high) {
  return _mm256_min_ps(_mm256_max_ps(v, low), high);
}
// Packing works within 128-bit lanes: 16-bit values come out as 0-3, 8-11,
// 4-7, 12-15; the bytes are then put in order with a permute.
OSTREVAN_AVX2 inline __m128i PackBytes(__m256i lo, __m256i hi) {
  const __m256i words = _mm256_packs_epi32(lo, hi);
  const __m256i packed = _mm256_packus_epi16(words, words);
  // The low half keeps 32-bit elements 0, 4, 1 and 5, which hold pixels 0-3, 4-7, 8-11 and 12-15.
  // The upper half, a duplicate made by packing the words with themselves, is dropped.
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Transposes the 8 x 8 floats held in r[0..7] (row i in r[i]).
OSTREVAN_AVX2 inline void Transpose8(__m256 r[8]) {
  // Unpacking interleaves pairs of rows, the shuffles gather four-float pieces within each 128-bit
  // lane, and the permutes join the matching pieces of rows 0-3 and rows 4-7.
  const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, 0x44), s1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, 0x44), s3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, 0x44), s5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, 0x44), s7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// InverseDct8 on eight transforms at once: lane i of v[k] is input k of
// transform i; the outputs replace the inputs.
template <bool kColumn>
OSTREVAN_AVX2 inline void InverseDct8Avx2(__m256 v[8], const IdctFactors& k, __m256 bias) {
  // Each step keeps the scalar expression's order, e.g. z5 adds a and b, then cc, then d, as (a +
  // b + cc + d) does.
  const __m256 c0 = v[0], c1 = v[1], c2 = v[2], c3 = v[3], c4 = v[4], c5 = v[5], c6 = v[6], c7 = v[7];
  __m256 z1 = _mm256_mul_ps(_mm256_add_ps(c2, c6), Splat(k.even[0]));
  const __m256 t2 = _mm256_sub_ps(z1, _mm256_mul_ps(c6, Splat(k.even[1])));
  const __m256 t3 = _mm256_add_ps(z1, _mm256_mul_ps(c2, Splat(k.even[2])));
  __m256 t0 = _mm256_add_ps(c0, c4), t1 = _mm256_sub_ps(c0, c4);
  if constexpr (kColumn) {
    t0 = _mm256_add_ps(_mm256_mul_ps(t0, Splat(0.125f)), bias);
    t1 = _mm256_add_ps(_mm256_mul_ps(t1, Splat(0.125f)), bias);
  }
  const __m256 t10 = _mm256_add_ps(t0, t3), t13 = _mm256_sub_ps(t0, t3), t11 = _mm256_add_ps(t1, t2),
               t12 = _mm256_sub_ps(t1, t2);
  const __m256 a = c7, b = c5, cc = c3, d = c1;
  const __m256 z5 = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a, b), cc), d), Splat(k.odd[0]));
  z1 = _mm256_mul_ps(_mm256_add_ps(a, d), Splat(k.odd[1]));
  const __m256 z2 = _mm256_mul_ps(_mm256_add_ps(b, cc), Splat(k.odd[2]));
  const __m256 z3 = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(a, cc), Splat(k.odd[3])), z5);
  const __m256 z4 = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(b, d), Splat(k.odd[4])), z5);
  const __m256 o0 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, Splat(k.odd[5])), z1), z3);
  const __m256 o1 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b, Splat(k.odd[6])), z2), z4);
  const __m256 o2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cc, Splat(k.odd[7])), z2), z3);
  const __m256 o3 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d, Splat(k.odd[8])), z1), z4);
  v[0] = _mm256_add_ps(t10, o3);
  v[7] = _mm256_sub_ps(t10, o3);
  v[1] = _mm256_add_ps(t11, o2);
  v[6] = _mm256_sub_ps(t11, o2);
  v[2] = _mm256_add_ps(t12, o1);
  v[5] = _mm256_sub_ps(t12, o1);
  v[3] = _mm256_add_ps(t13, o0);
  v[4] = _mm256_sub_ps(t13, o0);
}

// It has no shortcut for rows without AC terms; that shortcut in InverseDctScalar gives the same
// values, so both paths agree. Eight floats are written per row, `stride` floats apart.
OSTREVAN_AVX2 void InverseDctAvx2(const int16_t* in, const int32_t* quantisation, float* out, int32_t stride,
                                   float bias) {
  __m256 v[8];
  for (int32_t i = 0; i < 8; ++i) {
    // Eight int16 coefficients are widened to int32 and multiplied by the matching int32
    // quantisation factors, then converted to float, as the scalar path casts its int32 product.
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * i)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(quantisation + 8 * i));
    v[i] = _mm256_cvtepi32_ps(_mm256_mullo_epi32(c, q));
  }
  // Rows: lane r of v[k] is coefficient k of row r (the storage order).
  InverseDct8Avx2<false>(v, kRowFactors, _mm256_setzero_ps());
  // Columns: lane c of v[k] becomes row k's sample in column c.
  Transpose8(v);
  InverseDct8Avx2<true>(v, kColumnFactors, _mm256_set1_ps(bias));
  for (int32_t i = 0; i < 8; ++i) _mm256_storeu_ps(out + stride * i, v[i]);
}

// Chroma8Sse2 for pixels x..x+15.
OSTREVAN_AVX2 inline void Chroma16Avx2(const float* row, const float* before, bool halfRow, int32_t x,
                                       __m256 out[2]) {
  if (!halfRow) {
    out[0] = _mm256_loadu_ps(row + x);
    out[1] = _mm256_loadu_ps(row + x + 8);
    return;
  }
  const int32_t j = x >> 1;
  const __m256 c = _mm256_loadu_ps(row + j);
  __m256 even = c, odd = c;
  if (before) {
    const __m256 p = _mm256_loadu_ps(before + j);
    // At j = 0 the permute shifts the before samples up one lane and the blend puts c[0] in lane
    // 0, as in Chroma8Sse2.
    const __m256 p1 =
        j > 0 ? _mm256_loadu_ps(before + j - 1)
              : _mm256_blend_ps(_mm256_permutevar8x32_ps(p, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), c, 1);
    const __m256 half = _mm256_set1_ps(0.5f);
    even = _mm256_mul_ps(half, _mm256_add_ps(c, p1));
    odd = _mm256_mul_ps(half, _mm256_add_ps(c, p));
  }
  // Pixels 0-3 and 8-11, then 4-7 and 12-15; the lanes then put in order.
  const __m256 low = _mm256_unpacklo_ps(even, odd), high = _mm256_unpackhi_ps(even, odd);
  out[0] = _mm256_permute2f128_ps(low, high, 0x20);
  out[1] = _mm256_permute2f128_ps(low, high, 0x31);
}

// Pixels x..x+15 (x even) as red, green and blue bytes.
OSTREVAN_AVX2 inline void Convert16Avx2(const float* ys, const JpegChromaRow& c, int32_t x, __m128i& red,
                                        __m128i& green, __m128i& blue) {
  // The arithmetic of YCbCrToRGBSse2, eight floats a step for each half of the 16 pixels.
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  const __m256 chromaLow = _mm256_set1_ps(-128.0f), chromaHigh = _mm256_set1_ps(127.0f);
  const __m256 crToRed = _mm256_set1_ps(1.403f), cbToGreen = _mm256_set1_ps(0.344f),
               crToGreen = _mm256_set1_ps(0.714f), cbToBlue = _mm256_set1_ps(1.773f);
  __m256 cbs[2], crs[2];
  Chroma16Avx2(c.cb, c.cbBefore, c.half, x, cbs);
  Chroma16Avx2(c.cr, c.crBefore, c.half, x, crs);
  __m256i r[2], g[2], b[2];
  for (int32_t h = 0; h < 2; ++h) {
    const int32_t i = x + 8 * h;
    const __m256 y = Clamp(_mm256_loadu_ps(ys + i), zero, top);
    const __m256 cb = Clamp(cbs[h], chromaLow, chromaHigh);
    const __m256 cr = Clamp(crs[h], chromaLow, chromaHigh);
    // Clamped to bytes by the saturating packs (see YCbCrToRGBSse2).
    r[h] = _mm256_cvttps_epi32(_mm256_add_ps(y, _mm256_mul_ps(crToRed, cr)));
    g[h] = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_sub_ps(y, _mm256_mul_ps(cbToGreen, cb)), _mm256_mul_ps(crToGreen, cr)));
    b[h] = _mm256_cvttps_epi32(_mm256_add_ps(y, _mm256_mul_ps(cbToBlue, cb)));
  }
  // PackBytes returns each channel's 16 results in pixel order.
  red = PackBytes(r[0], r[1]);
  green = PackBytes(g[0], g[1]);
  blue = PackBytes(b[0], b[1]);
}

// Stores 16 bytes per plane at absolute x (no outBase) and returns the first pixel not converted.
OSTREVAN_AVX2 int32_t YCbCrToRGBAvx2(const float* ys, const JpegChromaRow& c, uint8_t* red, uint8_t* green,
                                     uint8_t* blue, int32_t from, int32_t width) {
  int32_t x = from;
  // E.g. from 0 with width 37: steps at 0 and 16, returning 32.
  for (; x + 16 <= width; x += 16) {
    __m128i r, g, b;
    Convert16Avx2(ys, c, x, r, g, b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(red + x), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(green + x), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + x), b);
  }
  return x;
}

// 16 pixels of three planes as 48 bytes, with byte shuffles (SSSE3,
// present wherever AVX2 is).
OSTREVAN_AVX2 inline void Store48(__m128i pa, __m128i pb, __m128i pc, uint8_t* out) {
  // Output byte j of each 16-byte part takes byte (16p + j) / 3 of plane (16p + j) % 3.
  alignas(16) static const int8_t kShuffle[3][3][16] = {
      {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
       {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
       {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
      {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
       {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
       {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
      {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
       {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
       {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
  };
  // A -1 entry makes _mm_shuffle_epi8 write zero, so OR-ing the three planes' shuffles fills each
  // 16-byte part. The aligned loads rely on the table's alignas(16).
  for (int32_t p = 0; p < 3; ++p) {
    const __m128i v = _mm_or_si128(
        _mm_or_si128(_mm_shuffle_epi8(pa, _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle[p][0]))),
                     _mm_shuffle_epi8(pb, _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle[p][1])))),
        _mm_shuffle_epi8(pc, _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle[p][2]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * p), v);
  }
}

// Always starts at pixel 0. Each step reads 16 bytes of each plane and writes 48, and it returns
// how many pixels it did, a multiple of 16.
OSTREVAN_AVX2 int32_t Interleave24Avx2(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out,
                                       int32_t width) {
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    Store48(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x)), out + 3 * x);
  }
  return x;
}

// The row's chroma is taken by value: its pointers then stay in registers
// through the loop, where the stores to `out` would otherwise make the
// compiler load them again for every 16 pixels.
template <bool kRgbOrder, bool kHalf, bool kBefore>
OSTREVAN_AVX2 int32_t YCbCrToPixels24RunAvx2(const float* ys, JpegChromaRow c, uint8_t* out, int32_t x,
                                             int32_t width) {
  // With kHalf and kBefore fixed for each instantiation, the inlined conversion's tests of c.half
  // and of the before pointers become constants. Clearing the pointers when kBefore is false
  // leaves Chroma16Avx2 without averaging.
  c.half = kHalf;
  if (!kBefore) c.cbBefore = c.crBefore = nullptr;
  for (; x + 16 <= width; x += 16) {
    __m128i r, g, b;
    Convert16Avx2(ys, c, x, r, g, b);
    if (kRgbOrder) {
      Store48(r, g, b, out + 3 * x);
    } else {
      Store48(b, g, r, out + 3 * x);
    }
  }
  return x;
}

OSTREVAN_AVX2 int32_t YCbCrToPixels24Avx2(const float* ys, const JpegChromaRow& c, uint8_t* out, int32_t from,
                                          int32_t width, bool rgbOrder) {
  // (With kBefore each plane's averaging still looks at its own pointer.)
  const bool before = c.cbBefore || c.crBefore;
  // Six instantiations: both byte orders, each with full chroma, half chroma with before rows, and
  // half chroma without.
  if (rgbOrder) {
    return !c.half ? YCbCrToPixels24RunAvx2<true, false, false>(ys, c, out, from, width)
           : before ? YCbCrToPixels24RunAvx2<true, true, true>(ys, c, out, from, width)
                    : YCbCrToPixels24RunAvx2<true, true, false>(ys, c, out, from, width);
  }
  return !c.half ? YCbCrToPixels24RunAvx2<false, false, false>(ys, c, out, from, width)
         : before ? YCbCrToPixels24RunAvx2<false, true, true>(ys, c, out, from, width)
                  : YCbCrToPixels24RunAvx2<false, true, false>(ys, c, out, from, width);
}

// DitherRow16Scalar on 16-bit lanes: the bytes are widened, the dither is added, then arithmetic
// shifts and min/max clamps are applied, 16 pixels a step from pixel 0.
OSTREVAN_AVX2 int32_t DitherRow16Avx2(const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                                      const int16_t* dither, uint8_t* out, int32_t width, bool sixBitGreen,
                                      bool bigEndian) {
  const __m256i zero = _mm256_setzero_si256(), top5 = _mm256_set1_epi16(31), top6 = _mm256_set1_epi16(63);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dither + x));
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m256i r = _mm256_cvtepu8_epi16(load(red + x)), g = _mm256_cvtepu8_epi16(load(green + x)),
                  b = _mm256_cvtepu8_epi16(load(blue + x));
    const __m256i r5 = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(_mm256_add_epi16(r, d), 3), zero), top5);
    const __m256i b5 = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(_mm256_add_epi16(b, d), 3), zero), top5);
    __m256i v;
    // Green of 5-6-5 adds half the dither and keeps six bits, as in the scalar form.
    if (sixBitGreen) {
      const __m256i g6 = _mm256_min_epi16(
          _mm256_max_epi16(_mm256_srai_epi16(_mm256_add_epi16(g, _mm256_srai_epi16(d, 1)), 2), zero), top6);
      v = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r5, 11), _mm256_slli_epi16(g6, 5)), b5);
    } else {
      const __m256i g5 =
          _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(_mm256_add_epi16(g, d), 3), zero), top5);
      v = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r5, 10), _mm256_slli_epi16(g5, 5)), b5);
    }
    // The store writes each word low byte first, so swapping the bytes puts the high byte first,
    // as bigEndian asks.
    if (bigEndian) v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * x), v);
  }
  return x;
}

// Byte shuffles that take one channel of 16 three-byte pixels out of the
// three 16-byte parts they span: mask[channel][part], -1 where that part
// holds none of the channel's bytes.
struct ChannelGather {
  int8_t mask[3][3][16];
};
// Byte at = 3i + c of the 48 is channel c of pixel i; it lies in part at / 16 at offset at % 16.
// E.g. green of pixel 5: at = 16, part 1, byte 0.
constexpr ChannelGather MakeChannelGather() {
  ChannelGather g{};
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t part = 0; part < 3; ++part) {
      for (int32_t i = 0; i < 16; ++i) {
        const int32_t at = 3 * i + c;
        g.mask[c][part][i] = static_cast<int8_t>(at / 16 == part ? at % 16 : -1);
      }
    }
  }
  return g;
}
// Aligned for _mm_load_si128; each channel's 48 bytes of masks keep that 16-byte alignment.
alignas(16) constexpr ChannelGather kChannelGather = MakeChannelGather();

// One channel of the 16 pixels in a, b, c, a byte per pixel.
OSTREVAN_AVX2 inline __m128i GatherChannel(__m128i a, __m128i b, __m128i c, int32_t channel) {
  const auto* m = reinterpret_cast<const __m128i*>(kChannelGather.mask[channel]);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(m)), _mm_shuffle_epi8(b, _mm_load_si128(m + 1))),
                      _mm_shuffle_epi8(c, _mm_load_si128(m + 2)));
}

// 16 pixels a step. The high and low bytes of the words are made apart from
// the channels' bytes (16-bit shifts, the bits crossing into the other byte
// masked off), then interleaved in the byte order asked for.
OSTREVAN_AVX2 int32_t PackRow16Avx2(const uint8_t* rgb, uint8_t* out, int32_t width, bool sixBitGreen,
                                    bool bigEndian) {
  // Each step reads exactly the 48 bytes of the 16 pixels it packs.
  const __m128i low5 = _mm_set1_epi8(0x1F), top3 = _mm_set1_epi8(static_cast<char>(0xE0));
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8_t* p = rgb + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i r = GatherChannel(a, b, c, 0), g = GatherChannel(a, b, c, 1), bl = GatherChannel(a, b, c, 2);
    // Low byte: the green bits just below the red field in bits 5-7 (shift 3 for 5-6-5, 2 for
    // 5-5-5), and blue's top five bits in bits 0-4.
    const __m128i low = _mm_or_si128(
        _mm_and_si128(_mm_slli_epi16(g, sixBitGreen ? 3 : 2), top3), _mm_and_si128(_mm_srli_epi16(bl, 3), low5));
    __m128i high;
    if (sixBitGreen) {
      // Red's top five bits, then green's top three.
      high = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi8(static_cast<char>(0xF8))),
                          _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi8(0x07)));
    } else {
      // A zero bit, red's top five, green's top two.
      high = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(r, 1), _mm_set1_epi8(0x7C)),
                          _mm_and_si128(_mm_srli_epi16(g, 6), _mm_set1_epi8(0x03)));
    }
    // first is the byte at the lower address, the high byte with bigEndian. The unpacks pair the
    // bytes of pixels 0-7, then of pixels 8-15.
    const __m128i first = bigEndian ? high : low, second = bigEndian ? low : high;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(first, second));
  }
  return x;
}

// 8 pixels a step: four from each 12 bytes, read 16 at a time, so the
// step stops while 16 bytes are still there to read.
OSTREVAN_AVX2 int32_t SpreadRow32Avx2(const uint8_t* rgb, uint8_t* out, int32_t width, const int8_t order[4]) {
  // The mask for one 128-bit lane of four pixels: byte i comes from pixel i / 4's channel order[i
  // % 4], or is -1 (zero) where order is negative. Both lanes use it, since each lane holds its
  // four pixels from its own byte 0.
  alignas(16) int8_t spread[16];
  for (int32_t i = 0; i < 16; ++i) {
    const int8_t c = order[i % 4];
    spread[i] = static_cast<int8_t>(c < 0 ? -1 : 3 * (i / 4) + c);
  }
  const __m256i mask = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(spread)));
  int32_t x = 0;
  // Step x reads bytes 3x to 3x + 27 (the second 16 from 3x + 12). They stay inside the 3 x width
  // bytes exactly when x + 10 <= width: width 10 runs one step reading 28 of 30 bytes, and width 9
  // runs none.
  for (; x + 10 <= width; x += 8) {
    const uint8_t* p = rgb + 3 * x;
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_shuffle_epi8(v, mask));
  }
  return x;
}

#undef OSTREVAN_AVX2

#endif  // __SSE2__

// The kernels' level numbers are platform::BestSimdSupport's, so DetectLevel returns its result
// unchanged.
static_assert(int32_t{kJpegSimdSse2} == int32_t{platform::kSimdSse2} &&
              int32_t{kJpegSimdAvx2} == int32_t{platform::kSimdAvx2});
int32_t DetectLevel() { return platform::BestSimdSupport(); }

// Computed once at start-up; gLevel, declared after it in this file, is initialised from it in
// that order.
const int32_t gBestLevel = DetectLevel();
std::atomic<int32_t> gLevel{gBestLevel};

}  // namespace

// A relaxed load: the level only picks a code path, and no other data is published with it.
int32_t GetJpegSimdLevel() { return gLevel.load(std::memory_order_relaxed); }

int32_t SetJpegSimdLevel(int32_t level) {
  // Clamps to kJpegSimdScalar..gBestLevel, so a level above what the processor supports is
  // lowered, e.g. asking for AVX2 where the best is SSE2 sets SSE2. Returns the level in force
  // before.
  level = level < kJpegSimdScalar ? kJpegSimdScalar : (level > gBestLevel ? gBestLevel : level);
  return gLevel.exchange(level);
}

void JpegInverseDct(const int16_t* coefficients, const int32_t* quantisation, float* samples, int32_t stride,
                    float bias) {
#if defined(__SSE2__)
  // Only AVX2 has a vector inverse DCT; the SSE2 level uses the scalar one.
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) {
    InverseDctAvx2(coefficients, quantisation, samples, stride, bias);
    return;
  }
#endif
  InverseDctScalar(coefficients, quantisation, samples, stride, bias);
}

void JpegYCbCrToRGB(const float* y, const JpegChromaRow& chroma, uint8_t* red, uint8_t* green, uint8_t* blue,
                    int32_t width) {
  // Each stage starts where the one before stopped, e.g. width 45 at AVX2 level: AVX2 converts
  // 0..31, SSE2 32..39, and the scalar tail 40..44.
  int32_t done = 0;
#if defined(__SSE2__)
  const int32_t level = GetJpegSimdLevel();
  if (level >= kJpegSimdAvx2) done = YCbCrToRGBAvx2(y, chroma, red, green, blue, done, width);
  if (level >= kJpegSimdSse2) done = YCbCrToRGBSse2(y, chroma, red, green, blue, done, width, 0);
#endif
  YCbCrToRGBScalar(y, chroma, red, green, blue, done, width);
}

void JpegYCbCrToPixels24(const float* y, const JpegChromaRow& chroma, uint8_t* out, int32_t width, bool rgbOrder) {
  int32_t done = 0;
#if defined(__SSE2__)
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) done = YCbCrToPixels24Avx2(y, chroma, out, done, width, rgbOrder);
#endif
  if (GetJpegSimdLevel() >= kJpegSimdSse2 && done < width) {
    // The SSE2 level converts to planes, then interleaves.
    uint8_t r[64], g[64], b[64];
    // Chunks of at most 64 pixels, the size of the local planes, e.g. from 32 with width 200:
    // chunks at 32 and 96 of 64 pixels, then one at 160 of 40.
    for (int32_t x = done; x < width; x += 64) {
      const int32_t n = width - x < 64 ? width - x : 64;
      // With outBase x, pixel x + i goes to index i of the local planes; vectors is how many
      // pixels the SSE2 form converted, a multiple of 8.
      const int32_t vectors = YCbCrToRGBSse2(y, chroma, r, g, b, x, x + n, x) - x;
      // The pixels after its last whole step go one by one into the same planes.
      for (int32_t i = vectors; i < n; ++i) {
        const RGB p = ConvertPixel(y, chroma, x + i);
        r[i] = p.r;
        g[i] = p.g;
        b[i] = p.b;
      }
      // The planes are swapped for B, G, R order and written from pixel x of the output.
      Interleave24Scalar(rgbOrder ? r : b, g, rgbOrder ? b : r, out + 3 * x, 0, n);
    }
    return;
  }
  YCbCrToPixels24Scalar(y, chroma, out, done, width, rgbOrder);
}

void JpegInterleave24(const uint8_t* first, const uint8_t* second, const uint8_t* third, uint8_t* out,
                      int32_t width) {
  int32_t done = 0;
#if defined(__SSE2__)
  // AVX2 or nothing; the scalar form interleaves from done.
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) done = Interleave24Avx2(first, second, third, out, width);
#endif
  Interleave24Scalar(first, second, third, out, done, width);
}

void JpegDitherRow16(const uint8_t* red, const uint8_t* green, const uint8_t* blue, const int16_t* dither,
                     uint8_t* out, int32_t width, bool sixBitGreen, bool bigEndian) {
  int32_t done = 0;
#if defined(__SSE2__)
  // The AVX2 form returns a multiple of 16 pixels; the scalar form dithers the rest.
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) {
    done = DitherRow16Avx2(red, green, blue, dither, out, width, sixBitGreen, bigEndian);
  }
#endif
  DitherRow16Scalar(red, green, blue, dither, out, done, width, sixBitGreen, bigEndian);
}

void JpegPackRow16(const uint8_t* rgb, uint8_t* out, int32_t width, bool sixBitGreen, bool bigEndian) {
  int32_t done = 0;
#if defined(__SSE2__)
  // The scalar form packs whatever the AVX2 step left, or the whole row below the AVX2 level.
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) done = PackRow16Avx2(rgb, out, width, sixBitGreen, bigEndian);
#endif
  PackRow16Scalar(rgb, out, done, width, sixBitGreen, bigEndian);
}

void JpegSpreadRow32(const uint8_t* rgb, uint8_t* out, int32_t width, const int8_t order[4]) {
  int32_t done = 0;
#if defined(__SSE2__)
  // The scalar form widens from done, which at AVX2 level can leave up to nine pixels because of
  // the read limit of SpreadRow32Avx2.
  if (GetJpegSimdLevel() >= kJpegSimdAvx2) done = SpreadRow32Avx2(rgb, out, width, order);
#endif
  SpreadRow32Scalar(rgb, out, done, width, order);
}
