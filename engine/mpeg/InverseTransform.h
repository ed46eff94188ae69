// The integer inverse transform of MPEG video blocks: coefficients prescaled
// by the Arai-Agui-Nakajima factors (13 fraction bits), transformed in 8-bit
// fixed point, choosing a shortcut by where the coefficients lie.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 64 scale factors (14 fraction bits) of the transform.
inline constexpr int32_t kTransformScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

struct VCoefficientBlock {
  int32_t c[64];         // raster order
  uint8_t rowFlags[8];   // rows holding a coefficient (index 0 always set)
  uint8_t columnFlags[8];
  int32_t count;         // coded coefficients

  // Inline: called before every coded block, where a call costs as much as
  // the stores (and a string store, which memset may become, costs more).
  void Clear() {
    ClearCoefficients();
    std::memset(rowFlags, 0, sizeof(rowFlags));
    std::memset(columnFlags, 0, sizeof(columnFlags));
    rowFlags[0] = 1;
    columnFlags[0] = 1;
    count = 0;
  }
  // The coefficients alone, for a decoder that sets the flags and the count
  // itself once the block is read.
  void ClearCoefficients() {
#if defined(__SSE2__)
    // Written out: a loop would be turned back into the string store.
    const __m128i zero = _mm_setzero_si128();
    [&]<size_t... k>(std::index_sequence<k...>) {
      (_mm_storeu_si128(reinterpret_cast<__m128i*>(c + 4 * k), zero), ...);
    }(std::make_index_sequence<16>{});
#else
    std::memset(c, 0, sizeof(c));
#endif
  }
};

// Every result of a block holding only the DC term `dc`.
inline int32_t InverseTransformFlatValue(int32_t dc) { return (((dc + 2048) >> 12) + 8) >> 4; }

// Transforms the block in place; the results are pixel values (intra, before
// the +128) or residuals.
void InverseTransform(VCoefficientBlock& block);
